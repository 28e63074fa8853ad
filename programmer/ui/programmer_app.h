#pragma once
// The programmer's application object: starts the framework, chooses the UI
// language from the profile and runs the main window until it closes.
#include <memory>
#include <string>

class QTranslator;

namespace quenlor {

class ProfileStore;
class CProgrammerDlg;
class QtSettingsDialogs;

class CProgrammerApp {
public:
    CProgrammerApp();
    ~CProgrammerApp();

    // LANGID from the profile, 2052 when missing.
    static int ReadLangId(const ProfileStore& profile);

    // Runs the program; returns the process exit code. Needs a QApplication.
    int InitInstance();
    // Everything InitInstance does before the window runs: the burners, the
    // language, the window read from the DEV tree.
    CProgrammerDlg& StartMainWindow();

    // Builds the window in the profile's language without initialising it,
    // and installs the settings dialogs over it.
    CProgrammerDlg& CreateMainWindow();
    // The settings dialogs installed for the window; null without a window.
    QtSettingsDialogs* SettingsDialogsInstalled() const { return settingsDialogs_.get(); }
    // Qt's own texts (file dialogs, standard buttons) are in the UI language.
    bool QtTranslationLoaded() const { return qtTranslator_ != nullptr; }
    ProfileStore& Profile() { return *profile_; }
    int LangId() const { return langId_; }

private:
    void loadQtTranslation(int langId);
    // Uninstalls the settings dialogs, then deletes the window.
    void closeMainWindow();

    std::unique_ptr<ProfileStore> profile_;
    std::unique_ptr<QTranslator> qtTranslator_;
    std::unique_ptr<CProgrammerDlg> dialog_;
    std::unique_ptr<QtSettingsDialogs> settingsDialogs_;
    int langId_ = 2052;
};

// Plugs every built chip family into the burner factory.
void RegisterProgrammerBurners();

}  // namespace quenlor
