/*
 * Builds the Find and Replace dialogs and the three QScintilla searches they drive. Each dialog is
 * filled from a FindRequest, and its action buttons pass the callback a fresh FindRequest read
 * back from the widgets, skipping the call while the search text is empty. ReplaceSelection builds
 * on FindNext, and ReplaceAll wraps all of its replacements in one undo action.
 */
#include "find_dialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <Qsci/qsciscintilla.h>

namespace quenlor::ide {

namespace {

// A push button that is only ever pressed: Enter reaches the default one.
QPushButton* addActionButton(QDialogButtonBox* box, const QString& text) {
    QPushButton* button = box->addButton(text, QDialogButtonBox::ActionRole);
    // With autoDefault off, a button that has focus does not take over Enter, so Enter stays with
    // the button marked as default.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

CFindDlg::CFindDlg(const FindRequest& start, std::function<void(const FindRequest&)> findNext, QWidget* parent)
    : QDialog(parent) {
    setObjectName("8601");
    setWindowTitle("Find");
    what = new QLineEdit(start.what, this);
    matchCase = new QCheckBox("Match &case", this);
    matchCase->setChecked(start.matchCase);
    wholeWord = new QCheckBox("Match &whole word only", this);
    wholeWord->setChecked(start.wholeWord);
    up = new QRadioButton("&Up", this);
    auto* down = new QRadioButton("&Down", this);
    (start.backwards ? up : down)->setChecked(true);
    auto* buttons = new QDialogButtonBox(this);
    findNextButton = addActionButton(buttons, "&Find Next");
    findNextButton->setDefault(true);
    QPushButton* cancel = addActionButton(buttons, "Cancel");
    // The callback may be empty, and an empty search text never reaches it, even though the
    // disabled button already blocks that while the user types.
    connect(findNextButton, &QPushButton::clicked, this, [this, findNext] {
        if (findNext && !what->text().isEmpty()) findNext(Request());
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(what, &QLineEdit::textChanged, this,
            [this](const QString& text) { findNextButton->setEnabled(!text.isEmpty()); });
    // Set by hand because textChanged does not fire for the starting text.
    findNextButton->setEnabled(!start.what.isEmpty());
    what->selectAll();
    auto* form = new QFormLayout;
    form->addRow("Fi&nd what:", what);
    auto* direction = new QHBoxLayout;
    direction->addWidget(up);
    direction->addWidget(down);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(matchCase);
    layout->addWidget(wholeWord);
    layout->addLayout(direction);
    layout->addWidget(buttons);
}

// backwards comes from Up alone; with stays empty since this dialog has no replace field.
FindRequest CFindDlg::Request() const {
    FindRequest r;
    r.what = what->text();
    r.matchCase = matchCase->isChecked();
    r.wholeWord = wholeWord->isChecked();
    r.backwards = up->isChecked();
    return r;
}

CReplaceDlg::CReplaceDlg(const FindRequest& start, std::function<void(Action, const FindRequest&)> act,
                         QWidget* parent)
    : QDialog(parent) {
    setObjectName("8602");
    setWindowTitle("Replace");
    what = new QLineEdit(start.what, this);
    with = new QLineEdit(start.with, this);
    matchCase = new QCheckBox("Match &case", this);
    matchCase->setChecked(start.matchCase);
    wholeWord = new QCheckBox("Match &whole word only", this);
    wholeWord->setChecked(start.wholeWord);
    auto* buttons = new QDialogButtonBox(this);
    findNextButton = addActionButton(buttons, "&Find Next");
    replaceButton = addActionButton(buttons, "&Replace");
    replaceAllButton = addActionButton(buttons, "Replace &All");
    QPushButton* cancel = addActionButton(buttons, "Cancel");
    findNextButton->setDefault(true);
    for (auto [button, action] : {std::pair{findNextButton, FindNext}, std::pair{replaceButton, ReplaceOne},
                                  std::pair{replaceAllButton, ReplaceAll}}) {
        // A structured binding cannot be captured by a C++17 lambda, so action is copied into an
        // init-capture, giving each button its own Action.
        connect(button, &QPushButton::clicked, this, [this, act, action = action] {
            if (act && !what->text().isEmpty()) act(action, Request());
        });
    }
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto enable = [this] {
        for (QPushButton* b : {findNextButton, replaceButton, replaceAllButton}) b->setEnabled(!what->text().isEmpty());
    };
    connect(what, &QLineEdit::textChanged, this, enable);
    enable();
    what->selectAll();
    auto* form = new QFormLayout;
    form->addRow("Fi&nd what:", what);
    form->addRow("Re&place with:", with);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(matchCase);
    layout->addWidget(wholeWord);
    layout->addWidget(buttons);
}

FindRequest CReplaceDlg::Request() const {
    FindRequest r;
    r.what = what->text();
    r.with = with->text();
    r.matchCase = matchCase->isChecked();
    r.wholeWord = wholeWord->isChecked();
    return r;
}

bool FindNext(QsciScintilla& view, const FindRequest& request) {
    if (request.what.isEmpty()) return false;
    int line = 0, index = 0;
    if (request.backwards && view.hasSelectedText()) {
        // Search backwards from the selection's start, not from inside it.
        int lineTo = 0, indexTo = 0;
        view.getSelection(&line, &index, &lineTo, &indexTo);
    } else {
        view.getCursorPosition(&line, &index);
    }
    // The arguments are: no regular expression, the case and word flags, wrap on, forward unless
    // backwards, start at line and index, and show the match. For example, a backwards search from
    // 3:5 runs up and then wraps to the end.
    return view.findFirst(request.what, false, request.matchCase, request.wholeWord, true, !request.backwards, line,
                          index, true);
}

bool ReplaceSelection(QsciScintilla& view, const FindRequest& request) {
    if (request.what.isEmpty()) return false;
    const QString selected = view.selectedText();
    // Without matchCase the comparison ignores case, so a selected "Foo" matches "foo"; a
    // selection that does not match is left alone.
    const bool matches = request.matchCase ? selected == request.what
                                           : selected.compare(request.what, Qt::CaseInsensitive) == 0;
    if (matches) view.replaceSelectedText(request.with);
    // FindNext runs either way, so a press with no match selected only finds the next one.
    return FindNext(view, request);
}

int ReplaceAll(QsciScintilla& view, const FindRequest& request) {
    if (request.what.isEmpty()) return 0;
    int count = 0;
    // The undo pair brackets every replacement, so one undo restores all of them; with no matches
    // the pair is still balanced.
    view.beginUndoAction();
    // Forward from the top, without wrapping, so replaced text is never searched again.
    bool found = view.findFirst(request.what, false, request.matchCase, request.wholeWord, false, true, 0, 0, false);
    while (found) {
        // replace swaps the match that findFirst or findNext selected, and findNext reuses the
        // settings of that findFirst, so wrapping stays off.
        view.replace(request.with);
        ++count;
        found = view.findNext();
    }
    view.endUndoAction();
    return count;
}

}  // namespace quenlor::ide
