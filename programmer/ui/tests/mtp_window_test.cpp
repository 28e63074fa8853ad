// The MTP chips in the program as main composes it: the real window, burner
// and settings dialogs over the simulated programmer (QUENLOR_SIMULATE=1),
// on a copy of the shipped DEV tree. The user chooses a chip in the chip
// dialog reached from the status light; every modal dialog is the real one.
#include <gtest/gtest.h>

#include <QAction>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/temp_files.h"
#include "platform/testing/scoped_env.h"
#include "programmer/burners/otp/mtp_burner.h"
#include "programmer/core/image_file.h"
#include "programmer/core/window_ids.h"
#include "programmer/settings/data_type_dlg.h"
#include "programmer/settings/mcu_dlg.h"
#include "programmer/ui/edit_hex_bin_dlg.h"
#include "programmer/ui/hex_edit_ctrl.h"
#include "programmer/ui/page_dlg.h"
#include "programmer/ui/programmer_dlg.h"
#include "programmer/ui/programmer_program.h"
#include "programmer/ui/tests/dialog_answers.h"
#include "programmer/ui/tests/program_window_fixture.h"
#include "sim/programmer/otp_packet_handler.h"
#include "sim/programmer/simulated_backend.h"

namespace quenlor {
namespace {

// Real time, but the programmer's fixed pauses pass quickly.
class MtpWindowTest : public ProgramWindowTest {
protected:
    MtpWindowTest() {
        startProgram();
    }
    ~MtpWindowTest() override {
        program.reset();  // while the dialog handler's state lives
    }
    void choose(const char* name) {
        chip = name;
        QTest::mouseClick(&dlg->m_light, Qt::LeftButton);
    }
    void open(const std::string& path) {
        ui.fake.fileAnswers.push_back(QString::fromStdString(path));
        button(IDC_OPEN)->click();
        EXPECT_TRUE(waitUntil([this] { return !dlg->IsBusy(); }));
    }
    void save(const std::string& path) {
        ui.fake.fileAnswers.push_back(QString::fromStdString(path));
        button(IDC_SAVE)->click();
    }
    CMtpBurner* mtp() const { return dynamic_cast<CMtpBurner*>(dlg->Burner()); }
};

TEST_F(MtpWindowTest, EachShippedMtpChipLoadsAndTheMenusFollowIt) {
    struct Case {
        const char* chip;
        int width;
        uint16_t size;
        bool special;
        bool editEeprom;  // the special chip's model has no EEPROM to edit
    };
    CMtpBurner* first = nullptr;
    for (const Case c : {Case{"VX18M1620", 14, 0x1000, false, true}, Case{"VX18M3208", 16, 0x2000, true, false}}) {
        SCOPED_TRACE(c.chip);
        choose(c.chip);
        ASSERT_NE(mtp(), nullptr) << log().toStdString();
        // Another chip of the family keeps the burner and reloads its file.
        if (first) {
            EXPECT_EQ(mtp(), first);
        }
        first = mtp();
        EXPECT_EQ(mtp()->m_strChipName, c.chip);
        EXPECT_EQ(mtp()->DeviceFolder(), joinPath(exe.path(), "DEV"));
        EXPECT_EQ(mtp()->BitWidth(), c.width);
        EXPECT_EQ(mtp()->Head().head.codeSize.get(), c.size);
        EXPECT_EQ(mtp()->SpecialChip(), c.special);
        EXPECT_EQ(mtp()->EepromSize(), 256u);
        EXPECT_EQ(mtp()->ChoiceFamily(), c.special ? 5 : 3);
        EXPECT_EQ(dlg->m_light.text().toStdString(), c.chip);
        EXPECT_FALSE(log().contains("does not exist")) << log().toStdString();

        EXPECT_EQ(dlg->Command(ID_EDIT_EEPROM)->isEnabled(), c.editEeprom);
        EXPECT_TRUE(dlg->Command(ID_EDIT_CODE)->isEnabled());
        QAction* clearPassword = dlg->Command(ID_CLEAR_PASSWORD);
        ASSERT_TRUE(clearPassword->isEnabled());
        EXPECT_FALSE(clearPassword->isChecked());
        clearPassword->trigger();
        EXPECT_TRUE(clearPassword->isChecked());
        EXPECT_TRUE(mtp()->Head().head.flags & kOtpFlagClearPassword);
        clearPassword->trigger();
        EXPECT_FALSE(clearPassword->isChecked());
    }
}

TEST_F(MtpWindowTest, TheEepromEditsInTheDataEditorAndTheSheetOpens) {
    choose("VX18M1620");
    ASSERT_NE(mtp(), nullptr);
    const auto before = mtp()->EepromImage();
    const auto edit = [this](const char* pressed) {
        ui.fake.dialogsRun.clear();
        ui.fake.dialogHandler = dataEditorAnswer(2, "c5", pressed);
        dlg->Command(ID_EDIT_EEPROM)->trigger();
        EXPECT_EQ(ui.fake.dialogsRun, std::vector<QString>{"204"});
        ui.fake.dialogHandler = [this](QDialog& d) { return answerDialog(d); };
    };
    edit("2");
    EXPECT_EQ(mtp()->EepromImage(), before);
    edit("1");
    EXPECT_EQ(mtp()->EepromImage()[2], 0xC5);
    EXPECT_EQ(mtp()->EepromImage()[1], before[1]);

    // The sheet's OK with nothing changed leaves the head's fields and the
    // option area as they were.
    ui.fake.messages.clear();
    ui.fake.dialogsRun.clear();
    const OtpHeadBlock head = mtp()->Head();
    const MtpOptionArea area = mtp()->OptionArea();
    button(IDC_SETTINGS)->click();
    EXPECT_EQ(ui.fake.dialogsRun, std::vector<QString>{"182"});
    EXPECT_TRUE(ui.fake.messages.empty());
    EXPECT_EQ(std::memcmp(&head.head, &mtp()->Head().head, 16), 0);
    EXPECT_EQ(std::memcmp(&area, &mtp()->OptionArea(), sizeof area), 0);
}

// The automatic operation tells the programmer the chip family first: 5 for
// the special chip, 3 for the others; the job follows and the chip is burned.
TEST_F(MtpWindowTest, ProgramTellsTheProgrammerTheChipsFamily) {
    const auto probe = linkProbe();
    ASSERT_NE(probe, nullptr);
    for (const auto& [name, family] : {std::pair{"VX18M3208", 5}, std::pair{"VX18M1620", 3}}) {
        SCOPED_TRACE(name);
        choose(name);
        ASSERT_NE(mtp(), nullptr);
        ASSERT_TRUE(button(IDC_PROGRAM)->isEnabled());
        button(IDC_PROGRAM)->click();
        ASSERT_TRUE(waitUntil([this] { return !dlg->IsBusy(); }));
        EXPECT_EQ(probe->family(), family);
        EXPECT_EQ(dlg->m_light.text(), "PASS") << log().toStdString();
        EXPECT_EQ(log().count("Burn completed"), 1) << log().toStdString();
    }
}

// The MTP road to a burned chip: code and EEPROM loaded, rolling code on,
// saved and opened in a fresh run, Program on the simulated LINK, then Read.
// Two chips carry different rolling words, yet both show the file's
// signature and one masked code checksum. On the TQ, Download leaves the job.
TEST_F(MtpWindowTest, AnMtpJobBurnsOnTheLinkAndReadsBackWithItsFilesSignature) {
    choose("VX18M1620");
    CMtpBurner* b = mtp();
    ASSERT_NE(b, nullptr) << log().toStdString();
    const auto loadAs = [this](bool eeprom) {
        ui.fake.dialogHandler = [this, eeprom](QDialog& d) {
            d.show();
            if (auto* type = dynamic_cast<CDataTypeDlg*>(&d)) (eeprom ? type->Eeprom() : type->Code())->click();
            return answerDialog(d);
        };
    };
    std::vector<uint8_t> image(0x2000);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i & 1 ? (i >> 7) & 0x3F : i * 5);
    const std::string hex = joinPath(files.path(), "code.hex");
    ASSERT_TRUE(CPFile::Create(hex)->Write(image, hex, false, 0, std::nullopt));
    loadAs(false);
    open(hex);
    ASSERT_NE(dlg->m_light.text(), "FAIL") << log().toStdString();
    std::string eeprom(256, '\0');
    for (size_t i = 0; i < eeprom.size(); ++i) eeprom[i] = static_cast<char>(0xC0 ^ i);
    const std::string bin = joinPath(files.path(), "eeprom.bin");
    ASSERT_TRUE(writeFileAtomically(bin, eeprom));
    loadAs(true);
    open(bin);
    ASSERT_NE(dlg->m_light.text(), "FAIL") << log().toStdString();
    ui.fake.dialogHandler = [this](QDialog& d) { return answerDialog(d); };
    b->Head().head.flags |= kOtpFlagRolCode | kOtpFlagEeprom;
    b->EepromBlock().SetRolCodeAddress(0x20);
    b->RollingCode().bytes[4] = 0x10;
    b->RollingCode().bytes[9] = 1;
    const std::string job = joinPath(files.path(), "job.vx");
    save(job);
    ASSERT_TRUE(log().contains(QString::fromStdString("Saved " + job))) << log().toStdString();

