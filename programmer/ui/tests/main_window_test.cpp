// The main window started on the shipped DEV tree with the simulated
// programmer: chip choice across families, the profile keys, the control
// states and the services burners use.
#include <gtest/gtest.h>

#include "platform/qt/testing/wait_until.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/temp_files.h"
#include "platform/testing/save_hazards.h"
#include "programmer/core/testing/fake_burner.h"
#include "programmer/core/testing/fake_settings_dialogs.h"
#include "programmer/ui/page_dlg.h"
#include "programmer/ui/programmer_dlg.h"
#include "programmer/ui/tests/window_test_fixture.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"

using namespace quenlor;
namespace fs = std::filesystem;

namespace {

using MainWindowTest = WindowTest;

}  // namespace

// No ScopedBurnerFamily is set up here, and the log reports that the Flash burner is not built.
// The window still starts, lists the port and shows the first chip, but it disables every
// operation and file button.
TEST_F(MainWindowTest, WithoutABurnerTheWindowSaysSoAndOffersNoOperation) {
    start();
    EXPECT_EQ(dlg->Burner(), nullptr);
    EXPECT_TRUE(dlg->windowTitle().startsWith("VX-Programmer V1.0.0")) << dlg->windowTitle().toStdString();
    EXPECT_TRUE(dlg->windowTitle().contains("Simulated programmer"));
    EXPECT_TRUE(log().contains(QString::fromStdString(corvix::backendDescription())));
    EXPECT_TRUE(log().contains("The Flash burner is not built yet")) << log().toStdString();
    EXPECT_TRUE(log().contains("No burner: every operation is disabled"));
    // The simulated LINK probe is listed and chosen.
    ASSERT_EQ(combo(IDC_PORT)->count(), 1);
    EXPECT_EQ(combo(IDC_PORT)->currentText(), "TZ-Debugger");
    // The selected entry resolves to the simulated LINK device's own path.
    EXPECT_EQ(dlg->Port().GetSelectedPath(), link->path());
    EXPECT_TRUE(noneEnabled(kOperationButtons));
    EXPECT_TRUE(noneEnabled(kFileButtons));
    EXPECT_TRUE(combo(IDC_DEVICE)->isEnabled());
    EXPECT_EQ(dlg->m_light.text(), "VX8F1016");  // setting.ini's first chip
    // The "none" default shows that the Programmer key was never written, because no burner was
    // made.
    EXPECT_EQ(profile.getString("SET", "Programmer", "none"), "none");

    // A click on a disabled operation reaches no handler.
    int runs = 0;
    // The handler is installed on a disabled button; the count staying at 0 shows that the click
    // never reaches it.
    dlg->SetCommandHandler(IDC_PROGRAM, [&] { ++runs; });
    button(IDC_PROGRAM)->click();
    EXPECT_EQ(runs, 0);
}

