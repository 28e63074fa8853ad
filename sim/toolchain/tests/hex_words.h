#pragma once
// The code words of a HEX image by address, low byte first; holes read 0.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/intel_hex.h"

namespace quenlor::sim::toolchain::test {

inline std::vector<uint16_t> hexWords(std::string_view text) {
    std::vector<uint8_t> bytes;
    intel_hex::read(text, [&](uint32_t address, const intel_hex::Record& r, size_t) {
        if (bytes.size() < address + r.data.size()) bytes.resize(address + r.data.size());
        std::copy(r.data.begin(), r.data.end(), bytes.begin() + address);
        return true;
    });
    std::vector<uint16_t> words;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) words.push_back(uint16_t(bytes[i] | bytes[i + 1] << 8));
    return words;
}

}  // namespace quenlor::sim::toolchain::test
