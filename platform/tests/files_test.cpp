/*
 * Tests the platform file layer: path rules, case-insensitive lookup, atomic saves, file removal,
 * the user data folder, private temporary files, the line and hex helpers, whole and piecewise
 * reading, and text encoding detection. Each test works inside its own ScopedTempDir, so its files
 * go at scope end, and ScopedEnv undoes any change to the environment. Many checks list the folder
 * after a save to prove that no temporary file was left behind, whether the save succeeded or
 * failed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/string_util.h"
#include "platform/temp_files.h"
#include "platform/text_encoding.h"
#include "platform/testing/scoped_env.h"

using namespace quenlor;

TEST(Paths, JoinAndNameRules) {
    // Backslashes in the relative part become slashes.
    EXPECT_EQ(joinPath("/opt/app", "DEV\\Mcu.ini"), "/opt/app/DEV/Mcu.ini");
    // An absolute second part replaces the base entirely.
    EXPECT_EQ(joinPath("/opt/app/", "/abs/x"), "/abs/x");
    EXPECT_EQ(joinPath("", "a/b"), "a/b");
    EXPECT_EQ(parentPath("/a/b/c.txt"), "/a/b");
    // A file at the root keeps "/" as its parent rather than an empty string.
    EXPECT_EQ(parentPath("/c.txt"), "/");
    // A dot in a folder name is no extension; only the last component counts.
    EXPECT_EQ(fileExtension("/my.devices/x"), "");
    EXPECT_EQ(fileExtension("/my.devices/x.DEV"), ".DEV");
    // Extension matching ignores ASCII case and looks only at the file name, so a folder named hex
    // does not match.
    EXPECT_TRUE(hasExtension("a/b.Hex", ".hex"));
    EXPECT_FALSE(hasExtension("hex/b.bin", ".hex"));
}

TEST(Paths, PlainFileNamesStayInsideTheirFolder) {
    for (const char* ok : {"VX8F1016", "a.b", "chip-1_x"}) EXPECT_TRUE(isPlainFileName(ok)) << ok;
    // An empty name, a dot name, any name containing "..", a separator of either kind or an
    // absolute path is refused.
    for (const char* bad : {"", ".", "..", "a..b", "../x", "a/b", "a\\b", "/abs"}) EXPECT_FALSE(isPlainFileName(bad)) << bad;
    // The string_view carries all three bytes, so the embedded NUL reaches the check and is
    // refused.
    EXPECT_FALSE(isPlainFileName(std::string_view("a\0b", 3)));
}

TEST(Paths, CaseInsensitiveLookupAndSortedListing) {
    ScopedTempDir dir;
    ASSERT_TRUE(makeDirectories(dir.path() + "/Dev"));
    for (const char* n : {"b.dev", "A.dev", "c.DEV"}) ASSERT_TRUE(writeFileAtomically(dir.path() + "/Dev/" + n, "x"));
    // Each component is matched ignoring case, and the result spells the names as they are on
    // disk.
    EXPECT_EQ(findPathCaseInsensitive(dir.path(), "DEV/a.DEV"), dir.path() + "/Dev/A.dev");
    EXPECT_EQ(findPathCaseInsensitive(dir.path(), "DEV/none"), "");
    EXPECT_EQ(listDirectorySorted(dir.path() + "/Dev"), (std::vector<std::string>{"A.dev", "b.dev", "c.DEV"}));
}

// An intermediate file is flushed by the system's write-back instead of at
// once; everything else a save promises holds for both.
constexpr WriteMode kWriteModes[] = {WriteMode::Durable, WriteMode::Intermediate};

TEST(AtomicWrite, ReplacesWholeAndFailsCleanly) {
    for (WriteMode mode : kWriteModes) {
        // The mode's number in the trace tells which pass failed.
        SCOPED_TRACE(int(mode));
        ScopedTempDir dir;
        const std::string path = dir.path() + "/f.txt";
        ASSERT_TRUE(writeFileAtomically(path, "old", nullptr, mode));
        ::chmod(path.c_str(), 0640);
        ASSERT_TRUE(writeFileAtomically(path, "new content", nullptr, mode));
        EXPECT_EQ(readFile(path).value(), "new content");
        struct stat st {};
        ::stat(path.c_str(), &st);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        std::string error;
        // A missing folder fails the save and fills in the error text.
        EXPECT_FALSE(writeFileAtomically(dir.path() + "/missing/f.txt", "x", &error, mode));
        EXPECT_FALSE(error.empty());
        // A folder where the file should go is refused and stays as it was.
        ASSERT_TRUE(makeDirectories(dir.path() + "/d.txt/inner"));
        error.clear();
        EXPECT_FALSE(writeFileAtomically(dir.path() + "/d.txt", "x", &error, mode));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(listDirectorySorted(dir.path() + "/d.txt", false), std::vector<std::string>{"inner"});
        EXPECT_EQ(listDirectorySorted(dir.path()), (std::vector<std::string>{"f.txt"}));  // no temp left behind
    }
}

TEST(AtomicWrite, NewFileNeverReplacesOne) {
    for (WriteMode mode : kWriteModes) {
        SCOPED_TRACE(int(mode));
        ScopedTempDir dir;
        const std::string path = dir.path() + "/plug.so";
        bool exists = true;
        // exists reports whether the name was already taken; after a successful save it is false.
        ASSERT_TRUE(writeNewFileAtomically(path, "first", nullptr, &exists, mode));
        EXPECT_FALSE(exists);
        std::string error;
        // A second new-file save to the same name fails, reports exists, and leaves the first
        // content in place.
        EXPECT_FALSE(writeNewFileAtomically(path, "second", &error, &exists, mode));
        EXPECT_TRUE(exists);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(readFile(path).value(), "first");
        // A missing folder is a failure with exists false, so a caller can tell the two failures
        // apart.
        EXPECT_FALSE(writeNewFileAtomically(dir.path() + "/missing/plug.so", "x", nullptr, &exists, mode));
        EXPECT_FALSE(exists);
        EXPECT_EQ(listDirectorySorted(dir.path()), (std::vector<std::string>{"plug.so"}));  // no temp left behind
    }
}

// The name goes at once, a small file's or a large one's; a link goes,
// never what it points at.
TEST(RemoveFile, RemovesTheNameAndNeverFollowsALink) {
    ScopedTempDir dir;
    const std::string file = dir.path() + "/a.lst", target = dir.path() + "/kept.lst", link = dir.path() + "/l.lst";
    const std::string large = dir.path() + "/b.hex";
    // A 64 KiB file and a 6 MiB one, the latter written in Intermediate mode.
    ASSERT_TRUE(writeFileAtomically(file, std::string(1 << 16, 'x')));
    ASSERT_TRUE(writeFileAtomically(large, std::string(6 << 20, 'x'), nullptr, WriteMode::Intermediate));
    ASSERT_TRUE(writeFileAtomically(target, "kept"));
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    EXPECT_TRUE(removeFile(file));
    EXPECT_TRUE(removeFile(large));
    EXPECT_TRUE(removeFile(link));
    // Removing a name that does not exist gives false.
    EXPECT_FALSE(removeFile(dir.path() + "/missing.lst"));
    EXPECT_EQ(listDirectorySorted(dir.path()), (std::vector<std::string>{"kept.lst"}));
    EXPECT_EQ(readFile(target).value(), "kept");
}

namespace {
bool isLink(const std::string& path) {
    struct stat st {};
    // lstat reports on the link itself rather than on its target.
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}
}  // namespace

TEST(AtomicWrite, ASaveThroughALinkReplacesTheLinkedFileAndKeepsTheLink) {
    ScopedTempDir dir;
    ASSERT_TRUE(makeDirectories(dir.path() + "/real") && makeDirectories(dir.path() + "/links"));
    const std::string real = dir.path() + "/real/p.ini";
    ASSERT_TRUE(writeFileAtomically(real, "old"));
    ::chmod(real.c_str(), 0600);
    // A relative link to an absolute link to the file.
    const std::string absLink = dir.path() + "/links/abs.ini";
    const std::string relLink = dir.path() + "/links/rel.ini";
    ASSERT_EQ(::symlink(real.c_str(), absLink.c_str()), 0);
    // rel.ini names abs.ini relative to the links folder, so a save through it passes through two
    // links.
    ASSERT_EQ(::symlink("abs.ini", relLink.c_str()), 0);

    for (const std::string& link : {absLink, relLink}) {
        const std::string content = "saved through " + link;
        std::string error;
        // Each save must keep the link, write into the real file and keep its 0600 mode.
        ASSERT_TRUE(writeFileAtomically(link, content, &error)) << error;
        EXPECT_TRUE(isLink(link));
        EXPECT_EQ(readFile(real).value(), content);
        struct stat st {};
        ::stat(real.c_str(), &st);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // Neither folder may hold a leftover temporary file.
    EXPECT_EQ(listDirectorySorted(dir.path() + "/real"), (std::vector<std::string>{"p.ini"}));
    EXPECT_EQ(listDirectorySorted(dir.path() + "/links"), (std::vector<std::string>{"abs.ini", "rel.ini"}));

    // A dangling link names the file to make; a new-file save refuses the
    // taken name; a loop of links is refused with nothing written.
    const std::string dangling = dir.path() + "/links/new.ini";
    ASSERT_EQ(::symlink("../real/made.ini", dangling.c_str()), 0);
    bool exists = false;
    // The dangling link makes the name count as taken for a new-file save: exists is true and
    // nothing is created.
    EXPECT_FALSE(writeNewFileAtomically(dangling, "x", nullptr, &exists));
    EXPECT_TRUE(exists);
    EXPECT_FALSE(fileExists(dir.path() + "/real/made.ini"));
    // A plain save through the dangling link creates the file it points at, resolved from the
    // link's folder.
    ASSERT_TRUE(writeFileAtomically(dangling, "made"));
    EXPECT_TRUE(isLink(dangling));
    EXPECT_EQ(readFile(dir.path() + "/real/made.ini").value(), "made");
    const std::string loop = dir.path() + "/links/loop.ini";
    // A link that names itself can never resolve; the error must name it, and the link must stay.
    ASSERT_EQ(::symlink("loop.ini", loop.c_str()), 0);
    std::string error;
    EXPECT_FALSE(writeFileAtomically(loop, "x", &error));
    EXPECT_NE(error.find("loop.ini"), std::string::npos) << error;
    EXPECT_TRUE(isLink(loop));
    EXPECT_EQ(listDirectorySorted(dir.path() + "/real"), (std::vector<std::string>{"made.ini", "p.ini"}));
}

TEST(Paths, UserDataFolderFollowsXdgThenHome) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // XDG_DATA_HOME is used only when it is absolute. Otherwise the folder is
    // HOME/.local/share/Quenlor, with no doubled slash from a trailing one. An empty XDG value
    // with a relative HOME, or neither variable set, gives no folder.
    for (const Case& c : {Case{"/x/data", "/home/u", "/x/data/Quenlor"},
                          Case{"relative", "/home/u", "/home/u/.local/share/Quenlor"},
                          Case{nullptr, "/home/u/", "/home/u/.local/share/Quenlor"}, Case{"", "relative", ""},
                          Case{nullptr, nullptr, ""}}) {
        // A null value unsets the variable for this case; both variables are restored after each
        // pass.
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(userDataDir(), c.expected) << (c.xdg ? c.xdg : "-") << " " << (c.home ? c.home : "-");
    }
}

TEST(TempFiles, PrivateFolderAndDeletionOnScopeEnd) {
    std::string path;
    {
        // The suffix is kept at the end of the random name.
        ScopedTempFile f(".dev");
        ASSERT_TRUE(f.valid());
        path = f.path();
        EXPECT_TRUE(f.write("secret"));
        EXPECT_EQ(readFile(path).value(), "secret");
        struct stat st {};
        ASSERT_EQ(::stat(parentPath(path).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // Leaving the scope closes and unlinks the file.
    EXPECT_FALSE(fileExists(path));
}

TEST(TempFiles, RefusesAFolderOpenToOthers) {
    ScopedTempDir base;
    // Pointing TMP at the test's own folder puts the probe folder where the test can shape it.
    ScopedEnv tmp("TMP", base.path());
    // This is the exact name that privateTempFolder("Probe") builds.
    const std::string victim = base.path() + "/Probe-" + std::to_string(::getuid());
    ASSERT_EQ(::mkdir(victim.c_str(), 0777), 0);
    ::chmod(victim.c_str(), 0777);
    EXPECT_FALSE(privateTempFolder("Probe").has_value());
    ::rmdir(victim.c_str());
    // A link in place of the folder is refused too, even though it points at a directory the user
    // owns.
    ASSERT_EQ(::symlink(base.path().c_str(), victim.c_str()), 0);
    EXPECT_FALSE(privateTempFolder("Probe").has_value());
    ::unlink(victim.c_str());
    // Once the name is free, the folder is created with mode 0700 and accepted.
    EXPECT_TRUE(privateTempFolder("Probe").has_value());
}

TEST(TextLines, WalkerAndSplitAgree) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"\n\n", {"", ""}},
        {"a\r\r\n\r", {"a\r", ""}},  // one CR per line is stripped
    };
    // A final newline ends the last line rather than starting an empty one, so "a\n" gives one
    // line, while "\n\n" gives two empty lines.
    for (const Case& c : cases) {
        // The copying split and the in-place walker must give the same lines.
        EXPECT_EQ(splitLines(c.text), c.lines) << c.text;
        std::vector<std::string> walked;
        size_t pos = 0;
        std::string_view line;
        while (nextLine(c.text, pos, line)) walked.emplace_back(line);
        EXPECT_EQ(walked, c.lines) << c.text;
    }
}

TEST(TextNumbers, HexReadersStopAtTheFirstOtherCharacter) {
    struct Case {
        const char* text;
        uint32_t leading, scanned;
    } cases[] = {
        {"", 0, 0},         {"1f", 0x1F, 0x1F},         {"1fG2", 0x1F, 0x1F},
        {"0x2A", 0, 0x2A},  {" \t0X2a ", 0, 0x2A},      {"  7", 0, 7},
        {"x12", 0, 0},      {"FFFFFFFF", 0xFFFFFFFF, 0xFFFFFFFF},
    };
    // leadingHexValue skips neither blanks nor 0x, so "0x2A" stops at the 'x' after a 0 and gives
    // 0, and "  7" gives 0. scanHexValue skips both.
    for (const Case& c : cases) {
        EXPECT_EQ(leadingHexValue(c.text), c.leading) << c.text;
        EXPECT_EQ(scanHexValue(c.text), c.scanned) << c.text;
    }
}

TEST(ReadFile, WholeFilesOfAnySize) {
    ScopedTempDir dir;
    for (size_t size : {size_t{0}, size_t{1}, size_t{65536}, size_t{200001}}) {
        std::string bytes(size, '\0');
        // A varied byte pattern that includes NUL bytes, so a read that stops early or shifts
        // offsets shows up. The sizes run from empty past 64 KiB.
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 31 + 7);
        const std::string path = joinPath(dir.path(), "f" + std::to_string(size));
        ASSERT_TRUE(writeFileAtomically(path, bytes));
        EXPECT_EQ(readFile(path), bytes) << size;
    }
}

TEST(ReadFileInPieces, PiecesEndAtLineEndsWhateverTheirSize) {
    ScopedTempDir dir;
    const std::string path = dir.path() + "/lines.txt";
    const std::string longLine(100, 'x');
    struct Case {
        std::string text;
        size_t pieceSize;
    } cases[] = {
        {"a\nbb\nccc\n", 4},
        {"a\r\nbb\r\nlast without end", 3},
        {"one\n" + longLine + "\n" + longLine + "\ntail", 8},  // lines longer than a piece
        {"", 4},
        {"\n\n\n", 1},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(writeFileAtomically(path, c.text));
        std::string joined;
        std::vector<std::string> pieces;
        // Each piece is collected, and returning true keeps the read going.
        ASSERT_TRUE(readFileInPieces(path, [&](std::string_view piece) {
            pieces.emplace_back(piece);
            joined += piece;
            return true;
        }, nullptr, c.pieceSize));
        EXPECT_EQ(joined, c.text);
        // Every piece but the last must end with a newline, even when a line is longer than the
        // piece size.
        for (size_t i = 0; i + 1 < pieces.size(); ++i) EXPECT_EQ(pieces[i].back(), '\n') << c.text;
    }

    ASSERT_TRUE(writeFileAtomically(path, "1\n2\n3\n4\n"));
    int calls = 0;
    // Returning false from the callback stops after two pieces, and the read still counts as a
    // success.
    EXPECT_TRUE(readFileInPieces(path, [&](std::string_view) { return ++calls < 2; }, nullptr, 2));
    EXPECT_EQ(calls, 2);
    std::string error;
    EXPECT_FALSE(readFileInPieces(dir.path() + "/missing", [](std::string_view) { return true; }, &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

TEST(AtomicWrite, PiecewiseWriterLeavesNothingBehindUnlessCommitted) {
    ScopedTempDir dir;
    const std::string path = dir.path() + "/f.txt";
    ASSERT_TRUE(writeFileAtomically(path, "old"));
    {
        // A writer destroyed without a commit discards its temporary file and leaves the old
        // content.
        AtomicFileWriter writer(path);
        EXPECT_TRUE(writer.write("new "));
        EXPECT_TRUE(writer.write("content"));
    }
    EXPECT_EQ(readFile(path).value(), "old");
    EXPECT_EQ(listDirectorySorted(dir.path()), std::vector<std::string>{"f.txt"});

    AtomicFileWriter writer(path);
    EXPECT_TRUE(writer.write("new "));
    EXPECT_TRUE(writer.write("content"));
    // Only commit puts the new content in place under the target's name.
    EXPECT_TRUE(writer.commit());
    EXPECT_EQ(readFile(path).value(), "new content");
    EXPECT_EQ(listDirectorySorted(dir.path()), std::vector<std::string>{"f.txt"});

    AtomicFileWriter nowhere(dir.path() + "/missing/f.txt");
    // A writer that could not create its temporary file fails every write and the commit, with the
    // reason given by error().
    EXPECT_FALSE(nowhere.write("x"));
    EXPECT_FALSE(nowhere.commit());
    EXPECT_NE(nowhere.error().find("cannot create"), std::string::npos);
}

TEST(TextEncoding, Utf8CheckSeesEveryByteOfLongAsciiRuns) {
    // A fault at every place relative to the eight-byte steps over ASCII.
    const std::string ascii(37, 'a');
    for (size_t at = 0; at <= ascii.size(); ++at) {
        // Valid two-, three- and four-byte sequences, each placed at every offset.
        for (const char* insert : {"\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80"}) {
            const std::string good = ascii.substr(0, at) + insert + ascii.substr(at);
            EXPECT_TRUE(isValidUtf8(good)) << at;
            EXPECT_TRUE(isPlainUtf8(good)) << at;
        }
        // A lone continuation byte, two truncated sequences, an overlong encoding, a surrogate and
        // a byte never used in UTF-8. Text that is not UTF-8 is decoded as GBK.
        for (const char* insert : {"\x80", "\xC3", "\xE4\xB8", "\xC0\xAF", "\xED\xA0\x80", "\xFF"}) {
            const std::string bad = ascii.substr(0, at) + insert + ascii.substr(at);
            EXPECT_FALSE(isValidUtf8(bad)) << at;
            EXPECT_EQ(decodeText(bad).encoding, TextEncoding::Gbk) << at;
        }
    }
    // With a byte-order mark the text is valid but not plain.
    EXPECT_FALSE(isPlainUtf8("\xEF\xBB\xBFint a;"));
    // A UTF-16 byte-order mark also makes text not plain.
    EXPECT_FALSE(isPlainUtf8(std::string("\xFF\xFE" "a\0", 4)));
    EXPECT_TRUE(isPlainUtf8(""));
}

TEST(AtomicWrite, OnlyTempFilesOfGoneWritersAreCleared) {
    ScopedTempDir dir;
    const std::string path = dir.path() + "/f.txt";
    ASSERT_TRUE(writeFileAtomically(path, "old"));
    // A writer killed by the file-size limit leaves its temp file; a pid that
    // is no process marks such a file here.
    const pid_t gone = ::fork();
    // The child exits at once; after waitpid, its pid names no process.
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    // Temporary names take the form .<target>.tmp<pid>.<n>. Only this one belongs to f.txt and
    // carries a pid that is gone.
    const std::string stale = ".f.txt.tmp" + std::to_string(gone) + ".123";
    const std::string live = ".f.txt.tmp" + std::to_string(::getpid()) + ".456";
    const std::string otherTarget = ".g.txt.tmp" + std::to_string(gone) + ".789";
    for (const auto& name : {stale, live, otherTarget, std::string(".f.txt.tmpnotapid")})
        ASSERT_TRUE(writeFileAtomically(dir.path() + "/" + name, "partial"));
    // Saving f.txt clears only its own temporary files whose pid is gone. The live pid's file,
    // another target's file and a name without a pid must all stay.
    ASSERT_TRUE(writeFileAtomically(path, "new"));
    EXPECT_EQ(readFile(path).value(), "new");
    EXPECT_EQ(listDirectorySorted(dir.path()),
              (std::vector<std::string>{live, ".f.txt.tmpnotapid", otherTarget, "f.txt"}));
}

TEST(TextEncoding, DecodingIsValidUtf8AndSaysWhenItLostBytes) {
    const struct {
        const char* name;
        std::string bytes;
        TextEncoding encoding;
        bool lossless;
    } cases[] = {
        {"UTF-8", "int a; // \xE4\xB8\xAD\n", TextEncoding::Utf8, true},
        {"BOM", "\xEF\xBB\xBFint a;\n", TextEncoding::Utf8Bom, true},
        {"BOM, invalid byte", "\xEF\xBB\xBFint a;\xFF\n", TextEncoding::Utf8Bom, false},
        {"BOM, beyond U+10FFFF", "\xEF\xBB\xBF\xF4\x90\x80\x80\n", TextEncoding::Utf8Bom, false},
        {"BOM, surrogate", "\xEF\xBB\xBF\xED\xA0\x80\n", TextEncoding::Utf8Bom, false},
        {"UTF-16", std::string("\xFF\xFE" "a\0\r\0\n\0", 8), TextEncoding::Utf16LeBom, true},
        {"UTF-16, lone surrogate", std::string("\xFF\xFE" "a\0\x00\xD8", 6), TextEncoding::Utf16LeBom, false},
        {"UTF-16, odd length", std::string("\xFF\xFE" "a\0b", 5), TextEncoding::Utf16LeBom, false},
        {"GBK", "\xD6\xD0\xCE\xC4\r\n", TextEncoding::Gbk, true},
        {"no text", std::string("\x80\x00\xFF\xFEmov", 7), TextEncoding::Gbk, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedText d = decodeText(c.bytes);
        EXPECT_EQ(d.encoding, c.encoding);
        EXPECT_TRUE(isValidUtf8(d.utf8));
        EXPECT_EQ(d.lossless, c.lossless);
        // lossless must match exactly whether encodeText gives back the original bytes.
        EXPECT_EQ(encodeText(d.utf8, d.encoding) == c.bytes, c.lossless);
    }
}

namespace {
size_t openDescriptors() { return listDirectorySorted("/proc/self/fd").size(); }
}  // namespace

TEST(AtomicWrite, LargeReplacedFilesAreReleasedAfterTheSave) {
    ScopedTempDir dir;
    const std::string path = dir.path() + "/image.hex";
    const size_t before = openDescriptors();
    for (char fill : {'a', 'b', 'c'}) {
        // Three 6 MiB saves under the same name, each one replacing the last.
        const std::string content(6 << 20, fill);
        ASSERT_TRUE(writeFileAtomically(path, content));
        EXPECT_EQ(readFile(path).value(), content);
    }
    EXPECT_EQ(listDirectorySorted(dir.path()), std::vector<std::string>{"image.hex"});
    // The replaced files' last references go on another thread: none may stay open.
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         openDescriptors() > before && std::chrono::steady_clock::now() < until;)
        ::usleep(10000);
    EXPECT_EQ(openDescriptors(), before);
}
