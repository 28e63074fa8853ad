#pragma once
// Static controls that paint themselves as one solid colour, and the same
// with a picture drawn over it.
#include <QLabel>
#include <QPixmap>
#include <QString>
#include <cstdint>

#include "gui/gui_export.h"

class GUI_EXPORT CColorStatic : public QLabel {
    Q_OBJECT
public:
    explicit CColorStatic(QWidget* parent = nullptr);
    ~CColorStatic() override;

    // A 0x00BBGGRR colour word.
    void SetBackColor(uint32_t colorRef);
    uint32_t GetColor() const { return m_crBack; }

    QString m_strText;  // drawn on one line, vertically centred, when not empty
    uint32_t m_crBack;  // the grey-text colour until set

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Shares the colour static's background, text and colour calls.
class GUI_EXPORT CImageStatic : public CColorStatic {
    Q_OBJECT
public:
    explicit CImageStatic(QWidget* parent = nullptr);
    ~CImageStatic() override;

    // Drawn unscaled at the top-left corner; repaints at once.
    void SetDisplayBitmap(const QPixmap& bitmap);

    QPixmap m_hBitmap;  // none until set

protected:
    void paintEvent(QPaintEvent* event) override;
};
