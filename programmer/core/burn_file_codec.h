#pragma once
// Scrambling of OTP and MTP burn files that carry limits: a fresh 16-byte key
// per saved file, kept in adjusted form as a header in front of the body, and
// the body XORed with it. This is obfuscation against a hex editor, not
// encryption. Header byte 1 marks the file as scrambled (bit 3 set, see
// IsScrambledMarker), which a plain file's version byte normally is not.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "programmer/core/project_codec.h"

namespace quenlor {

class CBurnFileCodec {
public:
    static constexpr size_t kHeaderSize = CProjectCodec::kHeaderSize;
    using Block = CProjectCodec::Block;
    using KeySource = CProjectCodec::KeySource;

    // Format constants: header bytes 2-9 carry key + kAddOffset, bytes 10-15
    // key - kSubOffset; bytes 0 and 1 are the key bytes themselves.
    static constexpr uint8_t kAddOffset = 0x2B;
    static constexpr uint8_t kSubOffset = 0x65;

    // Keys come from `keys`; by default from a generator seeded with the
    // process clock's seconds.
    explicit CBurnFileCodec(KeySource keys = {});

    // True when a file whose byte 1 is `byte1` is a scrambled one: neither 1
    // nor a multiple of 16.
    static bool IsScrambledMarker(uint8_t byte1) { return byte1 != 1 && (byte1 & 0x0F) != 0; }

    // The header followed by the scrambled body (plain size + 16 bytes);
    // `layoutVersion` goes into the marker byte.
    std::vector<uint8_t> Encode(std::span<const uint8_t> plain, uint8_t layoutVersion) const;
    // The plain body; nullopt for input of 16 bytes or less.
    static std::optional<std::vector<uint8_t>> Decode(std::span<const uint8_t> encoded);

private:
    KeySource keys_;
};

}  // namespace quenlor