TEST_F(MainWindowTest, ChipsOfTwoFamiliesGetTheirOwnBurners) {
    ScopedBurnerFamily flash(kBurnerFlash);
    ScopedBurnerFamily arm(kBurnerArm);
    start();
    ASSERT_NE(burner(), nullptr);
    EXPECT_EQ(burner()->m_family, kBurnerFlash);
    EXPECT_EQ(burner()->m_pMainWnd, static_cast<MainWindowServices*>(dlg.get()));
    // The order of the new burner's first calls: the chip's device file is loaded with reset, then
    // the main view is set up, then the configuration is reset.
    EXPECT_EQ(burner()->calls, (std::vector<std::string>{"LoadConfig:VX8F1016:reset", "InitMainView", "ResetConfig"}));
    EXPECT_EQ(profile.getInt("SET", "Programmer", -1), 0);
    EXPECT_TRUE(allEnabled(kOperationButtons));
    EXPECT_TRUE(allEnabled(kFileButtons));
    EXPECT_EQ(dlg->findChild<QLabel*>("409")->text(), "FLASH Program");

    choose("TZ32F030C8");
    ASSERT_NE(burner(), nullptr);
    EXPECT_EQ(burner()->m_family, kBurnerArm);
    // alive counts the live FakeBurner objects, so 1 means the switch to ARM destroyed the Flash
    // burner.
    EXPECT_EQ(FakeBurner::alive(), 1);  // the Flash burner is gone
    EXPECT_EQ(burner()->m_strChipName, "TZ32F030C8");
    EXPECT_EQ(profile.getString("SET", "Mcu", ""), "TZ32F030C8");
    EXPECT_EQ(profile.getInt("SET", "Programmer", -1), 2);
    EXPECT_EQ(dlg->m_light.text(), "TZ32F030C8");
    EXPECT_EQ(dlg->findChild<QLabel*>("409")->text(), "ARM Program");

    // The same family keeps the burner, which reloads its device file, and
    // keeps service mode.
    FakeBurner* kept = burner();
    kept->SetModeValue(3);
    kept->calls.clear();
    choose("TZ32F030C8");
    EXPECT_EQ(burner(), kept);
    EXPECT_EQ(kept->Mode(), 3);
    EXPECT_EQ(kept->calls.front(), "LoadConfig:TZ32F030C8:reset");

    // A family without a burner: no burner, nothing to operate, said plainly.
    choose("VX16P508");
    // A chip whose family has no burner still changes the Mcu key and the light, but it destroys
    // the old burner, leaving alive at 0.
    EXPECT_EQ(dlg->Burner(), nullptr);
    EXPECT_EQ(FakeBurner::alive(), 0);
    EXPECT_EQ(profile.getString("SET", "Mcu", ""), "VX16P508");
    EXPECT_EQ(profile.getInt("SET", "Programmer", -1), 2);
    EXPECT_TRUE(log().contains("The OTP burner is not built yet")) << log().toStdString();
    EXPECT_TRUE(noneEnabled(kOperationButtons));
    EXPECT_EQ(dlg->m_light.text(), "VX16P508");

    // And back: the chip choice stays open without a burner.
    choose("VX8F1016");
    ASSERT_NE(burner(), nullptr);
    EXPECT_EQ(burner()->m_family, kBurnerFlash);
    EXPECT_EQ(burner()->Mode(), 0);
    EXPECT_TRUE(allEnabled(kOperationButtons));
}

TEST_F(MainWindowTest, AChipWithoutItsDeviceFileChangesNothing) {
    ScopedBurnerFamily flash(kBurnerFlash);
    ScopedBurnerFamily arm(kBurnerArm);
    start();
    FakeBurner* before = burner();
    // With the ARM device file removed, the loop tries that chip, a name that is not in the
    // catalogue and a path-like name. For each, the window keeps the Flash burner and its chip.
    fs::remove(joinPath(exe.path(), "DEV/ARM/TZ32F030C8.ini"));
    for (const char* chip : {"TZ32F030C8", "NOT-A-CHIP", "../ARM/TZ32F030C8"}) {
        choose(chip);
        EXPECT_EQ(burner(), before) << chip;
        EXPECT_EQ(burner()->m_strChipName, "VX8F1016") << chip;
        EXPECT_EQ(dlg->CurrentChip(), "VX8F1016");
        // The Mcu key stays unwritten throughout: neither start nor a failed choice writes it.
        EXPECT_EQ(profile.getString("SET", "Mcu", "none"), "none");
        // The refusal must be the last thing logged, with or without a trailing newline.
        EXPECT_TRUE(log().endsWith("The configuration file does not exist\n") ||
                    log().endsWith("The configuration file does not exist"))
            << log().toStdString();
    }
    // Cancel in the chip dialog leaves the burner in place.
    dialogs.fake.result = kDialogCancel;
    dlg->SelectChip();
    EXPECT_EQ(burner(), before);
}

