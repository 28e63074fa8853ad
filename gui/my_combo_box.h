#pragma once
// Combo box drawn flat, with a raised frame while the mouse is over it or it
// has the focus and a pressed one while the left button is held on it.
#include <QColor>
#include <QComboBox>

#include "gui/gui_export.h"

class QPainter;

// Drawing states of DrawCombo.
enum : int {
    kComboFlat = 1,
    kComboRaised = 2,
    kComboPressed = 4,
};

class GUI_EXPORT CMyComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit CMyComboBox(QWidget* parent = nullptr);
    ~CMyComboBox() override;

    // Draws the frames for `state` over the painted control: a 3-D frame in
    // the two colours round it and the drop button's edges.
    void DrawCombo(QPainter& painter, int state, const QColor& topLeft, const QColor& bottomRight);
    // Width of the drop button: the style's scroll-bar extent.
    int Offset() const;

    bool m_bPressed = false;  // left button held
    bool m_bHot = false;      // mouse over this combo box

    void hidePopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};
