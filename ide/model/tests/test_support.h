/*
 * Gives the device model tests several helpers. They resolve fixture paths and read or write whole
 * text files. They build a repeatable byte block. A gtest fixture lays out a fresh install folder
 * before each test. Tests read device files through deviceFile and the folder paths in folders.
 */
#pragma once
// An install tree in a private temp folder, built from the fixtures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ide/model/device_info.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/temp_files.h"

namespace quenlor::ide::test {

inline std::string fixture(const std::string& relative) { return joinPath(IDE_MODEL_TEST_DATA, relative); }

// An unreadable file reads as an empty string, so a missing fixture looks like an empty one.
inline std::string readText(const std::string& path) { return readFile(path).value_or(std::string()); }

// ASSERT inside a void helper ends only the helper; the test records the failure and goes on.
inline void writeText(const std::string& path, const std::string& text) {
    ASSERT_TRUE(makeDirectories(parentPath(path)));
    ASSERT_TRUE(writeFileAtomically(path, text));
}

inline std::string chipInfoPattern(size_t size) {
    std::string block(size, '\0');
    // Byte i is (i*7+3) mod 256: i=0 gives 3, i=1 gives 10, i=37 wraps 262 to 6.
    for (size_t i = 0; i < size; ++i) block[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return block;
}

class InstallTree : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.valid());
        folders.installDir = joinPath(tmp.path(), "install");
        // Only the path is set; nothing is written under the user device folder.
        folders.userDeviceDir = joinPath(tmp.path(), "user/Device");
        for (const char* chip : {"FX14A", "FX16M", "FXOTHER"})
            writeText(deviceFile(chip), readText(fixture(std::string("Device/") + chip + ".dev")));
        // Only FX16M gets a chip info file, of exactly kChipInfoSize bytes.
        writeText(joinPath(folders.installDir, "CIF/FX16M.cif"), chipInfoPattern(kChipInfoSize));
    }
    std::string deviceFile(const std::string& chip) const {
        return joinPath(folders.installDir, "Device/" + chip + ".dev");
    }

    ScopedTempDir tmp;
    DeviceFolders folders;
};

}  // namespace quenlor::ide::test