TEST_F(MainWindowTest, StartsWithTheProfilesChipOrFallsBack) {
    ScopedBurnerFamily flash(kBurnerFlash);
    ScopedBurnerFamily arm(kBurnerArm);
    // profileChip is written to the Mcu key, or the key is deleted when it is null. chip and
    // family are what start must end up with.
    struct Case {
        const char* profileChip;  // nullptr: none
        const char* chip;
        int family;
    } cases[] = {
        {"TZ32F030C8", "TZ32F030C8", kBurnerArm},
        {nullptr, "VX8F1016", kBurnerFlash},
        {"GONE", "VX8F1016", kBurnerFlash},  // no device file: setting.ini's chip
    };
    for (const auto& c : cases) {
        if (c.profileChip) profile.writeString("SET", "Mcu", c.profileChip);
        else profile.deleteKey("SET", "Mcu");
        start();
        EXPECT_EQ(dlg->CurrentChip(), c.chip);
        ASSERT_NE(burner(), nullptr);
        EXPECT_EQ(burner()->m_family, c.family);
        // The window is reset so that the next case starts a new one; the profile persists between
        // cases, which is why each case writes or deletes Mcu first.
        dlg.reset();
    }
}

TEST_F(MainWindowTest, AnEmptyCatalogueStartsWithoutChipOrBurner) {
    ScopedBurnerFamily flash(kBurnerFlash);
    ASSERT_TRUE(writeFileAtomically(joinPath(exe.path(), "DEV/Mcu.ini"), std::string("; nothing\n")));
    // 2052 starts the window in Chinese, which is why the empty-catalogue message is checked in
    // that language.
    start(2052);
    EXPECT_EQ(dlg->Burner(), nullptr);
    EXPECT_TRUE(dlg->CurrentChip().empty());
    EXPECT_TRUE(log().contains(QString::fromUtf8("芯片目录（DEV/Mcu.ini）中没有芯片"))) << log().toStdString();
    EXPECT_TRUE(noneEnabled(kOperationButtons));
    EXPECT_TRUE(noneEnabled(kFileButtons));
    EXPECT_EQ(dlg->m_light.text(), "");
    // An empty catalogue refuses even the chip that other tests start with.
    choose("VX8F1016");  // not in the catalogue: nothing to switch to
    EXPECT_EQ(dlg->Burner(), nullptr);
}

TEST_F(MainWindowTest, ControlStatesFollowBusyDeviceAndPort) {
    ScopedBurnerFamily flash(kBurnerFlash);
    start();
    dlg->show();
    int runs = 0;
    dlg->SetCommandHandler(IDC_PROGRAM, [&] { ++runs; });
    button(IDC_PROGRAM)->click();
    EXPECT_EQ(runs, 1);

    // Busy: nothing may start, the device and port stay as they are, and a
    // device arriving does not enable anything.
    ASSERT_TRUE(dlg->TryBeginOperation());
    EXPECT_FALSE(dlg->TryBeginOperation());
    EXPECT_TRUE(noneEnabled(kOperationButtons));
    EXPECT_TRUE(noneEnabled(kFileButtons));
    EXPECT_FALSE(combo(IDC_DEVICE)->isEnabled());
    EXPECT_FALSE(combo(IDC_PORT)->isEnabled());
    EXPECT_EQ(dlg->findChild<QLabel*>("408")->text(), "wait");
    // Unplugging and replugging the probe and then calling OnDeviceChange, with processEvents
    // running any queued work, must not re-enable anything while busy.
    link->unplug();
    link->plug();
    dlg->OnDeviceChange();
    QApplication::processEvents();
    EXPECT_TRUE(noneEnabled(kOperationButtons));
    EXPECT_FALSE(combo(IDC_PORT)->isEnabled());
    button(IDC_PROGRAM)->click();
    EXPECT_EQ(runs, 1);
    dialogs.fake.calls.clear();
    // While busy, SelectChip runs no dialog at all.
    dlg->SelectChip();
    EXPECT_TRUE(dialogs.fake.calls.empty());
    // These arguments re-enable the operations and set the status pane back to "ready".
    dlg->EnableControls(true, false);
    EXPECT_TRUE(allEnabled(kOperationButtons));
    EXPECT_EQ(dlg->findChild<QLabel*>("408")->text(), "ready");
    // A firmware update blocks operations and refuses TryBeginOperation until it is switched off
    // again.
    dlg->SetFirmwareUpdating(true);
    EXPECT_TRUE(noneEnabled(kOperationButtons));
    EXPECT_FALSE(dlg->TryBeginOperation());
    dlg->SetFirmwareUpdating(false);
    EXPECT_TRUE(allEnabled(kOperationButtons));

    // TQ: the list shows the stand-alone programmer; it burns from its own
    // job, so the automatic operation is off.
    combo(IDC_DEVICE)->setCurrentIndex(1);
    // The handler is called directly after the index is set. It stores Device 1, gives the burner
    // the TQ device and selects the TQ port.
    dlg->OnSelchangeDevice(1);
    EXPECT_EQ(profile.getInt("Settings", "Device", -1), 1);
    EXPECT_EQ(burner()->m_device.name, "TQ");
    EXPECT_EQ(dlg->Port().GetSelectedPath(), tq->path());
    EXPECT_TRUE(combo(IDC_PORT)->currentText().startsWith("TZ-Programmer#"));
    EXPECT_FALSE(button(IDC_PROGRAM)->isEnabled());
    EXPECT_TRUE(button(IDC_DOWNLOAD)->isEnabled());
    // Changing the device ends with a refresh of the burner's view.
    EXPECT_EQ(burner()->calls.back(), "RefreshView");

    // A programmer in its boot loader takes no operation until it leaves it;
    // the device monitor brings the change in.
    tq->setMode(sim::FirmwareMode::BootLoader);
    ASSERT_TRUE(waitUntil([&] { return combo(IDC_PORT)->currentText() == "Bootloader Update"; }));
    EXPECT_TRUE(noneEnabled(kOperationButtons));
    EXPECT_TRUE(allEnabled(kFileButtons));
    tq->setMode(sim::FirmwareMode::Application);
    ASSERT_TRUE(waitUntil([&] { return combo(IDC_PORT)->currentText().startsWith("TZ-Programmer#"); }));
    EXPECT_TRUE(button(IDC_DOWNLOAD)->isEnabled());
}

