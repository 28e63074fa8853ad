#pragma once
// The wizard's in-memory copy of a chip database: function modules and
// example projects, their configuration items, the items' options and the
// placeholder values the options put into the generated code. Texts are
// UTF-8; the vectors never grow past the bounds below.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quenlor::quillet {

inline constexpr int kModuleCount = 20;     // entries of the table, buttons of the wizard
inline constexpr int kRecordBound = 35;     // example strings, items, options, parameters
inline constexpr int kMaxPairs = 255;       // pairs of a substitution list

enum ConfigItemKind : int32_t { Value = 0, Choice = 1, BitList = 2 };

struct OptionParam {
    std::string value;        // Choice: replacement text; BitList: hexadecimal number OR-ed in
    std::string placeholder;  // without its leading '#'
};

struct ItemOption {
    std::string text;  // as the user sees it in a drop-down list
    std::vector<OptionParam> params;
};

struct ConfigItem {
    std::string name;          // label, or the column heading of a bit-list item
    std::string defaultValue;  // Value: initial text; Choice: index of the first choice
    std::string maximum;       // Value: largest value that may be typed; 0 or empty: no limit
    int32_t kind = Value;
    std::string groupName;     // group box of Value and Choice items
    // A Value item keeps its placeholder name in parameter 0 of option 0.
    std::vector<ItemOption> options;

    std::string valuePlaceholder() const {
        return options.empty() || options[0].params.empty() ? std::string() : options[0].params[0].placeholder;
    }
};

struct QuilletModule {
    std::string name;  // empty: the table ends here
    std::vector<ConfigItem> items;
    int32_t exampleFlag = 0;  // 1: example project, 0: function module
    // Function module: string 0 is the code template. Example project: the
    // folder, the project file, then the files to fill, all starting with a
    // backslash and relative to the chip's data folder.
    std::vector<std::string> examples;
};

using ModuleTable = std::array<QuilletModule, kModuleCount>;

}  // namespace quenlor::quillet
