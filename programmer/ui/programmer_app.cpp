#include "programmer_app.h"

#include "platform/language.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "programmer/ui/file_commands.h"
#include "programmer/burners/flash/flash_burner.h"
#include "programmer_dlg.h"

namespace quenlor {

CProgrammerApp::CProgrammerApp()
    : profile_(std::make_unique<ProfileStore>(kCompanyKey, executableBaseName())) {}

CProgrammerApp::~CProgrammerApp() = default;

int CProgrammerApp::ReadLangId(const ProfileStore& profile) {
    return profile.getInt("Settings", "LANGID", kLangChinese);
}

CProgrammerDlg& CProgrammerApp::CreateMainWindow() {
    langId_ = ReadLangId(*profile_);
    // The thread's language picks which copy of every text the program shows;
    // workers copy it from the window.
    setProcessDefaultUiLanguage(langId_);
    setThreadUiLanguage(langId_);
    dialog_ = std::make_unique<CProgrammerDlg>(*profile_, langId_);
    new FileCommands(*dialog_, *profile_);  // owned by the window
    return *dialog_;
}

void RegisterProgrammerBurners() {
    // Each chip family's burner registers its maker here (RegisterBurnerFamily);
    // a family without one makes the window say so and disable the operations.
    registerFlashBurner();
}

int CProgrammerApp::InitInstance() {
    RegisterProgrammerBurners();
    CProgrammerDlg& dlg = CreateMainWindow();
    dlg.OnInitDialog();
    dlg.exec();
    dialog_.reset();
    return 0;
}

}  // namespace quenlor