    // Out of mass production, so the memory view shows what was read.
    startProgram();
    if (dlg->Command(ID_AUTO_MASS_MODE)->isChecked()) dlg->Command(ID_AUTO_MASS_MODE)->trigger();
    dlg->Command(ID_MODE_RND)->trigger();
    open(job);
    ASSERT_NE(dlg->m_light.text(), "FAIL") << log().toStdString();
    b = mtp();
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->Mode(), kModeRnd);
    ASSERT_NE(b, nullptr);
    const auto probe = linkProbe();
    const auto run = [this](int id) {
        button(id)->click();
        return waitUntil([this] { return !dlg->IsBusy(); }, 30000);
    };
    const auto chipWord = [&](uint32_t w) {
        return static_cast<uint16_t>(probe->chip().memory.at(2 * w) | probe->chip().memory.at(2 * w + 1) << 8);
    };
    char signature[64];
    std::snprintf(signature, sizeof signature, "Chip signature: 0x%06X", b->CalcCodeCrc());
    std::vector<std::vector<uint16_t>> rolling;
    std::vector<QString> checksums;
    for (int chip = 0; chip < 2; ++chip) {
        SCOPED_TRACE(chip);
        ASSERT_TRUE(run(IDC_PROGRAM));
        ASSERT_EQ(dlg->m_light.text(), "PASS") << log().toStdString();
        EXPECT_EQ(log().count("Burn completed"), 1) << log().toStdString();
        ASSERT_TRUE(run(IDC_READ));
        ASSERT_EQ(dlg->m_light.text(), "PASS") << log().toStdString();
        const QString view = dlg->findChild<QPlainTextEdit*>(QString::number(IDC_MEMORY))->toPlainText();
        EXPECT_TRUE(view.contains(signature)) << view.left(2000).toStdString();
        EXPECT_TRUE(view.contains("2000: 0x")) << view.left(400).toStdString();
        EXPECT_TRUE(view.contains("EEPROM:\n0x0000:C0 C1 C2 ")) << view.right(400).toStdString();
        const qsizetype at = view.indexOf("Code checksum: ");
        ASSERT_GE(at, 0);
        checksums.push_back(view.mid(at, 23));
        rolling.push_back({chipWord(0x20), chipWord(0x21), chipWord(0x22), chipWord(0x23)});
        EXPECT_EQ(chipWord(0x24), b->CodeImage()[0x24]);
    }
    EXPECT_NE(rolling[0], rolling[1]);
    EXPECT_EQ(checksums[0], checksums[1]);

