/*
 * Encode takes a key from the key source, sets key byte 1 from the layout version, writes the key
 * shifted per byte range as the 16-byte header, and XORs the body with the key. Decode rebuilds
 * the key from the header and XORs back, needing no key source.
 */
#include "programmer/core/burn_file_codec.h"

namespace quenlor {

namespace {

CBurnFileCodec::Block keyFromHeader(const CBurnFileCodec::Block& header) {
    CBurnFileCodec::Block key = header;
    // Reverses headerFromKey modulo 256: bytes 2-9 minus 0x2B, bytes 10-15 plus 0x65, while bytes
    // 0-1 stay as they are.
    for (size_t i = 2; i < 10; ++i) key[i] = static_cast<uint8_t>(header[i] - CBurnFileCodec::kAddOffset);
    for (size_t i = 10; i < 16; ++i) key[i] = static_cast<uint8_t>(header[i] + CBurnFileCodec::kSubOffset);
    return key;
}

CBurnFileCodec::Block headerFromKey(const CBurnFileCodec::Block& key) {
    CBurnFileCodec::Block header = key;
    for (size_t i = 2; i < 10; ++i) header[i] = static_cast<uint8_t>(key[i] + CBurnFileCodec::kAddOffset);
    for (size_t i = 10; i < 16; ++i) header[i] = static_cast<uint8_t>(key[i] - CBurnFileCodec::kSubOffset);
    return header;
}

}  // namespace

CBurnFileCodec::CBurnFileCodec(KeySource keys)
    : keys_(keys ? std::move(keys) : KeySource(CProjectCodec::ClockSeededKey)) {}

std::vector<uint8_t> CBurnFileCodec::Encode(std::span<const uint8_t> plain, uint8_t layoutVersion) const {
    Block key = keys_();
    // The high five bits come from the version, the low three from the key, and bit 3 is always
    // set, so IsScrambledMarker holds. Version 32 with key byte 0x9E gives 0x2E.
    key[1] = static_cast<uint8_t>((layoutVersion & 0xF8) | (key[1] & 7) | 8);
    const Block header = headerFromKey(key);
    std::vector<uint8_t> out(plain.size() + kHeaderSize);
    std::copy(header.begin(), header.end(), out.begin());
    CProjectCodec::XorWithKey(plain, key, out.data() + kHeaderSize);
    return out;
}

std::optional<std::vector<uint8_t>> CBurnFileCodec::Decode(std::span<const uint8_t> encoded) {
    // A header with no body gives nothing: input of 16 bytes or fewer returns nullopt.
    if (encoded.size() <= kHeaderSize) return std::nullopt;
    Block header{};
    std::copy_n(encoded.begin(), kHeaderSize, header.begin());
    std::vector<uint8_t> plain(encoded.size() - kHeaderSize);
    CProjectCodec::XorWithKey(encoded.subspan(kHeaderSize), keyFromHeader(header), plain.data());
    return plain;
}

}  // namespace quenlor
