/*
 * Builds and applies the placeholder substitutions of the parameter dialogs, along with the small
 * text helpers they need. CollectSubstitutions walks the module's items in order and asks
 * DialogValues what each control holds. It appends "#name"/value pairs, and ApplySubstitutions
 * then rewrites a template with that list. The number readers, the edit-box limit check, the dpi
 * factor, the data-path builder and the UTF-16 writer do not depend on each other and keep no
 * state.
 */
#include "codegen/quillet/substitution.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/paths.h"
#include "platform/string_util.h"
#include "platform/text_encoding.h"

namespace quenlor::quillet {

namespace {

// Matches the six characters that isspace accepts in the C locale, whatever the current locale is.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Reads as the C library's strtol reads into a 32-bit long: blanks, a sign,
// "0x" in base 16, digits up to the first other character, saturated.
int64_t readNumber(std::string_view text, int base) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i])) ++i;
    bool negative = false;
    // Only one sign is taken: "+-5" stops at the second sign and reads 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The prefix is skipped only after the sign, so "-0x10" in base 16 reads -16, and "0x" with no
    // digits after it reads 0.
    if (base == 16 && i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
    int64_t value = 0;
    // Capping at 2^31 rather than INT32_MAX lets a negative number reach INT32_MIN ("-2147483648"
    // stays as it is) while "2147483648" is lowered to 2147483647 below. The cap also keeps value
    // * 16 far inside int64.
    constexpr int64_t kLimit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    for (; i < text.size(); ++i) {
        const int d = base == 16 ? hexDigitValue(text[i]) : (text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1);
        if (d < 0) break;
        value = std::min<int64_t>(value * base + d, kLimit);
    }
    if (negative) return -value;
    return std::min<int64_t>(value, std::numeric_limits<int32_t>::max());
}

// Prints at least two digits in lower case: 3 gives "0x03" and 0x1ff gives "0x1ff". Sixteen bytes
// hold "0x", eight digits and the terminator.
std::string hexText(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(value));
    return text;
}

}  // namespace

// A return of 0 stands both for a match on the first option and for no match at all; an item
// without options also gives 0.
int FindOption(const ConfigItem& item, std::string_view text) {
    for (size_t t = 0; t < item.options.size(); ++t)
        if (item.options[t].text == text) return static_cast<int>(t);
    return 0;
}

SubstitutionList CollectSubstitutions(const QuilletModule& module, const DialogValues& values) {
    SubstitutionList list;
    // Pairs past kMaxPairs are dropped without notice, so the items that come last in the module
    // lose their substitutions first.
    auto append = [&](std::string key, std::string value) {
        if (static_cast<int>(list.pairs.size()) < kMaxPairs) list.pairs.emplace_back(std::move(key), std::move(value));
    };
    // Counts only BitList items, so the first BitList item reads table column 0 whatever its item
    // index is.
    int column = 0;
    for (int i = 0; i < static_cast<int>(module.items.size()); ++i) {
        const ConfigItem& item = module.items[i];
        if (item.kind == Value) {
            // Each Value item adds exactly one pair, even with an empty edit. Without a
            // placeholder row the key is a bare "#", which ApplySubstitutions ignores.
            append("#" + item.valuePlaceholder(), values.EditText(i));
        } else if (item.kind == Choice) {
            const int selected = values.Selection(i);
            // When nothing is selected (-1) or the index is past the options, this item adds no
            // pair.
            if (selected < 0 || selected >= static_cast<int>(item.options.size())) continue;
            for (const OptionParam& p : item.options[selected].params) append("#" + p.placeholder, p.value);
        } else if (item.kind == BitList) {
            // Per placeholder name, in the order the names first appear.
            std::vector<std::pair<std::string, uint32_t>> accumulators;
            for (int r = 0; r < values.RowCount(); ++r) {
                // A cell that matches no option resolves to option 0 through FindOption, so the
                // skip below is reached only when the item has no options.
                const int t = FindOption(item, values.CellText(r, column));
                if (t >= static_cast<int>(item.options.size())) continue;
                for (const OptionParam& p : item.options[t].params) {
                    auto it = std::find_if(accumulators.begin(), accumulators.end(),
                                           [&](const auto& a) { return a.first == p.placeholder; });
                    // A new name starts from 0, so each item's OR begins fresh. With rows LED0
                    // (0x01) and LED1 (0x02), both for LEDPIN, the result is 0x03.
                    if (it == accumulators.end()) it = accumulators.insert(accumulators.end(), {p.placeholder, 0u});
                    it->second |= ParseHexValue(p.value);
                }
            }
            // Pairs are added only after all rows are read, in order of first appearance; with no
            // rows the item adds nothing.
            for (const auto& [name, value] : accumulators) append("#" + name, hexText(value));
            ++column;
        }
    }
    return list;
}

