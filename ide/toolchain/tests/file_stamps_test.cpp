/*
 * Checks that StampFolder walks a folder tree to every depth and stamps only the regular files its
 * filter takes. The test builds a tree with nested folders, a link to a file, a link to a folder
 * outside the tree and a named pipe, then runs four filters over it. Each returned stamp must
 * equal what StampOf gives for the same path. A missing folder yields no stamps.
 */
#include "ide/toolchain/file_stamps.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/string_util.h"
#include "platform/temp_files.h"

namespace quenlor::ide::test {
namespace {

// Cuts the folder and its separator off each stamped path, keeping the order in which the stamps
// iterate. The expected lists are byte-sorted, so "lib/UART.LST" comes before "lib/deep" because
// 'U' sorts before 'd'.
std::vector<std::string> relativePaths(const FolderStamps& stamps, const std::string& folder) {
    std::vector<std::string> paths;
    for (const auto& [path, stamp] : stamps) paths.push_back(path.substr(folder.size() + 1));
    return paths;
}

// The walk reaches every depth, stamps only regular files the filter takes,
// and never follows or stamps a link, to a file or to a folder.
TEST(StampFolder, WalksEveryDepthAndStampsOnlyWantedRegularFiles) {
    ScopedTempDir tmp;
    const std::string folder = joinPath(tmp.path(), "prj"), outside = joinPath(tmp.path(), "outside");
    ASSERT_TRUE(makeDirectories(joinPath(folder, "lib/deep")) && makeDirectories(outside));
    for (const char* name : {"main.c", "main.lst", "lib/UART.LST", "lib/deep/x.lst", "lib/deep/x.c"})
        ASSERT_TRUE(writeFileAtomically(joinPath(folder, name), name));
    ASSERT_TRUE(writeFileAtomically(joinPath(outside, "far.lst"), "far"));
    ASSERT_EQ(::symlink(joinPath(folder, "main.lst").c_str(), joinPath(folder, "link.lst").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), joinPath(folder, "linked").c_str()), 0);
    // The pipe is named like a listing, so the filter alone would take it; only the regular-file
    // rule keeps it out.
    ASSERT_EQ(::mkfifo(joinPath(folder, "pipe.lst").c_str(), 0600), 0);

    const auto listings = [](std::string_view name) { return endsWithIgnoreCase(name, ".lst"); };
    struct Case {
        const char* label;
        std::string folder;
        std::function<bool(std::string_view)> wanted;
        std::vector<std::string> stamped;
    };
    const Case cases[] = {
        {"every file", folder, {}, {"lib/UART.LST", "lib/deep/x.c", "lib/deep/x.lst", "main.c", "main.lst"}},
        {"listings", folder, listings, {"lib/UART.LST", "lib/deep/x.lst", "main.lst"}},
        {"with a slash", folder + "/", listings, {"lib/UART.LST", "lib/deep/x.lst", "main.lst"}},
        {"nothing wanted", folder, [](std::string_view) { return false; }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const FolderStamps stamps = StampFolder(c.folder, c.wanted);
        // Paths are cut by the folder without a slash even in the slash case, so those stamps must
        // carry a single separator.
        EXPECT_EQ(relativePaths(stamps, folder), c.stamped);
        // The same stamp a single look gives, by the path the build asks with.
        for (const auto& [path, stamp] : stamps) EXPECT_EQ(StampOf(path), stamp) << path;
    }
    EXPECT_TRUE(StampFolder(joinPath(tmp.path(), "missing")).empty());
}

}  // namespace
}  // namespace quenlor::ide::test
