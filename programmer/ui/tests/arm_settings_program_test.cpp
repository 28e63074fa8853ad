// The ARM chip's settings sheet and option-byte dialog in the program as main
// composes it (QUENLOR_SIMULATE=1): the real window, burner and dialogs on a
// copy of the shipped DEV tree, the simulated LINK probe and its ARM chip.
// The user's hand in every modal dialog is the fake UI services'.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/temp_files.h"
#include "platform/testing/scoped_env.h"
#include "programmer/burners/arm/arm_burner.h"
#include "programmer/core/arm_option_bytes.h"
#include "programmer/core/window_ids.h"
#include "programmer/settings/arm_option_pages.h"
#include "programmer/settings/arm_pages.h"
#include "programmer/settings/arm_set_burner.h"
#include "programmer/settings/mcu_dlg.h"
#include "programmer/settings/uid_list_ctrl.h"
#include "programmer/ui/programmer_dlg.h"
#include "programmer/ui/programmer_program.h"
#include "programmer/ui/tests/program_window_fixture.h"
#include "sim/programmer/simulated_backend.h"

namespace quenlor {
namespace {

// chipOptionBlock reads kArmOptionBlockSize bytes of the simulated chip's memory from this
// address, apart from the burner's own option image.
constexpr uint32_t kOptionStart = 0x1FFFF800;

// The real program runs under startProgram, and every modal dialog comes to answerDialog. A test
// sets chip, onSheet, onOption and press first, then presses the button or command that opens the
// dialog.
class ArmSettingsProgramTest : public ProgramWindowTest {
protected:
    ArmSettingsProgramTest() {
        startProgram();
    }
    ~ArmSettingsProgramTest() override {
        // The base destructor runs only after this class's members are destroyed. Resetting the
        // program here keeps onSheet, onOption, press and chip alive through its teardown.
        program.reset();  // while the dialog handler's state lives
    }
    // The chip dialog picks `chip`; the sheet and the option dialog get
    // `onSheet` / `onOption`, then `press`; any other dialog its own OK.
    int answerDialog(QDialog& d) override {
        // The dialog is visible while the edits and the click happen and is hidden again before
        // its result goes back as the dialog's answer.
        d.show();
        if (auto* mcu = dynamic_cast<CMcuDlg*>(&d)) {
            // MatchRecursive also searches child items, so a chip nested under a family is found.
            // If no item matches, the selection stays as it is and OK is still pressed.
            const auto found = mcu->Tree()->findItems(chip, Qt::MatchExactly | Qt::MatchRecursive);
            if (!found.isEmpty()) mcu->Tree()->setCurrentItem(found.first());
        } else if (auto* sheet = dynamic_cast<CArmSetBurner*>(&d); sheet && onSheet) {
            onSheet(*sheet);
        } else if (auto* option = dynamic_cast<COptionByteDlg*>(&d); option && onOption) {
            onOption(*option);
        }
        // Only the sheet and the option dialog honour press. The chip dialog and any other dialog
        // always get button "1".
        const bool pressCancel =
            (dynamic_cast<CArmSetBurner*>(&d) || dynamic_cast<COptionByteDlg*>(&d)) && press == "2";
        // The buttons are found by object name among direct children. A dialog without one is
        // accepted directly.
        if (auto* b = d.findChild<QPushButton*>(pressCancel ? "2" : "1", Qt::FindDirectChildrenOnly))
            b->click();
        else
            d.accept();
        const int result = d.result();
        d.hide();
        return result;
    }
    // Clicking the status light is how a test reaches the chip dialog, whose answer selects
    // `chip`, so the name must be set before the click.
    void choose(const char* name) {
        chip = name;
        QTest::mouseClick(&dlg->m_light, Qt::LeftButton);
    }
    CArmBurner* arm() const { return dynamic_cast<CArmBurner*>(dlg->Burner()); }
    // Every label pane of the status bar is checked for an exact text match. The supply voltage is
    // shown there.
    bool statusShows(const QString& text) const {
        for (QLabel* pane : dlg->findChild<QStatusBar*>()->findChildren<QLabel*>())
            if (pane->text() == text) return true;
        return false;
    }
    std::vector<uint8_t> chipOptionBlock() const {
        std::vector<uint8_t> block(kArmOptionBlockSize);
        linkProbe()->chip().memory.read(kOptionStart, block);
        return block;
    }

