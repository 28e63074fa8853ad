#pragma once
// Answers the new-file dialog as a user would: a name typed into a folder,
// a type picked from the list. Any other dialog is cancelled.
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <functional>
#include <string>

#include "ide/shell/small_dialogs.h"

namespace quenlor::ide::test {

inline std::function<int(QDialog&)> newFileAnswer(const std::string& folder, const QString& name, int typeRow = 2) {
    return [=](QDialog& dialog) {
        auto* newFile = qobject_cast<CNewFileDlg*>(&dialog);
        if (!newFile) return int(QDialog::Rejected);
        newFile->location->setText(QString::fromStdString(folder));
        newFile->types->setCurrentRow(typeRow);
        newFile->name->setText(name);
        newFile->accept();
        return newFile->result();
    };
}

}  // namespace quenlor::ide::test
