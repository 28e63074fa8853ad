/*
 * Implements the status light. It keeps its back and text colours as colorref values and copies
 * them into the palette's Window and WindowText roles, and autoFillBackground makes the Window
 * colour fill the label. A hover over PASS or FAIL saves the verdict text and colour in
 * verdictText_ and verdictColor_ and shows chipText_; leaving restores the saved verdict only
 * while the light still shows what the hover set.
 */
#include "color_static.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPalette>

#include "platform/qt/ui_thread.h"

namespace quenlor {

CColorStatic::CColorStatic(QWidget* parent)
    : QLabel(parent), backColor_(colorRefFromColor(QApplication::palette().color(QPalette::Button))) {
    setObjectName("1004");
    setAlignment(Qt::AlignCenter);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setAutoFillBackground(true);
    setMouseTracking(true);
    QFont f = font();
    // The font is twice the default point size and bold.
    f.setPointSize(f.pointSize() * 2);
    f.setBold(true);
    setFont(f);
    applyColors();
}

void CColorStatic::applyColors() {
    QPalette p = palette();
    p.setColor(QPalette::Window, colorFromColorRef(backColor_));
    p.setColor(QPalette::WindowText, colorFromColorRef(textColor_));
    setPalette(p);
}

void CColorStatic::SetBkColor(uint32_t colorRef) {
    // The change goes through callOnUiThread, and repaint draws the new colour at once rather than
    // at the next update.
    callOnUiThread([&] {
        backColor_ = colorRef;
        applyColors();
        repaint();
    });
}

void CColorStatic::SetLightText(const QString& text) {
    callOnUiThread([&] { setText(text); });
}

void CColorStatic::OnMouseHover() {
    const QString current = text();
    // The text and colour are read before SetBkColor overwrites the colour with the hover shade.
    const uint32_t color = backColor_;
    // Clearing first means a hover over any other text leaves nothing for the leave to restore.
    verdictText_.clear();
    SetBkColor(kLightHover);
    // Only the exact texts "FAIL" and "PASS" count as a verdict.
    if (current == QLatin1String("FAIL") || current == QLatin1String("PASS")) {
        verdictText_ = current;
        verdictColor_ = color;
        emit resetProgressRequested();
        setText(chipText_);
    }
}

void CColorStatic::OnMouseLeave() {
    // Only what the hover itself changed goes back: a state set meanwhile stays.
    if (!verdictText_.isEmpty() && backColor_ == kLightHover && text() == chipText_) {
        SetBkColor(verdictColor_);
        setText(verdictText_);
    } else {
        SetBkColor(kLightChip);
    }
    verdictText_.clear();
}

// The mouse resting on the light for a moment is the hover; entering is enough.
void CColorStatic::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    OnMouseHover();
}

void CColorStatic::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    OnMouseLeave();
}

void CColorStatic::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // A release outside the label after a press inside it emits nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

}  // namespace quenlor
