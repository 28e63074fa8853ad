#pragma once
// Stand-in for the Windows private-profile calls on one INI file, over the one
// INI engine. A missing file, section or key gives the default; a write
// changes only its own line and replaces the file atomically.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quenlor::profile {

uint32_t readInt(const std::string& path, std::string_view section, std::string_view key, uint32_t defaultValue);
std::string readString(const std::string& path, std::string_view section, std::string_view key,
                       std::string_view defaultValue);
std::vector<std::string> sectionNames(const std::string& path);
std::vector<std::string> keyNames(const std::string& path, std::string_view section);

// Each returns false when the file could not be written, when it is there
// but cannot be read (it is then left as it is), or when the names or the
// value would not read back as given.
bool writeString(const std::string& path, std::string_view section, std::string_view key, std::string_view value);
bool deleteKey(const std::string& path, std::string_view section, std::string_view key);
bool deleteSection(const std::string& path, std::string_view section);
bool clearSection(const std::string& path, std::string_view section);

}  // namespace quenlor::profile
