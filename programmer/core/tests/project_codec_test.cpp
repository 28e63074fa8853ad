/*
 * Tests the project file codec. Its output is a 16-byte header that carries a key, followed by the
 * payload XORed with that key block by block. The tests check the exact byte layout for several
 * keys and lengths, and that the default key changes only with the process clock's second. They
 * also cover the handling of short, damaged or header-only input and of an output buffer that is
 * too small.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "platform/clock.h"
#include "programmer/core/project_codec.h"

using namespace quenlor;

namespace {

// Bytes first, first+1, … wrapping past 0xFF, so 0xF8 gives F8..FF then 00..07.
CProjectCodec::Block countingKey(uint8_t first) {
    CProjectCodec::Block key{};
    std::iota(key.begin(), key.end(), first);
    return key;
}

// Byte i is (i*7+3) mod 256: 3, 10, 17, …
std::vector<uint8_t> sample(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + 3);
    return v;
}

}  // namespace

TEST(ProjectCodec, LayoutAndRoundTrip) {
    // Key byte 0 below the minimum is replaced in the header and the key.
    for (uint8_t first : {uint8_t{0x00}, uint8_t{0x20}, uint8_t{0x21}, uint8_t{0xF8}}) {
        const CProjectCodec::Block key = countingKey(first);
        CProjectCodec codec([&] { return key; });
        // Lengths cover empty input, partial blocks, an exact block and lengths crossing 16-byte
        // blocks.
        for (size_t n : {0, 1, 15, 16, 17, 33, 1000}) {
            const std::vector<uint8_t> plain = sample(n);
            const std::vector<uint8_t> encoded = codec.Encode(plain);
            ASSERT_EQ(encoded.size(), n + 16);

            const uint8_t k0 = first < CProjectCodec::kMinFirstByte ? CProjectCodec::kFirstByteReplacement : first;
            EXPECT_EQ(encoded[0], k0);
            for (size_t i = 1; i < 8; ++i) EXPECT_EQ(encoded[i], uint8_t(key[i] + CProjectCodec::kAddOffset));
            for (size_t i = 8; i < 16; ++i) EXPECT_EQ(encoded[i], uint8_t(key[i] - CProjectCodec::kSubOffset));
            for (size_t i = 0; i < n; ++i) {
                // Payload byte i uses key byte i % 16, except positions 0, 16, 32, … use k0, the
                // byte 0 as written to the header; e.g. byte 17 uses key[1] and byte 16 uses k0.
                const uint8_t k = i % 16 ? key[i % 16] : k0;
                ASSERT_EQ(encoded[16 + i], plain[i] ^ k) << "byte " << i << " of " << n;
            }

            std::string error;
            const auto decoded = codec.Decode(encoded, &error);
            ASSERT_TRUE(decoded) << error;
            EXPECT_EQ(*decoded, plain);
        }
    }
}

TEST(ProjectCodec, KeysFollowTheClocksSeconds) {
    ManualClock clock(std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));
    setProcessClockForTesting(&clock);
    const CProjectCodec codec;
    const std::vector<uint8_t> plain = sample(40);
    const std::vector<uint8_t> a = codec.Encode(plain);
    clock.advance(std::chrono::milliseconds(500));
    // Output depends only on whole seconds: 500 ms later is still the same second, while a further
    // second changes the key.
    EXPECT_EQ(codec.Encode(plain), a);  // same second
    clock.advance(std::chrono::milliseconds(1000));
    const std::vector<uint8_t> b = codec.Encode(plain);
    EXPECT_NE(b, a);
    EXPECT_EQ(codec.Decode(b), plain);
    setProcessClockForTesting(nullptr);
}

TEST(ProjectCodec, ShortOrDamagedInputIsRefused) {
    CProjectCodec codec([] { return countingKey(0x40); });
    const std::vector<uint8_t> good = codec.Encode(sample(20));

    std::string error;
    // Fewer than 16 bytes cannot hold the header and are refused, with an error that mentions
    // "shorter".
    EXPECT_FALSE(codec.Decode(std::span(good).first(15), &error));
    EXPECT_NE(error.find("shorter"), std::string::npos);
    EXPECT_FALSE(codec.Decode({}, &error));

    std::vector<uint8_t> damaged = good;
    // Encode never writes a header byte 0 below kMinFirstByte, so Decode refuses such input as
    // damaged.
    damaged[0] = CProjectCodec::kMinFirstByte - 1;
    error.clear();
    EXPECT_FALSE(codec.Decode(damaged, &error));
    EXPECT_NE(error.find("damaged"), std::string::npos);

    // A bare header decodes to an empty payload, not to a failure.
    const auto headerOnly = codec.Decode(std::span(good).first(16));
    ASSERT_TRUE(headerOnly);
    EXPECT_TRUE(headerOnly->empty());

    // Scramble needs room for the header plus the payload: 16 + 20 = 36 bytes, one more than given
    // here.
    std::vector<uint8_t> tooSmall(20 + 15);
    EXPECT_FALSE(CProjectCodec::Scramble(sample(20), CProjectCodec::Block{}, tooSmall));
}
