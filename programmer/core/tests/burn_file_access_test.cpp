/*
 * Checks reading the chip code from a burn file's head, and the lifetime of the plain file handed
 * on. Test files are written into a scoped temporary folder. ReadBurnFileChipCode yields a code or
 * nothing for each layout and size, and PlainBurnFile removes only a copy it owns.
 */
#include "programmer/core/burn_file_access.h"

#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "platform/paths.h"

using namespace quenlor;

namespace {
// A burn file: head byte 1 = `version`, the chip code at bytes 8-15, then
// filler up to `size` bytes.
std::string burnFile(uint8_t version, const std::string& code, size_t size) {
    // The buffer starts at least the head's size long, so the writes to byte 1 and bytes 8-15 stay
    // in range. The resize then cuts it to the asked size, for example 31 bytes for the short-head
    // case.
    std::string bytes(std::max<size_t>(size, kBurnFileHeadSize), '\x5A');
    bytes[1] = static_cast<char>(version);
    for (size_t i = 0; i < 8; ++i) bytes[8 + i] = i < code.size() ? code[i] : '\0';
    bytes.resize(size);
    return bytes;
}

// An old-layout head: version 1, code size in KB at byte 2, the chip code
// (letters and digits) from byte 3, option words from byte 8.
std::string oldFile(const std::string& code) {
    // Built on a 32-byte file, so the old layout must be read without the 64 bytes the current
    // layout needs.
    std::string bytes = burnFile(0x01, "", 32);
    bytes[2] = 1;
    for (size_t i = 0; i < 5; ++i) bytes[3 + i] = i < code.size() ? code[i] : '\0';
    // Setting bytes 8-15 to 0xFF fills the current layout's code place, so the expected codes can
    // only come from the old place at byte 3.
    for (size_t i = 8; i < 16; ++i) bytes[i] = '\xFF';
    return bytes;
}
}  // namespace

TEST(BurnFileAccess, ChipCodeFromTheHead) {
    ScopedTempDir dir;
    const std::string path = joinPath(dir.path(), "a.vx");
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::string> code;
    } cases[] = {
        {"current layout", burnFile(0x20, "16P508", 64), "16P508"},
        {"eight characters, no end mark", burnFile(0x10, "18M16201", 64), "18M16201"},
        {"no code", burnFile(0x20, "", 64), ""},
        {"old layout: its own place, no trailer", oldFile("12C"), "12C"},
        {"old layout: five characters at most", oldFile("16P50"), "16P50"},
        {"short head", burnFile(0x20, "16P508", 31), std::nullopt},
        {"current layout without room for its trailer", burnFile(0x20, "16P508", 63), std::nullopt},
    };
    // Every case overwrites the same path, so each read sees only that case's bytes.
    for (const auto& c : cases) {
        ASSERT_TRUE(writeFileAtomically(path, c.bytes));
        EXPECT_EQ(ReadBurnFileChipCode(path), c.code) << c.what;
    }
    // A missing file and a folder both give no code at all, not an empty one.
    EXPECT_EQ(ReadBurnFileChipCode(joinPath(dir.path(), "missing.vx")), std::nullopt);
    EXPECT_EQ(ReadBurnFileChipCode(dir.path()), std::nullopt);
}

TEST(BurnFileAccess, OnlyThePlainCopyGoesWithIt) {
    ScopedTempDir dir;
    const std::string user = joinPath(dir.path(), "a.dec");
    ASSERT_TRUE(writeFileAtomically(user, "mine"));
    std::string copyPath;
    {
        const PlainBurnFile original = PlainBurnFile::Original(user);
        EXPECT_FALSE(original.isCopy());
        EXPECT_EQ(original.path(), user);
        ScopedTempFile copy(".dec");
        ASSERT_TRUE(copy.valid() && copy.write("plain"));
        copyPath = copy.path();
        // Copy takes the temporary file over. At the end of this scope the copy goes away with the
        // PlainBurnFile, while Original leaves the user's file in place.
        std::optional<PlainBurnFile> plain = PlainBurnFile::Copy(std::move(copy));
        EXPECT_TRUE(plain->isCopy());
        EXPECT_EQ(plain->path(), copyPath);
        EXPECT_EQ(readFile(copyPath), "plain");
    }
    EXPECT_FALSE(fileExists(copyPath));
    EXPECT_TRUE(fileExists(user));
}
