/*
 * Tests for ProfileStore, which keeps an INI file per application in a company folder under a
 * given root, and for the profile:: functions that work on a plain file path. The tests write
 * through one store and read back through another on the same root, and check several rules:
 * sections and keys match regardless of case, writes from two processes all survive, and an
 * unchanged value does not rewrite the file. Under disk hazards from ScopedSaveHazard, writes are
 * refused, the old bytes stay and no temp file is left behind. A refused change is kept in memory
 * and reported once through the failure handler, and values that would not read back are refused.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/private_profile.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "platform/testing/save_hazards.h"

using namespace quenlor;

TEST(ProfileStore, LivesUnderCompanyFolderAndGivesDefaults) {
    ScopedTempDir root;
    ProfileStore store(kCompanyKey, "vx-programmer", root.path());
    EXPECT_EQ(store.filePath(), root.path() + "/Quenlor/vx-programmer.ini");
    // Nothing has been written yet, so each getter returns the default it is given.
    EXPECT_EQ(store.getInt("Settings", "LANGID", 2052), 2052);
    EXPECT_EQ(store.getString("Settings", "Device", "LINK"), "LINK");
    ASSERT_TRUE(store.writeInt("Settings", "LANGID", 1033));
    ASSERT_TRUE(store.writeString("SET", "Mcu", "chip A"));
    ASSERT_TRUE(store.writeInt("SET", "Neg", -5));
    ASSERT_TRUE(store.writeBinary("SET", "Bytes", {0x00, 0xAB, 0xFF}));
    // A second store on the same root reads what the first saved; the lower-case names below show
    // that sections and keys match regardless of case.
    ProfileStore again(kCompanyKey, "vx-programmer", root.path());
    EXPECT_EQ(again.getInt("settings", "langid", 2052), 1033);
    EXPECT_EQ(again.getString("set", "mcu"), "chip A");
    EXPECT_EQ(again.getInt("SET", "Neg", 0), -5);
    EXPECT_EQ(again.getBinary("SET", "Bytes"), (std::vector<uint8_t>{0x00, 0xAB, 0xFF}));
    EXPECT_TRUE(again.deleteKey("SET", "Mcu"));
    // The first store sees a deletion made through the second, so its reads follow the file as it
    // now stands.
    EXPECT_EQ(store.getString("SET", "Mcu", "none"), "none");
}

TEST(ProfileStore, TwoProcessesWritingKeepEveryValue) {
    ScopedTempDir root;
    const std::string rootPath = root.path();
    constexpr int kWrites = 40;
    // Parent and child each open their own store on the same file and write 40 keys into separate
    // sections; every value from both must remain, so neither save may write back a copy that
    // lacks the other's keys.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ProfileStore store(kCompanyKey, "app", rootPath);
        for (int i = 0; i < kWrites; ++i) store.writeInt("Child", "k" + std::to_string(i), i);
        ::_exit(0);
    }
    ProfileStore store(kCompanyKey, "app", rootPath);
    for (int i = 0; i < kWrites; ++i) store.writeInt("Parent", "k" + std::to_string(i), i);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    for (int i = 0; i < kWrites; ++i) {
        EXPECT_EQ(store.getInt("Child", "k" + std::to_string(i), -1), i);
        EXPECT_EQ(store.getInt("Parent", "k" + std::to_string(i), -1), i);
    }
}

TEST(ProfileStore, AValueWrittenAgainAsItStandsLeavesTheFileAlone) {
    ScopedTempDir root;
    ProfileStore store(kCompanyKey, "vx-programmer", root.path());
    ASSERT_TRUE(store.writeInt("SET", "Programmer", 0));
    // A save gives the file a new inode, so an unchanged inode shows the file was not written
    // again; 0 stands for a file that stat cannot find.
    const auto inode = [&] {
        struct stat st {};
        return ::stat(store.filePath().c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto first = inode();
    ASSERT_NE(first, 0u);
    EXPECT_TRUE(store.writeInt("SET", "Programmer", 0));
    EXPECT_EQ(inode(), first);  // not saved again
    EXPECT_TRUE(store.writeInt("SET", "Programmer", 2));
    EXPECT_NE(inode(), first);
    EXPECT_EQ(store.getInt("SET", "Programmer", -1), 2);
}

TEST(ProfileStore, AHostileDiskRefusesTheWriteAndKeepsTheOldFile) {
    // The profile and a private-profile file (the settings and device files
    // of the programmer) in a read-only folder, on a full disk, and where
    // the file is there but cannot be read: refused, old bytes, no temp file.
    const std::string old = "[SET]\r\nMcu=VX8F1016\r\nkeep=me\r\n";
    // A hazard is skipped when skipWhy gives a reason, and the reason is printed so the skip shows
    // in the output.
    for (const SaveHazard hazard : kSaveHazards) {
        SCOPED_TRACE(hazardName(hazard));
        if (const std::string why = ScopedSaveHazard::skipWhy(hazard); !why.empty()) {
            std::cout << "skipped: " << why << "\n";
            continue;
        }
        ScopedTempDir root;
        ProfileStore store(kCompanyKey, "app", root.path());
        const std::string settings = root.path() + "/setting.ini";
        // The company folder and both files exist before the hazard is applied, so each write
        // meets an existing file.
        ASSERT_TRUE(makeDirectories(parentPath(store.filePath())));
        ASSERT_TRUE(writeFileAtomically(store.filePath(), old));
        ASSERT_TRUE(writeFileAtomically(settings, old));
        {
            ScopedSaveHazard profileHazard(hazard, store.filePath());
            ScopedSaveHazard settingsHazard(hazard, settings);
            EXPECT_FALSE(store.writeString("SET", "Mcu", "other chip"));
            EXPECT_FALSE(store.deleteKey("SET", "keep"));
            EXPECT_FALSE(profile::writeString(settings, "SET", "Mcu", "other chip"));
            EXPECT_FALSE(profile::deleteKey(settings, "SET", "keep"));
        }
        EXPECT_EQ(readFile(store.filePath()).value_or("<gone>"), old);
        EXPECT_EQ(readFile(settings).value_or("<gone>"), old);
        // Only the profile and its lock file may be in the company folder, and only that folder
        // and setting.ini may be in the root, so a failed save left no temporary file.
        EXPECT_EQ(strayFiles(parentPath(store.filePath()), {"app.ini", "app.ini.lock"}),
                  std::vector<std::string>{});
        EXPECT_EQ(strayFiles(root.path(), {"Quenlor", "setting.ini"}), std::vector<std::string>{});
    }
}

// A change the disk refuses is not dropped: it holds for the rest of the
// run, the one who asked is told once (which file, the system's reason), and
// the next write that can save takes it along.
TEST(ProfileStore, AChangeThatCannotBeSavedHoldsForTheRunAndIsToldOnce) {
    // Each hazard is paired with the errno whose strerror text the handler must receive: EFBIG for
    // a full disk and EACCES for a read-only folder.
    struct Case {
        SaveHazard hazard;
        int error;
    };
    for (const Case c : {Case{SaveHazard::FullDisk, EFBIG}, Case{SaveHazard::ReadOnlyFolder, EACCES}}) {
        SCOPED_TRACE(hazardName(c.hazard));
        if (const std::string why = ScopedSaveHazard::skipWhy(c.hazard); !why.empty()) {
            std::cout << "skipped: " << why << "\n";
            continue;
        }
        ScopedTempDir root;
        ProfileStore store(kCompanyKey, "app", root.path());
        ASSERT_TRUE(store.writeString("SET", "Mcu", "VX8F1016"));
        ASSERT_TRUE(store.writeString("SET", "keep", "me"));
        std::vector<std::pair<std::string, std::string>> told;
        // The handler records the path and reason of each report; the count checked afterwards
        // shows how often it was told.
        store.setWriteFailureHandler(
            [&](const std::string& path, const std::string& reason) { told.emplace_back(path, reason); });
        // The file as it stands before the hazard, compared at the end to show that none of the
        // refused changes reached it.
        const std::string before = readFile(store.filePath()).value_or("<gone>");
        {
            ScopedSaveHazard hazard(c.hazard, store.filePath());
            EXPECT_FALSE(store.writeString("SET", "Mcu", "other chip"));
            // Back to what the file holds leaves nothing to save, but the
            // profile is no more writable for it: what follows is not told again.
            EXPECT_TRUE(store.writeString("SET", "Mcu", "VX8F1016"));
            EXPECT_FALSE(store.writeString("SET", "Mcu", "third chip"));
            EXPECT_FALSE(store.writeString("SET", "Mcu", "other chip"));
            // Writes to another section and a deletion are refused too, yet they still hold in
            // memory, as the reads after the block show.
            EXPECT_FALSE(store.writeInt("Settings", "Device", 1));
            EXPECT_FALSE(store.deleteKey("SET", "keep"));
        }
        // Five refused writes give one report: only the first failure is told.
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].first, store.filePath());
        EXPECT_EQ(told[0].second, std::strerror(c.error));
        EXPECT_EQ(store.getString("SET", "Mcu"), "other chip");
        EXPECT_EQ(store.getInt("Settings", "Device", 0), 1);
        EXPECT_EQ(store.getString("SET", "keep", "gone"), "gone");
        EXPECT_EQ(readFile(store.filePath()).value_or("<gone>"), before);
        EXPECT_EQ(ProfileStore(kCompanyKey, "app", root.path()).getString("SET", "Mcu"), "VX8F1016")
            << "the file has the old value";

        // The first write that can save carries every held change with it, so a fresh store sees
        // the earlier chip, the device value and the deleted key.
        EXPECT_TRUE(store.writeString("SET", "Other", "x"));
        ProfileStore nextRun(kCompanyKey, "app", root.path());
        EXPECT_EQ(nextRun.getString("SET", "Mcu"), "other chip");
        EXPECT_EQ(nextRun.getInt("Settings", "Device", 0), 1);
        EXPECT_EQ(nextRun.getString("SET", "keep", "gone"), "gone");
        EXPECT_EQ(nextRun.getString("SET", "Other"), "x");
        {
            ScopedSaveHazard hazard(c.hazard, store.filePath());
            // After a save has succeeded, a new failure is reported again, and the refused value
            // still holds in memory.
            EXPECT_FALSE(store.writeInt("Settings", "Device", 2));
        }
        EXPECT_EQ(told.size(), 2u) << "told again after a write succeeded";
        EXPECT_EQ(store.getInt("Settings", "Device", 0), 2);
    }
}

TEST(ProfileStore, ValuesThatCannotReadBackAreRefused) {
    ScopedTempDir root;
    ProfileStore store(kCompanyKey, "app", root.path());
    ASSERT_TRUE(store.writeString("SET", "Mcu", "VX8F1016"));
    // A value with a newline, a key with "=" and a section with "]" would not parse back from the
    // file, so each is refused and the stored value stays.
    EXPECT_FALSE(store.writeString("SET", "Mcu", "two\nlines"));
    EXPECT_FALSE(store.writeString("SET", "a=b", "v"));
    EXPECT_FALSE(store.writeString("a]b", "k", "v"));
    EXPECT_EQ(store.getString("SET", "Mcu"), "VX8F1016");
    // Leading and trailing blanks in a value survive the round trip.
    ASSERT_TRUE(store.writeString("SET", "Path", " /with blanks/ "));
    EXPECT_EQ(store.getString("SET", "Path"), " /with blanks/ ");
}
