// The project settings, the option plug-in and the emulator ports through the
// real frame with the simulated emulator attached.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "sim/emulator/simulated_transports.h"
#include "ide/model/tests/test_support.h"
#include "ide/shell/tests/dialog_answers.h"
#include "ide/shell/ide_app.h"
#include "ide/shell/main_frame.h"
#include "ide/shell/settings_sheet.h"
#include "platform/ini_document.h"
#include "platform/profile_store.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/testing/scoped_env.h"

namespace quenlor::ide::test {
namespace {

class SimulatedPortsTest : public InstallTree {
protected:
    void SetUp() override {
        InstallTree::SetUp();
        setExecutableDirForTesting(folders.installDir);
        std::filesystem::copy_file(OMBREL_PLUGIN, joinPath(folders.installDir, kOptionPluginFile));
        // Both variables are set before the app is constructed. They are held in members so they
        // stay set until the fixture is destroyed, after TearDown has reset the app.
        home = std::make_unique<ScopedEnv>("HOME", joinPath(tmp.path(), "home"));
        dataHome = std::make_unique<ScopedEnv>("XDG_DATA_HOME", joinPath(tmp.path(), "data"));
        app = std::make_unique<CIDEApp>(joinPath(tmp.path(), "config"));
        ASSERT_TRUE(app->InitInstance({}));

        projectPath = joinPath(tmp.path(), "work/p.tzp");
        ASSERT_TRUE(makeDirectories(parentPath(projectPath)));
        CProject p(app->projectSettings());
        p.projectPath = projectPath;
        p.projectFolder = parentPath(projectPath);
        ASSERT_TRUE(p.SetDevice("FX16M"));
        ASSERT_TRUE(p.Save(projectPath));
        ASSERT_TRUE(frame().OpenProject(projectPath));
        ASSERT_EQ(frame().project().device.deviceName, "FX16M");
    }
    void TearDown() override {
        // The simulated emulator is reached globally and a test may leave it unplugged, so it is
        // plugged back in for whatever runs next.
        emulink::simulatedEmulator()->setUsbAttached(true);
        if (app && app->mainFrame()) app->mainFrame()->hide();
        app.reset();
        setExecutableDirForTesting({});
    }
    CMainFrame& frame() { return *app->mainFrame(); }
    // -1 when the profile holds no UsbCom value.
    int storedPort() { return app->profile().getInt("Settings", "UsbCom", -1); }
    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Runs the settings command; `act` works the sheet and says OK (true) or Cancel.
    void runSettings(const std::function<bool(CSettingsSheet&, CPageProject&, CPagePortPower&)>& act) {
        // A dialog named OmbrelDlg is the plug-in's own dialog, opened from inside the sheet, and
        // goes to pluginDialog when one is set; anything else must be the settings sheet.
        ui.fake.dialogHandler = [&](QDialog& dialog) {
            if (dialog.objectName() == "OmbrelDlg" && pluginDialog) return pluginDialog(dialog);
            auto* sheet = qobject_cast<CSettingsSheet*>(&dialog);
            EXPECT_NE(sheet, nullptr);
            if (!sheet) return int(QDialog::Rejected);
            dialog.show();
            auto* device = qobject_cast<CPageProject*>(sheet->Page(0));
            auto* port = qobject_cast<CPagePortPower*>(sheet->Page(1));
            // Pages are set up when their tab is first chosen, so visiting tab 1 and returning to
            // tab 0 makes both pages ready before act works them.
            sheet->tabs()->setCurrentIndex(1);
            sheet->tabs()->setCurrentIndex(0);
            EXPECT_TRUE(device && port);
            if (!device || !port) return int(QDialog::Rejected);
            click(act(*sheet, *device, *port) ? sheet->okButton() : sheet->cancelButton());
            return dialog.result();
        };
        frame().UpdateCommandUI();
        // The command needs an open project, and UpdateCommandUI refreshes the enabled state
        // before it is checked.
        ASSERT_TRUE(frame().Action(kCmdProjectSettings)->isEnabled());
        frame().OnCommand(kCmdProjectSettings);
    }

    ScopedEnv simulate{"QUENLOR_SIMULATE", "1"};
    ScopedFakeUiServices ui;
    std::unique_ptr<ScopedEnv> home;
    std::unique_ptr<ScopedEnv> dataHome;
    std::unique_ptr<CIDEApp> app;
    std::string projectPath;
    std::function<int(QDialog&)> pluginDialog;
};

TEST_F(SimulatedPortsTest, SettingsOptionPluginAndEmulatorDetachThroughTheFrame) {
    // The emulator's USB port and its serial port are both offered.
    runSettings([&](CSettingsSheet&, CPageProject&, CPagePortPower& port) {
        EXPECT_EQ(comboItems(*port.portCombo()), (QStringList{"USB", "COM1", "TZ-debugger"}));
        // Key_End picks the last entry, TZ-debugger, whose port number is 9999.
        QTest::keyClick(port.portCombo(), Qt::Key_End);
        return true;
    });
    EXPECT_EQ(frame().port(), 9999);
    EXPECT_EQ(storedPort(), 9999);

    // OPTION runs the stand-in plug-in inside the sheet.
    const uint16_t address1 = frame().project().device.optionAddresses[1];
    pluginDialog = [&](QDialog& dialog) {
        dialog.show();
        auto* word = dialog.findChild<QLineEdit*>("word1");
        EXPECT_NE(word, nullptr);
        if (word) word->setText("1234");
        dialog.accept();
        return dialog.result();
    };
    runSettings([&](CSettingsSheet&, CPageProject& device, CPagePortPower&) {
        click(device.optionButton());
        return false;
    });
    // Two settings sheets plus the plug-in dialog that ran inside the second one.
    EXPECT_EQ(ui.fake.dialogsRun.size(), 3u);
    EXPECT_EQ(frame().project().device.optionValues[1], 0x1234) << "the plug-in's effect stands after Cancel";
    ASSERT_TRUE(frame().SaveProject(projectPath));
    const auto saved = IniDocument::load(projectPath);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->string("Settings", "ConfigBitValue1", ""), "4660");
    EXPECT_EQ(saved->string("Settings", "ConfigAddress1", ""), std::to_string(address1));

    // Another device chosen and the sheet cancelled: the device stays chosen.
    runSettings([&](CSettingsSheet&, CPageProject& device, CPagePortPower&) {
        // Key_Home picks FX14A. Device choices apply at once, so Cancel does not undo this one,
        // and the stored port is untouched.
        QTest::keyClick(device.deviceCombo(), Qt::Key_Home);
        return false;
    });
    EXPECT_EQ(frame().project().device.deviceName, "FX14A");
    EXPECT_EQ(storedPort(), 9999);

    // Unplugging the emulator moves the port to its serial port.
    emulink::simulatedEmulator()->setUsbAttached(false);
    // The frame notices the detach on its own, so the test polls until the port switches to 1
    // (COM1).
    EXPECT_TRUE(waitUntil([&] { return frame().port() == 1; }));
    EXPECT_EQ(storedPort(), 1);
}

}  // namespace
}  // namespace quenlor::ide::test
