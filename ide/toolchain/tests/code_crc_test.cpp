/*
 * Checks ComputeHexCrc. It reads an Intel HEX file into a ROM image of romWords two-byte words,
 * stored low byte first and prefilled with erased or zero words. It returns the CRC of that image,
 * or nothing with exactly one error message box on bad input. The tests build the input with
 * record(), the expected image with image(), and compare against crcByBits, a bit-at-a-time CRC
 * computed apart from the code under test. CalcCrc16 is also checked alone, including continuing
 * from a partial value.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ide/toolchain/code_crc.h"
#include "ide/toolchain/tests/recording_output.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/temp_files.h"

namespace quenlor::ide::test {
namespace {

using Bytes = std::vector<uint8_t>;

// CRC-16/XMODEM straight from its definition, one bit at a time.
uint16_t crcByBits(const Bytes& data) {
    uint16_t crc = 0;
    for (uint8_t byte : data) {
        // Each byte enters the top half of the register before its eight shifts.
        crc ^= static_cast<uint16_t>(byte << 8);
        // When the top bit is set, the register is shifted and XORed with the polynomial 0x1021;
        // otherwise it is only shifted.
        for (int bit = 0; bit < 8; ++bit) crc = crc & 0x8000 ? static_cast<uint16_t>(crc << 1 ^ 0x1021) : crc << 1;
    }
    return crc;
}

// Formats one record as count, address and type, then the data, then a checksum that makes all its
// bytes sum to 0 modulo 256. For example, two data bytes 1 and 2 at address 0 with type 0 sum to
// 5, so the checksum is 0x100 - 5 = 0xFB.
std::string record(uint8_t type, uint16_t address, const Bytes& data) {
    char head[16];
    std::snprintf(head, sizeof head, ":%02X%04X%02X", unsigned(data.size()), address, type);
    std::string line = head;
    unsigned sum = unsigned(data.size()) + (address >> 8) + (address & 0xFF) + type;
    for (uint8_t b : data) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02X", b);
        line += pair;
        sum += b;
    }
    char check[3];
    // The final mask turns a sum that is already 0 into 00 instead of 100.
    std::snprintf(check, sizeof check, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return line + check + "\n";
}

const std::string kEnd = ":00000001FF\n";

// ROM words filled with `word`, then `data` placed at `at`.
Bytes image(uint32_t romWords, uint16_t word, uint32_t at = 0, const Bytes& data = {}) {
    Bytes bytes;
    // Each word goes low byte first, so a fill of 0x3FFF gives the bytes FF 3F.
    for (uint32_t i = 0; i < romWords; ++i) bytes.push_back(uint8_t(word)), bytes.push_back(uint8_t(word >> 8));
    // at is a byte offset, matching record addresses: data at 0x10 lands in word 8.
    for (size_t i = 0; i < data.size(); ++i) bytes[at + i] = data[i];
    return bytes;
}

class CodeCrcTest : public ::testing::Test {
protected:
    std::string hexFile(const std::string& text) {
        const std::string path = joinPath(dir.path(), "demo.hex");
        EXPECT_TRUE(writeFileAtomically(path, text));
        return path;
    }
    ScopedTempDir dir;
};

TEST_F(CodeCrcTest, CrcOfTheRomWordsOfTheImage) {
    const Bytes data = {0x12, 0x34, 0x56};
    struct Case {
        const char* name;
        std::string text;
        unsigned cpuBits;
        uint32_t romWords;
        CodePrefill prefill;
        Bytes expected;
    };
    // Erased words are 0x3FFF on 14-bit devices and 0xFFFF on 16-bit ones. In the last case, byte
    // address 0x0800 is 2048, just past the 2048 bytes of 1024 words, so the data is left out. The
    // line after the end record is never parsed.
    const Case cases[] = {
        {"14-bit data at 0x0010", record(0, 0x0010, data) + kEnd, 14, 1024, CodePrefill::ErasedWords,
         image(1024, 0x3FFF, 0x10, data)},
        {"empty file", "", 14, 1024, CodePrefill::ErasedWords, image(1024, 0x3FFF)},
        {"end record only", kEnd, 14, 1024, CodePrefill::ErasedWords, image(1024, 0x3FFF)},
        {"16-bit device, CRLF lines", ":0300100012345651\r\n:00000001FF\r\n", 16, 512, CodePrefill::ErasedWords,
         image(512, 0xFFFF, 0x10, data)},
        {"zero words", record(0, 0x0010, data) + kEnd, 14, 1024, CodePrefill::ZeroWords, image(1024, 0, 0x10, data)},
        // Bases of zero change nothing; start records are ignored.
        {"zero bases and start record",
         record(2, 0, {0, 0}) + record(4, 0, {0, 0}) + record(0, 0x1000, data) + record(5, 0, {0, 0, 0, 0x10}) +
             kEnd,
         14, 4096, CodePrefill::ErasedWords, image(4096, 0x3FFF, 0x1000, data)},
        // Data past the ROM is kept out of the CRC; records after the end record are not read.
        {"data beyond the ROM", record(0, 0x0800, data) + kEnd + "garbage\n", 14, 1024, CodePrefill::ErasedWords,
         image(1024, 0x3FFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingOutput ui;
        // The other tests omit the prefill and still expect erased words.
        const std::optional<uint16_t> crc = ComputeHexCrc(hexFile(c.text), c.cpuBits, c.romWords, ui, c.prefill);
        ASSERT_TRUE(crc);
        EXPECT_EQ(*crc, crcByBits(c.expected));
        EXPECT_TRUE(ui.messages.empty());
    }
}

TEST_F(CodeCrcTest, ImageWhoseCrcIsZeroIsGood) {
    // The CRC of the first 2046 bytes, stored big-endian after them, makes the whole CRC 0.
    Bytes erased = image(1024, 0x3FFF);
    // Drops the last word so that its two bytes can hold the CRC of the rest.
    erased.resize(erased.size() - 2);
    const uint16_t head = crcByBits(erased);
    RecordingOutput ui;
    const auto crc =
        ComputeHexCrc(hexFile(record(0, 0x07FE, {uint8_t(head >> 8), uint8_t(head)}) + kEnd), 14, 1024, ui);
    ASSERT_TRUE(crc);
    EXPECT_EQ(*crc, 0);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(CodeCrcTest, BadInputFailsWithOneMessage) {
    struct Case {
        const char* name;
        std::string text;
        uint32_t romWords;
        std::string message;   // after the path
    };
    // A valid data record, used to move the failing record to a later line number.
    const std::string good = record(0, 0, {1, 2});
    // Line numbers count from 1. In "data beyond 64 KB", 9 bytes from 0xFFF8 reach 0x10000. Any
    // non-zero base fails: a linear base of 1 becomes 0x10000, a segment base of 0x1000 becomes
    // 0x10000, and a segment base of 0x100 becomes 0x1000. 32768 words fill the 64 KB image
    // exactly.
    const Case cases[] = {
        {"bad checksum", good + ":0300100012345652\n", 1024, " File Format Error. line 2: checksum mismatch"},
        {"odd digits", ":03001000123456510\n", 1024, " File Format Error. line 1: odd number of hex digits"},
        {"short line", good + good + ":10000000FFFF\n", 1024, " File Format Error. line 3: byte count 16"},
        {"not a record", good + "\n" + kEnd, 1024, " File Format Error. line 2: line does not begin with ':'"},
        {"data beyond 64 KB", record(0, 0xFFF8, Bytes(9, 0)), 1024,
         " File Format Error. line 1: data beyond address 0xFFFF"},
        // A non-zero base fails at its own line, before any data under it.
        {"non-zero linear base", good + record(4, 0, {0x00, 0x01}) + good, 1024,
         " File Format Error. line 2: extended address base 0x10000 beyond 16-bit addresses"},
        {"segment base past 64 KB", record(2, 0, {0x10, 0x00}) + good, 1024,
         " File Format Error. line 1: extended address base 0x10000 beyond 16-bit addresses"},
        {"segment base inside 64 KB", record(2, 0, {0x01, 0x00}) + good, 1024,
         " File Format Error. line 1: extended address base 0x1000 beyond 16-bit addresses"},
        {"ROM larger than the image", kEnd, 32769, " ROM Size 32769 is more than the 32768 words of the code image."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingOutput ui;
        const std::string path = hexFile(c.text);
        EXPECT_FALSE(ComputeHexCrc(path, 14, c.romWords, ui));
        ASSERT_EQ(ui.messages.size(), 1u);
        // rfind at position 0 is a prefix test. The message must begin with the path followed by
        // the expected text, and anything after that is ignored.
        EXPECT_EQ(ui.messages[0].first.rfind(path + c.message, 0), 0u) << ui.messages[0].first;
        EXPECT_EQ(ui.messages[0].second, MessageIcon::Error);
        // A failure reports only through the message box and prints no lines.
        EXPECT_TRUE(ui.lines.empty());
    }

    RecordingOutput ui;
    const std::string missing = joinPath(dir.path(), "absent.hex");
    EXPECT_FALSE(ComputeHexCrc(missing, 14, 1024, ui));
    ASSERT_EQ(ui.messages.size(), 1u);
    // An unreadable file fails with this exact message.
    EXPECT_EQ(ui.messages[0].first, missing + " Open Failed.");
}

TEST(CalcCrc16, IsTheSharedXmodemCrc) {
    const Bytes check = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // The check over the nine ASCII digits, starting from 0.
    EXPECT_EQ(CalcCrc16(check.data(), check.size(), 0), 0x31C3);
    // Continues from a start value.
    const uint16_t half = CalcCrc16(check.data(), 4, 0);
    // Feeding the first 4 bytes and then the remaining 5 with the first result as the start value
    // gives the same CRC, so data can be processed in pieces.
    EXPECT_EQ(CalcCrc16(check.data() + 4, 5, half), 0x31C3);
}

}  // namespace
}  // namespace quenlor::ide::test