    // On the simulated TQ the job stays in the programmer.
    startProgram(1);
    open(job);
    ASSERT_EQ(mtp()->m_device.name, "TQ");
    auto* simulated = dynamic_cast<corvix::SimulatedBackend*>(corvix::backend().get());
    const auto tq = simulated->devices().back();
    ASSERT_TRUE(run(IDC_DOWNLOAD));
    EXPECT_EQ(dlg->m_light.text(), "PASS") << log().toStdString();
    EXPECT_EQ(log().count("Client program was successfully downloaded."), 1) << log().toStdString();
    std::array<uint8_t, 4> head{};
    tq->projectMemory().read(0, head);
    EXPECT_EQ(head[2] | head[3] << 8, 0x1000);
    std::array<uint8_t, 4> start{};
    tq->informationMemory().read(96, start);
    EXPECT_EQ(start, (std::array<uint8_t, 4>{3, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(tq->handler<sim::OtpPacketHandler>()->plainCommands().back(), 53);
}

// The MTP road as a user runs it: choose the chip, fill code and EEPROM,
// save a burn file with limits and bound ids, and open it in a fresh run;
// then a plain file with a damaged byte fails with its line.
TEST_F(MtpWindowTest, AnMtpBurnFileSavedWithLimitsOpensInAFreshRun) {
    choose("VX18M1620");
    CMtpBurner* b = mtp();
    ASSERT_NE(b, nullptr) << log().toStdString();
    // Code through the data-type question and the page map, page 1 left out.
    b->Head().head.flags |= kOtpFlagRolCode;
    std::vector<uint8_t> image(0x2000);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i & 1 ? (i >> 9) & 0x3F : i * 7);
    const std::string hex = joinPath(files.path(), "code.hex");
    ASSERT_TRUE(CPFile::Create(hex)->Write(image, hex, false, 0, std::nullopt));
    const auto loadAs = [this](bool eeprom) {
        ui.fake.dialogHandler = [this, eeprom](QDialog& d) {
            d.show();
            if (auto* type = dynamic_cast<CDataTypeDlg*>(&d)) (eeprom ? type->Eeprom() : type->Code())->click();
            // Row 0 stands for every page; row 2 is page 1.
            if (auto* pages = dynamic_cast<CPageDlg*>(&d))
                pages->List()->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
            return answerDialog(d);
        };
    };
    loadAs(false);
    ui.fake.messages.clear();
    const uint16_t page1 = b->CodeImage()[1024];
    open(hex);
    ASSERT_NE(dlg->m_light.text(), "FAIL") << log().toStdString();
    EXPECT_EQ(b->CodeImage()[1], 0x000E);
    EXPECT_EQ(b->CodeImage()[1024], page1);
    EXPECT_EQ(b->CodeImage()[2048], 0x0800);
    EXPECT_EQ(b->CodeImage()[3072], 0x0C00);
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_EQ(ui.fake.messages[0].text, QString::fromUtf8("滚码下载标志取消，如需下载滚码，请重新设置"));
    EXPECT_FALSE(b->Head().head.flags & kOtpFlagRolCode);

    // EEPROM: longer than the chip's is refused; shorter is padded with zeros.
    loadAs(true);
    for (const size_t length : {size_t{257}, size_t{256}, size_t{16}}) {
        SCOPED_TRACE(length);
        const std::vector<uint8_t> data(length, static_cast<uint8_t>(length + 1));
        const std::string bin = joinPath(files.path(), "eeprom" + std::to_string(length) + ".bin");
        ASSERT_TRUE(writeFileAtomically(bin, std::string(data.begin(), data.end())));
        open(bin);
        if (length > 256) {
            EXPECT_EQ(dlg->m_light.text(), "FAIL");
            EXPECT_TRUE(log().contains(QString::fromUtf8("文件超出EEPROM大小"))) << log().toStdString();
            continue;
        }
        EXPECT_NE(dlg->m_light.text(), "FAIL") << log().toStdString();
        EXPECT_EQ(b->EepromImage()[length - 1], static_cast<uint8_t>(length + 1));
        EXPECT_EQ(b->EepromImage()[length], 0);
    }
    ui.fake.dialogHandler = [this](QDialog& d) { return answerDialog(d); };
    for (size_t i = 0; i < 256; ++i) b->EepromImage()[i] = static_cast<uint8_t>(i ^ 0x5A);
    b->Head().head.flags |= kOtpFlagRolCode | kOtpFlagEeprom;
    b->EepromBlock().SetRolCodeAddress(0x10);
    b->OptionArea().SetWord(1, 0x1234);
    b->Head().head.programLimit.set(500);
    b->FilePassword() = {9, 8, 7, 6};
    TQ_ID id{};
    id.fill(0x24);
    ASSERT_TRUE(b->BoundIds().Append(id));
    const std::string job = joinPath(files.path(), "job.vx");
    save(job);
    ASSERT_TRUE(log().contains(QString::fromStdString("Saved " + job))) << log().toStdString();
    const auto headBlock = b->Head().Bytes();
    const std::vector<uint8_t> head(headBlock.begin(), headBlock.end());
    const std::vector<uint16_t> code(b->CodeImage().begin(), b->CodeImage().begin() + 0x1000);
    const auto eeprom = b->EepromImage();
    const auto blockBytes = b->EepromBlock().Bytes();
    const std::vector<uint8_t> block(blockBytes.begin(), blockBytes.end());
    const auto areaBytes = b->OptionArea().Bytes();
    const std::vector<uint8_t> area(areaBytes.begin(), areaBytes.end());

    startProgram();
    open(job);
    ASSERT_NE(dlg->m_light.text(), "FAIL") << log().toStdString();
    b = mtp();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_strChipName, "VX18M1620");
    const auto back = b->Head().Bytes();
    // The reader takes a blank byte 6 or 7 of the trailer as 0.
    std::vector<uint8_t> expected = head;
    for (size_t i : {32 + 6, 32 + 7})
        if (expected[i] == 0xFF) expected[i] = 0;
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.end()), expected);
    EXPECT_TRUE(std::equal(code.begin(), code.end(), b->CodeImage().begin()));
    EXPECT_EQ(b->EepromImage(), eeprom);
    const auto blockBack = b->EepromBlock().Bytes();
    EXPECT_EQ(std::vector<uint8_t>(blockBack.begin(), blockBack.end()), block);
    const auto areaBack = b->OptionArea().Bytes();
    EXPECT_EQ(std::vector<uint8_t>(areaBack.begin(), areaBack.end()), area);
    EXPECT_EQ(b->FilePassword(), (std::array<uint8_t, 4>{9, 8, 7, 6}));
    ASSERT_EQ(b->BoundIds().Count(), 1);
    EXPECT_EQ(b->BoundIds().Id(0), id);
    EXPECT_EQ(b->Mode(), kModeProduction);
    EXPECT_EQ(listDirectorySorted(files.path()),
              (std::vector<std::string>{"code.hex", "eeprom16.bin", "eeprom256.bin", "eeprom257.bin", "job.vx"}));

    // Without limits the file is plain; one changed code byte is caught.
    b->Head().head.programLimit.set(0);
    b->FilePassword() = {};
    const std::string plain = joinPath(files.path(), "plain.vx");
    save(plain);
    ASSERT_TRUE(log().contains(QString::fromStdString("Saved " + plain))) << log().toStdString();
    std::string bytes = *readFile(plain);
    bytes[32 + 100] ^= 0x01;
    ASSERT_TRUE(writeFileAtomically(plain, bytes));
    open(plain);
    EXPECT_EQ(dlg->m_light.text(), "FAIL");
    EXPECT_TRUE(log().contains("Failed to check Identity")) << log().toStdString();
}

