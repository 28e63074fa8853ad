#pragma once
// The editor's Find and Replace dialogs and the searches they run on a view.
#include <QDialog>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPushButton;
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

// Both dialogs stay open while the user searches: each button runs its
// action on the document and the dialog waits for the next one until it is
// closed. Enter is Find Next.
class CFindDlg : public QDialog {
    Q_OBJECT
public:
    CFindDlg(const FindRequest& start, std::function<void(const FindRequest&)> findNext, QWidget* parent = nullptr);
    FindRequest Request() const;

    QLineEdit* what;
    QCheckBox* matchCase;
    QCheckBox* wholeWord;
    QRadioButton* up;
    QPushButton* findNextButton;
};

class CReplaceDlg : public QDialog {
    Q_OBJECT
public:
    enum Action { FindNext, ReplaceOne, ReplaceAll };
    CReplaceDlg(const FindRequest& start, std::function<void(Action, const FindRequest&)> act,
                QWidget* parent = nullptr);
    FindRequest Request() const;

    QLineEdit* what;
    QLineEdit* with;
    QCheckBox* matchCase;
    QCheckBox* wholeWord;
    QPushButton* findNextButton;
    QPushButton* replaceButton;
    QPushButton* replaceAllButton;
};

// Selects the next match from the caret; false when there is none.
bool FindNext(QsciScintilla& view, const FindRequest& request);
// Replaces the selection when it is a match, then selects the next match.
bool ReplaceSelection(QsciScintilla& view, const FindRequest& request);
// Replaces every match in the text as one undo step; returns the count.
int ReplaceAll(QsciScintilla& view, const FindRequest& request);

}  // namespace quenlor::ide
