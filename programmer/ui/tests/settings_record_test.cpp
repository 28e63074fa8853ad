/*
 * Tests that SplitVersionList and LoadSettings turn setting.ini into a SettingsRecord. Splitting
 * keeps every empty piece. A missing file leaves the defaults and writes nothing. A full [set]
 * section fills each field, and loading again into the same record replaces the version lists
 * rather than appending to them. Suffixes are checked only after RegisterShippedFamilyFiles, which
 * runs after loading.
 */
#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "platform/temp_files.h"
#include "programmer/ui/settings_record.h"
#include "programmer/ui/tests/family_capabilities.h"

using namespace quenlor;

TEST(SettingsRecord, VersionListsKeepEveryPiece) {
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"", {""}},
        {"V1.0", {"V1.0"}},
        {"V1.0,V1.1", {"V1.0", "V1.1"}},
        {"V1.0,,V1.2", {"V1.0", "", "V1.2"}},
        {"V1.0,", {"V1.0", ""}},
        {",", {"", ""}},
    };
    // An empty string gives one empty piece, not none, and a trailing comma gives a trailing empty
    // piece, so the piece count is always the comma count plus one.
    for (const auto& c : cases) EXPECT_EQ(SplitVersionList(c.text), c.pieces) << c.text;
}

TEST(SettingsRecord, MissingFileKeepsTheDefaultsAndCreatesNothing) {
    ScopedTempDir dir;
    ASSERT_TRUE(dir.valid());
    SettingsRecord record;
    EXPECT_TRUE(LoadSettings(dir.path(), record));
    EXPECT_FALSE(fileExists(dir.path() + "/setting.ini"));
    // Name and version both default to empty, so only the separators remain.
    EXPECT_EQ(record.name + " V" + record.version, " V");
    RegisterShippedFamilyFiles();
    EXPECT_TRUE(record.suffixes.empty());
    // With no keys read, suffixes stays empty and each family's Suffix falls back to its
    // registered default.
    EXPECT_EQ(record.Suffix(kBurnerArm) + record.Suffix(kBurnerFlash) + record.Suffix(kBurnerOtp) +
                  record.Suffix(kBurnerMtp) + record.Suffix(kBurnerRsicv),
              "qpfqcfvxvxqvf");
    EXPECT_TRUE(record.checkFmVer);
    EXPECT_TRUE(record.checkSoftwareVer);
    EXPECT_EQ(record.versionLength, 7);
    // The default lists hold one empty string, as SplitVersionList("") would give.
    EXPECT_EQ(record.fmVer, (std::vector<std::string>{""}));
    EXPECT_EQ(record.linkVer, (std::vector<std::string>{""}));
}

TEST(SettingsRecord, ReadsEveryKeyOfSectionSet) {
    ScopedTempDir dir;
    ASSERT_TRUE(dir.valid());
    // SUFFIX_RSICV is upper-case yet still yields "rr", and CheckSoftwareVer=0x10 reads as true
    // while CheckFmVer=0 reads as false.
    ASSERT_TRUE(writeFileAtomically(dir.path() + "/setting.ini",
                                    "[set]\r\n"
                                    "Name=VX-Programmer\r\nVersion=2.1.0\r\nInitMcyu=VX8051\r\n"
                                    "Suffix_Arm=aa\r\nSuffix_Flash=ff\r\nSuffix_Otp=oo\r\nSuffix_Mtp=mm\r\n"
                                    "SUFFIX_RSICV=rr\r\nSuffix_Later=ll\r\nCheckFmVer=0\r\nCheckSoftwareVer=0x10\r\n"
                                    "CK_URL=/version.html\r\nDL_URL=/download.html\r\n"
                                    "OfficialWebsiteAddress=www.example.com\r\nVersionLength=9\r\n"
                                    "FmVer=T1,T2\r\nLinkVer=L1\r\n"));
    SettingsRecord record;
    LoadSettings(dir.path(), record);
    EXPECT_EQ(record.name, "VX-Programmer");
    EXPECT_EQ(record.version, "2.1.0");
    EXPECT_EQ(record.initMcu, "VX8051");
    RegisterShippedFamilyFiles();
    EXPECT_EQ(record.Suffix(kBurnerArm) + record.Suffix(kBurnerFlash) + record.Suffix(kBurnerOtp) +
                  record.Suffix(kBurnerMtp) + record.Suffix(kBurnerRsicv),
              "aaffoommrr");
    // Every family's key is read, whichever families are registered yet.
    EXPECT_EQ(record.suffixes.at("suffix_later"), "ll");
    EXPECT_FALSE(record.checkFmVer);
    EXPECT_TRUE(record.checkSoftwareVer);
    EXPECT_EQ(record.ckUrl, "/version.html");
    EXPECT_EQ(record.dlUrl, "/download.html");
    EXPECT_EQ(record.officialWebsiteAddress, "www.example.com");
    EXPECT_EQ(record.versionLength, 9);
    EXPECT_EQ(record.fmVer, (std::vector<std::string>{"T1", "T2"}));
    EXPECT_EQ(record.linkVer, (std::vector<std::string>{"L1"}));
    // The same record is loaded a second time to check that the lists are replaced.
    LoadSettings(dir.path(), record);
    EXPECT_EQ(record.fmVer.size(), 2u) << "a second load does not double the lists";
}
