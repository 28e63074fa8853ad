#pragma once
// The programmer's application object: starts the framework, chooses the UI
// language from the profile and runs the main window until it closes.
#include <memory>
#include <string>

namespace quenlor {

class ProfileStore;
class CProgrammerDlg;

class CProgrammerApp {
public:
    CProgrammerApp();
    ~CProgrammerApp();

    // LANGID from the profile, 2052 when missing.
    static int ReadLangId(const ProfileStore& profile);

    // Runs the program; returns the process exit code. Needs a QApplication.
    int InitInstance();

    // For tests: build the window without running it.
    CProgrammerDlg& CreateMainWindow();
    ProfileStore& Profile() { return *profile_; }
    int LangId() const { return langId_; }

private:
    std::unique_ptr<ProfileStore> profile_;
    std::unique_ptr<CProgrammerDlg> dialog_;
    int langId_ = 2052;
};

// Plugs every built chip family into the burner factory.
void RegisterProgrammerBurners();

}  // namespace quenlor
