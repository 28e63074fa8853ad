/*
 * Shows every dialog through Qt widgets. messageBox turns one nibble of the flag word into an icon
 * and the other into a button set, and turns the clicked button back into an ID code. The file and
 * folder choosers report Qt's empty result as nullopt. runDialog fits the dialog to its screen and
 * only then calls the virtual runModal. uiServices() returns a test-installed service or a static
 * Qt instance, and loading this file installs the poster that queues plain C++ tasks onto the
 * application's event loop.
 */
#include "ui_services.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>
#include <atomic>

#include "platform/qt/screen_fit.h"
#include "platform/ui_post.h"

namespace quenlor {

int QtUiServices::messageBox(QWidget* parent, const QString& text, const QString& caption, unsigned flags) {
    QMessageBox box(parent);
    // It is called before the text and buttons are set, so the box stays within its screen's
    // available area whatever size its content later gives it.
    keepOnScreen(box);
    box.setText(text);
    box.setWindowTitle(caption);
    // The high nibble picks the icon; any value other than these four leaves the box with no icon.
    switch (flags & 0xF0) {
    case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    // The low nibble picks the buttons; any other value, plain OK included, shows a single OK
    // button.
    switch (flags & 0xF) {
    case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MB_YESNOCANCEL: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    // Any result not listed here, Ok among them, is reported as IDOK.
    switch (box.exec()) {
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Cancel: return IDCANCEL;
    default: return IDOK;
    }
}

std::optional<QString> QtUiServices::openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                                  const QString& filter) {
    const QString f = QFileDialog::getOpenFileName(parent, caption, folder, filter);
    // Qt gives an empty string when the user cancels, so an empty result becomes nullopt; the
    // other choosers below follow the same rule.
    if (f.isEmpty()) return std::nullopt;
    return f;
}

std::optional<QStringList> QtUiServices::openFileNames(QWidget* parent, const QString& caption,
                                                      const QString& folder, const QString& filter) {
    const QStringList files = QFileDialog::getOpenFileNames(parent, caption, folder, filter);
    if (files.isEmpty()) return std::nullopt;
    return files;
}

std::optional<QString> QtUiServices::saveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                                                  const QString& filter) {
    const QString f = QFileDialog::getSaveFileName(parent, caption, suggested, filter);
    if (f.isEmpty()) return std::nullopt;
    return f;
}

std::optional<QString> QtUiServices::saveFileNameWithFilter(QWidget* parent, const QString& caption,
                                                            const QString& suggested, const QString& filter,
                                                            QString* selectedFilter) {
    const QString f = QFileDialog::getSaveFileName(parent, caption, suggested, filter, selectedFilter);
    if (f.isEmpty()) return std::nullopt;
    return f;
}

std::optional<QString> QtUiServices::existingFolder(QWidget* parent, const QString& caption, const QString& folder) {
    const QString f = QFileDialog::getExistingDirectory(parent, caption, folder);
    if (f.isEmpty()) return std::nullopt;
    return f;
}

// runDialog is not virtual, so fakes installed by tests also pass through keepOnScreen before
// their own runModal.
int UiServices::runDialog(QDialog& dialog) {
    keepOnScreen(dialog);
    return runModal(dialog);
}

int QtUiServices::runModal(QDialog& dialog) { return dialog.exec(); }

bool QtUiServices::openExternally(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

namespace {
QtUiServices g_qtServices;
// Atomic, so uiServices() on any thread loads a whole pointer; null selects g_qtServices.
std::atomic<UiServices*> g_services{nullptr};
}  // namespace

UiServices& uiServices() {
    UiServices* s = g_services.load();
    return s ? *s : g_qtServices;
}

void setUiServicesForTesting(UiServices* services) { g_services.store(services); }

namespace {

// Plain C++ code posts to the UI thread through this once the toolkit's
// library is loaded; the task runs in the application's event loop.
const bool uiPosterInstalled = [] {
    // This runs during static initialisation, when the library loads and possibly before any
    // application object exists, so each post checks for one.
    setUiPoster([](UiTask task) {
        QCoreApplication* app = QCoreApplication::instance();
        // Without an application there is no event loop to run the task, and false tells the
        // poster's caller that nothing was queued.
        if (!app) return false;
        // A queued call makes the task run later in the application's event loop, even when it is
        // posted from the UI thread itself.
        QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
        return true;
    });
    return true;
}();

}  // namespace

}  // namespace quenlor
