#pragma once
// Shows the burn-file dialogs of CFileDialogHelper through the UI services.
#include "platform/qt/dialog_folders.h"
#include "programmer/core/file_dialog_helper.h"

class QWidget;

namespace quenlor {

class QtFileDialogRunner final : public FileDialogRunner {
public:
    // `owner` null: the application's active window. The dialogs start in
    // the folder last used, kept in `profile` (null: the user's home).
    explicit QtFileDialogRunner(QWidget* owner = nullptr, ProfileStore* profile = nullptr)
        : owner_(owner), folders_(profile) {}

    std::optional<FileDialogChoice> Run(const FileDialogRequest& request) override;

private:
    QWidget* owner_;
    DialogFolders folders_;
};

}  // namespace quenlor
