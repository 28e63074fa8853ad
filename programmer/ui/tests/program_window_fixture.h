#pragma once
// Test ground of the program as main composes it (QUENLOR_SIMULATE=1): a copy
// of the shipped DEV tree and its key as the program folder, a private
// profile, the fake UI services, and a clock whose waits pass a hundred
// times faster. The test starts the program itself.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/temp_files.h"
#include "platform/testing/scoped_env.h"
#include "programmer/settings/mcu_dlg.h"
#include "programmer/ui/programmer_dlg.h"
#include "programmer/ui/programmer_program.h"
#include "sim/programmer/simulated_backend.h"

namespace quenlor {

class FastClock final : public Clock {
public:
    std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
    std::chrono::steady_clock::time_point monotonic() const override { return std::chrono::steady_clock::now(); }
    void sleepFor(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d / 100); }
};

// The user presses the dialog's own OK button; the dialog's result.
inline int pressDialogOk(QDialog& d) {
    if (auto* box = d.findChild<QDialogButtonBox*>(); box && box->button(QDialogButtonBox::Ok)) {
        box->button(QDialogButtonBox::Ok)->click();
    } else if (auto* ok = d.findChild<QPushButton*>("1")) {
        ok->click();
    } else {
        d.accept();
    }
    const int result = d.result();
    d.hide();
    return result;
}

class ProgramWindowTest : public ::testing::Test {
protected:
    ProgramWindowTest() {
        std::filesystem::copy(joinPath(QUENLOR_BIN_DIR, "DEV"), joinPath(exe.path(), "DEV"),
                              std::filesystem::copy_options::recursive);
        std::filesystem::copy(joinPath(QUENLOR_BIN_DIR, "DEV.key"), joinPath(exe.path(), "DEV.key"));
        setExecutableDirForTesting(exe.path());
        setProcessClockForTesting(&clock);
    }
    ~ProgramWindowTest() override {
        // The fixture's own handler may reach members already gone.
        ui.fake.dialogHandler = nullptr;
        program.reset();
        setProcessClockForTesting(nullptr);
        setExecutableDirForTesting("");
    }

    // A fresh run of the program over the same installation and profile, in
    // the language `langId` (English unless told) on programmer `device` (0
    // LINK, 1 TQ); every dialog goes to answerDialog.
    void startProgram(int device = 0, int langId = 1033) {
        ui.fake.dialogHandler = [this](QDialog& d) { return answerDialog(d); };
        program.reset();
        program = std::make_unique<ProgrammerProgram>();
        program->app.Profile().writeInt("Settings", "LANGID", langId);
        program->app.Profile().writeInt("Settings", "Device", device);
        dlg = &program->app.StartMainWindow();
        dlg->show();
        EXPECT_TRUE(idle());
    }
    // The user picks `chip` in the chip dialog and presses every dialog's own OK.
    virtual int answerDialog(QDialog& d) {
        d.show();
        if (auto* mcu = dynamic_cast<CMcuDlg*>(&d)) {
            const auto found = mcu->Tree()->findItems(chip, Qt::MatchExactly | Qt::MatchRecursive);
            if (!found.isEmpty()) mcu->Tree()->setCurrentItem(found.first());
        }
        return pressDialogOk(d);
    }
    QString log() const { return dlg->findChild<QPlainTextEdit*>(QString::number(IDC_LOG))->toPlainText(); }
    // The log's lines without their time stamps.
    QStringList logLines() const {
        static const QRegularExpression stamp(QStringLiteral("^[0-9:]+(\\s|\\x{FF1A})"));
        QStringList out;
        for (QString line : log().split('\n', Qt::SkipEmptyParts)) out << line.remove(stamp).trimmed();
        return out;
    }
    QPushButton* button(int id) const { return dlg->findChild<QPushButton*>(QString::number(id)); }
    bool idle() const {
        return waitUntil([this] { return !dlg->IsBusy(); });
    }
    // The simulated LINK probe the program talks to.
    std::shared_ptr<sim::SimulatedProgrammer> linkProbe() const {
        auto* simulated = dynamic_cast<corvix::SimulatedBackend*>(corvix::backend().get());
        return simulated ? simulated->devices().front() : nullptr;
    }

    ScopedEnv simulate{"QUENLOR_SIMULATE", "1"};
    ScopedTempDir config;
    ScopedEnv profileHome{"XDG_CONFIG_HOME", config.path()};
    ScopedTempDir exe;
    ScopedTempDir files;
    ScopedFakeUiServices ui;
    FastClock clock;
    std::unique_ptr<ProgrammerProgram> program;
    CProgrammerDlg* dlg = nullptr;
    QString chip;  // what the chip dialog picks
};

}  // namespace quenlor
