#pragma once
// Self-drawn hex editor of 16-bit words: an address column, eight four-digit
// words a row and an optional character column, with a caret on one digit or
// character, keyboard and mouse selection, erasing to 0xFFFF and insertion of
// zero words. The editing rules live in the control library's HexEditModel.
#include <QAbstractScrollArea>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gui/hex_edit_model.h"

namespace quenlor::ide {

class CBufferEdit : public QAbstractScrollArea {
    Q_OBJECT
public:
    // Caret parts: the address and character columns and the four digits,
    // most significant first.
    enum CaretPart : int { kPartAddress = 0, kPartChars = 1, kPartDigit1 = 4, kPartDigit2 = 3, kPartDigit3 = 5,
                           kPartDigit4 = 6 };

    explicit CBufferEdit(QWidget* parent = nullptr);
    ~CBufferEdit() override;

    // Child window with the given style bits; the control id becomes the
    // objectName. Sets the font, black text and the IDE's background colour.
    bool Create(uint32_t style, const QRect& rect, QWidget* parent, unsigned id);

    // The control edits its own copy; an empty buffer leaves it without one.
    void SetBuffer(const uint16_t* words, size_t count);
    std::vector<uint16_t> GetBuffer() const;

    const quenlor::gui::HexEditModel& Model() const { return m_model; }
    int CaretPart() const;
    // The caret's position in the viewport, and whether it is drawn.
    QPoint CaretPos() const { return m_ptCaret; }
    bool CaretShown() const { return m_bCaretShown; }

    static constexpr int kWordsPerRow = 8;
    static constexpr int kCellChars = 5;   // four digits and a blank

    bool m_bShowAddress = true;
    bool m_bShowHex = true;
    bool m_bShowChars = false;
    bool m_bWideAddress = false;
    int m_nRows = 1;
    int m_nColumns = 1;
    int m_nLineHeight = -1;
    int m_nCharWidth = 8;
    bool m_bMetricsDirty = true;
    int m_nAddrX = 0;
    int m_nHexX = 0;
    int m_nCharsX = 0;
    int m_nHScroll = 0;
    QFont m_font;
    uint32_t m_crText = 0x000000;
    uint32_t m_crBack = 0xFFFFFF;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void Metrics();
    void UpdateScrollbars();
    void PlaceCaret();
    quenlor::gui::HexGrid Grid() const;
    void Changed();

    quenlor::gui::HexEditModel m_model;
    QPoint m_ptCaret{8, 0};
    bool m_bCaretShown = false;
    bool m_bSyncingBars = false;
};

}  // namespace quenlor::ide
