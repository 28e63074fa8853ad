#pragma once
// Answers the window tests give the programmer's own dialogs, as a user would.
#include <QDialog>
#include <QFont>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <functional>

#include "programmer/settings/input_password_dlg.h"
#include "programmer/settings/page_controls.h"
#include "programmer/ui/edit_hex_bin_dlg.h"
#include "programmer/ui/hex_edit_ctrl.h"

namespace quenlor {

// The user clears the password prompt, types `typed` and presses `button`;
// what the prompt showed first is kept.
struct PromptScript {
    PromptScript(const char* t, const char* b = "1") : typed(t), button(b) {}
    const char* typed;
    const char* button;
    QString shown, title;
    bool masked = false;
    QFont font;
    int operator()(QDialog& d) {
        auto* edit = FindNumbered<QLineEdit>(&d, CInputPasswordDlg::IDC_PASSWORD);
        shown = edit->text();
        title = d.windowTitle();
        masked = edit->echoMode() == QLineEdit::Password;
        font = edit->font();
        d.show();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        d.findChild<QPushButton*>(button)->click();
        const int result = d.result();
        d.hide();
        return result;
    }
};

// The user types `typed` at byte `caret` of the data editor and presses
// `button` ("1" OK, "2" Cancel).
inline std::function<int(QDialog&)> dataEditorAnswer(int caret, const char* typed, const char* button) {
    return [=](QDialog& d) {
        auto& editor = dynamic_cast<CEditHexBinDlg&>(d);
        editor.show();
        editor.HexEdit()->SetCaret(caret);
        editor.HexEdit()->setFocus();
        QTest::keyClicks(editor.HexEdit(), typed);
        editor.findChild<QPushButton*>(button)->click();
        const int result = editor.result();
        editor.hide();
        return result;
    };
}

}  // namespace quenlor