// A setting the profile cannot save is told once, naming the file and the
// system's reason, and holds for the rest of the run; the next save that can
// takes it along. A full disk stands for every refusal: permissions do not
// stop root, the file-size limit does.
TEST_F(MainWindowTest, ASettingThatCannotBeSavedIsToldOnceAndHoldsForTheRun) {
    ScopedBurnerFamily flash(kBurnerFlash);
    start();
    const bool massMode = dlg->AutoMassMode();
    ui.fake.messages.clear();
    {
        // The hazard lasts only for this block. Both the device change and the mass-mode toggle
        // fail to save inside it, yet only one message is expected.
        ScopedSaveHazard full(SaveHazard::FullDisk, profile.filePath());
        combo(IDC_DEVICE)->setCurrentIndex(1);
        dlg->OnSelchangeDevice(1);
        dlg->OnAutoMassMode();
        ASSERT_TRUE(waitUntil([&] { return !ui.fake.messages.empty(); }));
    }
    // Queued events are run before counting, so a second message, if one were queued, would show.
    QCoreApplication::processEvents();
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_EQ(ui.fake.messages[0].text.toStdString(),
              "The setting cannot be saved in " + profile.filePath() + ": " + std::strerror(EFBIG) +
                  ". It holds until the program ends.");
    EXPECT_EQ(burner()->m_device.name, "TQ");
    EXPECT_EQ(profile.getInt("Settings", "Device", -1), 1);
    EXPECT_EQ(dlg->AutoMassMode(), !massMode);
    // A separate ProfileStore on the same directory reads the file on disk: it still has 0, while
    // the running window holds 1.
    EXPECT_EQ(ProfileStore(kCompanyKey, "vx-programmer", config.path()).getInt("Settings", "Device", 0), 0)
        << "a new start would not have it";

    // Saved with the next setting that can be.
    dlg->OnAutoMassMode();
    EXPECT_EQ(ProfileStore(kCompanyKey, "vx-programmer", config.path()).getInt("Settings", "Device", 0), 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.fake.messages.size(), 1u);
}

