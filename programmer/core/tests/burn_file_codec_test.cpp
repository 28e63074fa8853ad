/*
 * Checks that the burn file codec round-trips data of any length, what the 16-byte header it
 * prepends holds, and that the default key source differs per file. Keys come from a callable
 * handed to the codec. Decode is static and works from the encoded bytes alone.
 */
#include "programmer/core/burn_file_codec.h"

#include <gtest/gtest.h>

using namespace quenlor;

namespace {

// A fixed key from a seed, each byte 13 above the last with byte wraparound, so tests can predict
// header bytes.
CBurnFileCodec::Block keyOf(uint8_t seed) {
    CBurnFileCodec::Block key{};
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(seed + i * 13);
    return key;
}

}  // namespace

TEST(BurnFileCodec, DecodeUndoesEncodeToTheLastByte) {
    const CBurnFileCodec codec([] { return keyOf(0xC1); });
    // Sizes one short of, equal to and one over the 16-byte group test a final partial group.
    for (size_t size : {1u, 15u, 16u, 17u, 32u, 1000u}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> plain(size);
        for (size_t i = 0; i < size; ++i) plain[i] = static_cast<uint8_t>(i * 7 + 3);
        const std::vector<uint8_t> encoded = codec.Encode(plain, 32);
        ASSERT_EQ(encoded.size(), size + 16);
        EXPECT_EQ(CBurnFileCodec::Decode(encoded), plain);
        // Every body byte is scrambled, the last partial group too.
        for (size_t i = 0; i < size; ++i) EXPECT_NE(encoded[16 + i], plain[i]) << i;
    }
    // Sixteen bytes, a header with no body, are expected to decode to nothing.
    EXPECT_EQ(CBurnFileCodec::Decode(std::vector<uint8_t>(16, 0x18)), std::nullopt);
}

TEST(BurnFileCodec, HeaderKeepsBytesZeroAndOneAndCarriesTheMarker) {
    const CBurnFileCodec::Block key = keyOf(0x35);
    const std::vector<uint8_t> plain(40, 0);
    struct Case {
        uint8_t version;
        uint8_t high;  // the version's bits that survive
    };
    // Version 0x1F keeps only 0x18: its low three bits give way to those of key[1], and bit 3 is
    // forced on as the marker.
    for (const Case c : {Case{16, 0x10}, Case{32, 0x20}, Case{0x1F, 0x18}}) {
        SCOPED_TRACE(int(c.version));
        const std::vector<uint8_t> encoded = CBurnFileCodec([&] { return key; }).Encode(plain, c.version);
        EXPECT_EQ(encoded[0], key[0]);
        EXPECT_EQ(encoded[1], c.high | 8 | (key[1] & 7));
        EXPECT_TRUE(CBurnFileCodec::IsScrambledMarker(encoded[1]));
        // Bytes 2-9 hold the key plus kAddOffset and bytes 10-15 the key minus kSubOffset, both
        // wrapped to a byte.
        for (size_t i = 2; i < 10; ++i) EXPECT_EQ(encoded[i], uint8_t(key[i] + CBurnFileCodec::kAddOffset)) << i;
        for (size_t i = 10; i < 16; ++i) EXPECT_EQ(encoded[i], uint8_t(key[i] - CBurnFileCodec::kSubOffset)) << i;
        // A zero body shows the key itself, byte 1 as the marker made it.
        EXPECT_EQ(encoded[16], key[0]);
        EXPECT_EQ(encoded[17], encoded[1]);
        EXPECT_EQ(encoded[18], key[2]);
    }
    // None of these versions has bit 3 set, so none reads as scrambled.
    for (uint8_t plainVersion : {1, 16, 32, 48, 0})
        EXPECT_FALSE(CBurnFileCodec::IsScrambledMarker(plainVersion)) << int(plainVersion);
}

TEST(BurnFileCodec, TheDefaultSourceDrawsAKeyPerFile) {
    const std::vector<uint8_t> plain(64, 0x5A);
    // With no source given, the codec draws its own key, so its output must differ from the
    // fixed-key result while both still decode.
    const std::vector<uint8_t> a = CBurnFileCodec().Encode(plain, 16);
    EXPECT_EQ(CBurnFileCodec::Decode(a), plain);
    const std::vector<uint8_t> b = CBurnFileCodec([] { return keyOf(9); }).Encode(plain, 16);
    EXPECT_NE(a, b);
    EXPECT_EQ(CBurnFileCodec::Decode(b), plain);
}
