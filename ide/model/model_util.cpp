/*
 * Splits lines into blank-separated fields and reads bounded counts from INI documents, for the
 * project and device readers.
 */
#include "ide/model/model_util.h"

#include <cstdint>

#include "platform/ini_document.h"

namespace quenlor::ide {

std::vector<std::string_view> splitBlanks(std::string_view text) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        // Only a non-empty run becomes a field, so leading, doubled or trailing blanks add no
        // empty field.
        if (i > start) fields.push_back(text.substr(start, i - start));
    }
    return fields;
}

int readCount(const IniDocument& doc, std::string_view section, std::string_view key, int defaultValue, int max) {
    // The unsigned value is read back as signed, so a stored 4294967295 becomes -1 and counts as
    // 0; 500 with max 256 gives 256.
    const auto v = static_cast<int32_t>(doc.integer(section, key, static_cast<uint32_t>(defaultValue)));
    if (v < 0) return 0;
    return v > max ? max : v;
}

}  // namespace quenlor::ide
