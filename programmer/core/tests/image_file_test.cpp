/*
 * Exercises reading and writing firmware images as Intel HEX or raw binary files. A factory picks
 * the reader and writer by the path's ending. Readers fill a caller's buffer, return the end of
 * the highest record placed, and report errors with a line number; in the failures tested here
 * they leave the buffer as it was. Writers turn an image and base address into records, may leave
 * out blank chunks, and replace the target file only when all text went out. Most tests are tables
 * driven through the helpers rec, write and runHexTable.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <span>

#include "platform/file_io.h"
#include "platform/intel_hex.h"
#include "platform/paths.h"
#include "platform/temp_files.h"
#include "platform/language.h"
#include "platform/testing/scoped_ui_language.h"
#include "programmer/core/image_file.h"
#include "programmer/core/testing/text_log_pane.h"

using namespace quenlor;

namespace {

// ":" + body + checksum, body given as hex digits "LLAAAATTDD..".
std::string rec(const std::string& body) {
    // Adds the byte pairs of the body and appends the two's complement of the low byte; e.g.
    // "0100000011" sums 0x01 + 0x11 = 0x12, giving ":0100000011EE". A trailing odd digit is not
    // summed, and the outer & 0xFF turns a low byte of 0 into "00" rather than "100".
    unsigned sum = 0;
    for (size_t i = 0; i + 1 < body.size(); i += 2) sum += std::stoul(body.substr(i, 2), nullptr, 16);
    char cs[3];
    std::snprintf(cs, sizeof cs, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return ":" + body + cs;
}

// Sixteen data bytes 0x00 to 0x0F as hex digits; kEnd is the end record, whose checksum FF follows
// from the sum 0x01.
const std::string kData16 = "000102030405060708090A0B0C0D0E0F";
const std::string kEnd = ":00000001FF";

class ImageFileTest : public ::testing::Test {
public:
    // Writes into the test's temp folder and returns the path; writing the same name again
    // replaces the file.
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = joinPath(dir.path(), name);
        EXPECT_TRUE(writeFileAtomically(path, text));
        return path;
    }
    // "<missing>" stands for an absent file, so comparing it with expected text fails instead of
    // throwing.
    std::string text(const std::string& path) { return readFile(path).value_or("<missing>"); }

    ScopedTempDir dir;
};

struct HexCase {
    const char* what;
    std::vector<std::string> lines;
    size_t expected;                              // result; 0 with an error line: failure
    size_t errorLine = 0;                         // 0: no error expected
    std::vector<std::pair<size_t, uint8_t>> bytes = {};  // offset -> value after the read
};

// Writes each case to case.hex with "\n" line ends and reads it into a buffer prefilled with 0xEE,
// so any byte the reader did not place is still 0xEE. After an error every byte must still be
// 0xEE, and the byte list can check gaps for 0xEE too.
void runHexTable(ImageFileTest& t, const std::vector<HexCase>& cases, bool addr32, uint32_t base, size_t bufSize) {
    for (const HexCase& c : cases) {
        std::string joined;
        for (const std::string& l : c.lines) joined += l + "\n";
        const std::string path = t.write("case.hex", joined);
        std::vector<uint8_t> buffer(bufSize, 0xEE);
        CHexFile hex;
        // The returned size is the end of the highest record placed, not a count of bytes.
        const size_t got = hex.Read(buffer, path, addr32, base);
        EXPECT_EQ(got, c.expected) << c.what << ": " << hex.LastError().describe();
        EXPECT_EQ(hex.LastError().line, c.errorLine) << c.what << ": " << hex.LastError().describe();
        if (c.errorLine) {
            // Nothing is half-loaded: the buffer is as it was.
            EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xEE), static_cast<long>(bufSize)) << c.what;
        }
        for (auto [offset, value] : c.bytes) EXPECT_EQ(buffer.at(offset), value) << c.what << " @" << offset;
    }
}

}  // namespace

TEST_F(ImageFileTest, CreateDecidesByTheFileNameEnding) {
    struct Case {
        const char* path;
        const char* kind;  // "hex", "bin" or nullptr
    } cases[] = {
        {"/d/a.hex", "hex"},          {"/d/a.HEX", nullptr},   {"/d/a.bin", "bin"},
        {"/d/a.Bin", nullptr},        {"/d/a.txt", nullptr},   {"/d/hexfiles/a.bin", "bin"},
        {"/d/bin/a.hex", "hex"},      {"/d/a.hex.txt", nullptr}, {"/d/x.hex/a", nullptr},
        {"/d/hex", nullptr},
    };
    for (const Case& c : cases) {
        // Only the exact lower-case ending ".hex" or ".bin" of the last path element counts:
        // ".HEX", ".Bin", ".hex.txt", a folder named x.hex and a name without a dot all give
        // nullptr.
        std::unique_ptr<CPFile> f = CPFile::Create(c.path);
        if (!c.kind) {
            EXPECT_EQ(f, nullptr) << c.path;
        } else if (std::string(c.kind) == "hex") {
            EXPECT_NE(dynamic_cast<CHexFile*>(f.get()), nullptr) << c.path;
        } else {
            EXPECT_NE(dynamic_cast<CBinFile*>(f.get()), nullptr) << c.path;
        }
    }
}

// The reason a burner logs for a bad file is in the window's language, which
// the worker's thread carries.
TEST_F(ImageFileTest, TheReasonOfABadFileIsInTheThreadsLanguage) {
    const std::string path = write("bad.hex", rec("10000000" + kData16) + "\n\n" + rec("10001000" + kData16) +
                                                  "\n:0100000011EF\n" + kEnd + "\n");
    std::vector<uint8_t> buffer(0x100, 0);
    CHexFile hex;
    {
        // The language holds for this thread only inside the block; the same reader then describes
        // the same error again in English.
        ScopedUiLanguage chinese(kLangChinese);
        EXPECT_EQ(hex.Read(buffer, path, false, 0), 0u);
        EXPECT_EQ(hex.LastError().describe(), "第 4 行：校验和不符");
    }
    ScopedUiLanguage english(kLangEnglish);
    EXPECT_EQ(hex.Read(buffer, path, false, 0), 0u);
    EXPECT_EQ(hex.LastError().describe(), "line 4: checksum mismatch");
}

TEST_F(ImageFileTest, Read16Table) {
    // Worked ends: 16 bytes at 0x0100 give 0x110; 16 bytes at 0x0020 followed by 2 at 0 give 0x30,
    // the highest end; one byte at 0x0010 gives 0x11. Error lines count from 1, and any non-zero
    // extended linear or segment address is refused in 16-bit mode.
    const std::vector<HexCase> cases = {
        {"one record at 0x0100", {rec("10010000" + kData16), kEnd}, 0x110, 0, {{0x100, 0x00}, {0x10F, 0x0F}, {0xFF, 0xEE}}},
        {"only an end record", {kEnd}, 0},
        {"empty file", {}, 0},
        {"highest end wins over the last record",
         {rec("10002000" + kData16), rec("0200000011AA"), kEnd}, 0x30, 0, {{0x20, 0x00}, {0x00, 0x11}, {0x01, 0xAA}}},
        {"lower case, CR LF, empty lines, leading blanks",
         {"", "  \t:02000400beef4d\r", "", kEnd}, 6, 0, {{4, 0xBE}, {5, 0xEF}}},
        {"zero extended addresses and start records are ignored",
         {rec("020000040000"), rec("020000020000"), rec("0400000300001234"), rec("0400000500001234"),
          rec("0100100042"), kEnd},
         0x11, 0, {{0x10, 0x42}}},
        {"no end record", {rec("0100100042")}, 0x11, 0, {{0x10, 0x42}}},
        {"lines after the end record are not read", {rec("0100000042"), kEnd, "garbage"}, 1},
        {"record reaching 0x10000 + 255", {rec("10FFF800" + kData16), kEnd}, 0x10008, 0, {{0x10007, 0x0F}}},
        {"non-zero extended linear address", {rec("0100000011"), rec("020000040001"), rec("0100000022"), kEnd}, 0, 2},
        {"non-zero extended segment address", {rec("020000021000"), kEnd}, 0, 1},
        {"bad checksum after good data", {rec("0100000011"), ":0100000022DE", kEnd}, 0, 2},
        {"odd digit count", {":01000000110", kEnd}, 0, 1},
        {"length does not match the pairs", {rec("0200000011"), kEnd}, 0, 1},
        {"not a hex digit", {rec("0100000011"), ":01000000G1EE", kEnd}, 0, 2},
        {"line of blanks", {rec("0100000011"), "   ", kEnd}, 0, 2},
        {"line without ':'", {rec("0100000011"), "0100000011EE", kEnd}, 0, 2},
        {"unknown record type", {rec("00000006"), kEnd}, 0, 1},
    };
    // 0xFFFF plus a record of 255 bytes is the farthest a 16-bit record reaches, so the buffer is
    // 0x10000 + 255 long; e.g. 16 bytes at 0xFFF8 end at 0x10008 without wrapping.
    runHexTable(*this, cases, false, 0, 0x10000 + 255);
}

TEST_F(ImageFileTest, Read32Table) {
    constexpr uint32_t kBase = 0x08000000;
    const std::vector<HexCase> cases = {
        {"linear 0x0800 then 16 bytes at 0", {rec("020000040800"), rec("10000000" + kData16), kEnd}, 16, 0,
         {{0, 0x00}, {15, 0x0F}, {16, 0xEE}}},
        {"data before any address record", {rec("10000000" + kData16), kEnd}, 0, 1},
        {"upper address below the base", {rec("020000040700"), kEnd}, 0, 1},
        {"last byte at 0x1FFFF", {rec("020000040801"), rec("10FFF000" + kData16), kEnd}, 0x20000, 0,
         {{0x1FFFF, 0x0F}}},
        {"data reaching 0x20000", {rec("020000040801"), rec("10FFF100" + kData16), kEnd}, 0, 2},
        {"second segment above the buffer", {rec("020000040802"), rec("0100000011"), kEnd}, 0, 2},
        {"segment address adds to the linear one",
         {rec("020000040800"), rec("020000021000"), rec("0100100042"), kEnd}, 0x10011, 0, {{0x10010, 0x42}}},
        {"unordered segments: highest end wins",
         {rec("020000040801"), rec("0100000011"), rec("020000040800"), rec("0100000022"), kEnd}, 0x10001, 0,
         {{0x10000, 0x11}, {0, 0x22}}},
        {"no end record", {rec("020000040800"), rec("0100050042")}, 6},
        {"bad checksum", {rec("020000040800"), ":0100000011EF", kEnd}, 0, 2},
    };
    runHexTable(*this, cases, true, kBase, 0x20000);
}

TEST_F(ImageFileTest, AFileWithoutEndRecordLoadsWithOneStampedWarning) {
    TextLogPane log;
    // The warning goes to the log, so the sink points at this pane for the test; it is reset at
    // the end, together with the language saved here.
    CLogOutput::Instance().SetSink(&log.sink);
    const int language = threadUiLanguage();
    const std::string data16 = rec("0100100042"), base32 = rec("020000040800");
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        bool addr32;
        int langId;
        const char* warning;  // after the path; nullptr: none
    } cases[] = {
        {"16-bit, cut at a line end", {data16}, false, 1033, " has no end record and may be incomplete."},
        {"32-bit, cut at a line end", {base32, data16}, true, 1033, " has no end record and may be incomplete."},
        {"Chinese", {data16}, false, 2052, " 没有结束记录，文件可能不完整。"},
        {"whole file", {data16, kEnd}, false, 1033, nullptr},
        {"nothing placed: the caller refuses it", {}, false, 1033, nullptr},
        {"a bad record: the error alone", {data16, ":0100000011EF"}, false, 1033, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string joined;
        for (const std::string& l : c.lines) joined += l + "\n";
        const std::string path = write("cut.hex", joined);
        // Set per case, since the warning text follows the thread's language id.
        setThreadUiLanguage(c.langId);
        log.history.clear();
        log.content.clear();
        std::vector<uint8_t> buffer(0x20000, 0);
        CHexFile hex;
        // Both modes put the byte at offset 0x10: in 32-bit mode the 0x0800 upper address equals
        // the base.
        hex.Read(buffer, path, c.addr32, 0x08000000);
        // No warning for a complete file, for a file that placed nothing, or next to a record
        // error; those cases stop here.
        if (!c.warning) {
            EXPECT_EQ(log.history, "");
            continue;
        }
        EXPECT_EQ(buffer[0x10], 0x42);
        // One line, stamped "HH:MM:SS ".
        ASSERT_GT(log.history.size(), 9u);
        EXPECT_EQ(log.history[2], ':');
        EXPECT_EQ(log.history.substr(9), path + c.warning) << log.history;
    }
    setThreadUiLanguage(language);
    CLogOutput::Instance().SetSink(nullptr);
}

TEST_F(ImageFileTest, Read32AddressErrorsCarryTheirMessages) {
    CHexFile hex;
    std::vector<uint8_t> buffer(0x20000);
    // 32-bit data before any address record fails with the start-address message. Upper 0x0802
    // puts the byte at offset 0x20000, one past the buffer, and gives the beyond-ROM message. A
    // missing file also leaves a message.
    EXPECT_EQ(hex.Read(buffer, write("a.hex", rec("0100000011") + "\n"), true, 0x08000000), 0u);
    EXPECT_EQ(hex.LastError().message, "hex文件code地址存在问题，起始地址应大于0x08000000");
    EXPECT_EQ(hex.Read(buffer, write("a.hex", rec("020000040802") + "\n" + rec("0100000011") + "\n"), true, 0x08000000),
              0u);
    EXPECT_EQ(hex.LastError().message, kHexBeyondRomMessage);
    EXPECT_EQ(hex.Read(buffer, joinPath(dir.path(), "missing.hex"), true, 0x08000000), 0u);
    EXPECT_FALSE(hex.LastError().message.empty());
}

TEST_F(ImageFileTest, WritersProduceTheExpectedRecords) {
    CHexFile hex;
    std::vector<uint8_t> image(32, 0);
    for (int i = 16; i < 32; ++i) image[i] = static_cast<uint8_t>(i - 16);
    // Chunks equal to the fill 0x00 are left out, so only the second 16 bytes appear, as one
    // record at 0x0010 after an extended linear address of 0. Lines end in CR LF, and ".hex" is
    // added to the name.
    ASSERT_TRUE(hex.Write(image, joinPath(dir.path(), "a"), false, 0, 0x00));
    EXPECT_EQ(text(joinPath(dir.path(), "a.hex")),
              ":020000040000FA\r\n" + rec("10001000" + kData16) + "\r\n" + kEnd + "\r\n");

    // The 16-bit writer keeps a name that already ends with the extension;
    // an upper-case one, which the factory would not open again, gets it.
    ASSERT_TRUE(hex.Write16(image, joinPath(dir.path(), "b.hex"), 0x00));
    EXPECT_FALSE(fileExists(joinPath(dir.path(), "b.hex.hex")));
    ASSERT_TRUE(hex.Write16(image, joinPath(dir.path(), "b.HEX"), 0x00));
    EXPECT_TRUE(fileExists(joinPath(dir.path(), "b.HEX.hex")));
    EXPECT_FALSE(fileExists(joinPath(dir.path(), "b.HEX")));

    // A 128 KB image at 0x08000000 whose first 64 KB are blank.
    std::vector<uint8_t> big(0x20000, 0);
    // Every chunk of the first 64 KB is zero and left out, as are the zero chunks after the
    // marker, so the file holds only the 0x0801 upper address and one record at offset 0.
    big[0x10000] = 0x5A;
    ASSERT_TRUE(hex.Write32(big, joinPath(dir.path(), "c.hex"), 0x08000000, 0x00));
    EXPECT_EQ(text(joinPath(dir.path(), "c.hex")),
              ":020000040801F1\r\n" + rec("100000005A000000000000000000000000000000") + "\r\n" + kEnd + "\r\n");

    // Another base: the address records follow it.
    ASSERT_TRUE(hex.Write32(std::vector<uint8_t>(16, 1), joinPath(dir.path(), "d.hex"), 0x2000FFF8, std::nullopt));
    EXPECT_EQ(text(joinPath(dir.path(), "d.hex")),
              rec("020000042000") + "\r\n" + rec("08FFF8000101010101010101") + "\r\n" + rec("020000042001") +
                  "\r\n" + rec("080000000101010101010101") + "\r\n" + kEnd + "\r\n");
}

// Chunks made only of a chip's blank word are left out; the same bytes in
// the other order, or a chunk only partly blank, are written.
TEST_F(ImageFileTest, TheHexWriterLeavesOutChunksOfTheBlankWord) {
    std::vector<uint8_t> image;
    // Stores each word low byte first, so 0x3FFF becomes FF 3F.
    const auto words = [&](std::initializer_list<uint16_t> list, size_t times) {
        for (size_t i = 0; i < times; ++i)
            for (uint16_t w : list) image.insert(image.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)});
    };
    words({0x3FFF}, 8);  // blank
    words({0xFF3F}, 8);  // the other byte order
    words({0x3FFF}, 7);
    words({0x0000}, 1);  // one word used
    words({0x3FFF}, 3);  // a blank tail shorter than a record
    CHexFile hex;
    // Chunk 0 (eight times FF 3F) is left out. Chunk 1 (3F FF order) and chunk 2 (one zero word)
    // are written at 0x10 and 0x20. The six-byte tail is all blank and is left out.
    ASSERT_TRUE(hex.Write16(image, joinPath(dir.path(), "w.hex"), HexBlank::Word(0x3FFF)));
    std::string swapped, partly;
    for (int i = 0; i < 8; ++i) swapped += "3FFF";
    for (int i = 0; i < 7; ++i) partly += "FF3F";
    EXPECT_EQ(text(joinPath(dir.path(), "w.hex")), ":020000040000FA\r\n" + rec("10001000" + swapped) + "\r\n" +
                                                     rec("10002000" + partly + "0000") + "\r\n" + kEnd + "\r\n");
}

TEST_F(ImageFileTest, WritersRefuseWhatTheyCannotWrite) {
    CHexFile hex;
    const std::string big = joinPath(dir.path(), "big.hex");
    // 0x10010 bytes pass the 64 KB a 16-bit file can address, and 32 bytes from 0xFFFFFFF0 pass
    // the end of the 32-bit space; both are refused before any file is made.
    EXPECT_FALSE(hex.Write16(std::vector<uint8_t>(0x10010, 1), big, std::nullopt));
    EXPECT_FALSE(fileExists(big));
    EXPECT_FALSE(hex.Write32(std::vector<uint8_t>(32, 1), big, 0xFFFFFFF0, std::nullopt));
    EXPECT_FALSE(fileExists(big));

    // A folder that does not exist makes both writers fail, and the hex writer leaves a message.
    const std::string nowhere = joinPath(dir.path(), "no/such/folder/a.hex");
    EXPECT_FALSE(hex.Write32(std::vector<uint8_t>(16, 1), nowhere, 0, std::nullopt));
    EXPECT_FALSE(hex.LastError().message.empty());
    CBinFile bin;
    EXPECT_FALSE(bin.Write(std::vector<uint8_t>(16, 1), joinPath(dir.path(), "no/such/a.bin"), false, 0, {}));
}

TEST_F(ImageFileTest, SaveAndReloadGiveTheSameImage) {
    // Blank runs of both usual fill bytes, and a tail shorter than a record.
    std::vector<uint8_t> small(0x1000 + 20);
    // 0x1014 bytes counting up from 7 and wrapping at 256, with a zero run at 0x100 and an 0xFF
    // run at 0x400.
    std::iota(small.begin(), small.end(), uint8_t{7});
    std::fill(small.begin() + 0x100, small.begin() + 0x200, 0x00);
    std::fill(small.begin() + 0x400, small.begin() + 0x480, 0xFF);
    // A whole 64 KB image with 16-bit addresses.
    std::vector<uint8_t> full64(0x10000);
    std::iota(full64.begin(), full64.end(), uint8_t{1});
    // Several 64 KB segments of noise, whose text is longer than the pieces
    // the reader and the writer work in, with a blank segment in between.
    std::vector<uint8_t> large(0x48000 + 8);
    uint32_t noise = 12345;
    // Keeps bits 16 to 23 of a linear congruential sequence seeded above; the whole segment
    // 0x20000 to 0x2FFFF is then set to 0xFF.
    for (uint8_t& b : large) b = static_cast<uint8_t>((noise = noise * 1103515245 + 12345) >> 16);
    std::fill(large.begin() + 0x20000, large.begin() + 0x30000, 0xFF);

    struct Case {
        const char* what;
        const std::vector<uint8_t>* image;
        bool addr32;
        uint32_t base;
        std::optional<uint8_t> fill;
    } cases[] = {
        {"16-bit, fill 0", &small, false, 0, 0x00},
        {"16-bit, fill FF", &small, false, 0, 0xFF},
        {"16-bit, no fill", &small, false, 0, std::nullopt},
        {"16-bit, whole 64 KB", &full64, false, 0, 0x00},
        {"32-bit, fill 0", &small, true, 0x08000000, 0x00},
        {"32-bit, fill FF", &small, true, 0x08000000, 0xFF},
        {"32-bit, records split at a segment boundary", &small, true, 0x0800FF08, std::nullopt},
        {"32-bit at address 0", &small, true, 0, 0xFF},
        {"32-bit, many segments, fill FF", &large, true, 0x08000000, 0xFF},
        {"32-bit, many segments, unaligned base", &large, true, 0x0800FFF8, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t>& image = *c.image;
        const std::string path = joinPath(dir.path(), "round.hex");
        std::unique_ptr<CPFile> file = CPFile::Create(path);
        ASSERT_TRUE(file->Write(image, path, c.addr32, c.base, c.fill)) << c.what;
        // Sized above every image and prefilled with the case's fill, or 0xA5 without one, so
        // left-out blank chunks read back as the fill they stood for. The read must return the
        // image size, and only that length is compared.
        std::vector<uint8_t> back(0x10000 + 0x40000, c.fill.value_or(0xA5));
        EXPECT_EQ(file->Read(back, path, c.addr32, c.base), image.size()) << c.what << ": "
                                                                          << file->LastError().describe();
        back.resize(image.size());
        EXPECT_TRUE(back == image) << c.what;
    }

    const std::string binPath = joinPath(dir.path(), "round.bin");
    std::unique_ptr<CPFile> bin = CPFile::Create(binPath);
    // The binary writer and reader give the same bytes back.
    ASSERT_TRUE(bin->Write(small, binPath, false, 0, 0xFF));
    std::vector<uint8_t> back(0x20000);
    ASSERT_EQ(bin->Read(back, binPath, false, 0), small.size());
    back.resize(small.size());
    EXPECT_EQ(back, small);
}

// The writers format whole runs of records at a time into pieces of text;
// the text must be what one record per 16-byte chunk gives, wherever a run,
// a piece or a 64 KB segment ends.
TEST_F(ImageFileTest, LargeSavesGiveOneRecordPerChunkAcrossPiecesRunsAndSegments) {
    using intel_hex::RecordType;
    // Builds the reference text one chunk at a time. 16-bit files open with an extended linear
    // address of 0; 32-bit files emit one whenever the upper 16 address bits change. Chunks run
    // every 16 bytes from the image start and are skipped when wholly blank. In 32-bit mode a
    // chunk splits at 64 KB, e.g. base 0x0800FFF8 gives 8 bytes at 0xFFF8, then upper 0x0801 and 8
    // bytes at 0.
    const auto expected = [](std::span<const uint8_t> image, bool addr32, uint32_t base,
                             std::optional<HexBlank> skip) {
        const auto line = [](RecordType type, uint16_t offset, std::span<const uint8_t> bytes) {
            const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            return intel_hex::formatRecord(type, offset, data) + "\r\n";
        };
        const uint8_t zero[2] = {};
        std::string text = addr32 ? "" : line(RecordType::ExtendedLinearAddress, 0, zero);
        std::optional<uint32_t> upper;
        const auto data = [&](uint32_t address, std::span<const uint8_t> bytes) {
            if (addr32 && upper != address >> 16) {
                upper = address >> 16;
                const uint8_t value[2] = {static_cast<uint8_t>(*upper >> 8), static_cast<uint8_t>(*upper)};
                text += line(RecordType::ExtendedLinearAddress, 0, value);
            }
            text += line(RecordType::Data, static_cast<uint16_t>(address), bytes);
        };
        for (size_t offset = 0; offset < image.size(); offset += 16) {
            const auto chunk = image.subspan(offset, std::min<size_t>(16, image.size() - offset));
            if (skip && skip->Covers(chunk)) continue;
            const uint32_t address = base + static_cast<uint32_t>(offset);
            const size_t room = 0x10000 - (address & 0xFFFF);
            // A 16-bit chunk is never split: its address is simply cast to 16 bits.
            if (!addr32 || chunk.size() <= room) {
                data(address, chunk);
            } else {
                data(address, chunk.first(room));
                data(address + static_cast<uint32_t>(room), chunk.subspan(room));
            }
        }
        return text + kEnd + "\r\n";
    };
    // Noise with blank stretches of every length from one chunk up, so runs
    // end at every place in a piece of text, and a partly blank tail.
    std::vector<uint8_t> image(0x48000 + 7);
    uint32_t noise = 99;
    for (uint8_t& b : image) b = static_cast<uint8_t>((noise = noise * 1103515245 + 12345) >> 16);
    for (size_t k = 0, at = 0x100; at < image.size(); ++k) {
        // Stretches of one to nine chunks; every other one starts halfway
        // into a chunk, which is then written.
        const size_t from = at + k % 2 * 8;
        std::fill(image.begin() + from, image.begin() + std::min(image.size(), from + (k % 9 + 1) * 16), 0xFF);
        // The next stretch starts 41 or more chunks past this one's start, the gap varying with k.
        at += (k % 9 + 1 + 40 + k * 7 % 23) * 16;
    }
    std::fill(image.end() - 7, image.end(), 0xFF);
    // Only the first 64 KB, the most a 16-bit file addresses.
    const std::vector<uint8_t> small(image.begin(), image.begin() + 0x10000);
    struct Case {
        const char* what;
        const std::vector<uint8_t>* image;
        bool addr32;
        uint32_t base;
        std::optional<HexBlank> skip;
    } cases[] = {
        {"32-bit, blanks left out", &image, true, 0x08000000, 0xFF},
        {"32-bit, every chunk", &image, true, 0x08000000, std::nullopt},
        {"32-bit, base off the 16-byte grid", &image, true, 0x0800FFF5, 0xFF},
        {"32-bit, every chunk, base just below a segment", &image, true, 0x0800FFF8, std::nullopt},
        {"16-bit, blanks left out", &small, false, 0, 0xFF},
    };
    for (const Case& c : cases) {
        const std::string path = joinPath(dir.path(), "large.hex");
        CHexFile hex;
        ASSERT_TRUE(hex.Write(*c.image, path, c.addr32, c.base, c.skip)) << c.what;
        const std::string want = expected(*c.image, c.addr32, c.base, c.skip);
        const std::string got = text(path);
        // For 32-bit cases the expected text must exceed 2 MiB / 4 = 512 KiB.
        ASSERT_GT(want.size(), c.addr32 ? size_t{2} << 20 >> 2 : size_t{0}) << c.what;  // several pieces of text
        // On a mismatch prints both sizes and the index of the first differing character.
        EXPECT_TRUE(got == want) << c.what << ": " << got.size() << " bytes, expected " << want.size() << ", first "
                                 << "difference at "
                                 << std::distance(got.begin(), std::mismatch(got.begin(), got.end(), want.begin(),
                                                                             want.end()).first);
    }
}

// A save that fails after some pieces of text went out (here: the file
// size limit) leaves the file it was to replace as it was, and no temp file.
TEST_F(ImageFileTest, ASaveThatFailsHalfwayLeavesTheOldFile) {
    const std::string path = write("kept.hex", ":0100000011EE\r\n" + kEnd + "\r\n");
    const std::string before = text(path);
    std::vector<uint8_t> image(0x40000, 0x5A);
    // Passing RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process; with it ignored, the
    // write fails and the writer must report that.
    ignoreFileSizeLimitSignal();
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 400000;  // more than one piece of text, less than all
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    CHexFile hex;
    const bool written = hex.Write32(image, path, 0x08000000, std::nullopt);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(written);
    EXPECT_NE(hex.LastError().message.find("cannot write"), std::string::npos) << hex.LastError().message;
    EXPECT_EQ(text(path), before);
    // Only the old file is left, so no temporary file survived the failed save.
    EXPECT_EQ(listDirectorySorted(dir.path()), std::vector<std::string>{"kept.hex"});
}

TEST_F(ImageFileTest, FaultsFarIntoALargeFileKeepTheirLineAndLeaveTheBufferAlone) {
    // About 1.7 MB of text: the faults lie beyond the first piece read.
    std::string good;
    // 40000 records of 16 bytes whose offsets wrap every 4096 records, so the text fills 0 to
    // 0xFFFF again and again.
    std::string lines[40000];
    for (size_t i = 0; i < 40000; ++i) {
        char body[48];
        std::snprintf(body, sizeof body, "10%04X00", static_cast<unsigned>((i * 16) & 0xFFFF));
        lines[i] = rec(body + kData16);
    }
    // badLine counts from 1; 0 replaces no line and gives the good file.
    const auto textWith = [&](size_t badLine, const std::string& replacement) {
        std::string text;
        for (size_t i = 0; i < 40000; ++i) text += (i + 1 == badLine ? replacement : lines[i]) + "\r\n";
        return text + kEnd + "\r\n";
    };
    struct Case {
        const char* what;
        std::string text;
        size_t line;
    } cases[] = {
        {"checksum", textWith(30001, ":10000000" + kData16 + "00"), 30001},
        {"odd digits", textWith(39999, ":0100000011E"), 39999},
        {"not a record", textWith(25000, "x"), 25000},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> buffer(0x10000 + 255, 0xEE);
        CHexFile hex;
        EXPECT_EQ(hex.Read(buffer, write("large.hex", c.text), false, 0), 0u) << c.what;
        EXPECT_EQ(hex.LastError().line, c.line) << c.what << ": " << hex.LastError().describe();
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xEE), static_cast<long>(buffer.size())) << c.what;
    }
    std::vector<uint8_t> buffer(0x10000 + 255, 0xEE);
    CHexFile hex;
    // The good file loads to 0x10000, the end of its highest record.
    EXPECT_EQ(hex.Read(buffer, write("large.hex", textWith(0, "")), false, 0), 0x10000u) << hex.LastError().describe();
}

TEST_F(ImageFileTest, AFailedReadLeavesAHeldImageByteForByte) {
    // A held image of runs and varied bytes, as after an earlier load, with
    // overlapping records written over both before the fault.
    std::vector<uint8_t> held(0x20000, 0xFF);
    // Bytes 0x40 to 0x3FF vary, 0x400 to 0x7FF are zero, and the rest stay 0xFF.
    for (size_t i = 0x40; i < 0x400; ++i) held[i] = static_cast<uint8_t>(i * 7 + (i >> 5));
    std::fill(held.begin() + 0x400, held.begin() + 0x800, 0x00);
    // Records at offsets 0x38, 0x3F8 and 0x7F8 straddle the edges of those runs, so any byte
    // placed before the fault would show in either kind of run.
    struct Case {
        const char* what;
        bool addr32;
        std::vector<std::string> lines;
    } cases[] = {
        {"16-bit, overlapping records then a bad checksum",
         false,
         {rec("10003800" + kData16), rec("10004000" + kData16), rec("10004400" + kData16), rec("1003F800" + kData16),
          rec("10000000" + kData16), ":0100000022DE", kEnd}},
        {"16-bit, an extended address last", false, {rec("1007F800" + kData16), rec("020000040001"), kEnd}},
        {"32-bit, data then an address below the base",
         true,
         {rec("020000040800"), rec("10004000" + kData16), rec("10004800" + kData16), rec("10004000" + kData16),
          rec("020000040700"), kEnd}},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& l : c.lines) joined += l + "\n";
        // A fresh copy for each case; after the failure it must equal the held image exactly.
        std::vector<uint8_t> buffer = held;
        CHexFile hex;
        EXPECT_EQ(hex.Read(buffer, write("held.hex", joined), c.addr32, 0x08000000), 0u) << c.what;
        EXPECT_FALSE(hex.LastError().message.empty()) << c.what;
        EXPECT_TRUE(buffer == held) << c.what;
    }
}

TEST_F(ImageFileTest, BinaryReadRefusesOversizeAndMissingFiles) {
    CBinFile bin;
    std::vector<uint8_t> buffer(8, 0xEE);
    // Nine bytes do not fit in eight, so the read returns 0 and leaves the buffer alone; eight
    // bytes fit exactly.
    EXPECT_EQ(bin.Read(buffer, write("nine.bin", "123456789"), false, 0), 0u);
    EXPECT_EQ(buffer, std::vector<uint8_t>(8, 0xEE));
    EXPECT_EQ(bin.Read(buffer, joinPath(dir.path(), "missing.bin"), false, 0), 0u);
    EXPECT_FALSE(bin.LastError().message.empty());
    EXPECT_EQ(bin.Read(buffer, write("eight.bin", "12345678"), false, 0), 8u);
    EXPECT_EQ(buffer[7], '8');
}
