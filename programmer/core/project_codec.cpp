/*
 * Scrambles project bytes as a 16-byte header followed by the data XORed with a key. Encode
 * disguises a drawn key as the header, Scramble writes it and XORs the data, and Decode recovers
 * the key from the header. XORing twice with one key restores the input.
 */
#include "project_codec.h"

#include <cstring>
#include <random>

#include "platform/clock.h"
#include "platform/own_texts.h"

namespace quenlor {

CProjectCodec::Block CProjectCodec::ClockSeededKey() {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(processClock().now().time_since_epoch()).count();
    // Only the whole second seeds the generator, so calls within one second give the same key.
    std::mt19937 generator(static_cast<std::mt19937::result_type>(seconds));
    CProjectCodec::Block key{};
    for (uint8_t& b : key) b = static_cast<uint8_t>(generator());
    return key;
}

namespace {

// Wrapping uint8_t arithmetic undoes Encode's offsets: key byte 0xF0 is stored as 0x27 (0xF0 +
// 0x37) and comes back as 0xF0. Byte 0 is the key byte itself, so a replaced first byte just
// becomes part of the key.
CProjectCodec::Block keyFromHeader(const CProjectCodec::Block& header) {
    CProjectCodec::Block key = header;
    for (size_t i = 1; i < 8; ++i) key[i] = static_cast<uint8_t>(header[i] - CProjectCodec::kAddOffset);
    for (size_t i = 8; i < 16; ++i) key[i] = static_cast<uint8_t>(header[i] + CProjectCodec::kSubOffset);
    return key;
}

}  // namespace

void CProjectCodec::XorWithKey(std::span<const uint8_t> in, const Block& key, uint8_t* out) {
    // A whole key at a time, as two words: a project of a megabyte then pays
    // no test per byte (the fuzz build traces every one).
    uint64_t low = 0, high = 0;
    std::memcpy(&low, key.data(), 8);
    std::memcpy(&high, key.data() + 8, 8);
    // With 37 bytes, 32 go through the word loop and bytes 32-36 use key[0]-key[4]. Key and data
    // are loaded with the same memcpy order, so byte n pairs with key[n % 16] on any byte order.
    const size_t whole = in.size() / kHeaderSize * kHeaderSize;
    for (size_t n = 0; n < whole; n += kHeaderSize) {
        uint64_t a = 0, b = 0;
        std::memcpy(&a, in.data() + n, 8);
        std::memcpy(&b, in.data() + n + 8, 8);
        a ^= low;
        b ^= high;
        std::memcpy(out + n, &a, 8);
        std::memcpy(out + n + 8, &b, 8);
    }
    for (size_t n = whole; n < in.size(); ++n) out[n] = in[n] ^ key[n - whole];
}

CProjectCodec::CProjectCodec(KeySource keys) : keys_(keys ? std::move(keys) : KeySource(ClockSeededKey)) {}

std::vector<uint8_t> CProjectCodec::Encode(std::span<const uint8_t> plain) const {
    Block header = keys_();
    if (header[0] < kMinFirstByte) header[0] = kFirstByteReplacement;
    for (size_t i = 1; i < 8; ++i) header[i] = static_cast<uint8_t>(header[i] + kAddOffset);
    for (size_t i = 8; i < 16; ++i) header[i] = static_cast<uint8_t>(header[i] - kSubOffset);
    std::vector<uint8_t> out(plain.size() + kHeaderSize);
    // The result can be ignored, because out is sized to exactly plain + 16.
    Scramble(plain, header, out);
    return out;
}

bool CProjectCodec::Scramble(std::span<const uint8_t> plain, const Block& header, std::span<uint8_t> out) {
    if (out.size() < plain.size() + kHeaderSize) return false;
    std::copy(header.begin(), header.end(), out.begin());
    XorWithKey(plain, keyFromHeader(header), out.data() + kHeaderSize);
    return true;
}

std::optional<std::vector<uint8_t>> CProjectCodec::Decode(std::span<const uint8_t> encoded, std::string* error) const {
    auto fail = [&](int why) {
        if (error) *error = ownText(why);
        return std::nullopt;
    };
    if (encoded.size() < kHeaderSize) return fail(IDS_PROJECT_SHORTER_THAN_HEADER);
    // Encode never writes a first byte below kMinFirstByte, so such input is rejected before any
    // XOR.
    if (encoded[0] < kMinFirstByte) return fail(IDS_PROJECT_HEADER_DAMAGED);
    Block header{};
    std::copy_n(encoded.begin(), kHeaderSize, header.begin());
    std::vector<uint8_t> plain(encoded.size() - kHeaderSize);
    XorWithKey(encoded.subspan(kHeaderSize), keyFromHeader(header), plain.data());
    return plain;
}

}  // namespace quenlor
