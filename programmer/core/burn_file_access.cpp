#include "programmer/core/burn_file_access.h"

#include <array>
#include <cctype>
#include <fstream>

namespace quenlor {

namespace {
constexpr size_t kChipCodeOffset = 8;
constexpr size_t kChipCodeLength = 8;
}  // namespace

std::optional<std::string> ReadBurnFileChipCode(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::array<char, kBurnFileHeadSize> head{};
    if (!in.read(head.data(), head.size())) return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) return std::nullopt;
    // A current-layout file ends with its trailer, after the head.
    const bool current = (static_cast<unsigned char>(head[1]) >> 4) > 1;
    if (current && static_cast<size_t>(size) < kBurnFileHeadSize + kBurnFileTrailerSize) return std::nullopt;

    std::string code;
    // An old-layout file (byte 1 below 16) has its chip code, letters and
    // digits only, at bytes 3 to 7.
    if (static_cast<unsigned char>(head[1]) < 16) {
        for (size_t i = 3; i < 8 && std::isalnum(static_cast<unsigned char>(head[i])); ++i) code += head[i];
        return code;
    }
    for (size_t i = kChipCodeOffset; i < kChipCodeOffset + kChipCodeLength && head[i] != '\0'; ++i) code += head[i];
    return code;
}

}  // namespace quenlor
