/*
 * Tests the INI layer: parseProfileInt's reading of numbers, IniDocument's parsing, editing and
 * re-encoding of text, and the profile:: functions that read and write files by path. Reading
 * matches section and key names without case, keeps the first of a duplicate, and strips matching
 * quotes. Writing touches only the lines an edit needs and keeps every other byte, the line ends
 * and the detected encoding. The profile tests run on files in a ScopedTempDir and check that each
 * read sees the file's current content, even after changes its size and timestamps cannot reveal.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "platform/file_io.h"
#include "platform/ini_document.h"
#include "platform/private_profile.h"
#include "platform/temp_files.h"
#include "platform/text_encoding.h"

using namespace quenlor;

// An empty or all-blank text gives the default (77), but text with no digits gives 0. A number
// stops at the first character its base does not allow, so "0b102" reads as binary 10, which is 2.
// Minus and overflow wrap in 32 bits: "-1" gives 0xFFFFFFFF, and 4294967296, one past the largest
// value, gives 0. A leading 0 alone does not mean octal: "007" is 7.
TEST(ParseProfileInt, ReadsAsTheWindowsCallDoes) {
    struct Case {
        const char* text;
        uint32_t expected;
    } cases[] = {
        {"", 77},          {"   ", 77},       {"12", 12},          {"  42abc", 42},
        {"+7", 7},         {"-1", 0xFFFFFFFFu}, {"0x1F", 31},      {"0XfF", 255},
        {"0o17", 15},      {"0b101", 5},      {"0b102", 2},        {"abc", 0},
        {"0x", 0},         {"007", 7},        {"4294967296", 0},   {"-0x10", 0xFFFFFFF0u},
    };
    for (const auto& c : cases) EXPECT_EQ(parseProfileInt(c.text, 77), c.expected) << c.text;
}

// Section names are trimmed and matched without case, so "[ Set ]" answers to "SET" and "set". A
// later "[set]" header is not merged in, which is why "Later" is missing and the section is listed
// once. Within a section the first "name" wins, blanks around key and value go, and a value loses
// its quotes only when both ends match.
TEST(IniDocument, ReadsWithWindowsRules) {
    const auto doc = IniDocument::fromText(
        "key=outside\r\n"
        "; comment=ignored\r\n"
        "[ Set ]\r\n"
        "  Name  =  \"Quoted value\"  \r\n"
        "name=second is ignored\r\n"
        "noequals line\r\n"
        "Single='x'\r\n"
        "Mismatch=\"x'\r\n"
        "Empty=\r\n"
        "[set]\r\n"
        "Later=from duplicate section\r\n"
        "[Other]\r\n"
        "N=0x10\r\n");
    EXPECT_EQ(doc.value("SET", "name").value(), "Quoted value");
    EXPECT_EQ(doc.value("set", "single").value(), "x");
    EXPECT_EQ(doc.value("set", "mismatch").value(), "\"x'");
    EXPECT_EQ(doc.value("set", "empty").value(), "");
    EXPECT_FALSE(doc.value("set", "later").has_value());
    EXPECT_FALSE(doc.value("set", "noequals line").has_value());
    // A key above the first header belongs to no section that can be asked for by the empty name.
    EXPECT_FALSE(doc.value("", "key").has_value());
    EXPECT_FALSE(doc.value("missing", "N").has_value());
    // The stored "0x10" reads as hex, giving 16; an empty value and a missing key both fall back
    // to the default.
    EXPECT_EQ(doc.integer("other", "n", 5), 16u);
    EXPECT_EQ(doc.integer("set", "empty", 5), 5u);
    EXPECT_EQ(doc.integer("other", "missing", 5), 5u);
    // Names come back in file order with their first spelling.
    EXPECT_EQ(doc.sectionNames(), (std::vector<std::string>{"Set", "Other"}));
    EXPECT_EQ(doc.keyNames("SET"), (std::vector<std::string>{"Name", "Single", "Mismatch", "Empty"}));
}

TEST(IniDocument, WritesOnlyTheLinesItMustAndKeepsLineEnds) {
    const std::string original =
        "; header comment\r\n"
        "[A]\r\n"
        "x = 1\r\n"
        "odd line kept\r\n"
        "\r\n"
        "[B]\r\n"
        "y=2";  // no final line end
    auto doc = IniDocument::fromText(original);
    // An existing key is rewritten in place as key=value, losing the blanks of "x = 1".
    doc.setValue("a", "X", "10");
    // A new key goes after the section's last non-blank line, so "z=3" lands before the blank line
    // that ends [A], and the odd line stays where it was.
    doc.setValue("A", "z", "3");
    // [B] ends without a line end, so one is added after "y=2" before "w=4" follows.
    doc.setValue("b", "w", "4");
    // A missing section is appended after a blank line, and the added lines take CRLF, the ending
    // the file's lines already have.
    doc.setValue("C", "k", "v");
    EXPECT_EQ(doc.toText(),
              "; header comment\r\n"
              "[A]\r\n"
              "x=10\r\n"
              "odd line kept\r\n"
              "z=3\r\n"
              "\r\n"
              "[B]\r\n"
              "y=2\r\n"
              "w=4\r\n"
              "\r\n"
              "[C]\r\n"
              "k=v\r\n");
    // removeKey reports whether a line went, so a second call finds nothing and gives false.
    EXPECT_TRUE(doc.removeKey("A", "z"));
    EXPECT_FALSE(doc.removeKey("A", "z"));
    // removeSection drops [B] with all its keys, and clearSection keeps the [C] header but empties
    // it; one blank line still separates the two sections that remain.
    EXPECT_TRUE(doc.removeSection("b"));
    doc.clearSection("c");
    EXPECT_EQ(doc.toText(),
              "; header comment\r\n"
              "[A]\r\n"
              "x=10\r\n"
              "odd line kept\r\n"
              "\r\n"
              "[C]\r\n");
}

TEST(IniDocument, UnmodifiedDocumentRoundTripsByteForByte) {
    // LF ends, a missing final line end, a blank key and a padded header must all come out
    // unchanged when nothing was edited; the empty text gives the empty text.
    for (const char* text : {"", "[a]\nb=c\n", "[a]\r\nb=c", "  ;x\n\n[q]  \n = \n"}) {
        EXPECT_EQ(IniDocument::fromText(text).toText(), text);
    }
}

TEST(IniDocument, DecodesAndKeepsEachEncoding) {
    // Short GBK texts can happen to be valid UTF-8; this one is not.
    const std::string chinese = "芯片型号";
    const std::string text = "[S]\r\nName=" + chinese + "\r\n";
    // Each encoding is detected from the bytes alone, decoded to UTF-8 for lookups and kept for
    // writing: an untouched document gives its own bytes, and an added value is encoded the same
    // way so it reads back.
    for (TextEncoding enc : {TextEncoding::Utf8, TextEncoding::Utf8Bom, TextEncoding::Utf16LeBom, TextEncoding::Gbk}) {
        const std::string bytes = encodeText(text, enc);
        auto doc = IniDocument::fromBytes(bytes);
        EXPECT_EQ(doc.encoding(), enc);
        EXPECT_EQ(doc.value("s", "name").value(), chinese);
        EXPECT_EQ(doc.toBytes(), bytes);
        doc.setValue("S", "More", chinese);
        EXPECT_EQ(IniDocument::fromBytes(doc.toBytes()).value("S", "more").value(), chinese);
    }
    // Pins the UTF-8 to GBK conversion to a fixed byte sequence, so the Gbk case above cannot pass
    // through a conversion that is wrong in both directions.
    EXPECT_EQ(utf8ToGbk(chinese), "\xD0\xBE\xC6\xAC\xD0\xCD\xBA\xC5");
}

TEST(PrivateProfile, MissingFileGivesDefaultsAndWriteCreatesIt) {
    ScopedTempDir dir;
    ASSERT_TRUE(dir.valid());
    const std::string path = dir.path() + "/x.ini";
    // A file that does not exist reads as empty: defaults for every value and no sections.
    EXPECT_EQ(profile::readInt(path, "S", "k", 9), 9u);
    EXPECT_EQ(profile::readString(path, "S", "k", "d"), "d");
    EXPECT_TRUE(profile::sectionNames(path).empty());
    // Writing creates the file; the read that follows matches "s" and "K" without case and takes
    // 0x20 as hex, giving 32.
    EXPECT_TRUE(profile::writeString(path, "S", "k", "0x20"));
    EXPECT_EQ(profile::readInt(path, "s", "K", 9), 32u);
    EXPECT_TRUE(profile::deleteKey(path, "S", "k"));
    EXPECT_EQ(profile::readString(path, "S", "k", "gone"), "gone");
    // A folder that does not exist cannot hold the file, so the write fails and returns false.
    EXPECT_FALSE(profile::writeString(dir.path() + "/no/such/folder.ini", "S", "k", "v"));
}

TEST(PrivateProfile, ReadsFollowEveryChangeOfTheFileHoweverQuick) {
    ScopedTempDir dir;
    ASSERT_TRUE(dir.valid());
    const std::string path = dir.path() + "/dev.ini";
    // Same size each time and faster than the file system's timestamps
    // move: a replaced file (whose inode number may come back) and a file
    // rewritten in place must both read anew.
    for (int round = 0; round < 20; ++round) {
        // round % 10 keeps the value one digit long, so every version of the file has the same
        // size and only its contents tell the rounds apart.
        const std::string value = std::to_string(round % 10);
        // Even rounds replace the file, odd rounds overwrite it through stdio, so both kinds of
        // change are met by the read that follows.
        if (round % 2 == 0) {
            ASSERT_TRUE(writeFileAtomically(path, "[S]\r\nk=" + value + "\r\n"));
        } else {
            FILE* f = std::fopen(path.c_str(), "r+b");
            ASSERT_NE(f, nullptr);
            std::fputs(("[S]\r\nk=" + value + "\r\n").c_str(), f);
            std::fclose(f);
        }
        EXPECT_EQ(profile::readString(path, "S", "k", "?"), value) << round;
    }
    ASSERT_TRUE(profile::writeString(path, "S", "k", "written"));
    EXPECT_EQ(profile::readString(path, "S", "k", "?"), "written");
    // After profile::writeString the same path reads the new value, and keyNames lists the one
    // key.
    EXPECT_EQ(profile::keyNames(path, "S"), std::vector<std::string>{"k"});
    ::unlink(path.c_str());
    // Once the file is deleted, a read must not serve what was read before.
    EXPECT_EQ(profile::readString(path, "S", "k", "gone"), "gone");
    const std::string chinese = "芯片型号";
    // A GBK file is decoded on read, so the lookup returns the UTF-8 text.
    ASSERT_TRUE(writeFileAtomically(path, encodeText("[S]\r\nName=" + chinese + "\r\n", TextEncoding::Gbk)));
    EXPECT_EQ(profile::readString(path, "S", "Name", "?"), chinese);
}

TEST(IniDocument, AnEditKeepsTheBytesOfEveryOtherLine) {
    // Each file has lines the decoder cannot take as they stand; an edit of
    // one key must leave all the others, and the file's odd ends, as read.
    const struct {
        const char* name;
        // Held as std::string so the UTF-16 cases can carry NUL bytes; those cases give their
        // length, 19 and 24, since a C string would stop at the first NUL.
        std::string bytes;
        std::string edited;  // what the file becomes with [A] k=2
    } cases[] = {
        {"mixed line ends", "[A]\r\nk=1\nx=y\r\nlast\r", "[A]\r\nk=2\nx=y\r\nlast\r"},
        {"lone CR at the end", "[A]\nk=1\r", "[A]\nk=2\r"},
        {"invalid UTF-8 after a BOM", "\xEF\xBB\xBF[A]\r\nbad=\xFF\xFE\r\nk=1\r\n",
         "\xEF\xBB\xBF[A]\r\nbad=\xFF\xFE\r\nk=2\r\n"},
        {"GBK with a stray byte", "[A]\r\nname=\xD6\xD0\x80\r\nk=1\r\n", "[A]\r\nname=\xD6\xD0\x80\r\nk=2\r\n"},
        {"UTF-16 of odd length", std::string("\xFF\xFE[\0A\0]\0\n\0k\0=\0" "1\0\n\0z", 19),
         std::string("\xFF\xFE[\0A\0]\0\n\0k\0=\0" "2\0\n\0z", 19)},
        {"UTF-16 lone surrogate", std::string("\xFF\xFE[\0A\0]\0\n\0s\0=\0\x00\xD8\n\0k\0=\0" "1\0", 24),
         std::string("\xFF\xFE[\0A\0]\0\n\0s\0=\0\x00\xD8\n\0k\0=\0" "2\0", 24)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = IniDocument::fromBytes(c.bytes);
        // Reading and writing back with no edit must give the input unchanged, odd bytes included.
        EXPECT_EQ(doc.toBytes(), c.bytes);
        EXPECT_EQ(doc.value("A", "k").value(), "1");
        // Only the line of k changes; its own ending, whether CRLF, LF or a lone CR, stays.
        ASSERT_TRUE(doc.setValue("A", "k", "2"));
        EXPECT_EQ(doc.toBytes(), c.edited);
        // A new key goes after them and leaves them alone as well.
        ASSERT_TRUE(doc.setValue("B", "n", "3"));
        // The edited bytes less their last one must open the new output: appending [B] may change
        // how the file's last line ends, but nothing before it.
        EXPECT_TRUE(doc.toBytes().starts_with(c.edited.substr(0, c.edited.size() - 1)));
        EXPECT_EQ(IniDocument::fromBytes(doc.toBytes()).value("b", "n").value(), "3");
    }
}

TEST(IniDocument, ValuesThatCannotReadBackAreRefusedOrQuoted) {
    const std::string original = "[S]\r\nk=old\r\n";
    const struct {
        const char* section;
        const char* key;
        std::string value;
    } refused[] = {
        {"S", "k", "two\r\nlines"}, {"S", "k", "cr\ronly"}, {"S", "a=b", "v"},  {"S", "line\nkey", "v"},
        {"S", ";comment", "v"},     {"S", "[head", "v"},     {"a]b", "k", "v"}, {"a\nb", "k", "v"},
        {"S", "k", "\xFF"},
    };
    // Each of these would not read back as written: a line break splits the line, "=" in a key
    // moves the split, a key starting with ";" or "[" reads as a comment or header, "]" or a line
    // break ends a section name, and 0xFF is not UTF-8.
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + "=" + c.value);
        auto doc = IniDocument::fromText(original);
        EXPECT_FALSE(doc.setValue(c.section, c.key, c.value));
        // A refused edit returns false and leaves the text exactly as it was.
        EXPECT_EQ(doc.toText(), original);
    }
    auto gbk = IniDocument::fromBytes("[S]\r\nname=\xD6\xD0\x80\r\n");
    ASSERT_EQ(gbk.encoding(), TextEncoding::Gbk);
    // clearSection applies the same check to the section name, here on a GBK document.
    EXPECT_FALSE(gbk.clearSection("a]b"));
    // The Chinese code page holds every character, those beyond two bytes too.
    ASSERT_TRUE(gbk.setValue("S", "k", "\xE2\x82\xAC\xF0\x9F\x98\x80"));
    EXPECT_EQ(IniDocument::fromBytes(gbk.toBytes()).value("S", "k").value(), "\xE2\x82\xAC\xF0\x9F\x98\x80");

    // What reading would trim or unquote goes inside quotes and reads back whole.
    for (const std::string value : {" lead", "trail\t", "\"quoted\"", "'single'", "\"", "plain \"mid\" text", ""}) {
        SCOPED_TRACE(value);
        auto doc = IniDocument::fromText(original);
        ASSERT_TRUE(doc.setValue("S", "k", value));
        // Reading back goes through fromBytes on the written bytes, so the check covers the
        // quoting and the encoding together.
        EXPECT_EQ(IniDocument::fromBytes(doc.toBytes()).value("S", "k").value(), value);
    }
}
