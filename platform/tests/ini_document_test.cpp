#include <gtest/gtest.h>

#include "platform/file_io.h"
#include "platform/ini_document.h"
#include "platform/private_profile.h"
#include "platform/temp_files.h"
#include "platform/text_encoding.h"

using namespace quenlor;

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
    EXPECT_FALSE(doc.value("", "key").has_value());
    EXPECT_FALSE(doc.value("missing", "N").has_value());
    EXPECT_EQ(doc.integer("other", "n", 5), 16u);
    EXPECT_EQ(doc.integer("set", "empty", 5), 5u);
    EXPECT_EQ(doc.integer("other", "missing", 5), 5u);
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
    doc.setValue("a", "X", "10");
    doc.setValue("A", "z", "3");
    doc.setValue("b", "w", "4");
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
    EXPECT_TRUE(doc.removeKey("A", "z"));
    EXPECT_FALSE(doc.removeKey("A", "z"));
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
    for (const char* text : {"", "[a]\nb=c\n", "[a]\r\nb=c", "  ;x\n\n[q]  \n = \n"}) {
        EXPECT_EQ(IniDocument::fromText(text).toText(), text);
    }
}

TEST(IniDocument, DecodesAndKeepsEachEncoding) {
    // Short GBK texts can happen to be valid UTF-8; this one is not.
    const std::string chinese = "芯片型号";
    const std::string text = "[S]\r\nName=" + chinese + "\r\n";
    for (TextEncoding enc : {TextEncoding::Utf8, TextEncoding::Utf8Bom, TextEncoding::Utf16LeBom, TextEncoding::Gbk}) {
        const std::string bytes = encodeText(text, enc);
        auto doc = IniDocument::fromBytes(bytes);
        EXPECT_EQ(doc.encoding(), enc);
        EXPECT_EQ(doc.value("s", "name").value(), chinese);
        EXPECT_EQ(doc.toBytes(), bytes);
        doc.setValue("S", "More", chinese);
        EXPECT_EQ(IniDocument::fromBytes(doc.toBytes()).value("S", "more").value(), chinese);
    }
    EXPECT_EQ(utf8ToGbk(chinese), "\xD0\xBE\xC6\xAC\xD0\xCD\xBA\xC5");
}

TEST(PrivateProfile, MissingFileGivesDefaultsAndWriteCreatesIt) {
    ScopedTempDir dir;
    ASSERT_TRUE(dir.valid());
    const std::string path = dir.path() + "/x.ini";
    EXPECT_EQ(profile::readInt(path, "S", "k", 9), 9u);
    EXPECT_EQ(profile::readString(path, "S", "k", "d"), "d");
    EXPECT_TRUE(profile::sectionNames(path).empty());
    EXPECT_TRUE(profile::writeString(path, "S", "k", "0x20"));
    EXPECT_EQ(profile::readInt(path, "s", "K", 9), 32u);
    EXPECT_TRUE(profile::deleteKey(path, "S", "k"));
    EXPECT_EQ(profile::readString(path, "S", "k", "gone"), "gone");
    EXPECT_FALSE(profile::writeString(dir.path() + "/no/such/folder.ini", "S", "k", "v"));
}
