#pragma once
// The main window on a copy of the shipped DEV tree, with a simulated LINK
// probe and TQ programmer on the bus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>

#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/qt/ui_thread.h"
#include "platform/temp_files.h"
#include "programmer/core/testing/fake_burner.h"
#include "programmer/core/testing/fake_settings_dialogs.h"
#include "programmer/ui/programmer_dlg.h"
#include "sim/programmer/simulated_programmer.h"
#include "vendor/corvix/simulated_backend.h"

using namespace quenlor;
namespace fs = std::filesystem;

namespace {

const std::string kBin = QUENLOR_BIN_DIR;
const std::vector<int> kOperationButtons = {1008, 1014, 1037, 1018};
const std::vector<int> kFileButtons = {1009, 1010, 1019};

// Virtual time for the workers' pauses. Each pause also waits for the UI
// thread to handle what was posted to it before (device notices), as real
// time would let it.
class WorkerClock final : public Clock {
public:
    std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::time_point{}; }
    std::chrono::steady_clock::time_point monotonic() const override { return std::chrono::steady_clock::time_point{}; }
    void sleepFor(std::chrono::milliseconds) override { callOnUiThread([] {}); }
};

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() {
        setProcessClockForTesting(&workerClock);
        // A copy of the shipped tree, so a test may take files out of it.
        fs::copy(joinPath(kBin, "DEV"), joinPath(exe.path(), "DEV"), fs::copy_options::recursive);
        setExecutableDirForTesting(exe.path());
        profile.writeInt("Settings", "LANGID", 1033);
    }
    ~MainWindowTest() override {
        dlg.reset();
        setProcessClockForTesting(nullptr);
        setExecutableDirForTesting("");
    }

    CProgrammerDlg& start(int langId = 1033) {
        dlg = std::make_unique<CProgrammerDlg>(profile, langId);
        dlg->OnInitDialog();
        return *dlg;
    }
    QString log() const { return dlg->findChild<QPlainTextEdit*>("1041")->toPlainText(); }
    QPushButton* button(int id) const { return dlg->findChild<QPushButton*>(QString::number(id)); }
    QComboBox* combo(const char* id) const { return dlg->findChild<QComboBox*>(id); }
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
    FakeBurner* burner() const { return dynamic_cast<FakeBurner*>(dlg->Burner()); }
    void choose(const std::string& chip) {
        dialogs.fake.result = kDialogOk;
        dialogs.fake.chip = chip;
        dlg->SelectChip();
    }

    WorkerClock workerClock;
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

}  // namespace