TEST_F(MainWindowTest, RowWidthFollowsTheWindowWidth) {
    ScopedBurnerFamily flash(kBurnerFlash);
    start();
    dlg->show();
    auto* memory = dlg->findChild<QPlainTextEdit*>(QString::number(IDC_MEMORY));
    auto* logEdit = dlg->findChild<QPlainTextEdit*>(QString::number(IDC_LOG));
    // Resizing takes effect asynchronously, so each width waits until the burner's row width
    // equals MemoryRowWidthFor applied to the two views' current widths.
    for (int width : {1120, 2000, 760}) {
        dlg->resize(width, 760);
        ASSERT_TRUE(waitUntil([&] { return burner()->RowWidth() == MemoryRowWidthFor(memory->width(), logEdit->width()); }));
    }
    dlg->resize(2000, 760);
    // At 2000 pixels, rows are at least 32 wide; at 700, they are narrower.
    ASSERT_TRUE(waitUntil([&] { return burner()->RowWidth() >= 32; }));
    dlg->resize(700, 760);
    ASSERT_TRUE(waitUntil([&] { return burner()->RowWidth() == MemoryRowWidthFor(memory->width(), logEdit->width()); }));
    EXPECT_LT(burner()->RowWidth(), 32);
}

TEST_F(MainWindowTest, ServicesReachTheControlsFromAWorker) {
    ScopedBurnerFamily flash(kBurnerFlash);
    start();
    MainWindowServices& services = *dlg;
    std::atomic<bool> done{false};
    // Every service is called from a thread other than the GUI thread, and the controls are
    // checked only after the worker has finished and been joined.
    std::thread worker([&] {
        services.SetResultState(kResultWait);
        services.SetProgressRange(200);
        services.SetProgressPos(150);
        services.SetMemoryHeading("ADDR 00 01");
        services.SetMemoryText("0000 FF FF\r\n");
        services.AppendMemoryText("0002 00 00");
        services.ClearChecksums();
        services.AddChecksumRow("CODE CRC", "0x1234");
        services.SetStatusPane(3, "3.3V");
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(dlg->m_light.text(), "WAIT");
    EXPECT_EQ(dlg->m_pProgress->maximum(), 200);
    EXPECT_EQ(dlg->m_pProgress->value(), 150);
    EXPECT_EQ(dlg->findChild<QPlainTextEdit*>(QString::number(IDC_MEMORY_HEAD))->toPlainText(), "ADDR 00 01");
    // The "\r\n" line end shows as "\n", and the appended text goes onto its own line.
    EXPECT_EQ(dlg->findChild<QPlainTextEdit*>(QString::number(IDC_MEMORY))->toPlainText(), "0000 FF FF\n0002 00 00");
    auto* list = dlg->findChild<QTreeWidget*>(QString::number(IDC_CHECKSUMS));
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(1), "0x1234");
    // 100000 does not fit the progress bar's range and is stored as 0xFFFF.
    services.SetProgressRange(100000);  // the control's range is 16-bit
    EXPECT_EQ(dlg->m_pProgress->maximum(), 0xFFFF);
    // kResultChip puts the chip name back on the light and resets the progress to 0.
    services.SetResultState(kResultChip);
    EXPECT_EQ(dlg->m_light.text(), "VX8F1016");
    EXPECT_EQ(dlg->m_pProgress->value(), 0);
}

TEST_F(MainWindowTest, OptionViewShowsACopyAndOnlyOneAtATime) {
    start();
    std::vector<OptionReadback> shown;
    std::vector<QPointer<QWidget>> views;
    // The factory keeps each copy it is given and returns a top-level widget. The QPointer to that
    // widget turns null once the window deletes it.
    dlg->SetOptionViewFactory([&](QWidget* parent, const OptionReadback& copy) {
        shown.push_back(copy);
        auto view = std::make_unique<QWidget>(parent, Qt::Window);
        views.emplace_back(view.get());
        return view;
    });
    for (uint16_t word : {0x1234, 0x5678}) {
        auto record = std::make_unique<OptionReadback>();
        record->optionWords[0] = word;
        record->devicePath = "/dev/file";
        dlg->ShowOptionRead(*record);
        // The record is destroyed right away; LastOptionRead still reports the word, so the window
        // holds its own copy.
        record.reset();  // the sender's record ends with the message
        ASSERT_TRUE(dlg->LastOptionRead());
        EXPECT_EQ(dlg->LastOptionRead()->optionWords[0], word);
        EXPECT_EQ(dlg->m_light.text(), "FAIL");
    }
    ASSERT_EQ(views.size(), 2u);
    // Showing the second readback deleted the first view, so at most one stays open.
    EXPECT_TRUE(views[0].isNull());
    EXPECT_FALSE(views[1].isNull());
    EXPECT_EQ(shown[1].devicePath, "/dev/file");
}

TEST_F(MainWindowTest, SelectPagesRunsThePageDialog) {
    ScopedBurnerFamily flash(kBurnerFlash);
    start();
    // 16 KiB of code, which the page dialog lists as 16 rows of 1 KiB plus the all-pages row.
    burner()->m_codeSize = 16 * 1024;
    uint8_t flags[16] = {};
    ui.fake.dialogHandler = [](QDialog& d) {
        auto* list = d.findChild<QTreeWidget*>(QString::number(IDC_PAGE_LIST));
        // Checking row 0 checks every page; unchecking row 3 then clears only flags[2], because
        // row r stands for page r-1.
        list->topLevelItem(0)->setCheckState(0, Qt::Checked);  // all pages
        list->topLevelItem(3)->setCheckState(0, Qt::Unchecked);
        d.accept();
        return QDialog::Accepted;
    };
    EXPECT_TRUE(burner()->SelectPages(flags, 16, "Import", 1024, 1));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(flags[i], i == 2 ? 0 : 1) << i;
    ASSERT_EQ(ui.fake.dialogsRun.size(), 1u);
    EXPECT_EQ(ui.fake.dialogsRun[0], "210");

    // With no handler, the dialog counts as cancelled: SelectPages returns false and shows one
    // message.
    ui.fake.dialogHandler = {};  // Cancel
    EXPECT_FALSE(burner()->SelectPages(flags, 16, "Import", 1024, 1));
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_EQ(ui.fake.messages[0].text, "No region was selected for data import");
}

TEST(PageDialog, RowsAndTheAllPagesRow) {
    CPageDlg dlg;
    dlg.m_codeSize = 64 * 1024;
    dlg.m_langId = 1033;
    dlg.m_title = "Pages";
    dlg.m_pageStates.fill(1);
    dlg.OnInitDialog();
    QTreeWidget* list = dlg.List();
    // 64 KiB in 1 KiB pages gives 64 page rows plus the all-pages row, so 65 rows.
    ASSERT_EQ(list->topLevelItemCount(), 65);
    EXPECT_EQ(dlg.windowTitle(), "Pages");
    EXPECT_EQ(list->headerItem()->text(1), "Page");
    EXPECT_EQ(list->topLevelItem(0)->text(1), "00-63");
    EXPECT_EQ(list->topLevelItem(0)->text(2), "0x0000-0xFFFF");
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(list->topLevelItem(1)->text(1), "00");
    EXPECT_EQ(list->topLevelItem(1)->text(2), "0x0000-0x03FF");
    // Column 0 numbers the rows from 1, while column 1 numbers the pages from 0, so row 64 is page
    // 63.
    EXPECT_EQ(list->topLevelItem(64)->text(0), "64");
    EXPECT_EQ(list->topLevelItem(64)->text(1), "63");
    EXPECT_EQ(list->topLevelItem(64)->text(2), "0xFC00-0xFFFF");

    // Clearing any page clears the all-pages row and checking it again restores it. Clearing the
    // all-pages row clears every page.
    list->topLevelItem(5)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Unchecked);
    list->topLevelItem(5)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Checked);
    list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    for (int r = 1; r <= 64; ++r) EXPECT_EQ(list->topLevelItem(r)->checkState(0), Qt::Unchecked) << r;
    list->topLevelItem(0)->setCheckState(0, Qt::Checked);
    list->topLevelItem(7)->setCheckState(0, Qt::Unchecked);
    // Accepting writes the list back: row 7 is page 6, so m_pageStates[6] is 0, and m_allPages is
    // 0 because one page is off.
    dlg.accept();
    EXPECT_EQ(dlg.m_allPages, 0);
    EXPECT_EQ(dlg.m_pageStates[6], 0);
    EXPECT_EQ(dlg.m_pageStates[5], 1);
}

