// The MTP burn file against files laid out here byte by byte, with a CRC of
// our own: both layouts, the flags that change the CRCs, EEPROM sizes,
// versions with and without trailer, limits; and damaged files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "programmer/burnfiles/mtp_burn_file.h"

namespace quenlor {
namespace {

using Bytes = std::vector<uint8_t>;

// A bit-by-bit CRC, MSB first, with polynomial 0x1021 and no final XOR, starting from `crc`. It is
// the test's own reference, so no expected value comes from the code under test. With a start of 0
// it is the CRC-16/XMODEM form, whose check value over "123456789" is 0x31C3.
uint16_t refCrc(const Bytes& data, uint16_t crc = 0) {
    for (uint8_t b : data) {
        // Each byte enters the high byte of the register, then eight shifts feed 0x1021 back
        // whenever bit 15 falls out.
        crc ^= static_cast<uint16_t>(b << 8);
        for (int k = 0; k < 8; ++k) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

Bytes ascii(const char* s) { return Bytes(s, s + std::strlen(s)); }

// Appends the low `n` bytes of `v`, lowest first: le(out, 0x1234, 2) appends 0x34, 0x12.
void le(Bytes& out, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

TEST(MtpCrcTest, MaskedAndSelectedWordCrcs) {
    const Bytes digits = ascii("123456789");
    struct Case {
        const char* what;
        Bytes data;
        size_t wordIndex;
        unsigned type;
        uint16_t init, expected;
    };
    // The mask window is four words, bytes 2*wordIndex to 2*wordIndex+7. Type 16 zeroes both bytes
    // of each word, 14 only the even (low) bytes, 8 none. At word 3 the window is bytes 6 to 13,
    // and only 6 to 8 exist, so '7', '8' and '9' count as zero. At word 100 nothing exists, which
    // leaves 0x31C3.
    const std::vector<Case> cases = {
        {"width 8 masks nothing", digits, 0, 8, 0, 0x31C3},
        {"16-bit window at word 0", digits, 0, 16, 0, 0xA77A},
        {"14-bit window keeps the high bytes", digits, 0, 14, 0, 0xC061},
        {"16-bit window at word 1", digits, 1, 16, 0, 0xD65B},
        {"window past the end masks what exists", digits, 3, 16,
         0, refCrc({'1', '2', '3', '4', '5', '6', 0, 0, 0})},
        {"window wholly past the end", digits, 100, 16, 0, 0x31C3},
        {"no data keeps the start value", {}, 0, 16, 0xBEEF, 0xBEEF},
        {"continues from the start value", digits, 0, 16, 0x1D0F, refCrc({0, 0, 0, 0, 0, 0, 0, 0, '9'}, 0x1D0F)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CrcCcitt16Masked(c.data, c.wordIndex, c.type, c.init), c.expected);
    }

    MtpOptionArea area;
    // Distinct words (0xA500, 0xA503, ...), so a wrong word taken into the CRC would show.
    for (size_t i = 0; i < kMtpOptionAreaWords; ++i) area.SetWord(i, static_cast<uint16_t>(0xA500 + i * 3));
    // The two bytes of word i, low byte first, as the CRC takes them.
    const auto word = [&](size_t i) {
        const uint16_t w = *area.Word(i);
        return Bytes{static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)};
    };
    MtpOptionMask mask;
    // With no word selected the CRC stays at its start value 0.
    mask.clear();
    EXPECT_EQ(CrcSelectedWords(area, mask), 0);
    mask.bytes[0] = 0x01;
    EXPECT_EQ(CrcSelectedWords(area, mask), refCrc(word(0)));
    // Bit i%8 of mask byte i/8 selects word i. Here 0x81 selects words 0 and 7, and byte 31 bit 7
    // selects word 255. The CRC runs over the selected words in ascending order, their bytes
    // joined.
    mask.bytes[0] = 0x81;
    mask.bytes[31] = 0x80;
    Bytes words = word(0);
    for (size_t i : {7, 255}) {
        const Bytes w = word(i);
        words.insert(words.end(), w.begin(), w.end());
    }
    EXPECT_EQ(CrcSelectedWords(area, mask), refCrc(words));
}

// A file as the format lays it out, written without the code under test.
struct Shape {
    // With 0xC3 neither the rolling-code window (0x20) nor the EEPROM (0x04) enters the code CRC;
    // the cases switch them on through other flag values.
    uint8_t flags = 0xC3;
    uint8_t version = 32;
    uint16_t words = 64;
    // True gives the layout with a 512-byte option area at the end; false gives the older layout
    // without it.
    bool optionArea = true;
    // Bytes of EEPROM in use. Only these are written, while the file CRC pads them to 2048.
    uint16_t eepromLength = 4;
    bool limits = false;
    uint8_t bitWidth = 14;
    // Word address of the four-word window masked out of the code CRC under flag 0x20; 2 puts it
    // at code bytes 4 to 11.
    uint16_t rolAddress = 2;
    // Only a version of 32 or more writes a trailer at all.
    bool signature = true;
    // Bound ids written with limits, 12 bytes each.
    uint8_t idCount = 1;
};

struct Layout {
    Bytes file;
    std::map<std::string, size_t> at;  // where each section starts
    MtpOptionMask mask{};
};

Layout layOut(const Shape& s) {
    Layout l;
    l.mask.clear();
    // Option words 0 and 2 (bits 0 and 2) and 255 (byte 31 bit 7) are selected, the three the code
    // CRC starts from below.
    l.mask.bytes[0] = 0x05;
    l.mask.bytes[31] = 0x80;
    // The head holds flags, version, word count, a 4-byte limit field, 8 bytes of chip code and
    // eight words: 32 bytes in all. The older layout's code CRC starts from its last 16.
    Bytes head{s.flags, s.version};
    le(head, s.words, 2);
    le(head, s.limits ? 500 : 0, 4);
    // The length-taking string constructor keeps the embedded zero, so exactly 8 bytes go in.
    for (char c : std::string("18M1620\0", 8)) head.push_back(static_cast<uint8_t>(c));
    for (int i = 0; i < 8; ++i) le(head, 0x1100u * static_cast<unsigned>(i) + 0x22, 2);
    Bytes code;
    for (uint16_t i = 0; i < s.words; ++i) le(code, (i * 0x135u) & 0x3FFF, 2);
    Bytes area;
    // Option word i is 0x3000 + i, so word 255 reads 0x30FF and every high byte is 0x30.
    for (int i = 0; i < 256; ++i) le(area, 0x3000u + static_cast<unsigned>(i), 2);
    Bytes eeprom;
    for (uint16_t i = 0; i < s.eepromLength; ++i) eeprom.push_back(static_cast<uint8_t>(0xE0 ^ i));
    // A 16-byte EEPROM block: length (LE), two zeros, the rolling-code address high byte first, a
    // zero, the option-area marker, 0x1234 at bytes 8-9, then zero padding.
    Bytes block;
    le(block, s.eepromLength, 2);
    le(block, 0, 2);
    block.push_back(static_cast<uint8_t>(s.rolAddress >> 8));
    block.push_back(static_cast<uint8_t>(s.rolAddress));
    block.push_back(0);
    block.push_back(s.optionArea ? 1 : 0);
    le(block, 0x1234, 2);
    block.resize(16, 0);

    uint16_t codeCrc = 0;
    // In the option-area layout the code CRC starts from the selected words. The older layout
    // starts from head bytes 16 to 31.
    if (s.optionArea) {
        Bytes selected;
        for (int w : {0, 2, 255}) {
            selected.push_back(area[2 * w]);
            selected.push_back(area[2 * w + 1]);
        }
        codeCrc = refCrc(selected);
    } else {
        codeCrc = refCrc(Bytes(head.begin() + 16, head.end()));
    }
    Bytes masked = code;
    // Bytes inside the window count as zero: all of them at width 16, only the even ones at width
    // 14. The size bound keeps a window near the end inside the code.
    if (s.flags & 0x20)
        for (size_t i = 2u * s.rolAddress; i < 2u * s.rolAddress + 8 && i < masked.size(); ++i)
            if (s.bitWidth == 16 || i % 2 == 0) masked[i] = 0;
    codeCrc = refCrc(masked, codeCrc);
    // Only the EEPROM bytes in use count, and only under flag 0x04 in the option-area layout.
    if (s.optionArea && (s.flags & 0x04)) codeCrc = refCrc(eeprom, codeCrc);

    // The damaged-file cases show that the parser refuses a first byte of 9 here.
    const Bytes cal{2, 0x03, 0x01, 0x02};
    Bytes items;
    for (int i = 0; i < 24; ++i) items.push_back(static_cast<uint8_t>(0x40 + i));
    const Bytes openShort{0x0F, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    const Bytes rol{8, 1, 2, 3, 4, 5, 6, 7, 8, 1, 0};

    // Records where each section starts, so the damaged-file cases can cut or change it.
    auto put = [&](const char* name, const Bytes& b) {
        l.at[name] = l.file.size();
        l.file.insert(l.file.end(), b.begin(), b.end());
    };
    put("head", head);
    put("code", code);
    Bytes identity;
    le(identity, codeCrc, 2);
    put("identity", identity);
    put("calibrate", cal);
    put("items", items);
    put("openShort", openShort);
    if (s.flags & 0x20) put("rolCode", rol);
    // The file CRC covers every section so far, then the EEPROM block, the EEPROM padded with
    // zeros to 2048 bytes and, in the option-area layout, the option area. The limits and the
    // trailer are written after it and are not covered.
    Bytes covered = l.file;
    Bytes crcBlock = block;
    // In the older layout, block bytes 8 and 9 count as zero.
    if (!s.optionArea) crcBlock[8] = crcBlock[9] = 0;
    covered.insert(covered.end(), crcBlock.begin(), crcBlock.end());
    Bytes fullEeprom = eeprom;
    fullEeprom.resize(2048, 0);
    covered.insert(covered.end(), fullEeprom.begin(), fullEeprom.end());
    if (s.optionArea) covered.insert(covered.end(), area.begin(), area.end());
    Bytes checkSum;
    le(checkSum, refCrc(covered), 2);
    put("checkSum", checkSum);
    // Limits: time, a 4-byte password, the id count, 12 bytes per id and one last byte.
    if (s.limits) {
        Bytes time;
        le(time, 0x5F000000, 4);
        put("time", time);
        put("password", {1, 2, 3, 4});
        put("idCount", {s.idCount});
        Bytes ids;
        for (int i = 0; i < 12 * s.idCount; ++i) ids.push_back(static_cast<uint8_t>(i));
        put("ids", ids);
        put("limitLast", {7});
    }
    if (s.version >= 32) {
        Bytes trailer(32, 0x11);
        if (s.signature) {
            // When signed, the code CRC's low byte goes at 0 and its high byte at 2; the other
            // bytes stay 0x11.
            trailer[0] = static_cast<uint8_t>(codeCrc);
            trailer[2] = static_cast<uint8_t>(codeCrc >> 8);
        }
        put("trailer", trailer);
    }
    // Block, used EEPROM and option area close the file, in that order.
    put("block", block);
    put("eeprom", eeprom);
    if (s.optionArea) put("area", area);
    return l;
}

// Sets the values layOut never writes into the file (the option mask and the bit width), plus the
// signature switch, before parsing.
MtpBurnFileImage chipImage(const Shape& s, const Layout& l) {
    MtpBurnFileImage image;
    image.optionMask = l.mask;
    image.bitWidth = s.bitWidth;
    image.signature = s.signature;
    return image;
}

// 2 layouts x 4 flag sets x 3 EEPROM sizes x 2 versions x 2 limit settings x 2 widths gives 192
// files. 0xE3 adds the window, 0xC7 the EEPROM and 0xE7 both.
TEST(MtpBurnFileTest, FilesOfEveryShapeReadAndWriteBackTheSameBytes) {
    std::vector<std::pair<std::string, Shape>> shapes;
    for (bool optionArea : {true, false})
        for (uint8_t flags : {0xC3, 0xE3, 0xC7, 0xE7})
            for (uint16_t eeprom : {0, 4, 256})
                for (uint8_t version : {16, 32})
                    for (bool limits : {false, true})
                        for (uint8_t width : {14, 16}) {
                            Shape s;
                            s.optionArea = optionArea;
                            s.flags = flags;
                            s.eepromLength = eeprom;
                            s.version = version;
                            s.limits = limits;
                            s.bitWidth = width;
                            // Signed only where a trailer exists.
                            s.signature = version >= 32;
                            char name[96];
                            std::snprintf(name, sizeof name,
                                          "area %d flags %02X eeprom %u version %u limits %d width %u",
                                          optionArea, flags, eeprom, version, limits, width);
                            shapes.emplace_back(name, s);
                        }
    for (const auto& [name, s] : shapes) {
        SCOPED_TRACE(name);
        const Layout l = layOut(s);
        MtpBurnFileImage image = chipImage(s, l);
        const OtpBurnFileRead read = ParseMtpBurnFile(l.file, 1033, image);
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_FALSE(read.oldLayout);
        EXPECT_EQ(image.otp.code.size(), s.words);
        EXPECT_EQ(image.EepromLength(), s.eepromLength);
        if (s.eepromLength) {
            EXPECT_EQ(image.eeprom[s.eepromLength - 1], static_cast<uint8_t>(0xE0 ^ (s.eepromLength - 1)));
        }
        // The byte just past the EEPROM in use stays zero.
        EXPECT_EQ(image.eeprom[s.eepromLength], 0);
        // 0x30FF is option word 255 from layOut. Without an option area the word stays 0.
        EXPECT_EQ(*image.optionArea.Word(255), s.optionArea ? 0x30FF : 0);
        EXPECT_EQ(image.otp.boundIds.Count(), s.limits ? 1 : 0);
        // The rebuilt file must equal the laid-out bytes, both CRCs and the trailer included.
        const std::optional<std::string> back = BuildMtpBurnFile(image, s.limits);
        ASSERT_TRUE(back);
        EXPECT_EQ(Bytes(back->begin(), back->end()), l.file);
    }
}

// Inside the rolling-code window only what the width keeps counts for the
// code CRC; the EEPROM counts only with flag 0x04 in the option-area layout.
TEST(MtpBurnFileTest, WhatTheCodeCrcCovers) {
    struct Case {
        const char* what;
        Shape shape;
        const char* section;
        size_t offset;
        bool identityChanges;
    };
    // Default rolAddress 2, so the window is code bytes 4 to 11.
    Shape rol16;
    rol16.flags = 0xE3;
    rol16.bitWidth = 16;
    Shape rol14 = rol16;
    rol14.bitWidth = 14;
    Shape eeprom = rol16;
    // 0xC7 takes the EEPROM into the code CRC and drops the window.
    eeprom.flags = 0xC7;
    Shape older = eeprom;
    older.optionArea = false;
    const std::vector<Case> cases = {
        {"16-bit window, low byte", rol16, "code", 4, false},
        {"16-bit window, high byte", rol16, "code", 5, false},
        {"after the window", rol16, "code", 12, true},
        {"14-bit window, low byte", rol14, "code", 4, false},
        {"14-bit window, high byte", rol14, "code", 5, true},
        {"EEPROM with flag 0x04", eeprom, "eeprom", 1, true},
        {"EEPROM in the older layout", older, "eeprom", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Layout l = layOut(c.shape);
        MtpBurnFileImage image = chipImage(c.shape, l);
        ASSERT_TRUE(ParseMtpBurnFile(l.file, 1033, image).ok);
        const uint16_t identity = MtpCodeCrc(image);
        const uint16_t checkSum = MtpFileCrc(image);
        // Word offset/2. An odd offset flips bit 8 (the high byte) and an even one bit 0, since
        // words are stored low byte first. Offset 12 is word 6, just past the window.
        if (std::string(c.section) == "code") image.otp.code[c.offset / 2] ^= (c.offset % 2) ? 0x0100 : 0x0001;
        else image.eeprom[c.offset] ^= 0x01;
        EXPECT_EQ(MtpCodeCrc(image) != identity, c.identityChanges);
        // The file CRC covers code and EEPROM in both layouts, so it changes in every case.
        EXPECT_NE(MtpFileCrc(image), checkSum);
    }
}

TEST(MtpBurnFileTest, DamagedFilesFailWithTheirLine) {
    Shape s;
    // 0xE7 with limits and the default version 32 puts every section, the rolling code, limits and
    // trailer included, in the file to damage.
    s.flags = 0xE7;
    s.limits = true;
    const Layout l = layOut(s);
    // The file up to `offset` bytes into `section`.
    auto cut = [&](const char* section, size_t offset) {
        return Bytes(l.file.begin(), l.file.begin() + static_cast<ptrdiff_t>(l.at.at(section) + offset));
    };
    auto changed = [&](const char* section, size_t offset, uint8_t value) {
        Bytes b = l.file;
        b[l.at.at(section) + offset] = value;
        return b;
    };
    auto flipped = [&](const char* section, size_t offset) {
        return changed(section, offset, static_cast<uint8_t>(l.file[l.at.at(section) + offset] ^ 0x40));
    };
    Bytes longer = l.file;
    longer.push_back(0);
    // A count of 101 followed by enough zero bytes for 101 ids, the last limit byte, trailer,
    // block, 4 EEPROM bytes and the option area, so only the count can fail.
    Bytes manyIds = cut("idCount", 0);
    manyIds.push_back(101);
    manyIds.resize(manyIds.size() + 101 * 12 + 1 + 32 + 16 + 4 + 512, 0);
    char sizeLine[64];
    // For a file that is too long, the line names the actual size and the offset where reading
    // ended, which is the laid-out length.
    std::snprintf(sizeLine, sizeof sizeLine, "Size=0x%04zX, Addr=0x%04zX", longer.size(), l.file.size());
    struct Case {
        const char* what;
        Bytes file;
        std::string line;
    };
    // Head byte 3 at 0x81 makes the word count 0x8140. Block byte 1 at 0x08 makes the EEPROM
    // length 0x0804 (2052), above the 2048 padded bytes. Code byte 20 is word 10, past the window.
    // Option-area bytes 4 and 2 are words 2 (selected) and 1 (not selected).
    const std::vector<Case> cases = {
        {"short head", cut("head", 20), "Failed to read HEAD!"},
        {"short code", cut("code", 7), "Failed to read CODE!"},
        {"code size past the image", changed("head", 3, 0x81), "Failed to read CODE!"},
        {"short identity", cut("identity", 1), "Failed to read lidentiy!"},
        {"short calibration", cut("calibrate", 2), "Failed to read CaliBrate!"},
        {"nine calibration items", changed("calibrate", 0, 9), "Failed to read CaliBrate.byData!"},
        {"short calibration item", cut("items", 13), "Failed to read CaliBrate.byData!"},
        {"short open/short", cut("openShort", 9), "Failed to read OpenShort!"},
        {"no rolling code", cut("rolCode", 0), "Failed to read RolCode[0]!"},
        {"short rolling code", cut("rolCode", 5), "Failed to read RolCode!"},
        {"short checksum", cut("checkSum", 1), "Failed to read CheckSum!"},
        {"short time", cut("time", 3), "Failed to read Current Time!"},
        {"short password", cut("password", 2), "Failed to read the program file password!"},
        {"no id count", cut("idCount", 0), "Failed to read TQ_ID_Count!"},
        {"101 bound ids", manyIds, "Failed to read TQ_ID!"},
        {"short id", cut("ids", 5), "Failed to read TQ_ID!"},
        {"short trailer", cut("trailer", 31), "Size=0x"},
        {"short EEPROM block", cut("block", 3), "Size=0x"},
        {"short EEPROM", cut("eeprom", 2), "Size=0x"},
        {"EEPROM longer than the image", changed("block", 1, 0x08), "Size=0x"},
        {"short option area", cut("area", 511), "Size=0x"},
        {"code byte", flipped("code", 20), "Failed to check Identity"},
        {"EEPROM byte", flipped("eeprom", 0), "Failed to check Identity"},
        {"selected option word", flipped("area", 4), "Failed to check Identity"},
        {"option word not selected", flipped("area", 2), "Failed to check CheckSum"},
        {"open/short byte", flipped("openShort", 3), "Failed to check CheckSum"},
        {"one byte more", longer, sizeLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MtpBurnFileImage image = chipImage(s, l);
        const OtpBurnFileRead read = ParseMtpBurnFile(c.file, 1033, image);
        EXPECT_FALSE(read.ok);
        EXPECT_NE(read.error.find(c.line), std::string::npos) << read.error;
    }
}

// A file of the old layout is the old OTP file: it reads converted.
TEST(MtpBurnFileTest, OldFilesReadAsTheOldOtpLayout) {
    // Byte 1 at 5 (below 16) marks the old layout. The chip code sits at bytes 3 to 7, and bytes
    // 8-9 hold the option word 0x1234.
    Bytes head(32, 0);
    head[0] = 0x03;
    head[1] = 5;
    head[2] = 1;
    for (size_t i = 0; i < 5; ++i) head[3 + i] = static_cast<uint8_t>("M1620"[i]);
    head[8] = 0x34;
    head[9] = 0x12;
    Bytes code(1024);
    for (size_t i = 0; i < code.size(); ++i) code[i] = static_cast<uint8_t>(i * 5);
    uint32_t codeSum = 0;
    for (uint8_t b : code) codeSum += b;
    // The file sum adds the code sum, each of its four bytes and every head byte.
    uint32_t fileSum = codeSum + (codeSum & 0xFF) + ((codeSum >> 8) & 0xFF) + ((codeSum >> 16) & 0xFF) + (codeSum >> 24);
    for (uint8_t b : head) fileSum += b;
    Bytes file = head;
    file.insert(file.end(), code.begin(), code.end());
    le(file, codeSum, 4);
    le(file, fileSum, 4);

    MtpBurnFileImage image;
    const OtpBurnFileRead read = ParseMtpBurnFile(file, 1033, image);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_TRUE(read.oldLayout);
    EXPECT_EQ(image.otp.block.head.version, 16);
    EXPECT_EQ(image.otp.code.size(), 512u);
    // Bytes 2 and 3 are 10 and 15, so word 1 is 0x0F0A.
    EXPECT_EQ(image.otp.code[1], 0x0F0A);
    EXPECT_EQ(*image.otp.block.OptionWord(0x2000), 0x1234);
    // A changed stored file sum makes the read fail.
    file.back() ^= 1;
    EXPECT_FALSE(ParseMtpBurnFile(file, 1033, image).ok);
}

// The two CRCs no road of the burner uses: the EEPROM counts by flag 0x04
// only, and the option CRC first takes the head's selected option bytes.
TEST(MtpBurnFileTest, OptionCodeAndJobCrcs) {
    for (const uint8_t flags : {uint8_t{0xC3}, uint8_t{0xC7}}) {
        SCOPED_TRACE(flags);
        Shape s;
        s.flags = flags;
        const Layout l = layOut(s);
        MtpBurnFileImage image = chipImage(s, l);
        ASSERT_TRUE(ParseMtpBurnFile(l.file, 1033, image).ok);
        image.optionMask.bytes[1] = 0x01;  // head byte 24
        // The checks below show that this CRC treats mask bits as option-area bytes: selected byte
        // i takes head byte 16 + i. Bytes 0, 2 and 8 come from head bytes 16, 18 and 24, while
        // unselected byte 1 keeps 0x30.
        const uint16_t option = MtpOptionCodeCrc(image);
        EXPECT_EQ(image.optionArea.Bytes()[0], l.file[16]);
        EXPECT_EQ(image.optionArea.Bytes()[2], l.file[18]);
        EXPECT_EQ(image.optionArea.Bytes()[8], l.file[24]);
        EXPECT_EQ(image.optionArea.Bytes()[1], 0x30);
        const uint16_t job = MtpJobCrc(image);
        image.eeprom[100] ^= 1;  // past the EEPROM in use
        // Either CRC changes only under 0xC7, even though byte 100 lies past the 4 bytes in use.
        EXPECT_EQ(MtpOptionCodeCrc(image) != option, flags == 0xC7);
        EXPECT_EQ(MtpJobCrc(image) != job, flags == 0xC7);
        image.otp.openShort.values[0] ^= 1;
        // Compared with the values from before the EEPROM change. Under 0xC3 the open/short byte
        // leaves the option code CRC alone, while the job CRC moves under both flag sets.
        EXPECT_EQ(MtpOptionCodeCrc(image) != option, flags == 0xC7);
        EXPECT_NE(MtpJobCrc(image), job);
    }
}

}  // namespace
}  // namespace quenlor
