#pragma once
// Small helpers over the profile's section "SET": chiefly a list of the
// five most recent integers under numbered keys (the last read addresses).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quenlor {

class ProfileStore;

class CRegistryTool {
public:
    static constexpr size_t kListSize = 5;
    using IntList = std::array<int, kListSize>;

    explicit CRegistryTool(ProfileStore& profile) : profile_(profile) {}

    // Puts `value` at the front of the list under `pattern` (a key name with
    // one "%d" for the index, such as "ReadArr%d"); the oldest entry drops
    // out. Repeats are the caller's business.
    bool WriteIntArray(int value, std::string_view pattern);
    // The list under `pattern`, 0 for every missing entry; kept in Values().
    const IntList& ReadIntArray(std::string_view pattern);
    const IntList& Values() const { return values_; }

    bool WriteInt(int value, std::string_view key);
    int ReadInt(std::string_view key) const;  // default 0x20000

    bool WriteOnLineOption(uint8_t option);
    uint8_t ReadOnLineOption() const;  // default 1

    // `pattern` with its first "%d" replaced by `index`.
    static std::string KeyName(std::string_view pattern, size_t index);

private:
    ProfileStore& profile_;
    IntList values_{};
};

}  // namespace quenlor
