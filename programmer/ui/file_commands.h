#pragma once
// The main window's Open and Save commands: images, project files and burn
// files go through the current burner; a project or burn file of another
// family switches the burner first.
#include <QObject>
#include <functional>
#include <string>

#include "programmer/ui/qt_file_dialog.h"

namespace quenlor {

class CProgrammerDlg;
class ProfileStore;

class FileCommands : public QObject {
    Q_OBJECT
public:
    // Attaches to `dlg` (which owns this object): takes the Open and Save
    // buttons and menu commands and shows the file dialogs over the window.
    // `profile` is the window's and outlives it.
    FileCommands(CProgrammerDlg& dlg, ProfileStore& profile);
    ~FileCommands() override;

    void OnOpen();
    void OnSave();

    // 1: the chip of the burn file at `path`, a file of `family` (one whose
    // files name their chip), is now the current chip (and the burner of its
    // family is loaded); -1: no catalogue chip fits, the user has been told
    // and nothing changed; 0: failed.
    int DetectChipFromFile(const std::string& path, int family);

    // Asked before the save dialog opens; false ends the command (the guard
    // tells the user why).
    void SetSaveGuard(std::function<bool()> guard) { saveGuard_ = std::move(guard); }

private:
    enum class Outcome { kFailed, kOpened, kEnded };
    Outcome open(const std::string& path);
    void showOpened(const std::string& path);
    void log(const std::string& text);

    CProgrammerDlg& dlg_;
    ProfileStore& profile_;
    QtFileDialogRunner runner_;
    std::function<bool()> saveGuard_;
};

}  // namespace quenlor
