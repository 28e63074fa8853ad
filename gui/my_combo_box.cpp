/*
 * Paints a flat, raised or pressed frame over the combo box that Qt has already drawn. paintEvent
 * picks the state from m_bPressed, then m_bHot or focus, and DrawCombo lays a two-colour outer
 * ring, an inner ring and the drop button's edges. The mouse, focus and hidePopup handlers set
 * those flags and request a repaint, so the frame follows the pointer and the left button.
 */
#include "gui/my_combo_box.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace {

// Windows-style 3-D frame: top and left edges in one colour, bottom and right
// in the other, on the rectangle's outermost pixels.
void draw3dRect(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    // An empty rectangle draws nothing; the top and left edges stop one pixel short so the bottom
    // and right edges own the far corners.
    if (r.width() <= 0 || r.height() <= 0) return;
    p.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), topLeft);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), topLeft);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
}

// The system colours do not change with the control's state.
QColor sysColor(const QWidget* w, QPalette::ColorRole role) { return w->palette().color(QPalette::Active, role); }

}  // namespace

CMyComboBox::CMyComboBox(QWidget* parent) : QComboBox(parent) {
    // The control draws its own frame.
    setFrame(false);
}

CMyComboBox::~CMyComboBox() = default;

int CMyComboBox::Offset() const { return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this); }

void CMyComboBox::DrawCombo(QPainter& painter, int state, const QColor& topLeft, const QColor& bottomRight) {
    const QColor face = sysColor(this, QPalette::Button);
    const QColor highlight = sysColor(this, QPalette::Light);
    const QColor shadow = sysColor(this, QPalette::Dark);

    QRect rc = rect();
    draw3dRect(painter, rc, topLeft, bottomRight);
    rc.adjust(1, 1, -1, -1);
    // The inner ring uses the button face when enabled and the light colour when disabled.
    draw3dRect(painter, rc, isEnabled() ? face : highlight, isEnabled() ? face : highlight);
    rc.adjust(1, 1, -1, -1);

    QRect button = rc;
    // The drop button is the right-most Offset() pixels of the rectangle inside both rings.
    button.setLeft(rc.right() + 1 - Offset());
    draw3dRect(painter, button, face, face);
    draw3dRect(painter, button.adjusted(1, 1, -1, -1), face, face);
    // A disabled control gets no state frame round the button.
    if (!isEnabled()) return;

    // The button is stretched one pixel up and down so its frame lies on the inner ring.
    button.adjust(0, -1, 0, 1);
    switch (state) {
    case kComboFlat:
        draw3dRect(painter, button.adjusted(-1, 0, 0, 0), highlight, highlight);
        break;
    case kComboRaised:
        draw3dRect(painter, button, highlight, shadow);
        break;
    case kComboPressed:
        // Moving the frame by (1, 1) with the colours swapped gives the sunken look.
        draw3dRect(painter, button.translated(1, 1), shadow, highlight);
        break;
    default:
        break;
    }
}

void CMyComboBox::paintEvent(QPaintEvent* event) {
    // The base class paints first; the frames are drawn over its output.
    QComboBox::paintEvent(event);
    QPainter painter(this);
    const QColor face = sysColor(this, QPalette::Button);
    const QColor highlight = sysColor(this, QPalette::Light);
    const QColor shadow = sysColor(this, QPalette::Dark);
    // The pressed state wins over the hot and focused ones.
    if (m_bPressed)
        DrawCombo(painter, kComboPressed, shadow, highlight);
    else if (m_bHot || hasFocus())
        DrawCombo(painter, kComboRaised, shadow, highlight);
    else
        DrawCombo(painter, kComboFlat, face, face);
}

void CMyComboBox::enterEvent(QEnterEvent* event) {
    m_bHot = true;
    update();
    QComboBox::enterEvent(event);
}

void CMyComboBox::leaveEvent(QEvent* event) {
    m_bHot = false;
    update();
    QComboBox::leaveEvent(event);
}

void CMyComboBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_bPressed = true;
        update();
    }
    QComboBox::mousePressEvent(event);
}

void CMyComboBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_bPressed = false;
        update();
    }
    QComboBox::mouseReleaseEvent(event);
}

// The release that ends a press lands on the drop-down list while it is open.
void CMyComboBox::hidePopup() {
    QComboBox::hidePopup();
    // Without this reset the frame would stay pressed after a choice from the list.
    if (m_bPressed) {
        m_bPressed = false;
        update();
    }
}

void CMyComboBox::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    // Focus decides between the raised and flat frames, so each focus change repaints.
    update();
}

void CMyComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    update();
}
