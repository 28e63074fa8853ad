/*
 * Tests the EEPROM image helpers: hex digit parsing, reading Intel HEX text into a fixed-size byte
 * image, writing an image back as HEX text, loading raw binary files against the image size, and
 * choosing a save path's extension. `data` and `kEnd` build records, so most cases read as
 * addresses and payloads rather than hand-made checksums. Each read case starts from a fresh
 * zeroed 32-byte image, so a success can be checked byte by byte. Written text is read back to
 * show that both directions agree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ide/model/eeprom_image.h"
#include "ide/model/hex_text.h"
#include "platform/file_io.h"
#include "platform/intel_hex.h"
#include "platform/paths.h"
#include "platform/temp_files.h"

namespace quenlor::ide {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds one data record ending in CRLF; formatRecord supplies the checksum, so only the
// deliberately broken cases below carry hand-written ones.
std::string data(uint16_t address, std::string_view bytes) {
    return intel_hex::formatRecord(intel_hex::RecordType::Data, address, bytes) + "\r\n";
}
// The standard Intel HEX end-of-file record, with CRLF like the data records.
const std::string kEnd = ":00000001FF\r\n";

// Removes every carriage return so a case can show that LF-only text parses the same as CRLF text.
std::string withoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

TEST(HexText, DigitsBytesAndWords) {
    struct Digit {
        char ch;
        int value;
    };
    // Letters past 'f' map by alphabet position in either case ('g' and 'G' give 16, 'z' 35); a
    // character that is neither digit nor letter gives 0.
    for (const Digit& c : {Digit{'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15}, {'g', 16},
                           {'z', 35}, {'G', 16}, {'Z', 35}, {' ', 0}, {':', 0}, {'\0', 0}})
        EXPECT_EQ(HexDigitValue(c.ch), c.value) << c.ch;

    EXPECT_EQ(HexByteValue("A5"), 0xA5);
    EXPECT_EQ(HexByteValue("ff"), 0xFF);
    EXPECT_EQ(HexByteValue("G0"), 0x00);  // 16 << 4 kept to a byte
    // A byte needs exactly two digits and a word exactly four; a shorter or longer string gives 0
    // rather than the value of a prefix.
    EXPECT_EQ(HexByteValue("5"), 0);
    EXPECT_EQ(HexByteValue("A5B"), 0);
    EXPECT_EQ(HexWordValue("1A2B"), 0x1A2B);
    EXPECT_EQ(HexWordValue("ffff"), 0xFFFF);
    EXPECT_EQ(HexWordValue("1A2"), 0);
    EXPECT_EQ(HexWordValue("1A2B3"), 0);
}

TEST(EepromHex, ReadsAndRefusesRecords) {
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        const char* message;  // part of the message; empty: none expected
    };
    // Three bytes land at 0x10..0x12 and two at 0x1E..0x1F, so the last byte fills the final slot
    // of the 32-byte image and 0x13 stays zero between them.
    const std::string good = data(0x10, "\x01\x02\x03") + data(0x1E, "\xAA\xBB");
    const std::vector<Case> cases = {
        {"good", good + kEnd, true, ""},
        {"no end record", good, true, ""},
        {"LF only", withoutCr(good + kEnd), true, ""},
        {"type 04 changes nothing", ":020000040001F9\r\n" + good + kEnd, true, ""},
        {"data after the end record is not read", good + kEnd + "garbage\r\n", true, ""},
        {"blank before the colon", "  " + good + kEnd, true, ""},
        {"empty lines", "\r\n" + good + "\n" + kEnd, true, ""},
        {"bad checksum", ":020010000102EC\r\n", false, "Line 1:"},
        {"odd digit count", good + ":020010000102E\r\n", false, "Line 3:"},
        {"count bigger than data", ":030010000102EA\r\n", false, "Line 1:"},
        {"not a record", good + "0200100001\r\n", false, "Line 3:"},
        {"non-hex digit", ":02001000010XEB\r\n", false, "Line 1:"},
        {"address at the size", data(0x20, "\x01"), false, "File Size > Max Size(0x0020)."},
        {"record running past the end", data(0x1F, "\x01\x02"), false, "Line 1:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The image size 0x20 is the Max Size the size message reports.
        Bytes image(0x20, 0);
        const auto result = ReadEepromHexText(c.text, image);
        EXPECT_EQ(result.ok, c.ok);
        // An empty expected message means the result must carry none, so every accepted text reads
        // silently.
        if (*c.message) EXPECT_NE(result.message.find(c.message), std::string::npos) << result.message;
        else EXPECT_TRUE(result.message.empty()) << result.message;
        if (c.ok) {
            EXPECT_EQ(image[0x10], 1);
            EXPECT_EQ(image[0x12], 3);
            EXPECT_EQ(image[0x13], 0);
            EXPECT_EQ(image[0x1F], 0xBB);
        }
    }
}

TEST(EepromHex, WrittenTextRowsAndRoundTrip) {
    // An all-zero image writes only the extended address and end records: no data row is emitted
    // for zeros.
    EXPECT_EQ(EepromHexText(Bytes(64, 0)), ":020000040000FA\r\n:00000001FF\r\n");

    // 20 bytes: only the first complete row is written.
    Bytes image(20);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i + 1);
    const std::string text = EepromHexText(image);
    EXPECT_EQ(text, ":020000040000FA\r\n:100000000102030405060708090A0B0C0D0E0F1068\r\n:00000001FF\r\n");
    Bytes back(20, 0);
    ASSERT_TRUE(ReadEepromHexText(text, back).ok);
    // The read-back matches in the 16 written bytes, and the four unwritten ones keep the zeros
    // `back` started with.
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 16), Bytes(image.begin(), image.begin() + 16));
    EXPECT_EQ(Bytes(back.begin() + 16, back.end()), Bytes(4, 0));

    // A zero row between two others is skipped and reads back as zeros.
    Bytes sparse(48, 0);
    sparse[0] = 0x11;
    sparse[47] = 0x22;
    const std::string sparseText = EepromHexText(sparse);
    // The middle row would be the 16-byte record at 0x0010; its absence shows the zero row was
    // left out while rows holding 0x11 and 0x22 were kept.
    EXPECT_EQ(sparseText.find(":10001000"), std::string::npos);
    Bytes sparseBack(48, 0);
    ASSERT_TRUE(ReadEepromHexText(sparseText, sparseBack).ok);
    EXPECT_EQ(sparseBack, sparse);
}

// A shorter file fills the front of the image and leaves the rest as it was; a longer one fails
// with both sizes in hex; an exact fit is accepted; a missing file fails with no message at all.
TEST(EepromBin, LengthsAgainstTheImage) {
    ScopedTempDir tmp;
    const std::string path = joinPath(tmp.path(), "e.bin");
    // The explicit length 3 keeps the string exactly these three bytes.
    ASSERT_TRUE(writeFileAtomically(path, std::string("\x01\x02\x03", 3)));
    Bytes image(8, 0);
    ASSERT_TRUE(ReadEepromBin(path, image).ok);
    EXPECT_EQ(image, (Bytes{1, 2, 3, 0, 0, 0, 0, 0}));

    ASSERT_TRUE(writeFileAtomically(path, std::string(9, 'x')));
    Bytes small(8, 0);
    const auto longer = ReadEepromBin(path, small);
    EXPECT_FALSE(longer.ok);
    EXPECT_EQ(longer.message, "File Size(0x0009) > Max Size(0x0008).");

    ASSERT_TRUE(writeFileAtomically(path, std::string(8, 'x')));
    EXPECT_TRUE(ReadEepromBin(path, small).ok);
    EXPECT_EQ(small, Bytes(8, 'x'));

    // The failure here carries an empty message, unlike the size failure above.
    const auto missing = ReadEepromBin(joinPath(tmp.path(), "none.bin"), small);
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.message.empty());
}

TEST(EepromSave, OnlyATrailingExtensionIsReplaced) {
    struct Case {
        const char* path;
        bool hex;
        const char* saved;
    };
    // The wanted extension is appended unless the path already ends with it: a dot in a folder
    // name or an earlier extension does not count, and a ".bin" path saved as HEX gains ".hex"
    // after it.
    for (const Case& c : {Case{"/d/e", false, "/d/e.bin"}, {"/d/e.bin", false, "/d/e.bin"},
                          {"/d/e.bin.x", false, "/d/e.bin.x.bin"}, {"/d/a.bin/e", true, "/d/a.bin/e.hex"},
                          {"/d/e.hex", true, "/d/e.hex"}, {"/d/e.bin", true, "/d/e.bin.hex"}})
        EXPECT_EQ(EepromSavePath(c.path, c.hex), c.saved) << c.path;
}

}  // namespace
}  // namespace quenlor::ide
