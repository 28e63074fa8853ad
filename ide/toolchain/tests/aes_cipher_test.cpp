/*
 * Checks CAesCipher against fixed vectors made outside the program. Each known case is enciphered
 * and deciphered again and must match byte for byte. A short final block without padding must come
 * out zero-filled. A bad key length, a partial block, wrong padding or a non-CBC mode must fail,
 * or leave the output untouched.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ide/toolchain/aes_cipher.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/testing/test_data.h"

namespace quenlor::ide::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Vectors made by openssl enc (data/containers/make_fixtures.sh).
Bytes fixture(const std::string& name) {
    // A missing fixture reads as empty and is reported as a failure, so a case cannot pass against
    // an empty vector.
    const std::string bytes = readFile(testDataPath("tests/data/containers/" + name)).value_or("");
    EXPECT_FALSE(bytes.empty()) << name;
    return Bytes(bytes.begin(), bytes.end());
}

Bytes hex(const std::string& text) {
    Bytes bytes;
    // Two hex digits make each byte. A trailing odd digit is ignored, and an empty string gives no
    // bytes, which the cases use to mean no vector.
    for (size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(uint8_t(std::stoul(text.substr(i, 2), nullptr, 16)));
    return bytes;
}

const std::string kKey = "2b7e151628aed2a6abf7158809cf4f3c";

// Padding 0 means none, as containers use, and CBC is the default mode.
CAesCipher cipher(const Bytes& key, int padding = 0, int mode = CAesCipher::kModeCbc) {
    CAesCipher c;
    c.Init(key.data(), key.size(), padding, mode);
    return c;
}

TEST(AesCipher, KnownAnswersInCbcMode) {
    struct Case {
        const char* name;
        std::string key;
        std::string iv;   // empty: none given
        const char* plain;
        const char* sealed;
        int padding;
    };
    const Case cases[] = {
        {"AES-128", kKey, "", "kat.plain", "kat128.bin", 0},
        {"AES-192", kKey + "0011223344556677", "", "kat.plain", "kat192.bin", 0},
        {"AES-256", kKey + kKey, "", "kat.plain", "kat256.bin", 0},
        {"given vector", kKey, "000102030405060708090a0b0c0d0e0f", "kat.plain", "kat128iv.bin", 0},
        {"PKCS#7 padding", kKey, "", "kat20.plain", "kat20pad.bin", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CAesCipher aes = cipher(hex(c.key), c.padding);
        const Bytes iv = hex(c.iv);
        const Bytes plain = fixture(c.plain);
        const Bytes sealed = fixture(c.sealed);
        // The output is prefilled with 0xEE and sized one block larger than the input. Any byte
        // the cipher did not write then shows in the comparison after the resize to its reported
        // length.
        Bytes out(plain.size() + 16, 0xEE);
        // An empty iv string is passed as null, so the cases without a vector exercise the call
        // with no vector given.
        const auto sealedSize = aes.EncryptCbc(plain.data(), out.data(), plain.size(), iv.empty() ? nullptr : iv.data());
        ASSERT_EQ(sealedSize, sealed.size());
        out.resize(*sealedSize);
        EXPECT_EQ(out, sealed);

        Bytes back(sealed.size(), 0xEE);
        const auto plainSize = aes.DecryptCbc(sealed.data(), back.data(), sealed.size(), iv.empty() ? nullptr : iv.data());
        ASSERT_EQ(plainSize, plain.size());
        back.resize(*plainSize);
        EXPECT_EQ(back, plain);
    }
}

TEST(AesCipher, PartBlockWithoutPaddingIsZeroFilled) {
    const Bytes plain = fixture("kat20.plain");
    Bytes out(32, 0xEE);
    // Without padding, a 20-byte input rounds up to two blocks, 32 bytes, and must match the
    // zero-filled fixture.
    EXPECT_EQ(cipher(hex(kKey)).EncryptCbc(plain.data(), out.data(), plain.size()), 32u);
    EXPECT_EQ(out, fixture("kat20zero.bin"));
}

TEST(AesCipher, RefusesWhatItCannotDo) {
    const Bytes plain = fixture("kat.plain");
    const Bytes sealed = fixture("kat128.bin");
    Bytes out(64, 0xEE);
    // Another key length leaves it unkeyed: every call fails.
    const CAesCipher unkeyed = cipher(hex(kKey + "00112233"));
    EXPECT_FALSE(unkeyed.keyed());
    EXPECT_FALSE(unkeyed.EncryptCbc(plain.data(), out.data(), plain.size()));
    EXPECT_FALSE(unkeyed.DecryptCbc(sealed.data(), out.data(), sealed.size()));
    // A part block cannot be deciphered; nor can bad padding be stripped.
    EXPECT_FALSE(cipher(hex(kKey)).DecryptCbc(sealed.data(), out.data(), 20));
    // kat128.bin was enciphered with padding 0 in the first test, so stripping padding from its
    // last block must fail.
    EXPECT_FALSE(cipher(hex(kKey), 1).DecryptCbc(sealed.data(), out.data(), sealed.size()));
    // Another mode only returns the length.
    const CAesCipher otherMode = cipher(hex(kKey), 0, 2);
    EXPECT_EQ(otherMode.EncryptCbc(plain.data(), out.data(), 20), 20u);
    EXPECT_EQ(otherMode.DecryptCbc(sealed.data(), out.data(), 32), 32u);
    EXPECT_EQ(out, Bytes(64, 0xEE));
}

}  // namespace
}  // namespace quenlor::ide::test
