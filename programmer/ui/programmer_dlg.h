#pragma once
// The programmer's main window.
#include <QDialog>
#include <QIcon>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

#include "color_static.h"
#include "programmer/core/log_output.h"

class QAction;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QGroupBox;

namespace quenlor {

class ProfileStore;
class QtLogPane;

class CProgrammerDlg : public QDialog {
    Q_OBJECT
public:
    // `profile` outlives the window.
    CProgrammerDlg(ProfileStore& profile, int langId, QWidget* parent = nullptr);
    ~CProgrammerDlg() override;

    // Result states of the light.
    enum ResultState : unsigned { kFail = 0, kPass = 1, kChip = 2, kWait = 3 };
    void SetResultState(unsigned state);

    void OnLanguageChinese();
    void OnLanguageEnglish();
    void OnAbout();
    void OnSysCommand(int id);
    void OnResetProgress();

    int LangId() const { return m_langId; }
    bool RestartRequested() const { return m_bRestart; }
    // An operation, download or firmware update is running; the window then
    // refuses to close or switch language.
    bool IsBusy() const { return m_busy.load(); }
    void SetBusy(bool busy) { m_busy.store(busy); }

    // Starts the new instance after a language switch; replaceable in tests.
    void SetRelauncher(std::function<bool()> relaunch) { m_relaunch = std::move(relaunch); }
    // Opens the chip choice (the light's click); the chip choice sets it.
    std::function<void()> m_onSelectChip;

    QAction* Command(int id) const;
    void UpdateCommandStates();

    CColorStatic m_light;
    CLogOutput* m_pLog = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QString m_strChipName;
    QString m_strProgramName = QStringLiteral("Programmer");
    QString m_strProgramVersion;
    QIcon m_icon;
    QString m_iconPath;

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenu();
    void switchLanguage(int langId);

    ProfileStore& profile_;
    int m_langId;
    bool m_bRestart = false;
    std::atomic<bool> m_busy{false};
    std::function<bool()> m_relaunch;
    QMenuBar* menuBar_ = nullptr;
    QPlainTextEdit* logEdit_ = nullptr;
    std::unique_ptr<QtLogPane> logPane_;
    std::map<int, QAction*> commands_;
};

// Finds the program icon beside the executable ("Dev/ico.dll", any case).
QString findProgramIcon();

}  // namespace quenlor
