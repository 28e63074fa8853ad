/*
 * Sets up the main window for tests. The constructor copies the shipped DEV tree and its key into
 * a temporary program folder, points the executable directory there, stores English as the
 * language, and installs the family capabilities for FakeBurner. start() builds the dialog, then
 * runs OnInitDialog and CompleteStartup in that order. The destructor destroys the dialog before
 * it clears the global settings the dialog may still read.
 */
#pragma once
// Test ground of the main window: a copy of the shipped DEV tree as the
// program folder (so a test may take files out of it), a private profile,
// fake UI services and settings dialogs, and the simulated LINK probe and TQ
// programmer.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>

#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/temp_files.h"
#include "programmer/core/testing/fake_burner.h"
#include "programmer/core/testing/fake_settings_dialogs.h"
#include "programmer/core/window_ids.h"
#include "programmer/ui/programmer_dlg.h"
#include "programmer/ui/tests/family_capabilities.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"

namespace quenlor {

// allEnabled and noneEnabled check these buttons as a group.
inline const std::vector<int> kOperationButtons = {IDC_DOWNLOAD, IDC_PROGRAM, IDC_READ, IDC_SETTINGS};
inline const std::vector<int> kFileButtons = {IDC_OPEN, IDC_SAVE, IDC_PIN_ASSIGNMENT};

class WindowTest : public ::testing::Test {
protected:
    WindowTest() {
        std::filesystem::copy(joinPath(QUENLOR_BIN_DIR, "DEV"), joinPath(exe.path(), "DEV"),
                              std::filesystem::copy_options::recursive);
        // The key that deciphers the Flash device files lies beside DEV.
        std::filesystem::copy(joinPath(QUENLOR_BIN_DIR, "DEV.key"), joinPath(exe.path(), "DEV.key"));
        setExecutableDirForTesting(exe.path());
        profile.writeInt("Settings", "LANGID", 1033);
        // A static shared by every FakeBurner. The destructor sets it back to nullptr.
        FakeBurner::familyCapabilities() = FamilyCapabilities;
        RegisterShippedFamilyFiles();
    }
    ~WindowTest() override {
        // The dialog goes first, while the executable directory and the capabilities are still in
        // place.
        dlg.reset();
        FakeBurner::familyCapabilities() = nullptr;
        setExecutableDirForTesting("");
    }

    CProgrammerDlg& start(int langId = 1033) {
        dlg = std::make_unique<CProgrammerDlg>(profile, langId);
        dlg->OnInitDialog();
        dlg->CompleteStartup();
        return *dlg;
    }
    // Child widgets are found by object name, which is the control id written in decimal.
    QString log() const { return dlg->findChild<QPlainTextEdit*>(QString::number(IDC_LOG))->toPlainText(); }
    QPushButton* button(int id) const { return dlg->findChild<QPushButton*>(QString::number(id)); }
    FakeBurner* burner() const { return dynamic_cast<FakeBurner*>(dlg->Burner()); }
    QComboBox* combo(const char* id) const { return dlg->findChild<QComboBox*>(id); }
    QComboBox* combo(int id) const { return dlg->findChild<QComboBox*>(QString::number(id)); }
    bool allEnabled(const std::vector<int>& ids) const {
        for (int id : ids)
            if (!button(id)->isEnabled()) return false;
        return true;
    }
    bool noneEnabled(const std::vector<int>& ids) const {
        for (int id : ids)
            if (button(id)->isEnabled()) return false;
        return true;
    }
    void choose(const std::string& chip) {
        dialogs.fake.result = kDialogOk;
        dialogs.fake.chip = chip;
        dlg->SelectChip();
    }

    // Members are built in declaration order: config comes before the profile that takes its path,
    // clock before link and tq, and both programmers before the backend that receives them.
    // Destruction runs in reverse, after the destructor body has already reset dlg.
    ScopedTempDir config;
    ScopedTempDir exe;
    ProfileStore profile{kCompanyKey, "vx-programmer", config.path()};
    ScopedFakeUiServices ui;
    ScopedFakeSettingsDialogs dialogs;
    ManualClock clock;
    std::shared_ptr<sim::SimulatedProgrammer> link =
        std::make_shared<sim::SimulatedProgrammer>(sim::ProgrammerKind::Link, "L1", &clock);
    std::shared_ptr<sim::SimulatedProgrammer> tq =
        std::make_shared<sim::SimulatedProgrammer>(sim::ProgrammerKind::Tq, "T1", &clock);
    corvix::ScopedBackend backend{std::make_unique<corvix::SimulatedBackend>(
        std::vector<std::shared_ptr<sim::SimulatedProgrammer>>{link, tq})};
    std::unique_ptr<CProgrammerDlg> dlg;
};

}  // namespace quenlor
