#pragma once
// Self-drawn editor of a byte buffer whose cells hold four bits each: every
// cell shows as the hex digit of its low four bits, sixteen to a line in two
// groups after a four-digit address column. Cells changed since they were
// last painted are drawn red. The editing rules live in HexEditModel; the
// owner hooks in through ModifyData, ModifyDlg and QueryModifyEnable.
#include <QAbstractScrollArea>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>
#include <vector>

#include "gui/gui_export.h"
#include "gui/hex_edit_model.h"

namespace quenlor::gui {

struct DataLineLayout {
    int perLine = 16;
    bool groupGap = true;
};
// Cells per line for a client area `chars` characters wide: (chars - 7) / 2
// when that is more than 1, at most 16, which also brings the group gap;
// otherwise `current` stays.
GUI_EXPORT DataLineLayout dataLineLayout(int chars, DataLineLayout current);
// Address column of the line starting at `firstCell`: "%04X - ", or eight
// digits and a blank when wide.
GUI_EXPORT QString dataLineAddress(int firstCell, bool wide);

}  // namespace quenlor::gui

class GUI_EXPORT CDataMemEdit : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CDataMemEdit(QWidget* parent = nullptr);
    ~CDataMemEdit() override;

    // As CMemory::Create: child window with the given style bits, the control
    // id as the objectName.
    virtual bool Create(uint32_t style, const QRect& rect, QWidget* parent, unsigned id);

    // Copies `length` bytes. The shown copy keeps its values (cells that differ
    // from it are red at the next paint) and follows the length.
    void SetData(const char* bytes, unsigned length);
    // Keeps the cells that remain; new cells are 0.
    void SetLength(unsigned length);
    unsigned GetLength() const { return unsigned(m_model.Count()); }
    std::vector<uint8_t> GetData() const;

    void SetTextColor(uint32_t colorRef) { m_crText = colorRef; }
    void SetBkColor(uint32_t colorRef) { m_crBack = colorRef; }
    void SetTextFont(const QFont& font);

    // Hooks: after a hex digit is stored (true moves the caret on); before a
    // character or an edit request is taken and on a double click on a cell;
    // whether typed characters may change cells.
    virtual bool ModifyData(unsigned index, unsigned value);
    virtual bool ModifyDlg();
    virtual bool QueryModifyEnable();

    bool IsSelected() const { return m_model.HasSelection(); }
    // (-1, -1) clears.
    void SetSel(int start, int end);
    void SelInsert(int position, int count);
    void SelDelete(int start, int end);
    void Move(int across, int down);
    // A cell outside the window brings its line a third of the window below
    // the top.
    void ScrollIntoView(int cell);
    void UpdateScrollbars();
    void CreateAddressCaret();
    void CreateEditCaret();
    void RepositionCaret(int cell);
    // The cell under a point of the viewport, or -1; sets the caret area.
    int CalcPos(QPoint point);
    void UpdateUI();

    const quenlor::gui::HexEditModel& Model() const { return m_model; }
    QRect CaretRect() const { return QRect(m_ptCaret, QSize(m_nCaretWidth, m_nLineHeight)); }
    bool CaretShown() const { return m_bCaretShown; }
    // The cell's rectangle in the viewport (its digit).
    QRect CellRect(int cell) const;

    std::vector<uint8_t> m_pShown;
    int m_nPerLine = 16;
    int m_nLines = 1;
    bool m_bShowAddress = true;
    bool m_bShowHex = true;
    bool m_bShowChars = false;
    bool m_bWideAddress = false;
    bool m_bGroupGap = true;
    int m_nCellChars = 2;
    int m_nCharWidth = 0;
    int m_nLineHeight = 1;
    int m_nHexX = 0;
    int m_nCharsX = 0;
    int m_nHScroll = 0;
    bool m_bLayoutDirty = true;
    QPoint m_ptCaret;
    QFont m_font;
    uint32_t m_crText = 0x000000;
    uint32_t m_crBack = 0xFFFFFF;

protected:
    // Requests the editor sends to itself; nothing acts on them here.
    virtual void OnEditCopy() {}
    virtual void OnEditPaste() {}
    virtual void OnEditCut() {}
    virtual void OnEditClear() {}
    virtual void OnEditUndo() {}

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
    void Measure();
    void Layout();
    quenlor::gui::HexGrid Grid() const;
    int AddressChars() const { return m_bWideAddress ? 9 : 7; }
    int CellX(int column) const;
    void Changed();

    quenlor::gui::HexEditModel m_model;
    int m_nCaretWidth = 1;
    bool m_bCaretShown = false;
    bool m_bSyncingBars = false;
};
