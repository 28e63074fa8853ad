// What the OTP burner shows in the window and the code images it loads and
// saves, on the shipped 14-bit chip.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/crc16.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/burners/otp/otp_burner.h"
#include "programmer/burners/otp/tests/otp_test_fixture.h"
#include "programmer/core/log_output.h"
#include "programmer/core/shared_texts.h"
#include "programmer/core/testing/fake_main_window_services.h"
#include "programmer/core/testing/text_log_pane.h"

namespace quenlor {
namespace {

// Formats printf-style into a 256-byte buffer, so text longer than 255 characters would be cut off
// by snprintf.
template <typename... Args>
std::string f(const char* format, Args... args) {
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// Each test starts from chip VX16P508 loaded from QUENLOR_DEV_DIR and reset to a blank image that
// is already shown.
class OtpViewsTest : public testing_otp::OtpTestBase {
protected:
    void SetUp() override {
        OtpTestBase::SetUp();
        profile_->writeInt("Settings", "LANGID", 1033);
        burner_ = std::make_unique<COtpBurner>(*profile_);
        burner_->m_language = 1033;
        burner_->m_pMainWnd = &window_;
        burner_->m_strChipName = "VX16P508";
        // ASSERT so a missing chip description stops the test before the blank-image checks run.
        ASSERT_TRUE(burner_->LoadConfig(QUENLOR_DEV_DIR, true));
        // A blank code image, shown.
        ASSERT_EQ(burner_->ResetConfig(0), 1);
        ASSERT_EQ(burner_->Head().head.codeSize.get(), 0x800);
        // 0x3FFF, all 14 bits set, is the blank word of this 14-bit chip.
        ASSERT_EQ(burner_->CodeImage()[0x7FF], 0x3FFF);
        // 0x800 words at 8 per line give 256 lines of 56 characters: a 6-character address, eight
        // 6-character columns and CR LF.
        ASSERT_EQ(window_.memoryText.size(), 0x800u / 8 * 56);
    }
    std::string path(const std::string& name) const { return joinPath(dir_.path(), name); }
    // Bits 4-5 of option word 0x200D choose the code-size limit.
    void selectSizeLimit(unsigned selection) {
        const uint16_t word = *burner_->Head().OptionWord(0x200D);
        // Clears bits 4-5 (mask 0x30) and puts `selection` there. For example, word 0x3FFF with
        // selection 2 becomes 0x3FEF. Word 0x200D must be an option word of the loaded chip,
        // because OptionWord's result is dereferenced.
        burner_->Head().SetOptionWord(0x200D, static_cast<uint16_t>((word & ~0x30u) | selection << 4));
    }

    FakeMainWindowServices window_;
    std::unique_ptr<COtpBurner> burner_;
};

// The summary in both languages: sizes and CRCs, the option words in use,
// the named calibration items, the rolling codes and the limit; and the
// checksum list.
TEST_F(OtpViewsTest, TheSummaryAndTheChecksumList) {
    std::vector<uint16_t>& code = burner_->CodeImage();
    code[0] = 0x0123;
    // Word 0x2FF is the last non-blank word, so the used code size is 0x300.
    code[0x2FF] = 0x0456;  // 0x300 words used
    CaliBrate& cal = burner_->Calibration();
    cal.count = 3;
    const char* names[] = {"IRC校准", "2.4M校准", "Other校准"};
    // All three items are enabled, yet only the first two appear in the expected texts below.
    for (size_t k = 0; k < 3; ++k) {
        burner_->CalibrationItem(k)->name = names[k];
        CaliBrate::SetBit(cal.enableMask, k, true);
    }
    // Voltage bit 0 set makes item 0 show 3V; item 1, left clear, shows 5V.
    CaliBrate::SetBit(cal.voltageMask, 0, true);
    burner_->Head().head.flags |= kOtpFlagRolCode;
    const uint8_t rol[] = {0x01, 0x5A, 0x01, 0x7B, 0x04, 0x10, 0x00, 0x23, 0x01, 0x01};
    std::copy(std::begin(rol), std::end(rol), burner_->RollingCode().bytes);
    // 500 is shown as 0x01F4.
    burner_->Head().head.programLimit.set(500);
    selectSizeLimit(1);  // the whole code size

    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < 0x800; ++i)
        bytes.insert(bytes.end(), {static_cast<uint8_t>(code[i]), static_cast<uint8_t>(code[i] >> 8)});
    // The expected code CRC is CRC-16/XMODEM over all 0x800 words taken as little-endian byte
    // pairs, so it covers the whole image and not only the 0x300 used words.
    const unsigned plain = crc16Xmodem(bytes);
    // The chip signature and file CRC are taken from the burner itself; the test checks only where
    // and how they are printed.
    const unsigned chip = burner_->CalcCodeCrc();
    const unsigned file = burner_->CalcFileCrc();
    std::string options;
    for (uint32_t a = 0x2000; a < 0x2010; ++a)
        if (burner_->Head().OptionUsed(a))
            options += f("OPTION[0x%04X]: 0x%04X\r\n", a, *burner_->Head().OptionWord(a));
    // Makes sure at least one option line is present, so the option part of the summary is
    // actually tested.
    ASSERT_FALSE(options.empty());

    struct Case {
        int lang;
        std::string text;
    };
    const Case cases[] = {
        {1033, "Width: 14 Capacity: 2K\r\nCode size: 0x0300\r\n" + f("Code CRC: 0x%04X\r\n", plain) +
                   f("Chip signature: 0x%04X\r\n", chip) + f("File CRC: 0x%04X\r\n", file) + options +
                   "IRC caliBrate:   3V\r\n2.4M caliBrate:   5V\r\n"
                   "Rolling code 0 Address: 0x0010.Rolling code 0 Data: 0x015A."
                   "Rolling code 1 Address: 0x0123.Rolling code 1 Data: 0x047B.Program limit: 0x01F4."},
        {2052, "位宽：14   容量：2K\r\n代码大小：0x0300\r\n" + f("代码校验和：0x%04X\r\n", plain) +
                   f("芯片特征码：0x%04X\r\n", chip) + f("文件自检码：0x%04X\r\n", file) + options +
                   "IRC校准:   3V\r\n2.4M校准:   5V\r\n"
                   "滚码 0 地址：0x0010。滚码 0 数据：0x015A。滚码 1 地址：0x0123。滚码 1 数据：0x047B。烧录限制：0x01F4。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        burner_->m_language = static_cast<uint16_t>(c.lang);
        // The log is seeded with "before" and must end up exactly equal to the summary, so
        // ShowInfo replaces the log text rather than appending to it.
        log_.content = "before";
        window_.resultStates.clear();
        burner_->ShowInfo();
        EXPECT_EQ(log_.content, c.text);
        EXPECT_EQ(burner_->UsedCodeSize(), 0x300u);
        const auto& captions = g_strOtpChecksumItem;
        EXPECT_EQ(window_.checksums, (std::vector<std::pair<std::string, std::string>>{
                                         {std::string(captions[0]), f("0x%04X", plain)},
                                         {std::string(captions[1]), f("0x%04X", chip)},
                                         {std::string(captions[2]), f("0x%04X", file)},
                                         {std::string(captions[3]), "0x0800"}}));
        // Cleared before each call and compared whole, so ShowInfo must report kResultChip exactly
        // once.
        EXPECT_EQ(window_.resultStates, std::vector<unsigned>{kResultChip});
        EXPECT_TRUE(window_.messages.empty());
    }
}

// The code-size limit that option word 0x200D selects goes into the trailer
// with the rolling code on; the used code above it is reported. Without the
// rolling code nothing is checked.
TEST_F(OtpViewsTest, TheCodeSizeCheck) {
    burner_->CodeImage()[0x2FF] = 0;  // 0x300 words used
    struct Case {
        unsigned selection;
        uint16_t sizeCheck, limit;
        bool overflow;
    };
    burner_->Head().head.flags |= kOtpFlagRolCode;
    // Used size is 0x300 = 768. Selections 0 and 2 limit it to 512 and report an overflow. Only
    // selection 0 writes 512 into sizeCheck; selections 1, 2 and 3 write 0. Selections 1 and 3
    // allow the full 0x800 words.
    for (const Case c : {Case{0, 512, 512, true}, Case{1, 0, 0x800, false}, Case{2, 0, 512, true},
                         Case{3, 0, 0x800, false}}) {
        SCOPED_TRACE(c.selection);
        selectSizeLimit(c.selection);
        // Seeded with 0x5555 so the check can see whether ShowInfo wrote the field.
        burner_->Head().trailer.sizeCheck.set(0x5555);
        window_.messages.clear();
        burner_->ShowInfo();
        EXPECT_EQ(burner_->Head().trailer.sizeCheck.get(), c.sizeCheck);
        EXPECT_EQ(burner_->Head().trailer.programSize.get(), c.limit);
        ASSERT_EQ(window_.messages.size(), c.overflow ? 1u : 0u);
        if (c.overflow) {
            EXPECT_EQ(window_.messages[0].text, "程序代码溢出, 大小为0x0300 字节！");
        }
    }
    burner_->Head().head.flags &= static_cast<uint8_t>(~kOtpFlagRolCode);
    // Selection 0 overflowed above; with the rolling code off it must now leave sizeCheck at
    // 0x5555 and show no message.
    selectSizeLimit(0);
    burner_->Head().trailer.sizeCheck.set(0x5555);
    window_.messages.clear();
    burner_->ShowInfo();
    EXPECT_EQ(log_.content.find("Rolling"), std::string::npos);
    EXPECT_EQ(burner_->Head().trailer.sizeCheck.get(), 0x5555);
    EXPECT_TRUE(window_.messages.empty());
}

TEST_F(OtpViewsTest, TheMemoryViewAndItsFields) {
    window_.sizeText = "100";
    window_.addressItems = {"0x0"};
    profile_->writeInt("Settings", "LANGID", 2052);
    // InitMainView reads the language from the profile (2052 here, not the 1033 from SetUp),
    // empties the size and address inputs and disables the read fields.
    burner_->InitMainView();
    EXPECT_FALSE(window_.readFieldsEnabled);
    EXPECT_TRUE(window_.sizeText.empty());
    EXPECT_TRUE(window_.addressItems.empty());
    EXPECT_EQ(burner_->m_language, 2052);
    EXPECT_EQ(window_.resultStates.back(), kResultChip);

    // Nine words fill the first line and the first column of the second line; the rest stay blank
    // (0x3FFF).
    for (uint16_t i = 0; i < 9; ++i) burner_->CodeImage()[i] = static_cast<uint16_t>(0x0100 + i);
    window_.statusPanes = {{2, "SWD"}, {3, "5.0V"}};
    window_.titleResets = 0;
    burner_->RefreshView();
    EXPECT_EQ(window_.memoryHeading, "0x0000   00    01    02    03    04    05    06    07");
    const std::string& text = window_.memoryText;
    // 112 characters are exactly the first two 56-character lines.
    EXPECT_EQ(text.substr(0, 112), "0x0000  0100  0101  0102  0103  0104  0105  0106  0107\r\n"
                                   "0x0008  0108  3FFF  3FFF  3FFF  3FFF  3FFF  3FFF  3FFF\r\n");
    EXPECT_EQ(text.size(), 0x800u / 8 * 56);
    // The last line starts at 0x800 - 8 = 0x7F8.
    EXPECT_TRUE(text.ends_with("0x07f8  3FFF  3FFF  3FFF  3FFF  3FFF  3FFF  3FFF  3FFF\r\n"));
    EXPECT_EQ(window_.titleResets, 1);
    // Both preset status panes must be emptied by RefreshView.
    EXPECT_EQ(window_.statusPanes, (std::map<int, std::string>{{2, ""}, {3, ""}}));
    EXPECT_EQ(window_.checksums.size(), 4u);
}

TEST_F(OtpViewsTest, TheMemoryViewsOwnWriter) {
    // The clock is set 365 days past the epoch, and the expected stamp is built from the clock's
    // own local time, so the check holds in any time zone.
    clock_.set(std::chrono::system_clock::time_point(std::chrono::hours(24 * 365)));
    const std::tm local = clock_.localTime();
    window_.memoryText.clear();
    log_.content.clear();
    burner_->AppendLog(false, "a");
    burner_->AppendLog(true, "b\r\n");
    burner_->AppendLog(false, "c");
    // A true first argument prefixes an HH:MM:SS stamp; a false one appends the text as is.
    EXPECT_EQ(window_.memoryText, "a" + f("%02d:%02d:%02d ", local.tm_hour, local.tm_min, local.tm_sec) + "b\r\nc");
    burner_->AppendLog(true, "CLEAR");
    EXPECT_EQ(window_.memoryText, "");
    // The log pane stays empty, so AppendLog writes only to the memory view.
    EXPECT_TRUE(log_.content.empty());
}

// The read-back image as Intel HEX: groups of 8 blank words are left out,
// a short last group is written, lines end in CR LF.
TEST_F(OtpViewsTest, SaveCodeWritesTheReadBackImage) {
    // Builds a data record: the length is 2 bytes per word, then a big-endian byte address, record
    // type 0, each word low byte first, and a checksum that is the two's complement of the byte
    // sum.
    const auto record = [](uint16_t address, const std::vector<uint16_t>& words) {
        std::vector<uint8_t> bytes = {static_cast<uint8_t>(2 * words.size()), static_cast<uint8_t>(address >> 8),
                                      static_cast<uint8_t>(address), 0};
        for (uint16_t w : words) bytes.insert(bytes.end(), {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8)});
        uint8_t sum = 0;
        std::string line = ":";
        for (uint8_t b : bytes) line += f("%02X", unsigned(b)), sum = static_cast<uint8_t>(sum + b);
        return line + f("%02X", unsigned(static_cast<uint8_t>(-sum))) + "\r\n";
    };
    // An extended linear address record for 0, followed at the end by the end-of-file record.
    const std::string first = ":020000040000FA\r\n";
    const std::string last = ":00000001FF\r\n";
    const uint16_t b = 0x3FFF;
    struct Case {
        const char* what;
        uint16_t words;
        std::vector<uint16_t> image;
        std::string text;
    };
    const Case cases[] = {
        {"a blank group left out", 20,
         {b, b, b, b, b, b, b, b, b, b, b, 0x0012, b, b, b, b, 0x3FFE, b, b, b},
         first + record(0x10, {b, b, b, 0x0012, b, b, b, b}) + record(0x20, {0x3FFE, b, b, b}) + last},
        {"all blank", 20, std::vector<uint16_t>(20, b), first + last},
        {"fewer than 8 words", 5, {0x0001, b, b, b, b}, first + record(0, {0x0001, b, b, b, b}) + last},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        burner_->Head().head.codeSize.set(c.words);
        std::copy(c.image.begin(), c.image.end(), burner_->ReadBackImage().begin());
        // A non-blank word just past codeSize must not reach the file, which shows the save stops
        // at the code size.
        burner_->ReadBackImage()[c.words] = 0x0777;  // beyond the code size
        ASSERT_TRUE(burner_->SaveCode(path("code.hex"), 0));
        EXPECT_EQ(readFile(path("code.hex")), c.text);
    }
    EXPECT_FALSE(burner_->SaveCode(path("missing/code.hex"), 0));
    // A save into a missing folder fails and leaves no file behind.
    EXPECT_FALSE(fileExists(path("missing/code.hex")));
}

// A save before any read writes the zeroed read-back image, not stray memory.
TEST_F(OtpViewsTest, ASaveBeforeAnyReadWritesZeros) {
    COtpBurner fresh(*profile_);
    // 8 words of the never-loaded read-back image give 16 zero bytes.
    fresh.Head().head.codeSize.set(8);
    ASSERT_TRUE(fresh.SaveRawWords(path("raw.bin")));
    EXPECT_EQ(readFile(path("raw.bin")), std::string(16, '\0'));
}

// An image larger than the code image is refused with its reason, and the
// code image stays as it was; one larger than the chip loads the chip's
// words and says so.
TEST_F(OtpViewsTest, LoadCodeRefusesAnImageLargerThanTheCodeImage) {
    burner_->CodeImage()[0] = 0x0AAA;
    const std::vector<uint16_t> before = burner_->CodeImage();
    // One word more than the code image holds.
    ASSERT_TRUE(writeFileAtomically(path("big.bin"), std::string(2 * kOtpCodeWords + 2, '\x01')));
    EXPECT_EQ(burner_->LoadCode(path("big.bin")), LoadResult::Failed);
    EXPECT_EQ(burner_->CodeImage(), before);
    EXPECT_NE(log_.content.find("the file is larger than the image"), std::string::npos) << log_.content;

    // The chip's code size, 0x800 words after SetUp's reset, which is below the image's
    // kOtpCodeWords.
    const size_t words = burner_->Head().head.codeSize.get();
    ASSERT_LT(words, kOtpCodeWords);
    std::string whole(2 * kOtpCodeWords, '\0');
    // Each word is stored low byte first, so this byte sets the chip's last word to 0x0021 and the
    // next byte sets the first word past the chip.
    whole[2 * (words - 1)] = 0x21;
    whole[2 * words] = 0x22;
    ASSERT_TRUE(writeFileAtomically(path("whole.bin"), whole));
    log_.content.clear();
    EXPECT_EQ(burner_->LoadCode(path("whole.bin")), LoadResult::Loaded);
    EXPECT_EQ(burner_->CodeImage()[words - 1], 0x0021);
    EXPECT_EQ(burner_->CodeImage()[words], 0x0000) << "nothing past the chip";
    // Word 0 was 0x0AAA before the load and now holds the file's zero, so the load replaced the
    // image from the start.
    EXPECT_EQ(burner_->CodeImage()[0], 0x0000);
    char line[160];
    std::snprintf(line, sizeof line,
                  "File size 0x10000 exceeds the chip's 0x%X bytes, only the first 0x%X bytes were loaded: ",
                  static_cast<unsigned>(2 * words), static_cast<unsigned>(2 * words));
    // The 0x10000 in the message is this file's size, 2 × kOtpCodeWords bytes.
    EXPECT_NE(log_.content.find(line + path("whole.bin")), std::string::npos) << log_.content;
}

}  // namespace
}  // namespace quenlor
