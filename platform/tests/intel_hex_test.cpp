/*
 * Tests Intel HEX handling: parseRecord turns one line into a Record of type, 16-bit offset and
 * data, or names a reason through an error string, and formatRecord writes such a line. read walks
 * a whole text, keeps the segment or linear base from address records, and calls back for each
 * data record with its full address and 1-based line number. It stops at the end record, at the
 * end of the text, at the first bad line or when the callback returns false, and ReadResult says
 * which, with the line and a reason prefixed by that line number. Reasons come in the thread's UI
 * language.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "platform/intel_hex.h"
#include "platform/testing/scoped_ui_language.h"

using namespace quenlor::intel_hex;

TEST(IntelHexRecord, ParsesEveryRecordType) {
    // The last byte is the checksum: 03+00+30+00+02+33+7A sums to 0xE2, and 0x100-0xE2 gives 0x1E.
    auto data = parseRecord(":0300300002337A1E");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->type, RecordType::Data);
    EXPECT_EQ(data->offset, 0x0030);
    EXPECT_EQ(data->data, (std::vector<uint8_t>{0x02, 0x33, 0x7A}));

    // Each address and start type has a fixed data size: none for the end record, 2 for the base
    // records, 4 for the start addresses.
    struct Case {
        const char* line;
        RecordType type;
        size_t size;
    } cases[] = {
        {":00000001FF", RecordType::EndOfFile, 0},
        {":020000021200EA", RecordType::ExtendedSegmentAddress, 2},
        {":0400000300003800C1", RecordType::StartSegmentAddress, 4},
        {":02000004FFFFFC", RecordType::ExtendedLinearAddress, 2},
        {":04000005000000CD2A", RecordType::StartLinearAddress, 4},
        {":00000001ff  \r", RecordType::EndOfFile, 0},  // lower case, trailing blanks and CR
    };
    for (const Case& c : cases) {
        std::string error;
        auto r = parseRecord(c.line, &error);
        ASSERT_TRUE(r) << c.line << ": " << error;
        EXPECT_EQ(r->type, c.type) << c.line;
        EXPECT_EQ(r->data.size(), c.size) << c.line;
    }
}

TEST(IntelHexRecord, RefusesMalformedRecordsWithAReason) {
    // Reasons are checked as substrings. ":0100000200FD" and ":00000006FA" carry valid checksums
    // (0x100-0x03 and 0x100-0x06), so only the type's size and the unknown type 6 can refuse them;
    // ":0300300002337A1F" differs from a good record only in its checksum.
    struct Case {
        const char* line;
        const char* reason;
    } cases[] = {
        {"0300300002337A1E", "begin with ':'"},
        {":0300300002337A1G", "not a hex digit"},
        {":0300300002337A1", "odd number"},
        {":03003000023379", "does not match"},      // one data byte missing
        {":030030000233FF7A1E", "does not match"},  // one byte too many
        {":0300300002337A1F", "checksum"},
        {":00000006FA", "unknown record type"},
        {":0100000200FD", "wrong byte count"},
        {":0000", "too short"},
        {":", "too short"},
        {": 03 0030 00 02337A 1E", "not a hex digit"},  // blanks only in the spaced layout
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(parseRecord(c.line, &error)) << c.line;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.line << " -> " << error;
    }
}

TEST(IntelHexRecord, SpacedLayout) {
    // In the spaced layout blanks may stand between fields but not between a byte's two digits.
    auto r = parseRecord(": 03 0030 00 02337A 1E", nullptr, Layout::Spaced);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->offset, 0x30);
    EXPECT_EQ(r->data.size(), 3u);
    EXPECT_FALSE(parseRecord(": 03 0030 00 0 2337A 1E", nullptr, Layout::Spaced));  // split pair
}

TEST(IntelHexReader, SegmentAndLinearAddressing) {
    const std::string text =
        ":020000021000EC\n"        // segment base 0x10000
        ":020010001122BB\r\n"      // -> 0x10010
        ":02000004000AF0\n"        // linear base 0xA0000
        ":02002000334467\n"        // -> 0xA0020
        ":04000005000000CD2A\n"
        ":00000001FF\n"
        "garbage after the end is not read\n";
    std::vector<std::pair<uint32_t, size_t>> seen;
    // Only data records reach the callback, with the line they stand on; the base values are
    // shifted, 0x1000 by 4 bits and 0x000A by 16, before the offset is added.
    ReadResult r = read(text, [&](uint32_t address, const Record& rec, size_t line) {
        EXPECT_EQ(rec.data.size(), 2u);
        seen.emplace_back(address, line);
        return true;
    });
    EXPECT_EQ(r.end, ReadEnd::EndRecord);
    // The line is that of the end record; nothing after it is read, so the garbage line causes no
    // fault.
    EXPECT_EQ(r.line, 6u);
    // The start linear address record's four bytes 000000CD give startAddress.
    EXPECT_EQ(r.startAddress, 0xCDu);
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, size_t>>{{0x10010, 2}, {0xA0020, 4}}));
}

TEST(IntelHexReader, EndsWithTheLineNumberOfTheFault) {
    struct Case {
        std::string text;
        ReadEnd end;
        size_t line;
        const char* error;
    } cases[] = {
        {":0100000011EE\n:0100010022DC\n", ReadEnd::EndOfText, 2, ""},
        {":0100000011EE\n\n:00000001FF\n", ReadEnd::NotARecord, 2, "line 2: line does not begin"},
        {":0100000011EE\n:0100010022DD\n", ReadEnd::BadRecord, 2, "line 2: checksum"},
        {"", ReadEnd::EndOfText, 0, ""},
    };
    for (const Case& c : cases) {
        ReadResult r = read(c.text, nullptr);
        EXPECT_EQ(r.end, c.end) << c.text;
        EXPECT_EQ(r.line, c.line) << c.text;
        EXPECT_EQ(r.error.rfind(c.error, 0), 0u) << r.error;
    }
    int calls = 0;
    ReadResult stopped = read(":0100000011EE\n:0100010022DC\n", [&](uint32_t, const Record&, size_t) {
        return ++calls < 1;
    });
    EXPECT_EQ(stopped.end, ReadEnd::Stopped);
    EXPECT_EQ(stopped.line, 1u);
}

TEST(IntelHexReader, DetectsTheSpacedLayoutFromThatLineOn) {
    const std::string text =
        ":0100000011EE\n"
        ": 01 0001 00 22 DC\n"
        ":0100020033CA\n"  // compact digits still parse in the spaced layout
        ": 00 0000 01 FF\n";
    int records = 0;
    ReaderOptions options;
    // Without detection the spaced second line fails as a BadRecord; with it, the reader switches
    // layout at that line and reads on to the end record, counting three data records.
    EXPECT_EQ(read(text, nullptr, options).end, ReadEnd::BadRecord);
    options.detectSpacedLayout = true;
    ReadResult r = read(text, [&](uint32_t, const Record&, size_t) { return ++records > 0; }, options);
    EXPECT_EQ(r.end, ReadEnd::EndRecord) << r.error;
    EXPECT_EQ(records, 3);
}

TEST(IntelHexFormat, RecordsReadBackAsWritten) {
    EXPECT_EQ(formatRecord(RecordType::EndOfFile, 0, {}), ":00000001FF");
    // 03+00+10+00+02+33+7A = 0xC2, and 0x100-0xC2 = 0x3E gives the checksum.
    EXPECT_EQ(formatRecord(RecordType::Data, 0x0010, std::string("\x02\x33\x7A", 3)), ":0300100002337A3E");
    // 255 data bytes is the most a one-byte count can hold; at offset 0xFFF0 the record still
    // reads back whole.
    const std::string bytes(255, '\xA5');
    const auto back = parseRecord(formatRecord(RecordType::Data, 0xFFF0, bytes));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->offset, 0xFFF0);
    EXPECT_EQ(std::string(back->data.begin(), back->data.end()), bytes);
}

// Whole 16-byte blocks of a record take a faster road than the bytes after
// them; both must give the same digits and checksum as a plain formatter,
// for every byte value and around every block edge.
TEST(IntelHexFormat, EveryLengthAndByteValueMatchesAPlainFormatter) {
    // A reference that writes each byte as two upper-case digits and sums them one at a time, with
    // no blocks.
    const auto plain = [](RecordType type, uint16_t offset, const std::string& data) {
        std::string line = ":";
        unsigned sum = 0;
        const auto put = [&](unsigned b) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02X", b & 0xFF);
            line += pair;
            sum += b & 0xFF;
        };
        put(static_cast<unsigned>(data.size()));
        // put keeps only the low byte, so offset >> 8 gives the high byte and offset the low one.
        put(offset >> 8);
        put(offset);
        put(static_cast<unsigned>(type));
        for (const char c : data) put(static_cast<uint8_t>(c));
        // When the low byte of the sum is 0, 0x100 - 0 is 0x100, and the & 0xFF in put turns it
        // into the checksum 00.
        put(0x100 - (sum & 0xFF));
        return line;
    };
    // Each pattern starts at a different byte value, so over the lengths
    // every value meets every position of a block.
    for (const size_t length : {0, 1, 15, 16, 17, 31, 32, 33, 48, 200, 254, 255}) {
        // start * 0x101 puts start in both offset bytes, e.g. 7 gives 0x0707; each data byte is
        // start + i*37, cut to 8 bits by the cast.
        for (unsigned start = 0; start < 256; start += 7) {
            std::string data(length, '\0');
            for (size_t i = 0; i < length; ++i) data[i] = static_cast<char>(start + i * 37);
            EXPECT_EQ(formatRecord(RecordType::Data, static_cast<uint16_t>(start * 0x101), data),
                      plain(RecordType::Data, static_cast<uint16_t>(start * 0x101), data))
                << "length " << length << ", start " << start;
        }
    }
}

// Long records are decoded 32 digits at a time; a character that is no hex
// digit anywhere in such a block, including those next to the digit ranges
// and bytes above 0x7F, is still named, and either case of a letter reads.
TEST(IntelHexRecord, EveryCharacterOfALongRecordIsChecked) {
    // Lengths that end on a block, one pair after it, and in between.
    for (const size_t length : {11, 12, 16, 27, 40, 255}) {
        std::string data;
        // Bytes i*29+3 vary across the record; the line must parse to the same data in upper and
        // in lower case.
        for (size_t i = 0; i < length; ++i) data += static_cast<char>(i * 29 + 3);
        const std::string good = formatRecord(RecordType::Data, 0xBEEF, data);
        std::string lower = good;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const std::string& line : {good, lower}) {
            const auto r = parseRecord(line);
            ASSERT_TRUE(r) << line;
            EXPECT_EQ(std::string(r->data.begin(), r->data.end()), data) << line;
        }
        // Each bad character sits just outside a digit range ('/' and ':' around 0-9, '@' and 'G'
        // around A-F, '`' and 'g' around a-f), or is a control byte or a byte above 0x7F.
        for (const char bad : {'/', ':', '@', 'G', '`', 'g', '\x10', '\x19', '\x7F', '\x80', '\xC1', '\xE6'}) {
            // Stepping by 3 from an offset that depends on the length puts the bad character on
            // the first digit of some pairs and the second of others, across count, address, type,
            // data and checksum.
            for (size_t at = 1 + length % 3; at < good.size(); at += 3) {
                std::string line = good;
                line[at] = bad;
                std::string error;
                EXPECT_FALSE(parseRecord(line, &error)) << "length " << length << ", " << int(bad) << " at " << at;
                // The reason must quote the offending character itself, wherever in the line it
                // stands.
                EXPECT_EQ(error, "character '" + std::string(1, bad) + "' is not a hex digit")
                    << "length " << length << ", " << int(bad) << " at " << at;
            }
        }
    }
}

// The reasons reach the user's log: they come in the thread's UI language.
TEST(IntelHexReader, ReasonsComeInTheThreadsLanguage) {
    // The fourth line's checksum is wrong: 01+00+01+00+22 = 0x24 needs 0x100-0x24 = 0xDC, not DD.
    const std::string text = ":0100000011EE\n:0100000011EE\n:0100000011EE\n:0100010022DD\n";
    {
        // ScopedUiLanguage sets the language for this block; the English expectation below comes
        // under its own ScopedUiLanguage.
        quenlor::ScopedUiLanguage chinese(quenlor::kLangChinese);
        EXPECT_EQ(read(text, nullptr).error, "第 4 行：校验和不符");
        std::string error;
        EXPECT_FALSE(parseRecord(":0300300002337A1G", &error));
        EXPECT_EQ(error, "字符“G”不是十六进制数字");
    }
    quenlor::ScopedUiLanguage english(quenlor::kLangEnglish);
    EXPECT_EQ(read(text, nullptr).error, "line 4: checksum mismatch");
}
