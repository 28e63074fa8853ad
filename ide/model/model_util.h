#pragma once
// Small readers shared by the project and device files.
#include <string>
#include <string_view>
#include <vector>

namespace quenlor {
class IniDocument;
}

namespace quenlor::ide {

// Fields of a line separated by blanks or tabs; empty fields are dropped.
std::vector<std::string_view> splitBlanks(std::string_view text);

// A count key: a negative value counts as none, a large one is capped.
int readCount(const IniDocument& doc, std::string_view section, std::string_view key, int defaultValue, int max);

}  // namespace quenlor::ide
