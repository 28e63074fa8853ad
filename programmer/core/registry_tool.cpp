/*
 * Keeps a five-entry most-recent list and single integers in section SET of the profile.
 * WriteIntArray reads the old list through ReadIntArray and rewrites every numbered key, shifted
 * by one.
 */
#include "registry_tool.h"

#include "platform/profile_store.h"

namespace quenlor {

namespace {
constexpr std::string_view kSection = "SET";
constexpr std::string_view kOnLineOption = "OnLineOption";
}  // namespace

std::string CRegistryTool::KeyName(std::string_view pattern, size_t index) {
    // The pattern is never used as a format: only "%d" is replaced.
    std::string key(pattern);
    // Without "%d", every index yields the same key.
    const size_t at = key.find("%d");
    if (at != std::string::npos) key.replace(at, 2, std::to_string(index));
    return key;
}

const CRegistryTool::IntList& CRegistryTool::ReadIntArray(std::string_view pattern) {
    for (size_t i = 0; i < kListSize; ++i) values_[i] = profile_.getInt(kSection, KeyName(pattern, i), 0);
    return values_;
}

bool CRegistryTool::WriteIntArray(int value, std::string_view pattern) {
    const IntList previous = ReadIntArray(pattern);
    bool ok = profile_.writeInt(kSection, KeyName(pattern, 0), value);
    // With the list 5,4,3,2,1, writing 9 stores 9,5,4,3,2. The write comes before && so every key
    // is still tried after a failure. Values() keeps the old list.
    for (size_t i = 1; i < kListSize; ++i) ok = profile_.writeInt(kSection, KeyName(pattern, i), previous[i - 1]) && ok;
    return ok;
}

bool CRegistryTool::WriteInt(int value, std::string_view key) { return profile_.writeInt(kSection, key, value); }

int CRegistryTool::ReadInt(std::string_view key) const { return profile_.getInt(kSection, key, 0x20000); }

bool CRegistryTool::WriteOnLineOption(uint8_t option) { return profile_.writeInt(kSection, kOnLineOption, option); }

uint8_t CRegistryTool::ReadOnLineOption() const {
    return static_cast<uint8_t>(profile_.getInt(kSection, kOnLineOption, 1));
}

}  // namespace quenlor
