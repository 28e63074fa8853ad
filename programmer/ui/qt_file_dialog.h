#pragma once
// Shows the burn-file dialogs of CFileDialogHelper through the UI services.
#include "programmer/core/file_dialog_helper.h"

class QWidget;

namespace quenlor {

class QtFileDialogRunner final : public FileDialogRunner {
public:
    // `owner` null: the application's active window.
    explicit QtFileDialogRunner(QWidget* owner = nullptr) : owner_(owner) {}

    std::optional<FileDialogChoice> Run(const FileDialogRequest& request) override;

private:
    QWidget* owner_;
};

}  // namespace quenlor
