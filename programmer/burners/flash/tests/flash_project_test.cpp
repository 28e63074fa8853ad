/*
 * Tests the flash burner's project files and code loading against fakes from the FlashBurnerTest
 * fixture: path() for temporary files, log_ for user messages, window_ for shown checksums, burn
 * modes and page dialogs, dialogs_ for the data-type dialog, and clock_ for the time. Saving a
 * project and opening it must restore config, options, code, EEPROM, limit record, senior bytes
 * and bank offset. The file grows only with the sections a project uses, and its scrambling
 * changes with the clock. Damaged files are refused without touching the loaded project. Code
 * files load page by page through the dialogs, within the ROM and EEPROM sizes.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include "programmer/burners/flash/tests/flash_test_support.h"
#include "programmer/core/image_file.h"
#include "programmer/core/resource_texts.h"

using namespace quenlor;
using namespace quenlor::testing_flash;

namespace {

// A file readFile cannot read gives an empty vector, so a size check fails instead of the test
// reading a stale buffer.
std::vector<uint8_t> readBytes(const std::string& path) {
    const auto text = readFile(path);
    return text ? std::vector<uint8_t>(text->begin(), text->end()) : std::vector<uint8_t>{};
}

// ASSERT_TRUE in a void helper ends only this helper, not the calling test, which goes on to open
// whatever the path holds.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(writeFileAtomically(path, std::string(bytes.begin(), bytes.end())));
}

}  // namespace

class FlashProjectTest : public FlashBurnerTest {
protected:
    // A project with code, EEPROM, a password, a download limit and two
    // bound programmers.
    std::unique_ptr<CFlashBurner> makeProject() {
        auto burner = makeBurner();
        // The pattern wraps to a byte, e.g. i = 0x40 gives 449, stored as 0xC1, so neighbouring
        // bytes differ.
        for (size_t i = 0; i < 0x300; ++i) burner->Code()[i] = static_cast<uint8_t>(i * 7 + 1);
        burner->Code()[0x1FFF] = 0xEE;
        for (size_t i = 0; i < kFlashEepromSize; ++i) burner->Eeprom()[i] = static_cast<uint8_t>(0x80 + i);
        FlashLimitRecord& limit = burner->Limit();
        limit.filePassword = {0x12, 0x34, 0x56, 0x78};
        limit.downloadLimit = 5;
        limit.boundUidCount = 2;
        limit.boundUids[0].fill(0xA1);
        limit.boundUids[1].fill(0xB2);
        burner->Senior().bytes[98] = 0x3F;
        burner->Senior().bytes[99] = 0xF0;
        burner->Senior().bytes[100] = 0x08;
        // Two 0x40000-byte banks in; the save test expects Config().bankIndex to read 2 from this
        // offset.
        burner->m_bankOffset = 2 * 0x40000;
        burner->RefreshView();
        return burner;
    }
};

TEST_F(FlashProjectTest, SaveAndOpenGiveTheSameProject) {
    auto saved = makeProject();
    const std::string file = path("a.qcf");
    ASSERT_TRUE(saved->SaveProject(file)) << log_.content;
    const auto stored = readBytes(file);
    // The plain layout is a 1024-byte head, 0x2000 code bytes, 128 EEPROM bytes, a 6-byte limit
    // header, two 12-byte bound UIDs and a 4-byte password, giving 9378 bytes; the stored file
    // holds 16 bytes more.
    EXPECT_EQ(stored.size(), 16u + 1024 + 0x2000 + 128 + 6 + 2 * 12 + 4);
    EXPECT_GT(stored[0], 1) << "a scrambled file never starts with 0 or 1";
    EXPECT_EQ(saved->Config().bankIndex, 2);
    const auto checksums = window_.checksums;

    // The burner starts on another chip, so matching kSmallChip and its .dev path shows the chip
    // comes from the name in the file's head.
    auto opened = makeBurner("VX8F1016");
    // Cleared first so the comparison sees only what the open sets; a project with a password
    // switches the window to production mode.
    window_.burnModes.clear();
    std::string why;
    ASSERT_TRUE(opened->OpenProject(file, &why)) << why;
    EXPECT_EQ(opened->m_strChipName, kSmallChip);
    EXPECT_EQ(opened->DevicePath(), bin_ + "/DEV/FLASH/VX8T0008.dev");
    EXPECT_EQ(std::memcmp(opened->Config().bytes().data(), saved->Config().bytes().data(), 512), 0);
    EXPECT_EQ(std::memcmp(opened->Options().bytes, saved->Options().bytes, 256), 0);
    EXPECT_EQ(std::memcmp(opened->Code(), saved->Code(), kFlashCodeBufferSize), 0);
    EXPECT_EQ(std::memcmp(opened->Eeprom(), saved->Eeprom(), kFlashEepromSize), 0);
    EXPECT_EQ(opened->Limit().filePassword, saved->Limit().filePassword);
    EXPECT_EQ(opened->Limit().downloadLimit, 5);
    EXPECT_EQ(opened->Limit().limitStamp, saved->Limit().limitStamp);
    EXPECT_EQ(opened->Limit().boundUidCount, 2);
    EXPECT_EQ(opened->Limit().boundUids[1], saved->Limit().boundUids[1]);
    EXPECT_EQ(opened->Senior().bytes[98], 0x3F);
    EXPECT_EQ(opened->Senior().bytes[100], 0x08);
    EXPECT_EQ(opened->m_bankOffset, 2u * 0x40000);
    EXPECT_EQ(window_.checksums, checksums);
    EXPECT_EQ(window_.burnModes, (std::vector<std::pair<int, int>>{{kBurnerFlash, -1}})) << "a password: production";
}

TEST_F(FlashProjectTest, LayoutGrowsOnlyWithWhatTheProjectUses) {
    auto burner = makeBurner();
    // With the data-area bits cleared in both masks, the EEPROM section is left out, leaving only
    // the scrambled head, head and code.
    burner->Config().eraseBlankAreas &= static_cast<uint8_t>(~kDataAreaBits);
    burner->Config().programVerifyAreas &= static_cast<uint8_t>(~kDataAreaBits);
    const std::string file = path("plain.qcf");
    ASSERT_TRUE(burner->SaveProject(file));
    EXPECT_EQ(readBytes(file).size(), 16u + 1024 + 0x2000);

    // Only the last password byte is nonzero; that alone adds the 6-byte header and 4 password
    // bytes, with no EEPROM and no UIDs.
    burner->Limit().filePassword = {0, 0, 0, 9};
    ASSERT_TRUE(burner->SaveProject(file));
    EXPECT_EQ(readBytes(file).size(), 16u + 1024 + 0x2000 + 6 + 4) << "a password alone: empty limit header";
}

TEST_F(FlashProjectTest, KeysChangeWithTheSecondAndUnscrambledFilesRead) {
    auto burner = makeProject();
    ASSERT_TRUE(burner->SaveProject(path("1.qcf")));
    // One second later the scrambled bytes differ, yet both unscramble to the same image, so
    // saving again does not change the project's own data.
    clock_.advance(std::chrono::seconds(1));
    ASSERT_TRUE(burner->SaveProject(path("2.qcf")));
    const auto first = readBytes(path("1.qcf"));
    const auto second = readBytes(path("2.qcf"));
    EXPECT_NE(first, second);

    std::vector<uint8_t> a, b;
    ASSERT_TRUE(UnscrambleFlashProject(first, a));
    ASSERT_TRUE(UnscrambleFlashProject(second, b));
    EXPECT_EQ(a, b);
    // The plain image (first byte 0) is read as it is.
    ASSERT_EQ(a[0], 0);
    // Writing the unscrambled image back shows that OpenProject accepts a file whose first byte is
    // 0 without unscrambling it.
    writeBytes(path("raw.qcf"), a);
    auto opened = makeBurner();
    std::string why;
    ASSERT_TRUE(opened->OpenProject(path("raw.qcf"), &why)) << why;
    EXPECT_EQ(std::memcmp(opened->Code(), burner->Code(), 0x2000), 0);
}

TEST_F(FlashProjectTest, AnIspProjectReopensInIspMode) {
    auto burner = makeBurner();
    ASSERT_TRUE(burner->SetMode(2, true));
    burner->Config().downloadMode = 2 + 3;  // ISP line 3
    burner->RefreshView();
    ASSERT_TRUE(burner->SaveProject(path("isp.qcf")));
    auto opened = makeBurner();
    ASSERT_TRUE(opened->OpenProject(path("isp.qcf")));
    EXPECT_EQ(opened->Mode(), 2);
    EXPECT_EQ(opened->RomSize(), 0x1800u);
    EXPECT_EQ(opened->Config().downloadMode, 5);
}

// A project whose ISP line gives the chip less ROM than the file holds: the
// code beyond it is not the project's, so a save and reopen keep the mark,
// and opening never renews the stamp the programmer counts downloads by.
TEST_F(FlashProjectTest, OpeningAProjectWhoseRomShrinksKeepsItsMarkAndStamp) {
    auto saved = makeProject();
    saved->Config().downloadMode = 2 + 3;
    saved->RefreshView();
    ASSERT_EQ(saved->Code()[0x1FFF], 0xEE) << "code beyond the ISP ROM";
    const uint32_t stamp = saved->Limit().limitStamp;
    ASSERT_TRUE(saved->SaveProject(path("a.qcf")));

    // An hour passes before each open and save so that any renewal of the stamp or project mark
    // from the clock would show as a mismatch.
    clock_.advance(std::chrono::hours(1));
    auto opened = makeBurner();
    std::string why;
    ASSERT_TRUE(opened->OpenProject(path("a.qcf"), &why)) << why;
    ASSERT_EQ(opened->RomSize(), 0x1800u);
    EXPECT_EQ(opened->Limit().limitStamp, stamp);
    EXPECT_EQ(opened->Code()[0x1FFF], 0) << "nothing beyond the ROM stays in the buffer";
    const uint16_t mark = opened->Config().projectMark.get();

    clock_.advance(std::chrono::hours(1));
    ASSERT_TRUE(opened->SaveProject(path("b.qcf")));
    auto reopened = makeBurner();
    ASSERT_TRUE(reopened->OpenProject(path("b.qcf"), &why)) << why;
    EXPECT_EQ(reopened->Config().projectMark.get(), mark);
    EXPECT_EQ(reopened->Limit().limitStamp, stamp);
}

TEST_F(FlashProjectTest, DamagedFilesAreRefusedAndChangeNothing) {
    auto source = makeProject();
    const FlashChipConfig& c = source->Config();
    // Built unscrambled so each case can damage a known offset directly.
    const std::vector<uint8_t> plain = BuildFlashProjectImage(
        c, source->Options(), source->Senior(), std::span<const uint8_t>(source->Code(), kFlashCodeBufferSize),
        std::span<const uint8_t, kFlashEepromSize>(source->Eeprom(), kFlashEepromSize), source->Limit());
    const std::string wrongFormat = programmerTexts().text(IDS_FILE_FORMAT_INCORRECT, 2052);
    // The name's length byte sits at offset 3 and up to 32 name bytes at offset 4; the length-40
    // case below overruns that field without changing the name.
    const auto setName = [](std::vector<uint8_t>& p, const std::string& name) {
        p[3] = static_cast<uint8_t>(name.size());
        std::memcpy(p.data() + 4, name.data(), std::min<size_t>(name.size(), 32));
    };
    // Offset of the bound-UID count: 1024 head + 0x2000 code + 128 EEPROM, then the sixth byte of
    // the limit header.
    const size_t countAt = 1024 + 0x2000 + 128 + 5;
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        std::string error;
    } cases[] = {
        {"shorter than the head", [](auto& p) { p.resize(1000); }, "File Size Error 1000."},
        {"code cut short", [](auto& p) { p.resize(1024 + 100); }, "File Size Error 1124."},
        {"code size beyond the buffer", [](auto& p) { p[64 + 3] = 0x7F; }, "File Size Error " + std::to_string(plain.size()) + "."},
        {"limit header cut", [](auto& p) { p.resize(1024 + 0x2000 + 128 + 3); }, "File Size Error " + std::to_string(1024 + 0x2000 + 128 + 3) + "."},
        {"too many U_IDs", [countAt](auto& p) { p[countAt] = 101; }, "U_ID Error 101"},
        {"U_IDs beyond the file", [countAt](auto& p) { p[countAt] = 90; }, "File Size Error " + std::to_string(plain.size()) + "."},
        {"a byte too many", [](auto& p) { p.push_back(0); }, "File Size Error " + std::to_string(plain.size() + 1) + "."},
        {"chip name is a path", [&](auto& p) { setName(p, "../../VX8T0008"); }, wrongFormat},
        {"chip name with a separator", [&](auto& p) { setName(p, "VX\\evil"); }, wrongFormat},
        {"chip name without the prefix", [&](auto& p) { setName(p, "AB8T0008"); }, wrongFormat},
        {"chip name longer than its field", [](auto& p) { p[3] = 40; }, wrongFormat},
        {"chip outside the catalogue", [&](auto& p) { setName(p, "VX8T0009"); }, wrongFormat},
    };
    // Each case starts a fresh burner with a marked code byte, so a refused open must leave both
    // that byte and the chip name as they were.
    for (const auto& k : cases) {
        std::vector<uint8_t> damaged = plain;
        k.damage(damaged);
        writeBytes(path("bad.qcf"), damaged);
        auto burner = makeBurner();
        burner->Code()[5] = 0x99;
        log_.content.clear();
        std::string why;
        EXPECT_FALSE(burner->OpenProject(path("bad.qcf"), &why)) << k.what;
        EXPECT_EQ(why, k.error) << k.what;
        EXPECT_EQ(burner->m_strChipName, kSmallChip) << k.what;
        EXPECT_EQ(burner->Code()[5], 0x99) << k.what << ": the loaded project stays";
        // Name errors must also reach the log, not only the returned text.
        if (k.error == wrongFormat) {
            EXPECT_NE(log_.content.find(wrongFormat), std::string::npos) << k.what;
        }
    }

    auto burner = makeBurner();
    std::string why;
    EXPECT_FALSE(burner->OpenProject(path("missing.qcf"), &why));
    EXPECT_EQ(why, "Open " + path("missing.qcf") + " fail.");
    // An oversized file is refused for its size even though its first byte is neither 0 nor 1.
    writeBytes(path("huge.qcf"), std::vector<uint8_t>(kFlashProjectMaxFileSize + 1, 0x50));
    EXPECT_FALSE(burner->OpenProject(path("huge.qcf"), &why));
    EXPECT_EQ(why, "File Size Error " + std::to_string(kFlashProjectMaxFileSize + 1) + ".");
    writeBytes(path("stub.qcf"), {0x50, 1, 2});
    EXPECT_FALSE(burner->OpenProject(path("stub.qcf"), &why));
    EXPECT_EQ(why, "File Size Error 3.");
}

TEST_F(FlashProjectTest, AFailedSaveIsReportedAndLeavesNoFile) {
    auto burner = makeProject();
    // The folder does not exist, so the save must fail, leave no file behind and name the path in
    // the log.
    const std::string file = path("no/such/folder/a.qcf");
    EXPECT_FALSE(burner->SaveProject(file));
    EXPECT_FALSE(fileExists(file));
    EXPECT_FALSE(log_.content.empty());
    EXPECT_NE(log_.content.find(file), std::string::npos) << "the user is told";
}

TEST_F(FlashProjectTest, LoadCodeFillsTheChosenPagesAndTheEeprom) {
    auto burner = makeBurner();
    // Page 1 (bytes 1024 to 2047 of the eight 1024-byte pages) is preset to 0x22, and the dialog
    // below deselects that page.
    std::memset(burner->Code() + 1024, 0x22, 1024);
    std::vector<uint8_t> image(0x2000, 0x11);
    CBinFile bin;
    ASSERT_TRUE(bin.Write(image, path("code.bin"), false, 0, std::nullopt));
    window_.pageDialog = [](PageDialogRequest& request) {
        EXPECT_EQ(request.states.size(), 8u);
        request.states[1] = 0;
        return true;
    };
    dialogs_.fake.dataType = kDataTypeCode;
    // LoadCodeFile returns 1 when data is loaded, 0 when it is refused with a logged reason, and 2
    // when a dialog is cancelled.
    EXPECT_EQ(burner->LoadCodeFile(path("code.bin")), 1);
    EXPECT_EQ(window_.pageDialogsRun.back().title, "加载代码");
    EXPECT_EQ(burner->Code()[0], 0x11);
    EXPECT_EQ(burner->Code()[1024], 0x22) << "a deselected page keeps its bytes";
    EXPECT_EQ(burner->Code()[0x1FFF], 0x11);
    EXPECT_EQ(burner->Config().dataPageMask[0], 0xFF);

    const std::vector<uint8_t> huge(kFlashCodeBufferSize + 1, 0x01);
    ASSERT_TRUE(bin.Write(huge, path("huge.bin"), false, 0, std::nullopt));
    const size_t dialogsBefore = window_.pageDialogsRun.size();
    log_.content.clear();
    // One byte over the code buffer is refused before the page dialog opens, and the code already
    // loaded stays.
    EXPECT_EQ(burner->LoadCodeFile(path("huge.bin")), 0) << "larger than the code buffer";
    EXPECT_EQ(window_.pageDialogsRun.size(), dialogsBefore) << "refused before any page is chosen";
    EXPECT_EQ(burner->Code()[0], 0x11);
    EXPECT_FALSE(log_.content.empty()) << "the user is told why";

    // An empty pageDialog acts as a cancelled page dialog.
    window_.pageDialog = {};
    EXPECT_EQ(burner->LoadCodeFile(path("code.bin")), 2) << "page dialog cancelled";
    dialogs_.fake.result = kDialogCancel;
    EXPECT_EQ(burner->LoadCodeFile(path("code.bin")), 2) << "data type cancelled";
    dialogs_.fake.result = kDialogOk;

    dialogs_.fake.dataType = kDataTypeEeprom;
    // The 0x2000-byte file is too large for the 128-byte EEPROM; the 128-byte file below fills it.
    EXPECT_EQ(burner->LoadCodeFile(path("code.bin")), 0);
    EXPECT_NE(log_.content.find("文件超出EEPROM大小"), std::string::npos);
    std::vector<uint8_t> eeprom(128, 0x5A);
    ASSERT_TRUE(bin.Write(eeprom, path("ee.bin"), false, 0, std::nullopt));
    EXPECT_EQ(burner->LoadCodeFile(path("ee.bin")), 1);
    EXPECT_EQ(burner->Eeprom()[127], 0x5A);

    log_.content.clear();
    // No test wrote this path, so the load fails and must say why.
    EXPECT_EQ(burner->LoadCodeFile(path("code.txt")), 0);
    EXPECT_FALSE(log_.content.empty()) << "the user is told why";
}

// Data beyond the chip's ROM is left out and the log names both sizes.
TEST_F(FlashProjectTest, AnImageLargerThanTheRomLoadsTheRomAndSaysSo) {
    auto burner = makeBurner();
    const uint32_t rom = burner->RomSize();
    // The bytes count up from 1, so a zero at the ROM's end marks a byte that was left out rather
    // than loaded.
    std::vector<uint8_t> image(rom + 0x100);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i + 1);
    ASSERT_TRUE(CBinFile().Write(image, path("big.bin"), false, 0, std::nullopt));
    window_.pageDialog = [](PageDialogRequest&) { return true; };
    dialogs_.fake.dataType = kDataTypeCode;
    log_.content.clear();
    EXPECT_EQ(burner->LoadCodeFile(path("big.bin")), 1);
    EXPECT_EQ(burner->Code()[rom - 1], image[rom - 1]);
    EXPECT_EQ(burner->Code()[rom], 0) << "nothing past the ROM";
    char expected[256];
    // The log gives the file size, the ROM size and the loaded size in hex, followed by the path.
    std::snprintf(expected, sizeof expected, "文件大小 0x%X 超出芯片容量 0x%X 字节，只加载了前 0x%X 字节：%s",
                  rom + 0x100, rom, rom, path("big.bin").c_str());
    EXPECT_NE(log_.content.find(expected), std::string::npos) << log_.content;
}

TEST_F(FlashProjectTest, HexImageThroughAProjectGivesTheSameImage) {
    auto burner = makeBurner();
    std::vector<uint8_t> image(0x2000, 0);
    // Only 0x100 to 0x8FF hold data, so the round trip must also keep the zero bytes around them.
    for (size_t i = 0x100; i < 0x900; ++i) image[i] = static_cast<uint8_t>(i ^ 0x5A);
    CHexFile hex;
    ASSERT_TRUE(hex.Write(image, path("fw.hex"), false, 0, uint8_t{0}));
    window_.pageDialog = [](PageDialogRequest&) { return true; };
    ASSERT_EQ(burner->LoadCodeFile(path("fw.hex")), 1);
    EXPECT_EQ(std::memcmp(burner->Code(), image.data(), image.size()), 0);
    // The same code goes out both as a hex file and as a project; each must give back the original
    // image.
    ASSERT_TRUE(burner->SaveCode(path("back.hex"), 0));
    ASSERT_TRUE(burner->SaveProject(path("fw.qcf")));
    const auto checksums = window_.checksums;

    auto opened = makeBurner();
    ASSERT_TRUE(opened->OpenProject(path("fw.qcf")));
    EXPECT_EQ(std::memcmp(opened->Code(), image.data(), image.size()), 0);
    EXPECT_EQ(window_.checksums, checksums);
    std::vector<uint8_t> back(0x2000, 0);
    CHexFile reader;
    // Read's result is unchecked; comparing back with image catches a failed read.
    reader.Read(back, path("back.hex"), false, 0);
    EXPECT_EQ(back, image);
}
