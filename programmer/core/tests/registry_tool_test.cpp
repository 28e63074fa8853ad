/*
 * Tests CRegistryTool on a ProfileStore kept in a temporary folder. It covers integer lists stored
 * under numbered keys built from a %d pattern, single integers with their defaults, and key-name
 * expansion. A second tool on the same profile shows that the values live in the store, not in the
 * tool.
 */
#include <gtest/gtest.h>

#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/core/registry_tool.h"

using namespace quenlor;

namespace {

// Members are built in declaration order, so the folder exists before the profile that uses its
// path, and the profile exists before the tool that holds it.
class RegistryToolTest : public ::testing::Test {
protected:
    ScopedTempDir config;
    ProfileStore profile{kCompanyKey, "vx-programmer", config.path()};
    CRegistryTool tool{profile};
};

}  // namespace

TEST_F(RegistryToolTest, ListPushesToTheFrontAndDropsTheOldest) {
    EXPECT_EQ(tool.ReadIntArray("ReadArr%d"), (CRegistryTool::IntList{0, 0, 0, 0, 0}));

    for (int v : {1, 2, 3, 4, 5}) ASSERT_TRUE(tool.WriteIntArray(v, "ReadArr%d"));
    EXPECT_EQ(tool.ReadIntArray("ReadArr%d"), (CRegistryTool::IntList{5, 4, 3, 2, 1}));

    // Five pushes gave {5, 4, 3, 2, 1}; two more push 0x08001000 in front, and the two oldest
    // entries, 2 and 1, are dropped.
    ASSERT_TRUE(tool.WriteIntArray(0x08001000, "ReadArr%d"));
    ASSERT_TRUE(tool.WriteIntArray(0x08001000, "ReadArr%d"));  // repeats are kept
    CRegistryTool fresh(profile);
    EXPECT_EQ(fresh.ReadIntArray("ReadArr%d"), (CRegistryTool::IntList{0x08001000, 0x08001000, 5, 4, 3}));
    EXPECT_EQ(fresh.Values()[2], 5);

    // Lists under other patterns are apart; negative values survive.
    ASSERT_TRUE(tool.WriteIntArray(-7, "RsicvReadArr%d"));
    EXPECT_EQ(tool.ReadIntArray("RsicvReadArr%d"), (CRegistryTool::IntList{-7, 0, 0, 0, 0}));
    EXPECT_EQ(profile.getInt("SET", "ReadArr0", 0), 0x08001000);
    EXPECT_EQ(profile.getInt("SET", "RsicvReadArr0", 0), -7);
}

TEST_F(RegistryToolTest, SingleValuesAndDefaults) {
    EXPECT_EQ(tool.ReadInt("Size"), 0x20000);
    ASSERT_TRUE(tool.WriteInt(1234, "Size"));
    EXPECT_EQ(tool.ReadInt("Size"), 1234);

    EXPECT_EQ(tool.ReadOnLineOption(), 1);
    ASSERT_TRUE(tool.WriteOnLineOption(0));
    EXPECT_EQ(tool.ReadOnLineOption(), 0);
    // A default of 9 shows that the 0 was really stored, not defaulted.
    EXPECT_EQ(profile.getInt("SET", "OnLineOption", 9), 0);

    EXPECT_EQ(CRegistryTool::KeyName("A%dB%d", 3), "A3B%d");
    EXPECT_EQ(CRegistryTool::KeyName("%s%n", 3), "%s%n");
}