// Both families share the suffix: the head names the chip, and the open
// switches to its family whichever burner is in charge.
TEST_F(MtpWindowTest, OtpAndMtpFilesWithTheSameSuffixOpenInTheirOwnFamily) {
    const std::string otpFile = joinPath(files.path(), "otp.vx");
    const std::string mtpFile = joinPath(files.path(), "mtp.vx");
    choose("VX16P508");
    ASSERT_NE(dlg->Burner(), nullptr);
    ASSERT_EQ(mtp(), nullptr);
    const auto otp = [this] { return dynamic_cast<COtpBurner*>(dlg->Burner()); };
    otp()->CodeImage()[0] = 0x0123;
    save(otpFile);
    choose("VX18M1620");
    ASSERT_NE(mtp(), nullptr);
    mtp()->CodeImage()[0] = 0x0456;
    mtp()->EepromImage()[0] = 0x77;
    save(mtpFile);
    ASSERT_TRUE(log().contains(QString::fromStdString("Saved " + mtpFile))) << log().toStdString();

    open(otpFile);
    ASSERT_NE(dlg->m_light.text(), "FAIL") << log().toStdString();
    ASSERT_EQ(mtp(), nullptr);
    EXPECT_EQ(dlg->Burner()->m_strChipName, "VX16P508");
    EXPECT_EQ(otp()->CodeImage()[0], 0x0123);
    open(mtpFile);
    ASSERT_NE(dlg->m_light.text(), "FAIL") << log().toStdString();
    ASSERT_NE(mtp(), nullptr);
    EXPECT_EQ(mtp()->m_strChipName, "VX18M1620");
    EXPECT_EQ(mtp()->CodeImage()[0], 0x0456);
    EXPECT_EQ(mtp()->EepromImage()[0], 0x77);
}

}  // namespace
}  // namespace quenlor
