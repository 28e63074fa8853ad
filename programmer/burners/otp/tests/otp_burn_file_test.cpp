// OTP burn files against files laid out here, byte by byte, from the format's
// table with a CRC of our own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/tests/without_file_override.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "platform/testing/scoped_env.h"
#include "programmer/burners/otp/otp_burner.h"
#include "programmer/core/log_output.h"
#include "programmer/core/testing/fake_main_window_services.h"
#include "programmer/core/testing/fake_settings_dialogs.h"
#include "programmer/core/testing/text_log_pane.h"

namespace quenlor {
namespace {

using Bytes = std::vector<uint8_t>;

// Checks that the OTP burner writes burn files whose bytes match a layout assembled independently
// here (RefFile, with its own CRC-16/XMODEM), and that opening a file gives back every part. The
// fixture builds a temp tree with a DEV folder of .dev chip descriptions, a profile store, a log
// sink and a fake main window, and points TMP at its own folder. A test writes a .dev, loads it
// into a fresh COtpBurner, fills it with shapeBurner and compares SaveProject's output with
// RefFile::build, then reopens the file in a second burner. Other tests damage or cut files,
// convert old files, load code images and prompt for the file password; count checks that each
// expected log line appears exactly once.
size_t count(const std::string& text, const std::string& word) {
    size_t n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// CRC-16/XMODEM bit by bit.
uint16_t refCrc(const Bytes& data) {
    uint16_t crc = 0;
    for (uint8_t b : data) {
        // The byte is folded into the top eight bits and eight shifts divide by 0x1021; the
        // register starts at 0 and has no final xor, so empty data gives 0.
        crc ^= static_cast<uint16_t>(b << 8);
        for (int i = 0; i < 8; ++i) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// Appends the n low bytes of v, lowest first: le(out, 0x1234, 2) appends 0x34 then 0x12.
void le(Bytes& out, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// a is taken by value, so the caller's vector is left as it was and the joined copy is returned.
Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A burn file's parts, laid out by the format's table.
struct RefFile {
    // Byte 0 holds the flags (0x20 adds the rolling code), byte 1 the version (above 31 adds the
    // trailer), and bytes 16 to 31 enter the code CRC.
    Bytes head;     // 32
    Bytes trailer;  // 32; the code CRC's bytes and mask are set by build()
    // Words of the code image, codeSize of them, each written as two little-endian bytes.
    std::vector<uint16_t> code;
    Bytes caliBrate;  // 4
    Bytes byData;     // 12 per item
    Bytes openShort;  // 10
    Bytes rolCode;    // (byte 0 & 7) * 4 + 6 bytes, written when head flag 0x20
    // Set when programLimit is nonzero; it adds time, password, id count, ids and download limit
    // after the file CRC.
    bool limits = false;
    uint32_t time = 0;
    Bytes password = Bytes(4, 0);
    // Written after a single count byte, so the layout has no room for more than 255 ids.
    std::vector<Bytes> ids;
    uint8_t downloadLimit = 0;

    // Three words give six bytes, low byte of each word first.
    Bytes codeBytes() const {
        Bytes out;
        for (uint16_t w : code) le(out, w, 2);
        return out;
    }
    // The CRC covers head bytes 16 to 31 and then the code, so flags, version and the first 16
    // head bytes are outside it. It also changes trailer, so build must run before ref.trailer is
    // compared with the burner's trailer.
    uint16_t codeCrc() {
        const uint16_t crc = refCrc(cat(Bytes(head.begin() + 16, head.end()), codeBytes()));
        // Bytes 0 and 2 of the trailer are the low bytes of option words 0x2008 and 0x2009, as
        // CodeCrcSetsTheCrcWordsAndTheirMask reads them back.
        trailer[0] = static_cast<uint8_t>(crc);
        trailer[2] = static_cast<uint8_t>(crc >> 8);
        // Byte 10 is the low byte of option word 0x200D and byte 17 is optionMaskHigh: with 0x200D
        // at 0x3F10 a mask of 0x44 becomes 0x47, and with 0x3F00 it becomes 0x20.
        trailer[17] = (trailer[10] & 0x10) ? static_cast<uint8_t>(trailer[17] | 3) : 0x20;
        return crc;
    }
    // Order: head, code, code CRC, calibration header, items, open-short block, rolling code if
    // flagged, file CRC, limit block if set, trailer if the version is above 31.
    Bytes build() {
        Bytes out = cat(head, codeBytes());
        le(out, codeCrc(), 2);
        out = cat(cat(cat(out, caliBrate), byData), openShort);
        if (head[0] & 0x20) out = cat(out, rolCode);
        // The file CRC runs over everything written so far, from head byte 0 through the rolling
        // code, so the limit block and trailer lie outside it.
        le(out, refCrc(out), 2);
        if (limits) {
            le(out, time, 4);
            out = cat(out, password);
            out.push_back(static_cast<uint8_t>(ids.size()));
            for (const Bytes& id : ids) out = cat(out, id);
            out.push_back(downloadLimit);
        }
        // head[1] is the version; only versions 32 and up carry the 32 trailer bytes.
        if (head[1] > 31) out = cat(out, trailer);
        return out;
    }
};

// A failed read gives an empty vector, which never equals a non-empty expected file.
Bytes fileBytes(const std::string& path) {
    const auto text = readFile(path);
    return text ? Bytes(text->begin(), text->end()) : Bytes{};
}

bool writeBytes(const std::string& path, const Bytes& b) {
    return writeFileAtomically(path, std::string(b.begin(), b.end()));
}

// Four upper-case hex digits, zero padded, as the burner's log lines print 16-bit values: 0x2A
// gives "002A".
std::string hex4(unsigned v) {
    char t[8];
    std::snprintf(t, sizeof t, "%04X", v);
    return t;
}

// Appended to a .dev text, this gives the chip two calibration items and an open-short package
// section; the tests check Calibration().count becomes 2.
const char* const kCalibrations =
    "[OTPOption]\nOptionWords=2\nOptAddr0=0x2000\nOptInitVal0=0x1111\nOptItems0=2\nOptAddr1=0x200D\n"
    "[OTPOption0_Item0]\nItemType=3\nName=IRC校准\nRul=0x01020304\nMin=5\nMax=0x600\nLowerMin=7\nUpperMax=8\n"
    "[OTPOption0_Item1]\nItemType=3\nCalibreType=3\nCalibreVoltage=1\nName=3.0M校准\nMax=9\n"
    "[Package]\nOpenShortPINS=0x0102\nItem0_Val0=3\nItem0_Val7=4\n";

// Each test gets its own temp tree, profile, log pane and fake window, so nothing carries over
// between tests.
class OtpBurnFileTest : public ::testing::Test {
protected:
    // The burner reads .dev files from DEV/OTP/CH_DEV; tmp is where the TMP variable set by tmp_
    // points.
    void SetUp() override {
        ASSERT_TRUE(dir_.valid());
        dev_ = dir_.path() + "/DEV";
        files_ = dir_.path() + "/files";
        ASSERT_TRUE(makeDirectories(dev_ + "/OTP/CH_DEV"));
        ASSERT_TRUE(makeDirectories(files_));
        ASSERT_TRUE(makeDirectories(dir_.path() + "/tmp"));
        profile_ = std::make_unique<ProfileStore>(kCompanyKey, "vx-programmer", dir_.path() + "/config");
        // The log sink is set before any burner exists so every line from loading onward reaches
        // log_.
        CLogOutput::Instance().SetSink(&log_.sink);
        // The fake window offers both chips for the OTP burner, and OpenProject may switch from
        // one to the other.
        window_.chips[kBurnerOtp] = {"VX16P508", "VX16P1604"};
        window_.autoMassMode = false;
        burner_ = fresh();
        // VX16P1604 is the default chip, loaded by the second burner in the round trip before it
        // opens a VX16P508 file.
        device("VX16P1604", "[ROM]\nBitWidth=16\nSize=0x20\n");
    }
    // The log singleton outlives the fixture, so the sink must be cleared before log_ is
    // destroyed.
    void TearDown() override { CLogOutput::Instance().SetSink(nullptr); }

    // Language 1033 gives the English log lines the tests match; the window pointer lets the
    // burner report modes, results and messages.
    std::unique_ptr<COtpBurner> fresh() {
        auto b = std::make_unique<COtpBurner>(*profile_);
        b->m_language = 1033;
        b->m_pMainWnd = &window_;
        return b;
    }
    // Tests rewrite the same chip's .dev between cases, so the burner has to be loaded again after
    // each write.
    void device(const std::string& chip, const std::string& text) {
        ASSERT_TRUE(writeFileAtomically(dev_ + "/OTP/CH_DEV/" + chip + ".dev", text));
    }
    bool load(COtpBurner& b, const std::string& chip) {
        b.m_strChipName = chip;
        // The chip name must be set first, since LoadConfig picks the chip's .dev by it.
        return b.LoadConfig(dev_, true);
    }
    // The private copies of this test, in a temp folder of its own.
    std::vector<std::string> privateCopies() const {
        const auto folder = privateTempFolder();
        // Empty when the folder doesn't exist, so no folder counts as no copies.
        return folder ? listDirectorySorted(*folder) : std::vector<std::string>{};
    }

    // The burner's parts as the reference lays them out.
    static RefFile refOf(COtpBurner& b) {
        RefFile f;
        // The head block's first 32 bytes are the head and the rest is the trailer.
        const auto block = b.Head().Bytes();
        f.head.assign(block.begin(), block.begin() + 32);
        f.trailer.assign(block.begin() + 32, block.end());
        // Only codeSize words are copied, though the image may be larger.
        f.code.assign(b.CodeImage().begin(), b.CodeImage().begin() + b.Head().head.codeSize.get());
        // The first 4 bytes of the calibration record form the header, followed by 12 bytes of
        // byData for each item.
        const auto* cal = reinterpret_cast<const uint8_t*>(&b.Calibration());
        f.caliBrate.assign(cal, cal + 4);
        for (size_t k = 0; k < b.Calibration().count; ++k) {
            const auto* d = reinterpret_cast<const uint8_t*>(&b.CalibrationItem(k)->byData);
            f.byData.insert(f.byData.end(), d, d + 12);
        }
        const auto* os = reinterpret_cast<const uint8_t*>(&b.OpenShortBlock());
        f.openShort.assign(os, os + 10);
        const uint8_t* rc = b.RollingCode().bytes;
        // The length comes from the low three bits of byte 0: byte 0 = 7 (eight codes) gives 7 * 4
        // + 6 = 34 bytes, byte 0 = 0 gives 6.
        f.rolCode.assign(rc, rc + (rc[0] & 7) * 4 + 6);
        f.limits = b.Head().head.programLimit.get() != 0;
        f.time = b.CurrentTime();
        f.password.assign(b.FilePassword().begin(), b.FilePassword().end());
        for (size_t i = 0; i < b.BoundIds().Count(); ++i) {
            const TQ_ID id = *b.BoundIds().Id(i);
            f.ids.emplace_back(id.begin(), id.end());
        }
        f.downloadLimit = b.DownloadLimit();
        return f;
    }

    ScopedTempDir dir_;
    // Must be declared after dir_, whose path it uses during construction.
    ScopedEnv tmp_{"TMP", dir_.path() + "/tmp"};
    std::string dev_;
    std::string files_;
    std::unique_ptr<ProfileStore> profile_;
    TextLogPane log_;
    FakeMainWindowServices window_;
    // Holds the fake settings dialogs that FilePasswordIsAskedThroughThePrompt steers.
    ScopedFakeSettingsDialogs dialogs_;
    std::unique_ptr<COtpBurner> burner_;
};

struct Shape {
    const char* name;
    // Written as BitWidth in the .dev file.
    int width;
    // Written as FileVersion; above 31 the file carries the trailer and shapeBurner sets option
    // word 0x200D.
    int version;
    bool calibrations;  // two items, or none
    int rolCodes;       // 0: no block
    bool limits;
    // Only used when limits is set.
    int ids;
};

// Fills the burner of `shape` with data worth telling apart.
void shapeBurner(COtpBurner& b, const Shape& s) {
    // Each word is i * 0x9E37 + 5 masked with the blank word, so no bit lies above the chip's
    // width: word 1 is 0x9E3C, which a blank word of 0x3FFF makes 0x1E3C.
    for (size_t i = 0; i < b.Head().head.codeSize.get(); ++i)
        b.CodeImage()[i] = static_cast<uint16_t>((i * 0x9E37 + 5) & b.BlankWord());
    if (s.rolCodes) {
        b.Head().head.flags |= kOtpFlagRolCode;
        // Zeroing first leaves every byte past the written ones at 0.
        std::memset(b.RollingCode().bytes, 0, kOtpRolCodeSize);
        // Byte 0 holds the count minus one, and bytes 1 through count * 4 + 1 are filled; eight
        // codes give byte 0 = 7 and a 34-byte block, the length refOf computes.
        b.RollingCode().bytes[0] = static_cast<uint8_t>(s.rolCodes - 1);
        for (int i = 1; i < s.rolCodes * 4 + 2; ++i) b.RollingCode().bytes[i] = static_cast<uint8_t>(0x40 + i);
    }
    // 0x3F10 sets bit 0x10 of trailer byte 10, so the code CRC ORs 3 into the mask rather than
    // writing 0x20.
    if (s.version > 31) b.Head().SetOptionWord(0x200D, 0x3F10);
    if (s.limits) {
        // A nonzero limit is what puts the limit block into the file and makes the save scramble
        // it.
        b.Head().head.programLimit.set(0x00012345);
        b.CurrentTime() = 0x5F00AA01;
        b.FilePassword() = {0x12, 0x34, 0xAB, 0xCD};
        b.DownloadLimit() = 7;
        for (int i = 0; i < s.ids; ++i) {
            TQ_ID id{};
            // Id i holds bytes i * 16 + k, taken modulo 256.
            for (size_t k = 0; k < id.size(); ++k) id[k] = static_cast<uint8_t>(i * 16 + k);
            b.BoundIds().Append(id);
        }
    }
}

TEST_F(OtpBurnFileTest, SavesAreTheFormatsBytesAndOpenGivesThemBack) {
    // The rows cover both widths, versions 16 and 32, no rolling code up to eight, and 100 ids,
    // one below the count DamagedFiles refuses.
    const Shape shapes[] = {
        {"14-bit, version 16, one rolling code, two calibrations", 14, 16, true, 1, false, 0},
        {"16-bit, version 32, eight rolling codes, limits, two ids", 16, 32, false, 8, true, 2},
        {"14-bit, version 32, no rolling code, limits, no ids", 14, 32, true, 0, true, 0},
        {"16-bit, version 16, limits, the full id store", 16, 16, true, 1, true, 100},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.name);
        // Every row rewrites VX16P508's .dev with its own width and version, with or without the
        // calibration items.
        device("VX16P508", "[ROM]\nBitWidth=" + std::to_string(s.width) + "\nSize=0x40\n[General]\nFileVersion=" +
                               std::to_string(s.version) + "\nChipID=0x5A\n" + (s.calibrations ? kCalibrations : ""));
        burner_ = fresh();
        ASSERT_TRUE(load(*burner_, "VX16P508"));
        ASSERT_EQ(burner_->Calibration().count, s.calibrations ? 2 : 0);
        shapeBurner(*burner_, s);
        // The reference is built before the save, and build writes the code CRC and mask into
        // ref.trailer for the check at the end.
        RefFile ref = refOf(*burner_);
        const Bytes expected = ref.build();

        // No extension is given; SaveProject appends .vx.
        const std::string path = files_ + "/" + std::to_string(s.width) + "-" + std::to_string(s.version);
        ASSERT_TRUE(burner_->SaveProject(path));
        const std::string saved = path + ".vx";
        const Bytes onDisk = fileBytes(saved);
        // Files with limits are saved scrambled, 16 bytes longer, with a marker byte whose top
        // five bits hold the version: 32 gives 0x28 and 16 gives 0x18.
        if (s.limits) {
            // Scrambled: a header in front, the version in the marker byte.
            ASSERT_EQ(onDisk.size(), expected.size() + 16);
            EXPECT_EQ(onDisk[1] & 0xF8, (s.version & 0xF8) | 8);
            // Descrambling yields a plain copy whose bytes must equal the reference exactly.
            std::optional<PlainBurnFile> plain = burner_->DescrambleBurnFile(saved);
            ASSERT_TRUE(plain && plain->isCopy());
            EXPECT_EQ(fileBytes(plain->path()), expected);
        } else {
            EXPECT_EQ(onDisk, expected);
        }
        // The save put the code CRC into the burner's trailer too.
        const auto savedBlock = burner_->Head().Bytes();
        EXPECT_EQ(Bytes(savedBlock.begin() + 32, savedBlock.end()), ref.trailer);

        // Cleared so only the mode reported by this open is compared.
        window_.burnModes.clear();
        // The second burner starts on VX16P1604 to show that opening a file switches it to the
        // file's chip.
        std::unique_ptr<COtpBurner> other = fresh();
        ASSERT_TRUE(load(*other, "VX16P1604"));
        ASSERT_TRUE(other->OpenProject(saved)) << log_.history;
        EXPECT_EQ(other->m_strChipName, "VX16P508");
        EXPECT_EQ(Bytes(other->Head().Bytes().begin(), other->Head().Bytes().end()),
                  Bytes(savedBlock.begin(), savedBlock.end()));
        EXPECT_TRUE(std::equal(ref.code.begin(), ref.code.end(), other->CodeImage().begin()));
        const RefFile back = refOf(*other);
        EXPECT_EQ(back.caliBrate, ref.caliBrate);
        EXPECT_EQ(back.byData, ref.byData);
        EXPECT_EQ(back.openShort, ref.openShort);
        // The whole rolling-code store is compared, not only the part the file holds.
        EXPECT_EQ(Bytes(other->RollingCode().bytes, other->RollingCode().bytes + kOtpRolCodeSize),
                  Bytes(burner_->RollingCode().bytes, burner_->RollingCode().bytes + kOtpRolCodeSize));
        EXPECT_EQ(back.time, ref.time);
        EXPECT_EQ(back.password, ref.password);
        EXPECT_EQ(back.ids, ref.ids);
        EXPECT_EQ(back.downloadLimit, ref.downloadLimit);
        // A file password puts the window into production mode.
        const int mode = s.limits ? kModeProductionByte : kModeReapply;
        EXPECT_EQ(window_.burnModes, (std::vector<std::pair<int, int>>{{kBurnerOtp, mode}}));
    }
    // No descrambled copy made during the loop may remain in the private temp folder.
    EXPECT_TRUE(privateCopies().empty());
}

TEST_F(OtpBurnFileTest, CodeCrcSetsTheCrcWordsAndTheirMask) {
    device("VX16P508", "[ROM]\nBitWidth=14\nSize=0x10\n");
    ASSERT_TRUE(load(*burner_, "VX16P508"));
    // 0x44 shows which branch ran: ORing 3 makes 0x47, and the other branch writes 0x20.
    burner_->Head().trailer.optionMaskHigh = 0x44;
    // Taken once; the loop requires that neither option word 0x200D nor the CRC bytes and mask
    // change it.
    const uint16_t fileCrc = burner_->CalcFileCrc();
    struct Case {
        uint16_t word200D;
        uint8_t mask;
    };
    // Bit 0x10 of 0x200D picks the branch: 0x3F00 and 0x3F20 give 0x20, 0x3F10 and 0x3F30 give
    // 0x44 | 3 = 0x47.
    for (const Case c : {Case{0x3F00, 0x20}, Case{0x3F10, 0x47}, Case{0x3F20, 0x20}, Case{0x3F30, 0x47}}) {
        SCOPED_TRACE(c.word200D);
        burner_->Head().SetOptionWord(0x200D, c.word200D);
        const uint16_t crc = burner_->CalcCodeCrc();
        EXPECT_EQ(burner_->Head().trailer.optionMaskHigh, c.mask);
        // The code CRC's low byte goes to option word 0x2008 and its high byte to 0x2009.
        EXPECT_EQ(*burner_->Head().OptionWord(0x2008) & 0xFF, crc & 0xFF);
        EXPECT_EQ(*burner_->Head().OptionWord(0x2009) & 0xFF, crc >> 8);
        // Trailer bytes are outside both CRCs.
        EXPECT_EQ(burner_->CalcFileCrc(), fileCrc);
        // Put back so each case starts from the same mask.
        burner_->Head().trailer.optionMaskHigh = 0x44;
    }
    // The CRC of the head's 32 bytes alone equals the file CRC for this burner, and flipping the
    // rolling-code flag changes it, so unlike the code CRC it covers byte 0.
    std::array<uint8_t, 32> head{};
    std::memcpy(head.data(), &burner_->Head().head, 32);
    EXPECT_EQ(burner_->CalcHeaderCrc(head), fileCrc);
    head[0] ^= kOtpFlagRolCode;
    EXPECT_NE(burner_->CalcHeaderCrc(head), fileCrc);
}

// A plain file with limits, version 32, eight rolling codes, two
// calibrations and two ids, damaged one way at a time.
TEST_F(OtpBurnFileTest, DamagedFilesFailWithTheirLineAndLeaveAUsableBurner) {
    device("VX16P508", std::string("[ROM]\nBitWidth=14\nSize=0x10\n[General]\nFileVersion=32\n") + kCalibrations);
    ASSERT_TRUE(load(*burner_, "VX16P508"));
    shapeBurner(*burner_, {"", 14, 32, true, 8, true, 2});
    RefFile ref = refOf(*burner_);
    const Bytes good = ref.build();
    // With 32 head bytes and 16 code words the code CRC sits at bytes 64 and 65, low byte first.
    const uint16_t identity = static_cast<uint16_t>(good[64] | good[65] << 8);
    // Section ends.
    const size_t code = 32 + 32, id = code + 2, cal = id + 4, data = cal + 24, os = data + 10, rol0 = os + 1,
                 rol = os + 34, sum = rol + 2, time = sum + 4, pwd = time + 4, cnt = pwd + 1, ids = cnt + 24,
                 dl = ids + 1;
    // For 14-bit code of 0x10 words, two items, eight rolling codes and two 12-byte ids this gives
    // code = 64, id = 66, cal = 70, data = 94, os = 104, rol0 = 105, rol = 138, sum = 140, time =
    // 144, pwd = 148, cnt = 149, ids = 173, dl = 174, and 174 + 32 trailer bytes make 206.
    ASSERT_EQ(good.size(), dl + 32);
    // The file CRC follows the rolling code, at offset rol.
    const uint16_t checkSum = static_cast<uint16_t>(good[rol] | good[rol + 1] << 8);
    // cut(n) keeps the first n bytes, so the file ends just before the section starting at n.
    auto cut = [&](size_t n) { return [n](Bytes& b) { b.resize(n); }; };
    // The first number is the file's length and the second is the offset the reader had reached,
    // e.g. one byte appended gives the whole length plus one read up to the old length.
    auto sizeLine = [&](size_t size, size_t at) {
        return "Size=0x" + hex4(unsigned(size)) + ", Addr=0x" + hex4(unsigned(at));
    };
    struct Case {
        std::string name;
        std::function<void(Bytes&)> damage;
        std::string line;
    };
    // b[40] lies in the code and fails the code CRC, b[cal + 5] lies in the items and fails the
    // file CRC, and b[id] and b[pwd] are the calibration item count and the id count that follow
    // the code CRC and the password.
    const std::vector<Case> cases = {
        {"code byte flipped", [](Bytes& b) { b[40] ^= 1; },
         "Failed to check Identity, read value = 0x" + hex4(identity) + ", calculated value = 0x"},
        {"calibration byte flipped", [&](Bytes& b) { b[cal + 5] ^= 1; },
         "Failed to check CheckSum, read value = 0x" + hex4(checkSum) + ", calculated value = 0x"},
        {"a byte appended", [](Bytes& b) { b.push_back(0); }, sizeLine(good.size() + 1, good.size())},
        {"cut in the head", cut(31), "Failed to read HEAD!"},
        {"cut after the head", cut(32), "Failed to read CODE!"},
        {"cut after the code", cut(code), "Failed to read lidentiy!"},
        {"cut after Identity", cut(id), "Failed to read CaliBrate!"},
        {"cut after CaliBrate", cut(cal), "Failed to read CaliBrate.byData!"},
        {"cut after byData", cut(data), "Failed to read OpenShort!"},
        {"cut after OpenShort", cut(os), "Failed to read RolCode[0]!"},
        {"cut after RolCode[0]", cut(rol0), "Failed to read RolCode!"},
        {"cut after RolCode", cut(rol), "Failed to read CheckSum!"},
        {"cut after CheckSum", cut(sum), "Failed to read Current Time!"},
        {"cut after CurrentTime", cut(time), "Failed to read the program file password!"},
        {"cut after FilePassword", cut(pwd), "Failed to read TQ_ID_Count!"},
        {"cut after TQ_ID_Count", cut(cnt), "Failed to read TQ_ID!"},
        {"cut after the ids", cut(ids), sizeLine(ids, ids)},
        {"cut after DownloadLimit", cut(dl), sizeLine(dl, dl)},
        {"one byte short of the trailer", cut(good.size() - 1), sizeLine(good.size() - 1, dl)},
        {"code size above the image", [](Bytes& b) { b[2] = 0x01, b[3] = 0x80; }, "Failed to read CODE!"},
        {"nine calibration items", [&](Bytes& b) { b[id] = 9; }, "Failed to read CaliBrate.byData!"},
        {"101 bound ids", [&](Bytes& b) { b[pwd] = 101; }, "Failed to read TQ_ID!"},
    };
    const std::string path = files_ + "/damaged.vx";
    // Each case opens with a fresh burner and cleared logs, so the line and the single result
    // belong to this open.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes bytes = good;
        c.damage(bytes);
        ASSERT_TRUE(writeBytes(path, bytes));
        burner_ = fresh();
        ASSERT_TRUE(load(*burner_, "VX16P508"));
        log_.history.clear();
        window_.resultStates.clear();
        window_.burnModes.clear();
        EXPECT_FALSE(burner_->OpenProject(path));
        EXPECT_EQ(count(log_.history, c.line), 1u) << log_.history;
        EXPECT_EQ(window_.resultStates, std::vector<unsigned>{kResultFail});
        EXPECT_TRUE(window_.burnModes.empty());
        // Nothing of the damaged file was taken: the chip's records stand.
        EXPECT_TRUE(burner_->MenuFacts().deviceReady);
        EXPECT_EQ(burner_->Head().head.programLimit.get(), 0u);
        EXPECT_EQ(burner_->BoundIds().Count(), 0);
        EXPECT_EQ(burner_->FilePassword(), (std::array<uint8_t, 4>{}));
        EXPECT_EQ(burner_->Head().head.flags, kOtpFlagsAfterReset);
    }

    // Cut at any length, the trailer included, the file is refused and
    // nothing of it is taken.
    for (size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE(n);
        // Every length below the full file, zero included, down to one byte short of the trailer.
        ASSERT_TRUE(writeBytes(path, Bytes(good.begin(), good.begin() + static_cast<ptrdiff_t>(n))));
        burner_ = fresh();
        ASSERT_TRUE(load(*burner_, "VX16P508"));
        window_.resultStates.clear();
        EXPECT_FALSE(burner_->OpenProject(path));
        EXPECT_EQ(window_.resultStates, std::vector<unsigned>{kResultFail});
        EXPECT_EQ(burner_->Head().head.programLimit.get(), 0u);
        EXPECT_EQ(burner_->DownloadLimit(), 0);
        EXPECT_EQ(burner_->CurrentTime(), 0u);
        EXPECT_EQ(burner_->Head().head.flags, kOtpFlagsAfterReset);
    }

    // The same lines in Chinese.
    burner_->m_language = 2052;
    for (const auto& [n, line] : std::vector<std::pair<size_t, std::string>>{
             {32, "读取CODE失败！"}, {id, "读取CaliBrate失败！"}, {sum, "读取Current Time失败！"}}) {
        Bytes cutShort(good.begin(), good.begin() + static_cast<ptrdiff_t>(n));
        ASSERT_TRUE(writeBytes(path, cutShort));
        log_.history.clear();
        EXPECT_FALSE(burner_->OpenProject(path));
        EXPECT_EQ(count(log_.history, line), 1u) << log_.history;
    }
    // Back to English so the rest of the test matches English lines.
    burner_->m_language = 1033;

    // A changed trailer byte is outside the CRCs.
    Bytes bytes = good;
    // size - 16 is trailer byte 16, optionMaskLow; it lies outside both CRCs, so the open succeeds
    // and takes the changed value.
    bytes[bytes.size() - 16] ^= 0x40;
    ASSERT_TRUE(writeBytes(path, bytes));
    ASSERT_TRUE(burner_->OpenProject(path)) << log_.history;
    EXPECT_EQ(burner_->BoundIds().Count(), 2);
    EXPECT_EQ(burner_->Head().trailer.optionMaskLow, ref.trailer[16] ^ 0x40);
    EXPECT_TRUE(privateCopies().empty());
}

TEST_F(OtpBurnFileTest, ScrambledFilesOpenFromAReadOnlyFolderAndLeaveNothingBehind) {
    device("VX16P508", std::string("[ROM]\nBitWidth=14\nSize=0x20\n[General]\nFileVersion=32\n") + kCalibrations);
    ASSERT_TRUE(load(*burner_, "VX16P508"));
    shapeBurner(*burner_, {"", 14, 32, true, 2, true, 1});
    const std::string folder = files_ + "/ro";
    ASSERT_TRUE(makeDirectories(folder));
    const std::string path = folder + "/job.vx";
    // The burner has limits, so this file is scrambled.
    ASSERT_TRUE(burner_->SaveProject(path));
    // Sixteen bytes that look like a marker, though too short to hold any burn file.
    ASSERT_TRUE(writeFileAtomically(folder + "/short.vx", std::string(16, '\x19')));
    Bytes broken = fileBytes(path);
    // Byte 40 is flipped in the scrambled bytes, so the damage shows only after descrambling.
    broken[40] ^= 0xFF;
    ASSERT_TRUE(writeBytes(folder + "/broken.vx", broken));
    const auto before = listDirectorySorted(folder);

    guitest::ScopedNoFileOverride noOverride;
    // With the folder read-only, opening must not need to write next to the file, and nothing may
    // be left behind.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    {
        std::unique_ptr<COtpBurner> other = fresh();
        ASSERT_TRUE(load(*other, "VX16P508"));
        EXPECT_TRUE(other->OpenProject(path)) << log_.history;
        EXPECT_EQ(other->BoundIds().Count(), 1);
        EXPECT_EQ(other->FilePassword(), burner_->FilePassword());
        EXPECT_TRUE(privateCopies().empty());

        log_.history.clear();
        EXPECT_FALSE(other->OpenProject(folder + "/broken.vx"));
        EXPECT_NE(log_.history.find("Failed to"), std::string::npos) << log_.history;
        EXPECT_TRUE(privateCopies().empty());

        // 16 bytes are no burn file, whatever they look like.
        log_.history.clear();
        EXPECT_FALSE(other->OpenProject(folder + "/short.vx"));
        EXPECT_EQ(count(log_.history, "The file format is incorrect"), 1u) << log_.history;

        // A read that fails after the open is a file exception with its errno.
        EXPECT_FALSE(other->DescrambleBurnFile(folder).has_value());
        ASSERT_EQ(window_.messages.size(), 1u);
        EXPECT_EQ(window_.messages[0].text, "CFileException:" + std::to_string(EISDIR));
        // A file that cannot be opened says nothing here.
        EXPECT_FALSE(other->DescrambleBurnFile(folder + "/missing.vx").has_value());
        EXPECT_EQ(window_.messages.size(), 1u);
    }
    // Write permission is restored so the entries can be listed and the temp tree removed.
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    EXPECT_EQ(listDirectorySorted(folder), before);
}

TEST_F(OtpBurnFileTest, ScramblingTakesItsKeyFromTheSourceAndPlainFilesPassThrough) {
    device("VX16P508", "[ROM]\nBitWidth=16\nSize=0x9\n[General]\nFileVersion=16\n");
    ASSERT_TRUE(load(*burner_, "VX16P508"));
    shapeBurner(*burner_, {"", 16, 16, false, 0, true, 0});
    const Bytes plain = refOf(*burner_).build();
    // A plain size that isn't a multiple of 16 covers a partly filled last block.
    ASSERT_NE(plain.size() % 16, 0u);
    std::vector<Bytes> saves;
    for (uint8_t seed : {1, 2}) {
        // Each seed gives a different key, so the two saves must differ while both descramble to
        // the same plain bytes.
        burner_->SetBurnFileKeySource([seed] {
            CBurnFileCodec::Block key{};
            for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(seed * 31 + i * 7);
            return key;
        });
        const std::string path = files_ + "/k" + std::to_string(seed) + ".vx";
        ASSERT_TRUE(burner_->SaveProject(path));
        saves.push_back(fileBytes(path));
        const auto copy = burner_->DescrambleBurnFile(path);
        ASSERT_TRUE(copy && copy->isCopy());
        EXPECT_EQ(fileBytes(copy->path()), plain);
    }
    EXPECT_NE(saves[0], saves[1]);

    // Plain files pass through as they are: old, 16, 32, and a version byte
    // that looks like the marker.
    for (int version : {1, 16, 32, 25}) {
        SCOPED_TRACE(version);
        device("VX16P508", "[ROM]\nBitWidth=16\nSize=0x9\n[General]\nFileVersion=" + std::to_string(version) + "\n");
        ASSERT_TRUE(load(*burner_, "VX16P508"));
        const std::string path = files_ + "/plain" + std::to_string(version) + ".vx";
        // WriteBurnFile output here is plain, so DescrambleBurnFile hands back the same path, not
        // a copy.
        ASSERT_TRUE(burner_->WriteBurnFile(path));
        const auto same = burner_->DescrambleBurnFile(path);
        ASSERT_TRUE(same.has_value());
        EXPECT_FALSE(same->isCopy());
        EXPECT_EQ(same->path(), path);
        // Below 16 the head reads as an old file, so only versions 16 and up are opened and
        // checked.
        if (version >= 16) {
            window_.burnModes.clear();
            EXPECT_TRUE(burner_->OpenProject(path)) << log_.history;
            EXPECT_EQ(burner_->Head().head.version, version);
        }
    }
}

// Old files: head byte 1 below 16, code in KB, two additive sums.
Bytes oldFile(uint8_t flags, const std::vector<uint16_t>& words, const Bytes& rolCode) {
    // Byte 0 holds the flags, byte 1 the version, byte 2 the code size in KB (1 is 512 words),
    // bytes 3 to 7 the chip code, and bytes 8 to 15 four little-endian option words.
    Bytes head = {flags, 1, 1, '1', '6', 'P', '5', '0', 0x11, 0x01, 0x22, 0x02, 0x33, 0x03, 0x44, 0x04};
    head.resize(32, 0);
    Bytes code;
    // Always 512 words, with 0x3FFF after the given ones.
    for (size_t i = 0; i < 512; ++i) le(code, i < words.size() ? words[i] : 0x3FFF, 2);
    // Additive 32-bit sum of the code bytes.
    uint32_t codeSum = 0;
    for (uint8_t b : code) codeSum += b;
    // The file sum adds the code bytes, the head bytes and the four bytes of the code sum.
    uint32_t fileSum = codeSum;
    for (uint8_t b : head) fileSum += b;
    for (int i = 0; i < 4; ++i) fileSum += (codeSum >> (8 * i)) & 0xFF;
    Bytes out = cat(head, code);
    // The code sum is at 32 + 1024 and the file sum at 32 + 1028, followed by the rolling code.
    le(out, codeSum, 4);
    le(out, fileSum, 4);
    return cat(out, rolCode);
}

TEST_F(OtpBurnFileTest, OldFilesConvert) {
    device("VX16P508", std::string("[ROM]\nBitWidth=14\nSize=0x200\n") + kCalibrations);
    const std::vector<uint16_t> words = {0x0123, 0x2345, 0x0007};
    struct Case {
        const char* name;
        uint8_t flags;
        Bytes rolCode;
    };
    // The second case sets flag 0x20 and appends a 34-byte rolling code.
    for (const Case& c : {Case{"no rolling code", 0x00, {}}, Case{"rolling code", 0x20, Bytes(34, 0x77)}}) {
        SCOPED_TRACE(c.name);
        const std::string path = files_ + "/old.vx";
        ASSERT_TRUE(writeBytes(path, oldFile(c.flags, words, c.rolCode)));
        burner_ = fresh();
        log_.history.clear();
        ASSERT_TRUE(load(*burner_, "VX16P508"));
        ASSERT_TRUE(burner_->OpenProject(path)) << log_.history;
        EXPECT_EQ(count(log_.history, "This is an old version of the file"), 1u);
        EXPECT_EQ(burner_->m_strChipName, "VX16P508");
        const OtpHeadBlock& h = burner_->Head();
        // Conversion adds flag 0x80, sets version 16 and counts 1 KB as 0x200 words.
        EXPECT_EQ(h.head.flags, c.flags | 0x80);
        EXPECT_EQ(h.head.version, 16);
        EXPECT_EQ(h.head.codeSize.get(), 0x200);
        // The five chip-code bytes are kept and the rest of the eight-byte field is zero.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.head.chipCode), 8), std::string("16P50\0\0\0", 8));
        // The four option words from the old head come through and the other four are blank.
        const uint16_t options[8] = {0x0111, 0x0222, 0x0333, 0x0444, 0x3FFF, 0x3FFF, 0x3FFF, 0x3FFF};
        for (uint32_t n = 0; n < 8; ++n) EXPECT_EQ(*h.OptionWord(0x2000 + n), options[n]) << n;
        EXPECT_TRUE(std::equal(words.begin(), words.end(), burner_->CodeImage().begin()));
        EXPECT_EQ(burner_->CodeImage()[511], 0x3FFF);
        // The conversion resets the rolling code.
        const Bytes reset = {0, 0, 1, 0, 0, 1, 0};
        EXPECT_EQ(Bytes(burner_->RollingCode().bytes, burner_->RollingCode().bytes + 7), reset);
        EXPECT_EQ(burner_->Calibration().count, 2);
    }

    struct Bad {
        const char* name;
        std::function<void(Bytes&)> damage;
        const char* line;
    };
    // Each case damages one part of a file with a rolling code; burner_ is reused between cases,
    // and most of these lines are logged in Chinese even with language 1033.
    const std::vector<Bad> bad = {
        {"code sum", [](Bytes& b) { b[32 + 1024] ^= 1; }, "匹配数据区校验码失败！"},
        {"file sum", [](Bytes& b) { b[32 + 1028] ^= 1; }, "匹配数据区校验码失败！"},
        {"no file sum", [](Bytes& b) { b.resize(32 + 1028); }, "读取整个文件校验码失败！"},
        {"rolling code cut", [](Bytes& b) { b.resize(b.size() - 1); }, "获取滚码内容失败！"},
        {"more than 64 KB of code", [](Bytes& b) { b[2] = 65; }, "Failed to read CODE!"},
        {"no code at all", [](Bytes& b) { b[2] = 0; }, "匹配数据区校验码失败！"},
    };
    // Each damaged file must fail with its line logged exactly once.
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.name);
        Bytes bytes = oldFile(0x20, words, Bytes(34, 0x77));
        c.damage(bytes);
        ASSERT_TRUE(writeBytes(files_ + "/bad.vx", bytes));
        log_.history.clear();
        EXPECT_FALSE(burner_->OpenProject(files_ + "/bad.vx"));
        EXPECT_EQ(count(log_.history, c.line), 1u) << log_.history;
    }
}

TEST_F(OtpBurnFileTest, SaveNamesOnlyTheFinalExtensionAndAFailedSaveKeepsTheOldFile) {
    device("VX16P508", "[ROM]\nBitWidth=14\nSize=0x8\n");
    ASSERT_TRUE(load(*burner_, "VX16P508"));
    ASSERT_TRUE(makeDirectories(files_ + "/f.vx.d"));
    struct Case {
        const char* given;
        const char* written;
    };
    // .vx is appended unless the last extension is already .vx: d.vx.x becomes d.vx.x.vx, and a
    // .vx in the folder name doesn't count.
    for (const Case c : {Case{"a", "a.vx"}, Case{"b.vx", "b.vx"}, Case{"f.vx.d/c", "f.vx.d/c.vx"},
                         Case{"d.vx.x", "d.vx.x.vx"}}) {
        SCOPED_TRACE(c.given);
        ASSERT_TRUE(burner_->SaveProject(files_ + "/" + c.given));
        EXPECT_TRUE(fileExists(files_ + "/" + c.written));
    }

    const std::string locked = files_ + "/locked";
    ASSERT_TRUE(makeDirectories(locked));
    const std::string keep = locked + "/keep.vx";
    ASSERT_TRUE(writeFileAtomically(keep, "the old file"));
    guitest::ScopedNoFileOverride noOverride;
    // With the folder read-only a save can't replace keep.vx.
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    // Limit 0 saves a plain file and 5 a scrambled one; both must fail, log once and leave the old
    // file as it was.
    for (uint32_t limit : {0u, 5u}) {
        SCOPED_TRACE(limit);
        burner_->Head().head.programLimit.set(limit);
        log_.history.clear();
        EXPECT_FALSE(burner_->SaveProject(keep));
        EXPECT_EQ(count(log_.history, "Failed to save file!"), 1u) << log_.history;
        EXPECT_EQ(readFile(keep), "the old file");
    }
    ASSERT_EQ(::chmod(locked.c_str(), 0700), 0);
    // No temporary file from either failed save may remain.
    EXPECT_EQ(listDirectorySorted(locked), std::vector<std::string>{"keep.vx"});
}

TEST_F(OtpBurnFileTest, CodeImagesAndRawWords) {
    device("VX16P508", "[ROM]\nBitWidth=14\nSize=0x10\n");
    ASSERT_TRUE(load(*burner_, "VX16P508"));
    // Builds one Intel HEX data record: count, big-endian address, type 0, data, and the
    // two's-complement sum of all bytes.
    auto hexLine = [](uint16_t address, const Bytes& data) {
        Bytes rec = {static_cast<uint8_t>(data.size()), static_cast<uint8_t>(address >> 8),
                     static_cast<uint8_t>(address), 0};
        rec = cat(rec, data);
        uint8_t sum = 0;
        for (uint8_t b : rec) sum = static_cast<uint8_t>(sum + b);
        rec.push_back(static_cast<uint8_t>(-sum));
        std::string line = ":";
        for (uint8_t b : rec) {
            char t[3];
            std::snprintf(t, sizeof t, "%02X", b);
            line += t;
        }
        return line + "\n";
    };
    const std::string good = files_ + "/code.hex";
    // Byte address 2 is word 1, so the little-endian words 0x1234, 0x3FFF and 0x0000 land at words
    // 1 to 3 and the rest stay blank.
    ASSERT_TRUE(writeFileAtomically(good, hexLine(2, {0x34, 0x12, 0xFF, 0x3F, 0x00, 0x00}) + ":00000001FF\n"));
    EXPECT_EQ(burner_->LoadCode(good), LoadResult::Loaded);
    const std::vector<uint16_t> loaded(burner_->CodeImage().begin(), burner_->CodeImage().begin() + 5);
    EXPECT_EQ(loaded, (std::vector<uint16_t>{0x3FFF, 0x1234, 0x3FFF, 0x0000, 0x3FFF}));

    // Sixteen-bit code on a fourteen-bit chip: the image goes blank.
    const std::string wide = files_ + "/wide.hex";
    // Byte address 4 puts 0x4000, a bit above 14, into word 2.
    ASSERT_TRUE(writeFileAtomically(wide, hexLine(4, {0x00, 0x40}) + ":00000001FF\n"));
    // The log pane's content must be replaced by the failed load, not added to.
    log_.content = "before";
    EXPECT_EQ(burner_->LoadCode(wide), LoadResult::Failed);
    EXPECT_EQ(log_.content.find("before"), std::string::npos);
    EXPECT_EQ(count(log_.content, "14-bit chips can't load 16-bit program code!"), 1u) << log_.content;
    // The chip's 0x10 words are blanked to 0x3FFF; word 16, past the chip's size, is 0xFFFF.
    EXPECT_EQ(burner_->CodeImage()[15], 0x3FFF);
    EXPECT_EQ(burner_->CodeImage()[16], 0xFFFF);

    // A name that is no image changes nothing.
    burner_->CodeImage()[0] = 0x0AAA;
    EXPECT_EQ(burner_->LoadCode(files_ + "/code.txt"), LoadResult::Failed);
    EXPECT_EQ(count(log_.history, "Failed to open file " + files_ + "/code.txt!"), 1u) << log_.history;
    EXPECT_EQ(burner_->CodeImage()[0], 0x0AAA);

    // Raw words: the read-back image, code size words, little-endian.
    burner_->ReadBackImage()[1] = 0x1234;
    ASSERT_TRUE(burner_->SaveRawWords(files_ + "/raw.bin"));
    Bytes raw(32, 0);
    raw[2] = 0x34;
    raw[3] = 0x12;
    EXPECT_EQ(fileBytes(files_ + "/raw.bin"), raw);
    // A folder that doesn't exist makes the save fail.
    EXPECT_FALSE(burner_->SaveRawWords(files_ + "/missing/raw.bin"));
}

TEST_F(OtpBurnFileTest, FilePasswordIsAskedThroughThePrompt) {
    device("VX16P508", "[ROM]\nBitWidth=14\nSize=0x8\n");
    ASSERT_TRUE(load(*burner_, "VX16P508"));
    FakeSettingsDialogs& d = dialogs_.fake;
    EXPECT_TRUE(burner_->CheckFilePassword());
    burner_->FilePassword() = {1, 2, 3, 4};
    struct Case {
        const char* name;
        int result;
        std::array<uint8_t, 4> typed;
        bool ok;
        size_t messages;
    };
    // Wrong or cancelled entry fails with one message; a dialog that can't be shown fails with
    // none.
    for (const Case& c : {Case{"right", kDialogOk, {1, 2, 3, 4}, true, 0},
                          Case{"wrong", kDialogOk, {1, 2, 3, 5}, false, 1},
                          Case{"cancelled", kDialogCancel, {1, 2, 3, 4}, false, 1},
                          Case{"no dialog", kDialogFailed, {1, 2, 3, 4}, false, 0}}) {
        SCOPED_TRACE(c.name);
        window_.messages.clear();
        d.result = c.result;
        d.flashPassword = c.typed;
        EXPECT_EQ(burner_->CheckFilePassword(), c.ok);
        ASSERT_EQ(window_.messages.size(), c.messages);
        if (c.messages) {
            EXPECT_EQ(window_.messages[0].text, "Password is wrong!");
        }
    }
    // The password's bytes never appear in the log.
    EXPECT_EQ(log_.history.find("0x01"), std::string::npos);
}

}  // namespace
}  // namespace quenlor
