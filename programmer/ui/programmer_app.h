#pragma once
// The programmer's application object: starts the framework, chooses the UI
// language from the profile and runs the main window until it closes.
#include <functional>
#include <memory>
#include <string>

class QTranslator;

namespace quenlor {

class ProfileStore;
class CProgrammerDlg;
class QtSettingsDialogs;
struct SettingsContext;

// Makes the settings dialogs over a new main window.
using SettingsDialogsMaker = std::function<std::unique_ptr<QtSettingsDialogs>(const SettingsContext&)>;
// The program's own: the Qt dialogs of programmer/settings.
std::unique_ptr<QtSettingsDialogs> MakeQtSettingsDialogs(const SettingsContext& context);

class CProgrammerApp {
public:
    // The burners need the settings dialogs for every window; a composition
    // without them does not start.
    explicit CProgrammerApp(SettingsDialogsMaker makeSettingsDialogs);
    ~CProgrammerApp();

    // LANGID from the profile, 2052 when missing.
    static int ReadLangId(const ProfileStore& profile);

    // Runs the program; returns the process exit code. Needs a QApplication.
    // Without the settings dialogs it says so and returns 1 at once.
    int InitInstance();
    // Everything InitInstance does before the window runs: the burners, the
    // language, the window read from the DEV tree.
    CProgrammerDlg& StartMainWindow();

    // Builds the window in the profile's language without initialising it,
    // and installs the settings dialogs over it. Throws std::logic_error,
    // leaving no window, when the composition gave no dialogs.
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

    SettingsDialogsMaker makeSettingsDialogs_;
    std::unique_ptr<ProfileStore> profile_;
    std::unique_ptr<QTranslator> qtTranslator_;
    std::unique_ptr<CProgrammerDlg> dialog_;
    std::unique_ptr<QtSettingsDialogs> settingsDialogs_;
    int langId_ = 2052;
};

// Plugs every built chip family into the burner factory.
void RegisterProgrammerBurners();
// Plugs every built chip family's settings sheet into RunSheet.
void RegisterProgrammerSheets();

}  // namespace quenlor
