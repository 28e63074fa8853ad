/*
 * Checks that the recent-file list keeps the newest path first, moves a re-added path to the front
 * instead of storing it twice, drops the oldest entry beyond its size, and saves and restores its
 * entries through one profile section under numbered keys.
 */
#include <gtest/gtest.h>

#include "ide/model/recent_file_list.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"

namespace quenlor::ide {
namespace {

TEST(RecentFileListTest, KeepsNewestFirstWithinItsSizeAndRoundTripsThroughTheProfile) {
    ScopedTempDir tmp;
    ProfileStore profile(kCompanyKey, "tz-ide", tmp.path());
    RecentFileList list("Recent Project List", "Project", 4);
    // With room for four: after a to d the list is d,c,b,a; e pushes a out (e,d,c,b); the second c
    // moves to the front without a copy, giving c,e,d,b.
    for (const char* p : {"/a.tzp", "/b.tzp", "/c.tzp", "/d.tzp", "/e.tzp", "/c.tzp"}) list.Add(p);
    EXPECT_EQ(list.entries(), (std::vector<std::string>{"/c.tzp", "/e.tzp", "/d.tzp", "/b.tzp"}));

    list.WriteList(profile);
    // Keys are the prefix plus a 1-based position, so the newest entry is Project1.
    EXPECT_EQ(profile.getString("Recent Project List", "Project1"), "/c.tzp");
    EXPECT_EQ(profile.getString("Recent Project List", "Project4"), "/b.tzp");

    RecentFileList again("Recent Project List", "Project", 4);
    again.ReadList(profile);
    EXPECT_EQ(again.entries(), list.entries());

    // A shorter list leaves no stale entries behind.
    again.Remove(0), again.Remove(0), again.Remove(0);
    again.WriteList(profile);
    // One entry is left after three removals, so writing must clear the keys Project2 to Project4.
    EXPECT_EQ(profile.getString("Recent Project List", "Project2"), "");
}

}  // namespace
}  // namespace quenlor::ide
