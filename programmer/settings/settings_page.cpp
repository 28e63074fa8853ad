/*
 * Base behaviour shared by settings pages. It keeps the context passed at construction, can eat
 * Escape, Return and Enter so they never reach the sheet, and puts the context's dialog font on
 * children that carry text.
 */
#include "programmer/settings/settings_page.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace quenlor {

SettingsPage::SettingsPage(const SettingsContext& context, bool swallowKeys, QWidget* parent)
    : QWidget(parent), context_(context), swallowKeys_(swallowKeys) {}

// The default ignores the request; pages with dependent fields override it.
void SettingsPage::OnEnableFields(bool) {}

void SettingsPage::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // The key is accepted and the base handler is skipped, so it goes no further up to the dialog.
    if (swallowKeys_ && (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsPage::ApplyDialogFont() {
    // findChildren searches recursively, so controls inside group boxes are reached too. Widgets
    // created after this call keep their own font.
    for (QWidget* w : findChildren<QWidget*>()) {
        if (qobject_cast<QLabel*>(w) || qobject_cast<QGroupBox*>(w) || qobject_cast<QLineEdit*>(w) ||
            qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QAbstractItemView*>(w) ||
            qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w))
            w->setFont(context_.dialogFont);
    }
}

}  // namespace quenlor
