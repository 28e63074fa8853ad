/*
 * Tests the project settings sheet and its pages, the new-project wizard pages, the emulator port
 * list and the frame's settings, device-change and option plug-in commands, all against a CIDEApp
 * started on a temporary install tree. Dialogs run through fake UI services: a test sets
 * ui.fake.dialogHandler, which shows the dialog, works its widgets with QTest key and mouse events
 * and returns the dialog's result. Message boxes are recorded in ui.fake.messages, and folder
 * pickers answer from ui.fake.fileAnswers. FrameSettingsTest swaps the frame's port listers for
 * the test's own vectors, and OptionPluginTest swaps the plug-in library in the install folder.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>

#include "ide/shell/tests/dialog_answers.h"
#include "ide/shell/ide_app.h"
#include "ide/shell/main_frame.h"
#include "ide/shell/project_wizard.h"
#include "ide/shell/settings_sheet.h"
#include "ide/model/tests/test_support.h"
#include "platform/message_box_styles.h"
#include "platform/profile_store.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/testing/scoped_env.h"

namespace quenlor::ide::test {
namespace {

// The IDE started on a temp install tree whose device list holds a case
// variant and a duplicate of FX16M: FX14A, FX16M, fx16m, FX16M.
class SheetTest : public InstallTree {
protected:
    // The device list follows the device files: FX16M_LOWER declares fx16m, and ZZ is a copy of
    // FX16M, so the list becomes FX14A, FX16M, fx16m, FX16M, the order in which those file names
    // sort.
    void SetUp() override {
        InstallTree::SetUp();
        const std::string fx16m = readText(deviceFile("FX16M"));
        writeText(deviceFile("FX16M_LOWER"), "[General]\nFlag=IDE\nDevice=fx16m\n");
        writeText(deviceFile("ZZ"), fx16m);
        setExecutableDirForTesting(folders.installDir);
        home = joinPath(tmp.path(), "home");
        ASSERT_TRUE(makeDirectories(home));
        homeEnv = std::make_unique<ScopedEnv>("HOME", home);
        dataHome = std::make_unique<ScopedEnv>("XDG_DATA_HOME", joinPath(tmp.path(), "data"));
        app = std::make_unique<CIDEApp>(joinPath(tmp.path(), "config"));
        ASSERT_TRUE(app->InitInstance({}));
        ASSERT_EQ(app->deviceNames(), (std::vector<std::string>{"FX14A", "FX16M", "fx16m", "FX16M"}));
        // Every test starts on FX14A at index 0, so a Key_Down in a device combo moves to FX16M
        // and a Key_Home comes back.
        ASSERT_TRUE(frame().project().SetDevice("FX14A"));
    }
    void TearDown() override {
        if (app && app->mainFrame()) app->mainFrame()->hide();
        app.reset();
        setExecutableDirForTesting({});
        // The environment is restored only after the app is gone, in the reverse order of SetUp.
        dataHome.reset();
        homeEnv.reset();
    }
    CMainFrame& frame() { return *app->mainFrame(); }
    CProject& project() { return frame().project(); }
    static void choose(QComboBox* combo, Qt::Key key) { QTest::keyClick(combo, key); }
    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    ScopedFakeUiServices ui;
    std::string home;
    std::unique_ptr<ScopedEnv> homeEnv;
    std::unique_ptr<ScopedEnv> dataHome;
    std::unique_ptr<CIDEApp> app;
};

TEST_F(SheetTest, SheetRunsThroughTheServicesWithEnglishOkAndCancelAndShowsTheStartPage) {
    // The third argument names the start page; the dialog handler expects tab 1, the General page,
    // to be current when the sheet shows.
    CSettingsSheet sheet("File Property", &frame(), 1);
    auto* general = new CDlgProperty;
    general->SetFileName("/w/main.asm");
    general->SetLastModified("2026-12-14, 10:20:30");
    auto* port = new CPagePortPower;
    sheet.AddPage(port);
    sheet.AddPage(general);
    EXPECT_EQ(sheet.windowTitle(), "File Property");
    EXPECT_EQ(sheet.okButton()->text(), "OK");
    EXPECT_EQ(sheet.cancelButton()->text(), "Cancel");
    EXPECT_EQ(sheet.findChildren<QPushButton*>().size(), 2) << "no Apply";
    // In Qt tab text "&&" shows one literal ampersand, since a single "&" marks a mnemonic.
    EXPECT_EQ(sheet.tabs()->tabText(0), "PORT&&POWER");
    EXPECT_EQ(sheet.tabs()->tabText(1), "General");

    ui.fake.dialogHandler = [&](QDialog& dialog) {
        dialog.show();
        EXPECT_EQ(sheet.tabs()->currentIndex(), 1);
        EXPECT_EQ(general->fileNameEdit()->text(), "/w/main.asm");
        EXPECT_TRUE(general->fileNameEdit()->isReadOnly());
        EXPECT_EQ(general->modifiedText()->text(), "2026-12-14, 10:20:30");
        // A page is set up when its tab is first chosen.
        EXPECT_FALSE(port->IsInitialized());
        sheet.tabs()->setCurrentIndex(0);
        EXPECT_TRUE(port->IsInitialized());
        click(sheet.okButton());
        return dialog.result();
    };
    // DoModal goes through the UI services, so the handler runs in place of a real modal loop and
    // dialogsRun records the one sheet.
    EXPECT_EQ(sheet.DoModal(), QDialog::Accepted);
    EXPECT_EQ(ui.fake.dialogsRun.size(), 1u);
}

TEST_F(SheetTest, DevicePagePreselectsTheLastNameEqualIgnoringCase) {
    struct Case {
        const char* name;
        int index;
    };
    // The last case-insensitive match is preselected: "FX16M" and "Fx16M" match indices 1, 2 and
    // 3, so 3 wins; a name with no match, or the empty name, leaves the combo at -1.
    const Case cases[] = {{"FX14A", 0}, {"fx14a", 0}, {"FX16M", 3}, {"Fx16M", 3}, {"NOSUCH", -1}, {"", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSettingsSheet sheet("Project Settings", &frame());
        auto* page = new CPageProject(*app);
        page->SetDeviceName(c.name);
        sheet.AddPage(page);
        sheet.show();
        EXPECT_EQ(comboItems(*page->deviceCombo()), (QStringList{"FX14A", "FX16M", "fx16m", "FX16M"}));
        EXPECT_EQ(page->deviceCombo()->currentIndex(), c.index);
    }
    // An empty device list gives -1 for any name.
    EXPECT_EQ(FindDeviceIndex({}, "FX14A"), -1);
}

TEST_F(SheetTest, DeviceChoiceReachesTheFrameAtOnceAndStaysWhenTheSheetIsCancelled) {
    int viewSetups = 0, pluginRuns = 0;
    // Both hooks only count, so the test sees when the frame rebuilds its memory windows and when
    // the option plug-in runs, without real windows or a library.
    frame().hooks().setupMemoryWindows = [&] { ++viewSetups; };
    frame().hooks().optionPlugin = [&] { ++pluginRuns; };
    frame().debugFlags().deviceChanged = 0;

    CSettingsSheet sheet("Project Settings", &frame());
    auto* page = new CPageProject(*app);
    page->SetDeviceName(project().device.deviceName);
    page->SetLibrary("libfx.lib");
    sheet.AddPage(page);
    ui.fake.dialogHandler = [&](QDialog& dialog) {
        dialog.show();
        EXPECT_EQ(page->libraryEdit()->text(), "libfx.lib");
        EXPECT_EQ(viewSetups, 0) << "filling the list announces nothing";
        // Key_Down moves from FX14A to FX16M, and the choice reaches the project, the frame's
        // deviceChanged flag and the memory windows before any OK.
        choose(page->deviceCombo(), Qt::Key_Down);
        EXPECT_EQ(page->DeviceName(), "FX16M");
        EXPECT_EQ(project().device.deviceName, "FX16M");
        EXPECT_EQ(frame().debugFlags().deviceChanged.load(), 1);
        EXPECT_EQ(viewSetups, 1);
        // Each further change sets the windows up again: up to FX14A makes 2, back down to FX16M
        // makes 3.
        choose(page->deviceCombo(), Qt::Key_Up);
        EXPECT_EQ(project().device.deviceName, "FX14A");
        EXPECT_EQ(viewSetups, 2);
        choose(page->deviceCombo(), Qt::Key_Down);
        EXPECT_EQ(viewSetups, 3);

        // The option button calls the frame's plug-in hook once per click.
        click(page->optionButton());
        EXPECT_EQ(pluginRuns, 1);
        page->libraryEdit()->setText("other.lib");
        // Cancel after a device change and a library edit; only the device is checked afterwards,
        // and it stays FX16M.
        click(sheet.cancelButton());
        return dialog.result();
    };
    EXPECT_EQ(sheet.DoModal(), QDialog::Rejected);
    EXPECT_EQ(project().device.deviceName, "FX16M");
}

TEST_F(SheetTest, PortPageListsTheDetectedPortsAndFallsBackToTheFirst) {
    struct Case {
        const char* name;
        int stored;
        std::vector<uint32_t> detected;
        QStringList list;
        int selected;
        int port;
    };
    // The list is "USB" followed by one entry per detected number, "COMn" for n and "TZ-debugger"
    // for 9999. A stored port that was detected is selected; one that was not falls back to the
    // first detected entry, e.g. stored 7 with {3, 5} selects COM3 and GetPort gives 3. With
    // nothing detected "USB" is selected yet GetPort keeps the stored 3, and a stored 0 selects
    // "USB" with port 0.
    const Case cases[] = {
        {"none detected", 3, {}, {"USB"}, 0, 3},
        {"stored port detected", 5, {3, 5}, {"USB", "COM3", "COM5"}, 2, 5},
        {"stored port not detected", 7, {3, 5}, {"USB", "COM3", "COM5"}, 1, 3},
        {"emulator", 9999, {3, 9999}, {"USB", "COM3", "TZ-debugger"}, 2, 9999},
        {"driver device", 0, {3}, {"USB", "COM3"}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSettingsSheet sheet("Project Settings", &frame());
        auto* page = new CPagePortPower;
        page->SetPort(c.stored, c.detected);
        page->SetPower(1);
        sheet.AddPage(page);
        sheet.show();
        EXPECT_EQ(comboItems(*page->portCombo()), c.list);
        EXPECT_EQ(page->portCombo()->currentIndex(), c.selected);
        EXPECT_EQ(page->GetPort(), c.port);
        EXPECT_EQ(comboItems(*page->powerCombo()), (QStringList{"VEXT", "ICE 3.3V", "ICE 5.0V"}));
        EXPECT_EQ(page->powerCombo()->currentIndex(), 1);
    }

    CSettingsSheet sheet("Project Settings", &frame());
    auto* page = new CPagePortPower;
    // The list is USB, COM4, TZ-debugger with TZ-debugger selected; each Key_Up moves one entry
    // back, giving 4 and then 0 for "USB".
    page->SetPort(9999, {4, 9999});
    page->SetPower(2);
    sheet.AddPage(page);
    sheet.show();
    choose(page->portCombo(), Qt::Key_Up);
    EXPECT_EQ(page->GetPort(), 4);
    choose(page->portCombo(), Qt::Key_Up);
    EXPECT_EQ(page->GetPort(), 0);
    // Key_Home picks VEXT, which is power 0.
    choose(page->powerCombo(), Qt::Key_Home);
    EXPECT_EQ(page->GetPower(), 0);
}

TEST_F(SheetTest, PasswordTextsAreCheckedWhenAnEditIsLeftAndAgainOnOk) {
    struct Case {
        const char* text;
        bool valid;
        const char* digits;
    };
    // A valid text is hex digits with an optional 0x or 0X prefix, the empty text included; the
    // digits handed on drop the prefix and keep their case.
    const Case cases[] = {
        {"0x1F", true, "1F"}, {"0X1f", true, "1f"}, {"1f", true, "1f"}, {"", true, ""},
        {"12G4", false, ""},  {"x1", false, ""},    {"1 2", false, ""},
    };
    // The exact text the page shows in its message box for a bad password.
    const QString bad = QStringLiteral("密码格式有误，请确认");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsValidPasswordText(c.text), c.valid);
        ui.fake.messages.clear();

        // Leaving the edit.
        {
            CSettingsSheet sheet("Project Settings", &frame());
            auto* page = new CPagePassword;
            page->SetOldPassword("5A3C");
            page->SetNewPassword("0000");
            sheet.AddPage(page);
            sheet.show();
            // Focus changes, and with them the check on leaving an edit, only happen in the active
            // window, so the test waits for the sheet to become active.
            sheet.activateWindow();
            ASSERT_TRUE(waitUntil([&] { return sheet.isActiveWindow(); }));
            EXPECT_EQ(page->oldEdit()->text(), "5A3C");
            EXPECT_EQ(page->newEdit()->text(), "0000");
            page->oldEdit()->setFocus(Qt::TabFocusReason);
            page->oldEdit()->setText(c.text);
            page->newEdit()->setFocus(Qt::TabFocusReason);
            // A bad text's message box is raised after the focus change, so the test waits for it;
            // a good text needs only one pass of the event loop to show that nothing comes.
            if (c.valid) QCoreApplication::processEvents();
            else ASSERT_TRUE(waitUntil([&] { return !ui.fake.messages.empty(); }));
            ASSERT_EQ(ui.fake.messages.size(), c.valid ? 0u : 1u);
            if (!c.valid) {
                EXPECT_EQ(ui.fake.messages[0].text, bad);
                EXPECT_EQ(ui.fake.messages[0].flags, unsigned(MB_OK));
                // After the message the focus goes back to the edit that was left, and the typed
                // text is not cleared.
                EXPECT_TRUE(page->oldEdit()->hasFocus());
                EXPECT_EQ(page->oldEdit()->text(), c.text) << "the typed text stays";
            }
        }
        ui.fake.messages.clear();

        // OK, from another page, without the edit ever having had the focus.
        CSettingsSheet sheet("Project Settings", &frame());
        sheet.AddPage(new CPagePortPower);
        auto* page = new CPagePassword;
        page->SetOldPassword("5A3C");
        page->SetNewPassword("0000");
        sheet.AddPage(page);
        sheet.show();
        // Choosing tab 1 sets the password page up; going back to tab 0 means OK is pressed from
        // another page, so only the check at OK can catch the bad text.
        sheet.tabs()->setCurrentIndex(1);
        page->newEdit()->setText(c.text);
        sheet.tabs()->setCurrentIndex(0);
        click(sheet.okButton());
        EXPECT_EQ(sheet.result() == QDialog::Accepted, c.valid);
        if (c.valid) {
            EXPECT_EQ(page->OldPassword(), "5A3C");
            EXPECT_EQ(page->NewPassword(), c.digits);
            EXPECT_TRUE(ui.fake.messages.empty());
        } else {
            EXPECT_TRUE(sheet.isVisible());
            // A bad text keeps the sheet open and turns it to the password tab.
            EXPECT_EQ(sheet.tabs()->currentIndex(), 1);
            ASSERT_EQ(ui.fake.messages.size(), 1u);
            EXPECT_EQ(ui.fake.messages[0].text, bad);
            // Nothing reaches the page's stored value, which stays the "0000" set before the sheet
            // was shown.
            EXPECT_EQ(page->NewPassword(), "0000") << "nothing handed on";
        }
    }

    // At most four characters in each edit.
    CSettingsSheet sheet("Project Settings", &frame());
    auto* page = new CPagePassword;
    sheet.AddPage(page);
    sheet.show();
    // Each edit takes at most four characters, so the last two keystrokes are dropped.
    QTest::keyClicks(page->oldEdit(), "123456");
    EXPECT_EQ(page->oldEdit()->text(), "1234");
}

// ---------------------------------------------------------------------------
// Wizard

TEST_F(SheetTest, NewProjectWizardRunsWelcomeDeviceAndFinish) {
    // The project path is set first because the finish page shows it in its summary.
    project().projectPath = "/w/demo/demo.tzp";
    auto wizard = CreateNewProjectWizard(*app, &frame());
    EXPECT_EQ(wizard->windowTitle(), "Project Wizard");
    // The wizard is driven directly; the dialog passed in is not used.
    ui.fake.dialogHandler = [&](QDialog&) {
        wizard->show();
        auto button = [&](QWizard::WizardButton which) { return wizard->button(which); };
        auto shows = [&](QWizard::WizardButton which) { return button(which)->isVisible() && button(which)->isEnabled(); };

        // The welcome page comes first, offering Next but neither Back nor Finish.
        EXPECT_EQ(wizard->currentPage()->objectName(), "144");
        EXPECT_FALSE(shows(QWizard::BackButton));
        EXPECT_TRUE(shows(QWizard::NextButton));
        EXPECT_FALSE(shows(QWizard::FinishButton));
        click(button(QWizard::NextButton));

        auto* device = qobject_cast<CWizardDevice*>(wizard->currentPage());
        EXPECT_NE(device, nullptr);
        if (!device) return int(QDialog::Rejected);
        EXPECT_TRUE(shows(QWizard::BackButton));
        EXPECT_TRUE(shows(QWizard::NextButton));
        EXPECT_FALSE(shows(QWizard::FinishButton));
        EXPECT_EQ(device->deviceCombo()->currentIndex(), 0);
        // Key_End selects the last entry, index 3, but the project keeps FX14A until Next is
        // pressed.
        choose(device->deviceCombo(), Qt::Key_End);
        EXPECT_EQ(project().device.deviceName, "FX14A") << "only Next sets the device";
        click(button(QWizard::NextButton));
        EXPECT_EQ(project().device.deviceName, "FX16M");

        auto* finish = qobject_cast<CWizardFinish*>(wizard->currentPage());
        EXPECT_NE(finish, nullptr);
        if (!finish) return int(QDialog::Rejected);
        EXPECT_TRUE(shows(QWizard::BackButton));
        EXPECT_FALSE(shows(QWizard::NextButton));
        EXPECT_TRUE(shows(QWizard::FinishButton));
        EXPECT_EQ(finish->summary()->text(),
                  "Device:     FX16M\n\nToolsuite:  Tarvelon Assembler\n\nProjct:     /w/demo/demo.tzp\n\n");

        // Back keeps the choice; the summary follows a new one.
        click(button(QWizard::BackButton));
        // Going back shows the earlier choice, index 3, still selected.
        EXPECT_EQ(device->deviceCombo()->currentIndex(), 3);
        choose(device->deviceCombo(), Qt::Key_Home);
        click(button(QWizard::NextButton));
        EXPECT_TRUE(finish->summary()->text().startsWith("Device:     FX14A\n"));
        click(button(QWizard::FinishButton));
        return wizard->result();
    };
    EXPECT_EQ(wizard->DoModal(), QDialog::Accepted);
}

TEST_F(SheetTest, WizardDevicePageFallsBackToTheFirstDevice) {
    struct Case {
        const char* current;
        int index;
        const char* chosen;
    };
    // The current name is matched ignoring case, picking the last match: "fx16m" selects index 3,
    // and Next stores that entry's name "FX16M". An unknown or empty name falls back to index 0
    // and stores FX14A.
    const Case cases[] = {{"fx16m", 3, "FX16M"}, {"NOSUCH", 0, "FX14A"}, {"", 0, "FX14A"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        // SetDevice loads FX16M's settings; only the name is then overwritten, so the page sees
        // c.current as the current device.
        ASSERT_TRUE(project().SetDevice("FX16M"));
        project().device.deviceName = c.current;
        CWizardSheet wizard("Project Wizard", &frame());
        auto* device = new CWizardDevice(*app);
        wizard.addPage(device);
        wizard.addPage(new CWizardFinish(*app));
        wizard.show();
        EXPECT_EQ(device->deviceCombo()->currentIndex(), c.index);
        wizard.next();
        EXPECT_EQ(project().device.deviceName, c.chosen);
    }
}

TEST_F(SheetTest, WizardFilePageMakesTheProjectFolderAndRemembersItsBase) {
    const QString homeSlash = QString::fromStdString(home) + '/';
    // The folder is named "demo" on purpose, so that the chosen location contains the project name
    // twice, tmp/demo/demo/.
    const std::string demoParent = joinPath(tmp.path(), "demo");   // the name occurs in the chosen folder
    ASSERT_TRUE(makeDirectories(demoParent));

    CWizardSheet wizard("Project Wizard", &frame());
    auto* file = new CWizardFile(*app);
    auto* tool = new CWizardTool(*app);
    auto* finish = new CWizardFinish(*app);
    wizard.addPage(file);
    wizard.addPage(tool);
    wizard.addPage(finish);
    wizard.show();
    // With no base remembered in the profile, the location starts at the home folder plus a slash.
    EXPECT_EQ(file->locationEdit()->text(), homeSlash) << "the home folder before anything was remembered";

    // No name: a message, no folder, the page stays.
    wizard.next();
    EXPECT_EQ(wizard.currentPage(), file);
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_EQ(ui.fake.messages[0].text, "Please enter the project path or name!");
    EXPECT_EQ(ui.fake.messages[0].flags, unsigned(MB_OK | MB_ICONINFORMATION));
    EXPECT_EQ(QDir(homeSlash).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 0);
    EXPECT_EQ(app->profile().getString(kWizardFileSection, kWizardFileKey, ""), "");

    // Browsing adds the name that is typed already.
    QTest::keyClicks(file->nameEdit(), "demo");
    EXPECT_EQ(file->locationEdit()->text(), homeSlash + "demo");
    // The folder picker answers demoParent, and the typed name is appended to it with trailing
    // slashes.
    ui.fake.fileAnswers.push_back(QString::fromStdString(demoParent));
    click(file->browseButton());
    EXPECT_EQ(file->locationEdit()->text(), QString::fromStdString(demoParent) + "/demo/");
    // Next makes tmp/demo/demo and sets the project path inside it.
    wizard.next();
    EXPECT_EQ(wizard.currentPage(), tool);
    const std::string folder = demoParent + "/demo";
    EXPECT_TRUE(isDirectory(folder));
    EXPECT_EQ(project().projectPath, folder + "/demo.tzp");
    // Every "demo/" goes from the remembered base.
    EXPECT_EQ(app->profile().getString(kWizardFileSection, kWizardFileKey, ""), tmp.path() + "/");

    // The tool page: "C" makes a C project.
    EXPECT_EQ(comboItems(*tool->toolCombo()), (QStringList{"ASM", "C"}));
    EXPECT_EQ(tool->toolCombo()->currentIndex(), 0);
    // Key_Down picks "C"; Next then marks the project as having C files.
    choose(tool->toolCombo(), Qt::Key_Down);
    wizard.next();
    EXPECT_TRUE(project().device.hasCFiles);
    EXPECT_EQ(finish->summary()->text(), QString::fromStdString("Device:     FX14A\n\nToolsuite:  Tarvelon Assembler\n\n"
                                                                "Projct:     " + folder + "/demo.tzp\n\n"));

    // A second wizard starts at the remembered base; an existing folder is
    // no error, and only one level is made.
    CWizardSheet again("Project Wizard", &frame());
    auto* file2 = new CWizardFile(*app);
    again.addPage(file2);
    again.addPage(new CWizardTool(*app));
    again.show();
    // The second wizard starts at the remembered base, tmp/.
    EXPECT_EQ(file2->locationEdit()->text(), QString::fromStdString(tmp.path()) + "/");
    QTest::keyClicks(file2->nameEdit(), "demo");
    again.next();
    // tmp/demo already exists, yet Next goes on and sets the project path inside it.
    EXPECT_EQ(project().projectPath, tmp.path() + "/demo/demo.tzp");
    // Two levels are missing under a/b/, so going back and forward again makes neither.
    file2->locationEdit()->setText(QString::fromStdString(tmp.path() + "/a/b/"));
    again.back();
    again.next();
    EXPECT_FALSE(isDirectory(tmp.path() + "/a"));
}

// A serial port with the USB ids that CollectEmulatorPorts accepts; the cases show that other
// vendor or product ids are skipped.
SerialPortInfo bridge(const std::string& path) { return {path, "", 0x0483, 0x5740}; }

TEST(EmulatorPorts, BridgesByUsbIdsThenTheEmulatorOnce) {
    struct Case {
        const char* name;
        std::vector<SerialPortInfo> serial;
        size_t emulators;
        std::vector<uint32_t> expected;
    };
    // /dev/ttyACMn gives COM n+1 (ttyACM3 gives 4, ttyACM0 gives 1), listed in the order the ports
    // were found. A port without those ids, or a ttyUSB name with no COM number, is left out. Any
    // number of emulators adds one 9999 at the end.
    const Case cases[] = {
        {"none", {}, 0, {}},
        {"bridges in the order found", {bridge("/dev/ttyACM3"), bridge("/dev/ttyACM0")}, 0, {4, 1}},
        {"other USB-serial ids and a port without ids",
         {{"/dev/ttyACM1", "", 0x0483, 0x5741}, {"/dev/ttyACM2", "", 0x1A86, 0x5740}, {"/dev/ttyS0", "", -1, -1},
          bridge("/dev/ttyACM5")},
         0,
         {6}},
        {"a bridge without a COM number is left out", {bridge("/dev/ttyUSB0")}, 0, {}},
        {"two emulators give one entry", {bridge("/dev/ttyACM0")}, 2, {1, 9999}},
        {"an emulator alone", {}, 1, {9999}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CollectEmulatorPorts(c.serial, c.emulators), c.expected);
    }
}

// The project is marked open and the port listers read the fixture's vectors, so each test sets
// the detected ports by changing serial and emulators. The defaults, ttyACM0 and ttyACM3 plus one
// emulator, give COM1, COM4 and TZ-debugger.
class FrameSettingsTest : public SheetTest {
protected:
    void SetUp() override {
        SheetTest::SetUp();
        project().isOpen = true;
        frame().portListers().serialPorts = [this] { return serial; };
        frame().portListers().emulators = [this] { return emulators; };
        frame().hooks().setupMemoryWindows = [this] { ++viewSetups; };
    }
    int storedPort() { return app->profile().getInt("Settings", "UsbCom", -1); }

    std::vector<SerialPortInfo> serial{bridge("/dev/ttyACM0"), bridge("/dev/ttyACM3")};
    size_t emulators = 1;
    int viewSetups = 0;
};

TEST_F(FrameSettingsTest, OkStoresPortPowerLibraryAndFourDigitPasswords) {
    // The stored 4 preselects COM4, and powerSupply 2 preselects "ICE 5.0V".
    app->profile().writeInt("Settings", "UsbCom", 4);
    project().library = "old.lib";
    project().powerSupply = 2;
    // FX14A has a password, so the sheet gets a third page.
    ASSERT_TRUE(project().device.hasPassword);
    ui.fake.dialogHandler = [&](QDialog& dialog) {
        auto* sheet = qobject_cast<CSettingsSheet*>(&dialog);
        EXPECT_NE(sheet, nullptr);
        if (!sheet) return int(QDialog::Rejected);
        dialog.show();
        EXPECT_EQ(sheet->windowTitle(), "Project Settings");
        EXPECT_EQ(sheet->PageCount(), 3);
        EXPECT_EQ(sheet->tabs()->tabText(2), "Password");
        auto* device = qobject_cast<CPageProject*>(sheet->Page(0));
        auto* port = qobject_cast<CPagePortPower*>(sheet->Page(1));
        auto* password = qobject_cast<CPagePassword*>(sheet->Page(2));
        EXPECT_TRUE(device && port && password);
        if (!device || !port || !password) return int(QDialog::Rejected);
        EXPECT_EQ(device->libraryEdit()->text(), "old.lib");
        device->libraryEdit()->setText("new.lib");
        sheet->tabs()->setCurrentIndex(1);
        EXPECT_EQ(comboItems(*port->portCombo()), (QStringList{"USB", "COM1", "COM4", "TZ-debugger"}));
        EXPECT_EQ(port->portCombo()->currentText(), "COM4");
        EXPECT_EQ(port->powerCombo()->currentText(), "ICE 5.0V");
        // Key_End picks TZ-debugger (9999) and Key_Home picks VEXT (0); both are stored only by
        // OK.
        choose(port->portCombo(), Qt::Key_End);
        choose(port->powerCombo(), Qt::Key_Home);
        sheet->tabs()->setCurrentIndex(2);
        // Passwords are stored as four digits, left-padded with zeros: "1" becomes "0001", and
        // "0xAB" loses its prefix and becomes "00AB".
        password->oldEdit()->setText("1");
        password->newEdit()->setText("0xAB");
        click(sheet->okButton());
        return dialog.result();
    };
    frame().OnSettings();
    EXPECT_EQ(ui.fake.dialogsRun.size(), 1u);
    EXPECT_EQ(frame().port(), 9999);
    EXPECT_EQ(storedPort(), 9999);
    EXPECT_EQ(project().powerSupply, 0);
    EXPECT_EQ(project().library, "new.lib");
    EXPECT_EQ(project().device.oldPassword, "0001");
    EXPECT_EQ(project().device.newPassword, "00AB");
    EXPECT_EQ(viewSetups, 1);
}

TEST_F(FrameSettingsTest, CancelKeepsTheValuesAndANoPasswordDeviceHasTwoPages) {
    ASSERT_TRUE(project().SetDevice("FX16M"));
    ASSERT_FALSE(project().device.hasPassword);
    app->profile().writeInt("Settings", "UsbCom", 1);
    // With no serial port and no emulator the list holds only "USB". After Cancel the frame's port
    // reads 0, while the profile keeps the stored 1.
    serial.clear();
    emulators = 0;
    project().library = "keep.lib";
    ui.fake.dialogHandler = [&](QDialog& dialog) {
        auto* sheet = qobject_cast<CSettingsSheet*>(&dialog);
        EXPECT_EQ(sheet ? sheet->PageCount() : 0, 2);
        dialog.show();
        if (sheet) {
            sheet->tabs()->setCurrentIndex(1);
            auto* port = qobject_cast<CPagePortPower*>(sheet->Page(1));
            // No port found: the driver device.
            EXPECT_EQ(port ? comboItems(*port->portCombo()) : QStringList{}, QStringList{"USB"});
            click(sheet->cancelButton());
        }
        return dialog.result();
    };
    frame().OnSettings();
    EXPECT_EQ(frame().port(), 0);
    EXPECT_EQ(storedPort(), 1) << "only OK writes the profile";
    EXPECT_EQ(project().library, "keep.lib");
    EXPECT_EQ(viewSetups, 0);
}

TEST_F(FrameSettingsTest, DeviceChangeKeepsAPresentPortElseAdoptsTheFirstOrNone) {
    struct Case {
        const char* name;
        std::vector<SerialPortInfo> before;   // the emulator too when empty
        int current;
        std::vector<SerialPortInfo> after;
        size_t emulators;
        int port;
        int stored;   // -1: the profile was not written
    };
    // "before" with no serial port means the emulator alone, so the current port is 9999. If the
    // current port is found again it stays, and the profile is not written. Otherwise the first
    // port found is adopted and stored, e.g. ttyACM2 first gives 3. With nothing found the port
    // becomes 0 and 0 is stored.
    const Case cases[] = {
        {"current present", {}, 9999, {bridge("/dev/ttyACM0")}, 1, 9999, -1},
        {"current gone", {}, 9999, {bridge("/dev/ttyACM2"), bridge("/dev/ttyACM0")}, 0, 3, 3},
        {"none found", {}, 9999, {}, 0, 0, 0},
        {"a COM port stays", {bridge("/dev/ttyACM1")}, 2, {bridge("/dev/ttyACM0"), bridge("/dev/ttyACM1")}, 0, 2, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serial = c.before;
        emulators = c.before.empty() ? 1 : 0;
        frame().OnDeviceChange();
        ASSERT_EQ(frame().port(), c.current);
        // The profile is reset to -1 so the second call shows whether it wrote the port.
        app->profile().writeInt("Settings", "UsbCom", -1);
        serial = c.after;
        emulators = c.emulators;
        EXPECT_TRUE(frame().OnDeviceChange());
        EXPECT_EQ(frame().port(), c.port);
        EXPECT_EQ(storedPort(), c.stored);
        // The frame's port list holds one entry per serial port plus one for any number of
        // emulators.
        EXPECT_EQ(frame().ports().size(), c.after.size() + (c.emulators ? 1 : 0));
    }
    // No project: nothing happens.
    project().isOpen = false;
    serial = {bridge("/dev/ttyACM0")};
    EXPECT_TRUE(frame().OnDeviceChange());
    EXPECT_EQ(frame().port(), 2);
}

// Runs on FX16M, which has two option words; before keeps their values to compare against after a
// call that should change nothing.
class OptionPluginTest : public SheetTest {
protected:
    void SetUp() override {
        SheetTest::SetUp();
        ASSERT_TRUE(project().SetDevice("FX16M"));
        ASSERT_EQ(project().device.optionWordCount, 2);
        before = project().device.optionValues;
    }
    // Copies a plug-in build over the file name the frame loads from the install folder.
    void install(const char* library) {
        std::filesystem::copy_file(library, joinPath(folders.installDir, kOptionPluginFile),
                                   std::filesystem::copy_options::overwrite_existing);
    }
    const CDeviceInfo& device() { return project().device; }
    std::array<uint16_t, kMaxOptionWords> before{};
};

TEST_F(OptionPluginTest, WhatThePluginLeavesIsTakenOverWithinTheCountPassed) {
    install(OMBREL_TEST_PLUGIN);
    struct Case {
        const char* mode;
        uint8_t count;
        bool changed;
    };
    // OMBREL_TEST_MODE chooses what the test plug-in does. The cases share the device, so each
    // starts from what the last one left. "overcount" leaves the count at 2 and the words
    // unchanged; "refuse" leaves count 1 and the words unchanged; "invert" is then passed 1 and
    // flips word 0 only, leaving word 1, which lies outside the count.
    for (const Case& c : {Case{"overcount", 2, false}, Case{"refuse", 1, false}, Case{"invert", 1, true}}) {
        SCOPED_TRACE(c.mode);
        ScopedEnv mode("OMBREL_TEST_MODE", c.mode);
        const auto values = device().optionValues;
        frame().OnOptionPlugin();
        EXPECT_EQ(device().optionWordCount, c.count);
        EXPECT_EQ(device().optionValues[0], c.changed ? static_cast<uint16_t>(~values[0]) : values[0]);
        EXPECT_EQ(device().optionValues[1], values[1]);
    }
    EXPECT_TRUE(ui.fake.messages.empty());
}

TEST_F(OptionPluginTest, MissingLibraryOrCallOrTooManyWordsLeaveTheWordsAndSayWhy) {
    // The fixture installs no plug-in, so this first call fails to load the library.
    frame().OnOptionPlugin();
    // This library loads but lacks the entry point, which gives the second message.
    install(OMBREL_NO_SYMBOL);
    frame().OnOptionPlugin();
    // A ninth word: the plug-in is not called.
    std::filesystem::remove(joinPath(folders.installDir, kOptionPluginFile));
    install(OMBREL_TEST_PLUGIN);
    ScopedEnv mode("OMBREL_TEST_MODE", "invert");
    // Nine words exceed the limit, so the plug-in is never called, and the third message is the
    // range error.
    project().device.optionWordCount = 9;
    frame().OnOptionPlugin();
    ASSERT_EQ(ui.fake.messages.size(), 3u);
    EXPECT_EQ(ui.fake.messages[0].text, "Load Ombrel.dll Fail!");
    EXPECT_EQ(ui.fake.messages[0].caption, "TZ-IDE");
    EXPECT_EQ(ui.fake.messages[0].flags, unsigned(MB_ICONWARNING));
    EXPECT_EQ(ui.fake.messages[1].text, "GetProcAddress(OmbrelDlg) fail!");
    EXPECT_EQ(ui.fake.messages[2].text, "Ombrel is out of range!");
    EXPECT_EQ(device().optionWordCount, 9);
    // None of the three failures changes the count or the words.
    EXPECT_EQ(device().optionValues, before);
}

TEST_F(OptionPluginTest, StandInDialogEditsTheWordsInHexAndCancelKeepsThem) {
    install(OMBREL_PLUGIN);
    ui.fake.dialogHandler = [&](QDialog& dialog) {
        dialog.show();
        auto* word0 = dialog.findChild<QLineEdit*>("word0");
        EXPECT_NE(word0, nullptr);
        if (!word0) return int(QDialog::Rejected);
        // Each word is shown as four uppercase, zero-padded hex digits.
        EXPECT_EQ(word0->text(), QString("%1").arg(before[0], 4, 16, QChar('0')).toUpper());
        word0->setText("beef");
        // Rejecting after an edit keeps both words and the count.
        dialog.reject();
        return dialog.result();
    };
    frame().OnOptionPlugin();
    EXPECT_EQ(device().optionValues, before);
    EXPECT_EQ(device().optionWordCount, 2);

    ui.fake.dialogHandler = [&](QDialog& dialog) {
        dialog.show();
        // Lowercase hex is accepted: "00c3" becomes 0x00C3, and the untouched word 0 keeps its
        // value.
        if (auto* word1 = dialog.findChild<QLineEdit*>("word1")) word1->setText("00c3");
        dialog.accept();
        return dialog.result();
    };
    frame().OnOptionPlugin();
    EXPECT_EQ(device().optionValues[0], before[0]);
    EXPECT_EQ(device().optionValues[1], 0x00C3);
    EXPECT_EQ(ui.fake.dialogsRun.size(), 2u);
}

}  // namespace
}  // namespace quenlor::ide::test