std::string ApplySubstitutions(std::string text, const SubstitutionList& list) {
    // The second pass fills a value that itself contains a key. If "#A" becomes "#B" and "#B"
    // comes earlier in the list, pass two replaces it; a third level of nesting stays unreplaced.
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& pair : list.pairs) {
            // Named, not bound: clang before 16 cannot capture a structured binding.
            const std::string& key = pair.first;
            const std::string& value = pair.second;
            // Skips the bare "#" key of a Value item that has no placeholder.
            if (key.size() < 2) continue;
            size_t pos = 0;
            while ((pos = text.find(key, pos)) != std::string::npos) {
                // Keeps "#T0" from eating the start of "#T0PS". When any longer key of the list
                // begins at this position, this key steps over it and leaves it for the longer
                // key's own turn.
                const bool longerKeyHere = std::any_of(list.pairs.begin(), list.pairs.end(), [&](const auto& other) {
                    return other.first.size() > key.size() && text.compare(pos, other.first.size(), other.first) == 0;
                });
                if (longerKeyHere) {
                    pos += key.size();
                    continue;
                }
                text.replace(pos, key.size(), value);
                // Jumping past the inserted value keeps this pass from rescanning it, so a value
                // that contains its own key cannot loop forever.
                pos += value.size();
            }
        }
    }
    return text;
}

uint32_t ParseHexValue(std::string_view text) {
    size_t i = 0;
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) i = 2;
    uint64_t value = 0;
    for (; i < text.size() && hexDigitValue(text[i]) >= 0; ++i)
        value = std::min<uint64_t>(value * 16 + uint64_t(hexDigitValue(text[i])), 0xFFFFFFFFu);
    return static_cast<uint32_t>(value);
}

// readNumber already keeps the result within int32, so the clamp only narrows the type. "abc"
// gives 0 and " -12x" gives -12.
int32_t ParseDecimal(std::string_view text) {
    return static_cast<int32_t>(std::clamp<int64_t>(readNumber(text, 10), std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

bool LimitedEditAccepts(std::string_view before, std::string_view after, int32_t maximum) {
    if (maximum == 0) return true;
    // The base comes from the text before the key. The keystroke that turns "0" into "0x" is
    // therefore read in decimal and gives 0.
    const bool hex = toLowerAscii(before).find("0x") != std::string::npos;
    // A negative number, or text without digits, reads as 0 or less and so is always accepted when
    // the maximum is positive.
    return readNumber(toLowerAscii(after), hex ? 16 : 10) <= maximum;
}

float DpiScaleFor(double dpiX, double dpiY) {
    // Takes the floor of the average, then divides by 24 with truncation toward zero. 144 dpi
    // gives 2 steps and 1.5, 119 gives 0 steps and 1.0, and 72 gives -1 step, which is raised to
    // 1.0.
    const int average = static_cast<int>(std::floor((dpiX + dpiY) / 2));
    const int steps = (average - 96) / 24;
    return std::max(1.0f, 1.0f + 0.25f * static_cast<float>(steps));
}

std::string ChipDataPath(const std::string& chipFolder, std::string_view exampleString, std::string_view tail) {
    std::string path = chipFolder;
    size_t start = 0;
    // Splits on both separators. The <= bound lets the segment after the last separator be read,
    // and start = end + 1 past the end stops the loop. Empty segments are skipped, so
    // "\\Blink\\main.c" gives chipFolder/Blink/main.c and "\\" leaves chipFolder unchanged.
    while (start <= exampleString.size()) {
        size_t end = exampleString.find_first_of("\\/", start);
        if (end == std::string_view::npos) end = exampleString.size();
        const std::string_view segment = exampleString.substr(start, end - start);
        if (!segment.empty()) {
            // A refused segment empties the whole result rather than being dropped.
            if (!isPlainFileName(segment)) return {};
            path = joinPath(path, segment);
        }
        start = end + 1;
    }
    return tail.empty() ? path : joinPath(path, tail);
}

std::string Utf16LeWithMark(std::string_view utf8) {
    const std::u16string wide = utf8ToUtf16(utf8);
    // FF FE is the UTF-16LE byte order mark. Each code unit then follows low byte first, so "A"
    // adds 41 00.
    std::string bytes = "\xFF\xFE";
    bytes.reserve(2 + wide.size() * 2);
    for (const char16_t c : wide) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

}  // namespace quenlor::quillet