    // When onSheet or onOption is empty, the dialog gets no edits and only the button press. press
    // defaults to "1", which is OK.
    std::function<void(CArmSetBurner&)> onSheet;
    std::function<void(COptionByteDlg&)> onOption;
    std::string press = "1";
};

template <typename P>
P* page(CArmSetBurner& sheet, CSetBurner::PageKind kind) {
    return dynamic_cast<P*>(sheet.Page(kind));
}

// The user's edits on every page of the sheet.
void editEveryPage(CArmSetBurner& sheet) {
    // Index 0 gives supply 0, and the status pane then moves from 5.0V to 3.3V.
    sheet.BasicPage()->PowerSupply()->setCurrentIndex(0);
    auto* senior = page<CArmSeniorSettingDlg>(sheet, CSetBurner::kSeniorPage);
    // A click toggles, so it is made only when the box is clear, leaving serial numbering on
    // whatever the page started with.
    if (!senior->Check(CSeniorSettingDlg::IDC_ROLL_ENABLE)->isChecked())
        senior->Check(CSeniorSettingDlg::IDC_ROLL_ENABLE)->click();
    // The 16-digit text gives serialNumber 0x0A0B0C, and the step text gives 5.
    senior->Edit(CSeniorSettingDlg::IDC_SN)->setText("00000000000A0B0C");
    senior->Edit(CSeniorSettingDlg::IDC_SN_STEP)->setText("5");
    QTableWidget* erase = page<CArmProgramSettingDlg>(sheet, CSetBurner::kProgramPage)->EraseList();
    // The first test expects these three rows to end as sectorSelect 0x01, 0x02 and 0x00 with
    // codeEraseMode 1.
    erase->item(0, 0)->setCheckState(Qt::Unchecked);
    erase->item(1, 0)->setCheckState(Qt::Checked);
    erase->item(10, 0)->setCheckState(Qt::Checked);
    auto* chip = page<CArmMcuSettingDlg>(sheet, CSetBurner::kChipPage);
    // "Enabled" in the first chip-page control becomes option[0] == kArmReadProtected in the
    // option image.
    static_cast<QComboBox*>(chip->Controls()->Control(0))->setCurrentText("Enabled");
    // The 12 hex bytes in the first row become boundCount 1, with boundIds[0][0] 0x11 and [11]
    // 0xCC.
    page<CArmLimitSettingDlg>(sheet, CSetBurner::kLimitPage)
        ->UidList()
        ->item(0, 0)
        ->setText("11 22 33 44 55 66 77 88 99 AA BB CC");
}

TEST_F(ArmSettingsProgramTest, TheSheetEditsTheChipsRecordsOnOkAndNothingOnCancel) {
    choose("TZ32F030C8");
    ASSERT_NE(arm(), nullptr) << log().toStdString();
    ASSERT_EQ(arm()->GetCodeSize(), 0x10000);
    EXPECT_TRUE(statusShows("5.0V"));

    // Both the configuration and the option bytes are copied before the sheet runs, so the Cancel
    // path can be compared byte for byte.
    const ArmChipConfig before = arm()->Config();
    const auto optionBefore = arm()->OptionImage().bytes();
    const std::vector<uint8_t> optionCopy(optionBefore.begin(), optionBefore.end());
    onSheet = editEveryPage;
    press = "2";
    button(IDC_SETTINGS)->click();
    // memcmp covers the whole struct, so any field the cancelled sheet touched would show.
    EXPECT_EQ(std::memcmp(&before, &arm()->Config(), sizeof before), 0);
    const auto optionAfterCancel = arm()->OptionImage().bytes();
    EXPECT_EQ(std::vector<uint8_t>(optionAfterCancel.begin(), optionAfterCancel.end()), optionCopy);
    EXPECT_TRUE(statusShows("5.0V"));

    press = "1";
    button(IDC_SETTINGS)->click();
    const ArmChipConfig& c = arm()->Config();
    EXPECT_EQ(c.supply, 0);
    EXPECT_EQ(c.serialNumber.get(), 0x0A0B0Cu);
    EXPECT_EQ(c.serialStep.get(), 5);
    EXPECT_EQ(c.serialFlags & kArmSerialEnabled, kArmSerialEnabled);
    EXPECT_EQ(c.sectorSelect[0], 0x01);
    EXPECT_EQ(c.sectorSelect[1], 0x02);
    EXPECT_EQ(c.sectorSelect[2], 0x00);
    EXPECT_EQ(c.codeEraseMode, 1);
    EXPECT_EQ(arm()->OptionImage().option[0], kArmReadProtected);
    ASSERT_EQ(c.boundCount, 1);
    EXPECT_EQ(c.boundIds[0][0], 0x11);
    EXPECT_EQ(c.boundIds[0][11], 0xCC);
    // The window follows the sheet.
    EXPECT_TRUE(statusShows("3.3V"));
    // gtest evaluates the streamed message only on failure, so front() is called only when a
    // message exists.
    EXPECT_TRUE(ui.fake.messages.empty()) << ui.fake.messages.front().text.toStdString();
}

// The sheet's edits are the project's: saved, and opened again by a fresh
// run of the program, the configuration and the option image are the same.
TEST_F(ArmSettingsProgramTest, TheSheetsEditsSurviveSavingAndReopeningTheProject) {
    choose("TZ32F030C8");
    ASSERT_NE(arm(), nullptr) << log().toStdString();
    onSheet = editEveryPage;
    button(IDC_SETTINGS)->click();
    ASSERT_EQ(arm()->Config().supply, 0);
    ASSERT_EQ(arm()->Config().boundCount, 1);
    const ArmChipConfig edited = arm()->Config();
    const auto image = arm()->OptionImage().bytes();
    const std::vector<uint8_t> option(image.begin(), image.end());
    ASSERT_EQ(option[0], kArmReadProtected);

    const std::string project = joinPath(files.path(), "edited.qpf");
    ui.fake.fileAnswers.push_back(QString::fromStdString(project));
    button(IDC_SAVE)->click();
    ASSERT_TRUE(idle());
    ASSERT_TRUE(log().contains(QString::fromStdString("Saved " + project))) << log().toStdString();

    // A fresh run of the program starts on the chip's defaults, supply 1. The edited values can
    // therefore only come from the opened file.
    startProgram();
    ASSERT_NE(arm(), nullptr) << log().toStdString();
    ASSERT_EQ(arm()->Config().supply, 1);  // the chip's defaults until the project is opened
    ui.fake.fileAnswers.push_back(QString::fromStdString(project));
    button(IDC_OPEN)->click();
    ASSERT_TRUE(idle());
    ASSERT_NE(dlg->m_light.text(), "FAIL") << log().toStdString();
    const ArmChipConfig& reopened = arm()->Config();
    const auto* a = reinterpret_cast<const uint8_t*>(&edited);
    const auto* b = reinterpret_cast<const uint8_t*>(&reopened);
    // Comparing byte by byte names the first configuration byte that differs.
    for (size_t i = 0; i < sizeof edited; ++i) ASSERT_EQ(a[i], b[i]) << "configuration byte " << i;
    const auto after = arm()->OptionImage().bytes();
    EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.end()), option);
    EXPECT_TRUE(statusShows("3.3V"));
}