// Rows are units of m_rowUnit pages of 1 KiB, capped at m_maxRows. For example, 16 KiB with 4
// pages per unit gives 4 rows plus the all-pages row, the last covering pages 12-15 at
// 0x3000-0x3FFF.
TEST(PageDialog, RowCountsByUnitSizeAndLimits) {
    struct Case {
        uint32_t codeSize, unit;
        size_t maxRows;
        int rows;  // list rows including the all-pages row
        const char* lastPage;
        const char* lastAddress;
    } cases[] = {
        {512, 1, 128, 1, "00--1", "0x0000-0x01FF"},
        {16 * 1024, 4, 128, 5, "12-15", "0x3000-0x3FFF"},
        {2048, 4, 128, 1, "00-01", "0x0000-0x07FF"},
        {512 * 1024, 1, 128, 129, "127", "0x1FC00-0x1FFFF"},
        {64 * 1024, 1, 10, 11, "09", "0x2400-0x27FF"},
    };
    // Tracing the cases: 512 bytes and 2048 bytes give no full row, so only the all-pages row
    // exists. 512 KiB stops at 128 rows, the last being page 127 at 0x1FC00. A cap of 10 ends at
    // page 9, 0x2400-0x27FF.
    for (const auto& c : cases) {
        CPageDlg dlg;
        dlg.m_codeSize = c.codeSize;
        dlg.m_rowUnit = c.unit;
        dlg.m_maxRows = c.maxRows;
        dlg.m_langId = 2052;
        dlg.OnInitDialog();
        ASSERT_EQ(dlg.List()->topLevelItemCount(), c.rows) << c.codeSize;
        EXPECT_EQ(dlg.List()->headerItem()->text(2), QString::fromUtf8("地址"));
        const QTreeWidgetItem* last = dlg.List()->topLevelItem(c.rows - 1);
        EXPECT_EQ(last->text(1), c.lastPage) << c.codeSize;
        EXPECT_EQ(last->text(2), c.lastAddress) << c.codeSize;
    }
}

