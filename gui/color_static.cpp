/*
 * Static controls that paint their own background. CColorStatic fills its whole rectangle with
 * m_crBack and draws m_strText on top, leaving QLabel's own text unused. CImageStatic paints all
 * of that, then draws its pixmap clipped to the widget.
 */
#include "gui/color_static.h"

#include <QPainter>

#include "platform/qt/colorref.h"

CColorStatic::CColorStatic(QWidget* parent)
    : QLabel(parent),
      m_crBack(quenlor::colorRefFromColor(palette().color(QPalette::Disabled, QPalette::WindowText))) {}

CColorStatic::~CColorStatic() = default;

void CColorStatic::SetBackColor(uint32_t colorRef) {
    m_crBack = colorRef;
    update();
}

void CColorStatic::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), quenlor::colorFromColorRef(m_crBack));
    if (!m_strText.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_strText);
    }
}

CImageStatic::CImageStatic(QWidget* parent) : CColorStatic(parent) {}

CImageStatic::~CImageStatic() = default;

void CImageStatic::SetDisplayBitmap(const QPixmap& bitmap) {
    m_hBitmap = bitmap;
    repaint();
}

void CImageStatic::paintEvent(QPaintEvent* event) {
    CColorStatic::paintEvent(event);
    if (m_hBitmap.isNull()) return;
    QPainter painter(this);
    // A pixmap larger than the control is cut at its edges.
    painter.setClipRect(rect());
    painter.drawPixmap(QPoint(0, 0), m_hBitmap);
}
