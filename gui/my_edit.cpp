/*
 * In-place editor used by the self-drawn views. openInPlaceEditor places it, fills it and selects
 * the text; event claims the protocol's keys before the frame's shortcuts; keyPressEvent turns
 * Enter, Escape and the move keys into editFinished and editMove and filters typed characters.
 * Losing the focus runs Close, which hides the editor and schedules its deletion once.
 */
#include "gui/my_edit.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>

#include "gui/window_style.h"

namespace quenlor::gui {

bool editAcceptsChar(QChar c, bool anyChar) {
    if (anyChar) return true;
    const char16_t u = c.unicode();
    // Backspace arrives as the character '\b', so it is listed; any other character outside hex
    // digits and '-' is refused.
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'F') || (u >= 'a' && u <= 'f') || u == '\b' || u == '-';
}

int editMoveOfKey(int key) {
    switch (key) {
    case Qt::Key_Up: return kEditMoveUp;
    case Qt::Key_Down: return kEditMoveDown;
    case Qt::Key_Home: return kEditMoveHome;
    case Qt::Key_End: return kEditMoveEnd;
    case Qt::Key_PageDown: return kEditMovePageDown;
    case Qt::Key_PageUp: return kEditMovePageUp;
    default: return -1;
    }
}

void openInPlaceEditor(QLineEdit& edit, uint32_t style, const QRect& rect, const QString& initial) {
    edit.setGeometry(rect);
    edit.setText(initial);
    // Only the kWsVisible bit of the style decides whether the editor is shown.
    edit.setVisible(style & kWsVisible);
    edit.setFocus(Qt::OtherFocusReason);
    edit.selectAll();
}

}  // namespace quenlor::gui

using namespace quenlor::gui;

namespace {

bool isEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// A key press that types text (not a control key, not a shortcut chord).
bool typesText(const QKeyEvent* e) {
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QString t = e->text();
    // Backspace's text is not printable, so it is admitted by name.
    return !t.isEmpty() && (t.at(0).isPrint() || t.at(0) == QLatin1Char('\b'));
}

}  // namespace

CMyEdit::CMyEdit(QWidget* owner, const QString& initial, bool anyChar)
    : m_pOwner(owner), m_strInitial(initial), m_bAnyChar(anyChar) {}

CMyEdit::~CMyEdit() = default;

bool CMyEdit::Create(uint32_t style, const QRect& rect, QWidget* parent, unsigned id) {
    m_dwStyle = style;
    if (parent && parentWidget() != parent) setParent(parent);
    // The control id becomes the object name.
    setObjectName(QString::number(id));
    setFrame(false);
    setTextMargins(1, 0, 1, 0);
    openInPlaceEditor(*this, style, rect, m_strInitial);
    return true;
}

QString CMyEdit::AcceptedText(const QString& text) {
    return text.left(31);
}

bool CMyEdit::event(QEvent* e) {
    // Keys the protocol uses are claimed ahead of the frame's shortcuts.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Typed text is claimed as well, so a character bound to a shortcut still reaches the
        // editor.
        if (isEnter(k->key()) || k->key() == Qt::Key_Escape || editMoveOfKey(k->key()) >= 0 || typesText(k)) {
            e->accept();
            return true;
        }
    }
    return QLineEdit::event(e);
}

void CMyEdit::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    if (isEnter(key)) {
        // Enter is not passed on, so QLineEdit never handles it; the accepted text is cut to 31
        // characters.
        emit editFinished(kEditAccept, AcceptedText(text()));
        return;
    }
    if (key == Qt::Key_Escape) {
        emit editFinished(kEditCancel, QString());
        return;
    }
    if (const int move = editMoveOfKey(key); move >= 0) {
        emit editMove(move);
        return;
    }
    if (typesText(e)) {
        const QChar c = e->text().at(0);
        // A refused character is dropped without reaching QLineEdit.
        if (!editAcceptsChar(c, m_bAnyChar)) return;
        if ((m_dwStyle & kEsUpperCase) && c.isLower()) {
            // A copy of the event carrying the upper-case text is inserted instead, so typing "a"
            // enters "A".
            QKeyEvent upper(e->type(), key, e->modifiers(), e->text().toUpper(), e->isAutoRepeat(), ushort(e->count()));
            QLineEdit::keyPressEvent(&upper);
            return;
        }
    }
    // Left, Right, Delete and the accepted characters get QLineEdit's usual handling.
    QLineEdit::keyPressEvent(e);
}

void CMyEdit::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // The editor's own context menu hands the focus back; it does not end the edit.
    if (e->reason() != Qt::PopupFocusReason) Close();
}

void CMyEdit::Close() {
    // hide() can move the focus away and come back through focusOutEvent; the flag makes that and
    // any later call return at once.
    if (m_bClosing) return;
    m_bClosing = true;
    hide();
    deleteLater();
}

void CMyEdit::paintEvent(QPaintEvent* e) {
    QLineEdit::paintEvent(e);
    // A thin border: the editor is only a text row high, which a styled frame
    // would crowd out.
    if (!(m_dwStyle & kWsBorder)) return;
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}