TEST(DisplayScale, QuarterStepsAbove96Dpi) {
    struct Case {
        int x, y;
        double scale;
    } cases[] = {{96, 96, 1.0}, {72, 72, 1.0}, {119, 119, 1.0}, {120, 120, 1.25}, {144, 144, 1.5}, {96, 144, 1.25}};
    // The scale stays 1.0 up to 119 dpi and rises in quarter steps from 120. With 96 and 144 on
    // the two axes it gives 1.25, the same as their mean of 120.
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(DisplayScale(c.x, c.y), c.scale) << c.x << "x" << c.y;
}

TEST_F(MainWindowTest, ViewsUseTheirFonts) {
    start();
    // The offscreen screen scales by 1.0, so the point sizes checked below are the unscaled ones.
    ASSERT_EQ(DisplayScale(dlg->logicalDpiX(), dlg->logicalDpiY()), 1.0);  // the offscreen screen
    EXPECT_EQ(dlg->findChild<QPlainTextEdit*>(QString::number(IDC_MEMORY))->font().family(), "Consolas");
    EXPECT_EQ(dlg->findChild<QPlainTextEdit*>(QString::number(IDC_MEMORY))->font().pointSize(), 11);
    EXPECT_EQ(dlg->findChild<QPlainTextEdit*>(QString::number(IDC_LOG))->font().family(), "Consolas");
    EXPECT_EQ(dlg->findChild<QTreeWidget*>(QString::number(IDC_CHECKSUMS))->font().family(), QString::fromUtf8("宋体"));
    EXPECT_EQ(dlg->m_light.font().pointSize(), 17);
    // The size field accepts up to 8 characters, and the data-width choice offers 3 entries,
    // starting at 8 bits.
    EXPECT_EQ(dlg->findChild<QLineEdit*>(QString::number(IDC_SIZE))->maxLength(), 8);
    EXPECT_EQ(dlg->findChild<QComboBox*>(QString::number(IDC_DATA_WIDTH))->count(), 3);
    EXPECT_EQ(dlg->findChild<QComboBox*>(QString::number(IDC_DATA_WIDTH))->currentText(), "8 bits");
}