TEST_F(ArmSettingsProgramTest, OptionBytesReadFromTheChipAreWrittenBackOnlyOnOk) {
    choose("TZ32F030C8");
    ASSERT_NE(arm(), nullptr) << log().toStdString();

    // Cancel: the dialog showed the fresh chip's bytes; nothing is written,
    // so the chip keeps its unprotected block with every user bit set.
    std::vector<uint8_t> fresh;
    // The block is eight pairs of a value byte and its complement, all 0xFF/0x00, except the first
    // pair, which holds the unprotected read level. The comparison with chipOptionBlock implies
    // these 16 bytes are the whole block.
    for (int i = 0; i < 8; ++i) fresh.insert(fresh.end(), {0xFF, 0x00});
    fresh[0] = kArmReadUnprotected;
    fresh[1] = static_cast<uint8_t>(~kArmReadUnprotected);
    bool shown = false;
    onOption = [&shown](COptionByteDlg& d) {
        shown = true;
        EXPECT_EQ(static_cast<QComboBox*>(d.Controls()->Control(0))->currentText(), "Disabled");
        // A control is changed even on Cancel, to show that a dialog edit alone never reaches the
        // chip.
        static_cast<QCheckBox*>(d.Controls()->Control(27))->click();
    };
    press = "2";
    dlg->Command(ID_OPTION_BYTES)->trigger();
    ASSERT_TRUE(idle());
    EXPECT_TRUE(shown);
    EXPECT_EQ(dlg->m_light.text(), "PASS") << log().toStdString();
    EXPECT_EQ(chipOptionBlock(), fresh);
    EXPECT_FALSE(log().contains("OPTION was successfully downloaded.")) << log().toStdString();

    // OK: the changed check reaches the chip in the written block.
    bool nrstStop = false;
    onOption = [&nrstStop](COptionByteDlg& d) {
        auto* check = static_cast<QCheckBox*>(d.Controls()->Control(27));
        check->click();
        nrstStop = check->isChecked();
        // The text "5A" in control 41 must land as byte 4 of the written block.
        static_cast<QLineEdit*>(d.Controls()->Control(41))->setText("5A");
    };
    press = "1";
    dlg->Command(ID_OPTION_BYTES)->trigger();
    ASSERT_TRUE(idle());
    EXPECT_EQ(dlg->m_light.text(), "PASS") << log().toStdString();
    EXPECT_TRUE(log().contains("OPTION was successfully downloaded.")) << log().toStdString();
    EXPECT_EQ(arm()->OptionImage().option[27], nrstStop ? 1 : 0);
    // The expected block is encoded from the burner's option image by BuildArmOptionBlock, so the
    // chip must hold exactly that encoding.
    const auto expected = BuildArmOptionBlock(arm()->OptionImage().bytes());
    EXPECT_EQ(chipOptionBlock(), std::vector<uint8_t>(expected.begin(), expected.end()));
    EXPECT_EQ(chipOptionBlock()[4], 0x5A);
    EXPECT_NE(chipOptionBlock(), fresh);
}

}  // namespace
}  // namespace quenlor
