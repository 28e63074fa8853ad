#pragma once
// The editor's Find and Replace dialogs and the searches they run on a view.
#include <QDialog>

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QsciScintilla;

namespace quenlor::ide {

struct FindRequest {
    QString what;
    QString with;
    bool matchCase = false;
    bool wholeWord = false;
    bool backwards = false;
};

class CFindDlg : public QDialog {
    Q_OBJECT
public:
    explicit CFindDlg(const FindRequest& start, QWidget* parent = nullptr);
    FindRequest Request() const;

    QLineEdit* what;
    QCheckBox* matchCase;
    QCheckBox* wholeWord;
    QRadioButton* up;
};

class CReplaceDlg : public QDialog {
    Q_OBJECT
public:
    // Results besides Rejected.
    enum Action { FindNext = 1, ReplaceOne = 10, ReplaceAll = 11 };
    explicit CReplaceDlg(const FindRequest& start, QWidget* parent = nullptr);
    FindRequest Request() const;

    QLineEdit* what;
    QLineEdit* with;
    QCheckBox* matchCase;
    QCheckBox* wholeWord;
};

// Selects the next match from the caret; false when there is none.
bool FindNext(QsciScintilla& view, const FindRequest& request);
// Replaces the selection when it is a match, then selects the next match.
bool ReplaceSelection(QsciScintilla& view, const FindRequest& request);
// Replaces every match in the text as one undo step; returns the count.
int ReplaceAll(QsciScintilla& view, const FindRequest& request);

}  // namespace quenlor::ide
