#pragma once
// Dialog answers and readings shared by the frame's tests.
#include <QComboBox>
#include <QDialog>
#include <QStringList>
#include <QWizard>
#include <functional>

#include "ide/shell/project_wizard.h"

namespace quenlor::ide::test {

// Runs the new-project wizard as a user would: Next, the device, Next,
// Finish. Any other dialog is cancelled.
inline std::function<int(QDialog&)> newProjectWizardAnswer(const QString& device) {
    return [device](QDialog& dialog) {
        auto* wizard = qobject_cast<QWizard*>(&dialog);
        if (!wizard) return int(QDialog::Rejected);
        wizard->show();
        wizard->next();
        auto* page = qobject_cast<CWizardDevice*>(wizard->currentPage());
        if (!page) return int(QDialog::Rejected);
        page->deviceCombo()->setCurrentText(device);
        wizard->next();
        wizard->button(QWizard::FinishButton)->click();
        return wizard->result();
    };
}

inline QStringList comboItems(const QComboBox& combo) {
    QStringList list;
    for (int i = 0; i < combo.count(); ++i) list << combo.itemText(i);
    return list;
}

}  // namespace quenlor::ide::test
