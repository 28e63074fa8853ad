/*
 * Google Test cases for key parsing at 32 and other lengths, key-file loading, sealing and
 * opening, and PDecryptFile. ScopedKeyFile writes a key into a test's temporary directory and
 * points kKeyFileVariable at it through ScopedEnv for its lifetime, so deviceKeyPath resolves
 * there. Each test works in its own ScopedTempDir.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/file_io.h"
#include "platform/temp_files.h"
#include "platform/testing/scoped_env.h"
#include "standins/encryption/device_cipher.h"

using namespace quenlor;
using namespace quenlor::encryption;

namespace {

// 64 digits for 32 bytes, in mixed case so both cases are exercised.
const char* kKeyHex = "00112233445566778899aabbccddeeff00112233445566778899AABBCCDDEEFF";

// Dereferences without a check and relies on kKeyHex parsing.
CipherKey testKey() { return *parseKeyText(kKeyHex); }

// Points the device key at a file of the test's own for its lifetime.
class ScopedKeyFile {
public:
    // Members start in declaration order, so the file is written before ScopedEnv points the
    // variable at it.
    ScopedKeyFile(const std::string& dir, const std::string& text)
        : written_(writeFileAtomically(dir + "/test.key", text)), env_(kKeyFileVariable, dir + "/test.key") {
        EXPECT_TRUE(written_);
    }

private:
    bool written_;
    ScopedEnv env_;
};

}  // namespace

TEST(DeviceKey, ParsesOnlyWholeHexKeys) {
    const auto key = parseKeyText(std::string("  ") + kKeyHex + "\r\n");
    ASSERT_TRUE(key);
    EXPECT_EQ((*key)[0], 0x00);
    EXPECT_EQ((*key)[1], 0x11);
    EXPECT_EQ((*key)[31], 0xFF);
    const std::string hex = kKeyHex;
    // Empty, 62 digits, 66 digits, a blank inside the digits, and a last character that is not
    // hex.
    for (const std::string& bad : {std::string(), hex.substr(2), hex + "00", hex.substr(0, 10) + " " + hex.substr(10),
                                   hex.substr(0, 63) + "g"}) {
        EXPECT_FALSE(parseKeyText(bad)) << bad;
    }
}

TEST(DeviceKey, ReaderServesKeysOfOtherLengths) {
    const std::string hex = kKeyHex;
    // The first 32 digits are bytes 00 through FF, so byte 15 is 0xFF. The trailing newline is
    // allowed.
    const auto key16 = parseKeyText(hex.substr(0, 32) + "\n", 16);
    ASSERT_TRUE(key16);
    ASSERT_EQ(key16->size(), 16u);
    EXPECT_EQ((*key16)[15], 0xFF);
    EXPECT_FALSE(parseKeyText(hex, 16)) << "64 digits are not a 16-byte key";
    EXPECT_FALSE(parseKeyText(hex.substr(0, 31), 16));
    EXPECT_FALSE(parseKeyText("", 0));

    ScopedTempDir dir;
    ASSERT_TRUE(writeFileAtomically(dir.path() + "/lib.key", hex.substr(0, 32)));
    std::string error;
    EXPECT_TRUE(loadKeyFile(dir.path() + "/lib.key", 16, &error)) << error;
    // The same 32-digit file is too short for a 32-byte key. The message gives the expected count
    // of 64 digits and never the file's content.
    EXPECT_FALSE(loadKeyFile(dir.path() + "/lib.key", 32, &error));
    EXPECT_NE(error.find("64 hexadecimal digits"), std::string::npos) << error;
    EXPECT_EQ(error.find(hex.substr(0, 32)), std::string::npos) << "the key never shows in a message";
}

TEST(DeviceCipher, RoundTripsAndRefusesDamageOrAnotherKey) {
    const std::string plain = "[MCU]\r\nSERIES=2\r\n[ROM]\r\nSIZE=0x4000\r\n";
    const auto sealed = encipher(plain, testKey());
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->substr(0, 4), "QDEV");
    // 5 header bytes, 12 nonce bytes and 16 tag bytes on top of the plain text.
    EXPECT_EQ(sealed->size(), plain.size() + 5 + 12 + 16);
    EXPECT_EQ(sealed->find("SERIES"), std::string::npos);
    EXPECT_EQ(decipher(*sealed, testKey()).value(), plain);
    EXPECT_NE(*encipher(plain, testKey()), *sealed) << "every sealing takes a fresh nonce";
    EXPECT_EQ(decipher(*encipher("", testKey()), testKey()).value(), "");

    // Any changed byte - header, nonce, body or tag - is refused.
    for (size_t at : {size_t{4}, size_t{6}, size_t{20}, sealed->size() - 1}) {
        std::string damaged = *sealed;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
        std::string error;
        EXPECT_FALSE(decipher(damaged, testKey(), &error)) << at;
        EXPECT_FALSE(error.empty());
    }
    CipherKey other = testKey();
    other[0] ^= 0x80;
    EXPECT_FALSE(decipher(*sealed, other));
    EXPECT_FALSE(decipher(sealed->substr(0, sealed->size() - 1), testKey()));
    // 20 bytes is below the 33-byte minimum.
    EXPECT_FALSE(decipher(sealed->substr(0, 20), testKey()));
    EXPECT_FALSE(decipher(plain, testKey())) << "a plain file is not an enciphered one";
}

TEST(DeviceCipher, DecryptFileUsesTheKeySettingAndWritesOnlyWhenAuthentic) {
    ScopedTempDir dir;
    ASSERT_TRUE(dir.valid());
    ScopedKeyFile keyFile(dir.path(), std::string(kKeyHex) + "\n");
    EXPECT_EQ(deviceKeyPath(), dir.path() + "/test.key");

    const std::string plain = "[ROM]\nSIZE=1024\n";
    const std::string source = dir.path() + "/A1.dll";
    ASSERT_TRUE(writeFileAtomically(source, *encipher(plain, testKey())));
    const std::string dest = dir.path() + "/A1.dev";
    // A stale destination shows that a successful decipher replaces its content.
    ASSERT_TRUE(writeFileAtomically(dest, "stale"));
    std::string error;
    ASSERT_TRUE(PDecryptFile(source, dest, &error)) << error;
    EXPECT_EQ(readFile(dest).value(), plain);

    // A tampered source leaves the destination as it was.
    std::string damaged = *readFile(source);
    // Byte 10 lies in the nonce, so authentication fails.
    damaged[10] = static_cast<char>(damaged[10] ^ 0xFF);
    ASSERT_TRUE(writeFileAtomically(source, damaged));
    // Emptying the destination first shows that a failed decipher writes nothing to it.
    ASSERT_TRUE(writeFileAtomically(dest, ""));
    EXPECT_FALSE(PDecryptFile(source, dest, &error));
    EXPECT_EQ(readFile(dest).value(), "");

    EXPECT_FALSE(PDecryptFile(dir.path() + "/missing.dll", dest, &error));

    // The destination is never reached through a link.
    ASSERT_TRUE(writeFileAtomically(source, *encipher(plain, testKey())));
    const std::string target = dir.path() + "/target";
    ASSERT_TRUE(writeFileAtomically(target, "keep"));
    const std::string link = dir.path() + "/link.dev";
    // The destination is a symbolic link, which O_NOFOLLOW refuses, so the target keeps "keep".
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_FALSE(PDecryptFile(source, link, &error));
    EXPECT_EQ(readFile(target).value(), "keep");
}

TEST(DeviceCipher, MissingOrMalformedKeyFailsTheDecipher) {
    ScopedTempDir dir;
    ASSERT_TRUE(dir.valid());
    const std::string source = dir.path() + "/A1.dll";
    ASSERT_TRUE(writeFileAtomically(source, *encipher("[A]\n", testKey())));
    {
        // "not a key" fails parsing, and the message names the missing hexadecimal digits.
        ScopedKeyFile keyFile(dir.path(), "not a key");
        std::string error;
        EXPECT_FALSE(PDecryptFile(source, dir.path() + "/out.dev", &error));
        EXPECT_NE(error.find("hexadecimal"), std::string::npos) << error;
    }
    // The key file does not exist, so the call fails before the source is read.
    ScopedEnv missing(kKeyFileVariable, dir.path() + "/none.key");
    EXPECT_FALSE(PDecryptFile(source, dir.path() + "/out.dev"));
}
