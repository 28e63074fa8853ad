#pragma once
// The substitution list of the parameter dialogs: placeholder/value pairs
// collected from the controls and applied to a code template.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "codegen/quillet/module_table.h"

namespace quenlor::quillet {

// Keys are "#" + placeholder name; at most kMaxPairs pairs.
struct SubstitutionList {
    std::vector<std::pair<std::string, std::string>> pairs;
};

// What the dialog's controls hold, by item index; bit-list columns count the
// bit-list items from 0 in item order.
class DialogValues {
public:
    virtual ~DialogValues() = default;
    virtual std::string EditText(int item) const = 0;
    virtual int Selection(int item) const = 0;  // -1: nothing selected
    virtual int RowCount() const = 0;
    virtual std::string CellText(int row, int column) const = 0;
};

// Index of the item's first option whose text equals `text`, else 0.
int FindOption(const ConfigItem& item, std::string_view text);

// Value items give their edit text, Choice items the parameters of the
// selected option, bit-list items one "0x%02x" value per placeholder name:
// the OR of that name's values over all rows, from zero for each item.
SubstitutionList CollectSubstitutions(const QuilletModule& module, const DialogValues& values);

// Two passes; in each, every pair in order replaces its key left to right
// without overlaps, except where a longer key of the list starts at the same
// place. A key without a name ("#") replaces nothing.
std::string ApplySubstitutions(std::string text, const SubstitutionList& list);

// Hexadecimal with or without "0x"; reading stops at the first other
// character; nothing readable gives 0.
uint32_t ParseHexValue(std::string_view text);
// A decimal number as the dialogs read defaults and maxima: leading blanks, a
// sign, digits up to the first other character; 0 when there are none.
int32_t ParseDecimal(std::string_view text);

// The limited edit box's rule: with a maximum other than 0 the text after a
// key is refused when its number (hexadecimal when the text before the key
// held "0x", any case) is greater than the maximum.
bool LimitedEditAccepts(std::string_view before, std::string_view after, int32_t maximum);

// Layout factor from the screen's logical dots per inch: 1 + 0.25 per full
// 24 dpi above 96, never below 1.
float DpiScaleFor(double dpiX, double dpiY);

// The file `<chipFolder><example string><tail>`, where the example string is
// a backslash path relative to the chip's data folder. Empty when a segment
// could leave the folder ("..") or is not a plain name.
std::string ChipDataPath(const std::string& chipFolder, std::string_view exampleString, std::string_view tail);

// The file example.txt holds: the mark FF FE, then the text in UTF-16LE.
std::string Utf16LeWithMark(std::string_view utf8);

}  // namespace quenlor::quillet
