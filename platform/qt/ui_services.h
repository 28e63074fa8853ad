#pragma once
// Every message box, file dialog, folder browser and modal dialog that code
// runs goes through these services: the Qt implementation shows them, tests
// install fakes and never block in exec().
#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "platform/message_box_styles.h"

class QWidget;

namespace quenlor {

class UiServices {
public:
    virtual ~UiServices() = default;

    virtual int messageBox(QWidget* parent, const QString& text, const QString& caption, unsigned flags) = 0;
    // nullopt when the user cancelled.
    virtual std::optional<QString> openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                                const QString& filter) = 0;
    virtual std::optional<QString> saveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                                                const QString& filter) = 0;
    // Several files at once; by default one file through openFileName.
    virtual std::optional<QStringList> openFileNames(QWidget* parent, const QString& caption, const QString& folder,
                                                     const QString& filter) {
        const auto one = openFileName(parent, caption, folder, filter);
        if (!one) return std::nullopt;
        return QStringList{*one};
    }
    virtual std::optional<QString> existingFolder(QWidget* parent, const QString& caption, const QString& folder) = 0;
    // The save dialog that also tells which filter the user left chosen;
    // `selectedFilter` stays as it is when that is not known.
    virtual std::optional<QString> saveFileNameWithFilter(QWidget* parent, const QString& caption,
                                                          const QString& suggested, const QString& filter,
                                                          QString* selectedFilter) {
        (void)selectedFilter;
        return saveFileName(parent, caption, suggested, filter);
    }
    // Runs a dialog modally; returns its result code (QDialog::Accepted = 1).
    // Whatever shows it, the dialog keeps within its screen (keepOnScreen).
    int runDialog(QDialog& dialog);
protected:
    // Shows the dialog and waits for its result.
    virtual int runModal(QDialog& dialog) = 0;

public:
    // Opens a document or folder with the desktop's handler; false when none
    // took it. Services that show nothing open nothing.
    virtual bool openExternally(const QString& path) {
        (void)path;
        return false;
    }
};

// Shows real dialogs.
class QtUiServices final : public UiServices {
public:
    int messageBox(QWidget* parent, const QString& text, const QString& caption, unsigned flags) override;
    std::optional<QString> openFileName(QWidget* parent, const QString& caption, const QString& folder,
                                        const QString& filter) override;
    std::optional<QString> saveFileName(QWidget* parent, const QString& caption, const QString& suggested,
                                        const QString& filter) override;
    std::optional<QStringList> openFileNames(QWidget* parent, const QString& caption, const QString& folder,
                                             const QString& filter) override;
    std::optional<QString> existingFolder(QWidget* parent, const QString& caption, const QString& folder) override;
    std::optional<QString> saveFileNameWithFilter(QWidget* parent, const QString& caption, const QString& suggested,
                                                  const QString& filter, QString* selectedFilter) override;
    bool openExternally(const QString& path) override;

protected:
    int runModal(QDialog& dialog) override;
};

// The services in use; QtUiServices unless a test installed others.
UiServices& uiServices();
void setUiServicesForTesting(UiServices* services);  // nullptr restores the Qt ones

}  // namespace quenlor
