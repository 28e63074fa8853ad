#pragma once
// Test double of the UI services: answers from scripts, records every call.
#include <QStringList>
#include <deque>
#include <functional>

#include "ui_services.h"

namespace quenlor {

class FakeUiServices final : public UiServices {
public:
    struct Shown {
        QString text;
        QString caption;
        unsigned flags;
    };
    std::vector<Shown> messages;
    std::deque<int> messageAnswers;  // default IDOK (or IDYES for yes/no boxes)
    std::deque<std::optional<QString>> fileAnswers;
    std::deque<QString> selectedFilters;  // the filter each answered save dialog reports as chosen
    QString lastFileFilter;               // the filter text of the last file dialog
    std::vector<QString> startFolders;    // where each file or folder dialog was asked to start
    std::vector<QString> dialogsRun;  // objectName or class name of each dialog
    // Runs inside runDialog; may edit the dialog's controls, returns its result.
    std::function<int(QDialog&)> dialogHandler;
    std::vector<QString> opened;  // paths handed to the desktop's handler
    bool openerAvailable = true;  // false: the desktop has no program for them
    // Runs inside every messageBox, on the thread that shows it.
    std::function<void()> messageHook;

    int messageBox(QWidget*, const QString& text, const QString& caption, unsigned flags) override {
        if (messageHook) messageHook();
        messages.push_back({text, caption, flags});
        if (!messageAnswers.empty()) {
            const int a = messageAnswers.front();
            messageAnswers.pop_front();
            return a;
        }
        return (flags & 0xF) == MB_YESNO || (flags & 0xF) == MB_YESNOCANCEL ? IDYES : IDOK;
    }
    std::optional<QString> openFileName(QWidget*, const QString&, const QString& folder,
                                        const QString& filter) override {
        startFolders.push_back(folder);
        lastFileFilter = filter;
        return nextFile();
    }
    std::optional<QString> saveFileName(QWidget*, const QString&, const QString& suggested,
                                        const QString& filter) override {
        startFolders.push_back(suggested);
        lastFileFilter = filter;
        return nextFile();
    }
    std::optional<QString> saveFileNameWithFilter(QWidget* parent, const QString& caption, const QString& suggested,
                                                  const QString& filter, QString* selectedFilter) override {
        if (selectedFilter && !selectedFilters.empty()) {
            *selectedFilter = selectedFilters.front();
            selectedFilters.pop_front();
        }
        return saveFileName(parent, caption, suggested, filter);
    }
    std::optional<QString> existingFolder(QWidget*, const QString&, const QString& folder) override {
        startFolders.push_back(folder);
        return nextFile();
    }
    int runModal(QDialog& dialog) override {
        dialogsRun.push_back(dialog.objectName().isEmpty() ? QString(dialog.metaObject()->className())
                                                          : dialog.objectName());
        return dialogHandler ? dialogHandler(dialog) : QDialog::Rejected;
    }
    bool openExternally(const QString& path) override {
        opened.push_back(path);
        return openerAvailable;
    }

private:
    std::optional<QString> nextFile() {
        std::optional<QString> a;
        if (fileAnswers.empty()) return a;
        a.swap(fileAnswers.front());
        fileAnswers.pop_front();
        return a;
    }
};

// Base of the test doubles that only watch message boxes: every file and
// folder dialog is cancelled and every modal dialog rejected.
class MessageOnlyUiServices : public UiServices {
public:
    std::optional<QString> openFileName(QWidget*, const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> saveFileName(QWidget*, const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<QString> existingFolder(QWidget*, const QString&, const QString&) override { return std::nullopt; }
    int runModal(QDialog&) override { return QDialog::Rejected; }
};

// Installs a fake for one scope.
class ScopedFakeUiServices {
public:
    ScopedFakeUiServices() { setUiServicesForTesting(&fake); }
    ~ScopedFakeUiServices() { setUiServicesForTesting(nullptr); }
    FakeUiServices fake;
};

}  // namespace quenlor
