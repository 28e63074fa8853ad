/*
 * Tests find-in-files: collecting files by the extension lists of FindFileTypes, searching one
 * file in each match mode, and the recursive Search that totals matches across a tree. The fixture
 * builds a small tree in a temporary folder, with each file chosen to probe one rule about
 * extensions or hidden entries. Collected receives results through the FindInFilesOutput
 * callbacks, keeping every output line and every path that could not be opened. Expected output
 * lines are written with relative paths and get the root spliced in before comparing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ide/model/find_in_files.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/temp_files.h"

namespace quenlor::ide {
namespace {

// Records results in call order: matched lines as formatted text, and paths that could not be
// opened.
struct Collected : FindInFilesOutput {
    std::vector<std::string> lines;
    std::vector<std::string> unreadable;
    void OutputLine(const std::string& text) override { lines.push_back(text); }
    void CannotOpen(const std::string& path) override { unreadable.push_back(path); }
};

class FindInFiles : public ::testing::Test {
protected:
    // The fixture asserts that the temporary folder exists before anything is written into it.
    void SetUp() override {
        ASSERT_TRUE(tmp.valid());
        // The trailing slash lets `names` strip the root as a plain prefix to leave relative
        // paths.
        root = tmp.path() + "/";
        put("main.c", "int Count;\n\tcount = 1;\nno match\n");
        put("main.h", "extern int count\r\n");
        put("sub/util.c", "counter count\ncount count\n");
        put("sub/tool.asm", "count\n");
        put("sub/defs.inc", "x count\n");
        put("sub/old.a51", "count\n");
        put("sub/notes.txt", "count\n");
        put("lib.Cx/file.c", "count\n");  // the folder's ".C" is the first occurrence
        // ".hidden.c" and the ".git" folder are the entries with a leading dot that collecting
        // must skip.
        put("arch.c.bak", "count\n");         // ".c" followed by a dot counts
        put(".hidden.c", "count\n");
        put(".git/inner.c", "count\n");
    }
    // Creates the parent folders first so nested paths such as "sub/util.c" can be written.
    void put(const std::string& relative, const std::string& text) {
        const std::string path = root + relative;
        ASSERT_TRUE(makeDirectories(parentPath(path)));
        ASSERT_TRUE(writeFileAtomically(path, text));
    }
    // Runs CollectFiles once per extension of the chosen type, in list order, so the results come
    // grouped by extension. A type with no extensions collects with an empty one. The root is then
    // cut off each path.
    std::vector<std::string> names(int type, bool recurse = true) {
        std::vector<std::string> files;
        for (const std::string& extension : FindFileTypes()[static_cast<size_t>(type)].extensions)
            CollectFiles(root, extension, files, recurse);
        if (FindFileTypes()[static_cast<size_t>(type)].extensions.empty()) CollectFiles(root, {}, files, recurse);
        for (std::string& f : files) f.erase(0, root.size());
        return files;
    }
    // Sorting makes a comparison independent of the order the directory listing returns.
    static std::vector<std::string> sorted(std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    }

    ScopedTempDir tmp;
    std::string root;
};

TEST_F(FindInFiles, FileTypesFirstOccurrenceAndHiddenEntries) {
    const auto c = names(0);
    // Every ".c" file comes before every ".h" file.
    ASSERT_EQ(c.size(), 4u);
    // Type 0 yields the ".c" group first, so the single ".h" file comes last; "lib.Cx/file.c" and
    // both hidden entries are left out.
    EXPECT_EQ(c.back(), "main.h");
    EXPECT_EQ(sorted({c[0], c[1], c[2]}), (std::vector<std::string>{"arch.c.bak", "main.c", "sub/util.c"}));
    EXPECT_EQ(sorted(names(1)), (std::vector<std::string>{"sub/defs.inc", "sub/tool.asm"}));  // no ".a51"
    EXPECT_EQ(sorted(names(3)), (std::vector<std::string>{"sub/notes.txt"}));
    // Type 4 takes every file that is not hidden, whatever its extension, including the one under
    // "lib.Cx".
    EXPECT_EQ(sorted(names(4)),
              (std::vector<std::string>{"arch.c.bak", "lib.Cx/file.c", "main.c", "main.h", "sub/defs.inc",
                                        "sub/notes.txt", "sub/old.a51", "sub/tool.asm", "sub/util.c"}));
    // Without recursion only the top-level files of type 0 are found.
    EXPECT_EQ(sorted(names(0, false)), (std::vector<std::string>{"arch.c.bak", "main.c", "main.h"}));
}

TEST_F(FindInFiles, ModesAndOutputLines) {
    struct Case {
        int mode;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {kFindPlain, {"main.c:1: int Count;", "main.c:2:  count = 1;"}},
        {kFindMatchCase, {"IDE:main.c(2):  count = 1;"}},
        {kFindWholeWord, {"IDE:main.c(2):  count = 1;"}},
        {kFindWholeWordMatchCase, {"IDE:main.c(2):  count = 1;"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Collected out;
        const int n = SearchFile("count", root + "main.c", c.mode, out);
        EXPECT_EQ(n, static_cast<int>(c.lines.size()));
        std::vector<std::string> expected;
        for (const std::string& line : c.lines) {
            // Each expected line gets the root inserted before "main.c", matching the full path
            // the search writes.
            const size_t at = line.find("main.c");
            expected.push_back(line.substr(0, at) + root + line.substr(at));
        }
        EXPECT_EQ(out.lines, expected);
    }
    Collected words;
    // Only the first occurrence on a line is judged: "counter count" is no match.
    EXPECT_EQ(SearchFile("count", root + "sub/util.c", kFindWholeWord, words), 1);
    EXPECT_EQ(words.lines.back(), "IDE:" + root + "sub/util.c(2): count count");
    // Whole-word mode finds "count" in defs.inc when searching for "COUNT".
    EXPECT_EQ(SearchFile("COUNT", root + "sub/defs.inc", kFindWholeWord, words), 1);
    EXPECT_EQ(SearchFile("count", root + "main.h", kFindWholeWordMatchCase, words), 1);  // CR is no part of the line
    EXPECT_EQ(words.lines.back(), "IDE:" + root + "main.h(1): extern int count");
}

TEST_F(FindInFiles, SearchTotalsUnreadableFilesAndLinkLoops) {
    // A folder link back to the root inside "sub" must not make recursion loop; the file link
    // "alias.c" is searched as a file of its own.
    std::filesystem::create_directory_symlink(root, root + "sub/loop");
    std::filesystem::create_symlink(root + "main.c", root + "sub/alias.c");
    Collected out;
    // main.c 2, arch.c.bak 1, sub/util.c 2, sub/alias.c 2, main.h 1.
    EXPECT_EQ(Search("count", tmp.path(), kFindPlain, 0, true, out), 8);
    EXPECT_TRUE(out.unreadable.empty());

    // A file that cannot be opened any more when its turn comes is reported
    // and counts nothing; the search goes on. (Removing it works as root too.)
    put("pair/a.c", "count\n");
    put("pair/b.c", "count\n");
    // On the first output line, works out which of the two files has not been searched yet and
    // deletes it, so the check holds whichever file the listing returns first.
    struct Vanishing : Collected {
        void OutputLine(const std::string& text) override {
            Collected::OutputLine(text);
            if (lines.size() == 1) other = text.find("/a.c:") != std::string::npos ? "b.c" : "a.c";
            if (lines.size() == 1) std::filesystem::remove(folder + other);
        }
        std::string folder, other;
    } partial;
    partial.folder = root + "pair/";
    int yields = 0;
    // Only the surviving file's one match counts; the yield callback passed last must be called at
    // least once during the search.
    EXPECT_EQ(Search("count", root + "pair", kFindPlain, 0, true, partial, [&] { ++yields; }), 1);
    EXPECT_EQ(partial.unreadable, std::vector<std::string>{partial.folder + partial.other});
    EXPECT_GT(yields, 0);
    // SearchFile returns -1 for a file it cannot open, distinct from 0 matches.
    EXPECT_EQ(SearchFile("x", root + "missing.c", kFindPlain, out), -1);
}

}  // namespace
}  // namespace quenlor::ide
