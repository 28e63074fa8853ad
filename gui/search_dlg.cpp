/*
 * Modeless find dialog for a CDisassemblyWnd. Create builds the controls once and fills them from
 * the stored find text, case flag and direction; OnSearch reads them back, searches the parent's
 * lines under the parent's lock starting from m_nCurLine, and either highlights the hit or shows a
 * message. F3 repeats the search while the dialog has focus, and closing only hides the dialog, so
 * the stored state and controls survive for the next search.
 */
#include "gui/search_dlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "gui/disassembly_wnd.h"
#include "gui/line_search.h"
#include "platform/qt/ui_services.h"

CSearchDlg::CSearchDlg(CDisassemblyWnd* parent) : QDialog(parent), m_pParent(parent) {
    // The objectName carries the template id.
    setObjectName(QString::number(m_nTemplateId));
    setModal(false);
}

bool CSearchDlg::Create() {
    // Create runs once: an existing edit field means the controls are already built and filled.
    if (m_pEdit) return true;
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(10);
    setFont(font);

    auto* findRow = new QHBoxLayout;
    findRow->addWidget(new QLabel(QStringLiteral("Find : "), this));
    m_pEdit = new QLineEdit(this);
    // Object names carry the control ids of the fields and buttons.
    m_pEdit->setObjectName(QStringLiteral("1075"));
    findRow->addWidget(m_pEdit);

    m_pMatchCase = new QCheckBox(QStringLiteral("Match Case"), this);
    m_pMatchCase->setObjectName(QStringLiteral("1014"));

    auto* direction = new QGroupBox(QStringLiteral("Direction"), this);
    auto* directionRow = new QHBoxLayout(direction);
    m_pUp = new QRadioButton(QStringLiteral("Up"), direction);
    m_pUp->setObjectName(QStringLiteral("1076"));
    m_pDown = new QRadioButton(QStringLiteral("Down"), direction);
    m_pDown->setObjectName(QStringLiteral("1021"));
    directionRow->addWidget(m_pUp);
    directionRow->addWidget(m_pDown);

    auto* search = new QPushButton(QStringLiteral("Search"), this);
    search->setObjectName(QStringLiteral("1"));
    search->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("2"));
    connect(search, &QPushButton::clicked, this, &CSearchDlg::OnSearch);
    connect(close, &QPushButton::clicked, this, &CSearchDlg::reject);

    auto* options = new QHBoxLayout;
    options->addWidget(m_pMatchCase);
    options->addWidget(direction);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(search);
    buttons->addWidget(close);
    buttons->addStretch();
    auto* fields = new QVBoxLayout;
    fields->addLayout(findRow);
    fields->addLayout(options);
    auto* top = new QHBoxLayout(this);
    top->addLayout(fields);
    top->addLayout(buttons);

    m_pEdit->setText(m_strFind);
    m_pMatchCase->setChecked(m_bMatchCase != 0);
    (m_nDirection == 0 ? m_pUp : m_pDown)->setChecked(true);
    setWindowTitle(QStringLiteral("Search in ") + m_strWindowName);
    return true;
}

int CSearchDlg::SearchText(const std::vector<OutputLine>& lines, const QString& text, int direction, int matchCase,
                           int& curLine) {
    // curLine is taken by reference, so searchLines can move the start of the next search.
    return quenlor::gui::searchLines(lines, text, direction, matchCase != 0, curLine);
}

void CSearchDlg::ShowNotFound(QWidget* parent, const QString& text) {
    quenlor::uiServices().messageBox(parent, QStringLiteral("Search Over, can't find string \"%1\".").arg(text),
                                     QString(), quenlor::MB_OK | quenlor::MB_ICONINFORMATION);
}

void CSearchDlg::UpdateData() {
    // Before Create there are no controls, and the stored values stay as they are.
    if (!m_pEdit) return;
    m_strFind = m_pEdit->text();
    m_bMatchCase = m_pMatchCase->isChecked() ? 1 : 0;
    m_nDirection = m_pUp->isChecked() ? 0 : 1;
}

void CSearchDlg::OnSearch() {
    UpdateData();
    // An empty find text or a missing parent makes the search do nothing.
    if (m_strFind.isEmpty() || !m_pParent) return;
    int hit;
    {
        // The lock covers only the search; it is released before HighlightLine and the message
        // box, so neither runs while the lines are held.
        auto lock = m_pParent->LockLines();
        hit = SearchText(m_pParent->m_arrLines, m_strFind, m_nDirection, m_bMatchCase, m_nCurLine);
    }
    if (hit < 0)
        ShowNotFound(this, m_strFind);
    else
        m_pParent->HighlightLine(unsigned(hit));
}

bool CSearchDlg::event(QEvent* event) {
    // Accepting the override for a plain F3 keeps any shortcut elsewhere from taking it, so the
    // key reaches keyPressEvent.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_F3 && key->modifiers() == Qt::NoModifier) {
            event->accept();
            return true;
        }
    }
    return QDialog::event(event);
}

void CSearchDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F3 && event->modifiers() == Qt::NoModifier) {
        event->accept();
        OnSearch();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CSearchDlg::reject() {
    // Hiding instead of ending the dialog keeps its controls and state, and the next Create
    // returns at once.
    hide();
}
