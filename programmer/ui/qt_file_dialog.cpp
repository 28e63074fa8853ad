/*
 * Runs the open or save dialog for a burn-file request through the UI services, starting in the
 * folder last used for code files and remembering the folder of each chosen path. A cancelled
 * dialog gives no choice; an open always reports filter index -1, and a save reports the index of
 * the filter the user left selected.
 */
#include "qt_file_dialog.h"

#include <QApplication>

#include "platform/qt/ui_services.h"

namespace quenlor {

namespace {
// Code images, project and burn files share one folder: they are kept together.
const QString kKind = QStringLiteral("Code");
}  // namespace

std::optional<FileDialogChoice> QtFileDialogRunner::Run(const FileDialogRequest& request) {
    QWidget* owner = owner_ ? owner_ : QApplication::activeWindow();
    const QString filter = QString::fromStdString(CFileDialogHelper::FilterText(request.filters));
    if (request.open) {
        const std::optional<QString> path = uiServices().openFileName(owner, QString(), folders_.start(kKind), filter);
        if (!path) return std::nullopt;
        folders_.remember(kKind, *path);
        return FileDialogChoice{path->toStdString(), -1};
    }
    // The save dialog starts on the first filter's label, so a save request needs at least one
    // filter; the dialog writes the user's pick back into `selected`.
    QString selected = QString::fromStdString(request.filters.front().label);
    const std::optional<QString> path = uiServices().saveFileNameWithFilter(
        owner, QString(), folders_.startFile(kKind, QString::fromStdString(request.initialName)), filter, &selected);
    if (!path) return std::nullopt;
    folders_.remember(kKind, *path);
    int index = -1;
    // Filters are matched by label: with two equal labels the later index wins, and no match
    // leaves -1.
    for (size_t i = 0; i < request.filters.size(); ++i) {
        if (QString::fromStdString(request.filters[i].label) == selected) index = static_cast<int>(i);
    }
    return FileDialogChoice{path->toStdString(), index};
}

}  // namespace quenlor
