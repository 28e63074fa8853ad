#pragma once
// Modeless "Search..." dialog of the disassembly window: finds text in the
// window's lines up or down from a current line, wrapping round. Closing it
// only hides it; F3 searches again.
#include <QDialog>
#include <QString>
#include <vector>

#include "gui/gui_export.h"
#include "gui/output_wnd.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;
class CDisassemblyWnd;

class GUI_EXPORT CSearchDlg : public QDialog {
    Q_OBJECT
public:
    explicit CSearchDlg(CDisassemblyWnd* parent);

    // Builds the controls and the title; call once before showing.
    bool Create();

    // Walks `lines` from `curLine` in `direction` (0 up, 1 down); see
    // quenlor::gui::searchLines.
    static int SearchText(const std::vector<OutputLine>& lines, const QString& text, int direction, int matchCase,
                          int& curLine);
    // The message box of a search that found nothing.
    static void ShowNotFound(QWidget* parent, const QString& text);

    // "Search": takes the controls' values and searches the window's lines.
    void OnSearch();

    QString m_strFind;
    int m_bMatchCase = 0;
    int m_nDirection = 1;
    QString m_strWindowName;
    CDisassemblyWnd* m_pParent = nullptr;
    unsigned m_nTemplateId = 188;
    int m_nCurLine = 0;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

public slots:
    void reject() override;

private:
    void UpdateData();

    QLineEdit* m_pEdit = nullptr;
    QCheckBox* m_pMatchCase = nullptr;
    QRadioButton* m_pUp = nullptr;
    QRadioButton* m_pDown = nullptr;
};
