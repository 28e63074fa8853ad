#pragma once
// What the self-drawn grids of values (memory cells, registers) share: the
// value arrays and the copy last painted, which draws changed values red;
// the in-place editor (CMyEdit) and its protocol; the view's keys, scroll bar
// and wheel. The views lay out, paint and hit-test their own cells.
#include <QAbstractScrollArea>
#include <QFont>
#include <QPointer>
#include <QRect>
#include <cstdint>
#include <optional>
#include <vector>

#include "gui/gui_export.h"
#include "gui/memory_layout.h"
#include "gui/my_edit.h"

class QPainter;

class GUI_EXPORT CCellGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CCellGrid(QWidget* parent = nullptr);
    ~CCellGrid() override;

    // Stores an edited value; false for an index past the cells.
    virtual bool ModifyData(unsigned index, unsigned value);

    // Child window with the given style bits; the control id becomes the
    // objectName. In a docking bar the view becomes the bar's focus child.
    virtual bool Create(uint32_t style, const QRect& rect, QWidget* parent, unsigned id);

    // Keeps the values of the cells that remain; new cells are 0.
    void SetLength(unsigned length);

    // Font and colours (0x00BBGGRR) take effect at the next paint.
    void SetTextFont(const QFont& font);
    void SetTextColor(uint32_t colorRef) { m_crText = colorRef; }
    void SetBkColor(uint32_t colorRef) { m_crBack = colorRef; }

    void UpdateScrollbars();
    void EnsureVisible(int index);
    CMyEdit* GetEditCtrl() const { return m_pEdit.data(); }

    // The edit protocol, as the editor sends it.
    void OnEditFinished(int code, const QString& text);
    virtual void OnEditMove(int direction) = 0;

    // Cells the arrays hold; owners write m_pData directly.
    virtual int CellCount() const;
    quenlor::gui::GridScroll Scroll() const { return {CellCount(), PerRow(), m_nRows}; }

    unsigned m_nLength = 0;
    int m_nRows = 8;
    int m_nTopIndex = 0;
    int m_nRowHeight = 2;
    int m_nEditIndex = -1;
    uint32_t m_crText = 0x000000;
    uint32_t m_crBack = 0xFFFFFF;
    QFont m_font;
    std::vector<uint32_t> m_pData;
    std::vector<uint32_t> m_pShown;
    int m_nCharWidth = 0;
    bool m_bLayoutDirty = true;
    QRect m_rcEdit;
    QPointer<CMyEdit> m_pEdit;

protected:
    // Cells a row, under the name each view keeps them.
    virtual int PerRow() const = 0;
    // The cell under a point of the viewport, or -1.
    virtual int CalPos(QPoint point) const = 0;
    // Opens the editor over a cell that can be edited, which becomes the current one.
    virtual void EditData(int index) = 0;
    // The editor's text as a value of the cell; nullopt when no digit was read.
    virtual std::optional<uint32_t> ReadEdit(int index, const QString& text) const = 0;
    // The cell that an accept-and-next goes on to, or -1.
    virtual int NextEditable(int index) const = 0;
    // Sets the cells per row and rows for the viewport: before a paint that
    // follows a change, or after a resize (`resized`).
    virtual void FitCells(bool resized) = 0;
    // Draws the cells over the cleared background; `dirty` is the area to paint.
    virtual void PaintCells(QPainter& painter, const QRect& dirty) = 0;

    // Copies `count` values (none from a null array), none marked changed,
    // after closing the editor and forgetting the current cell; returns how
    // many were copied.
    unsigned CopyData(const uint32_t* values, unsigned count);
    // The editor over `value`, the cell's value area, with the given text.
    void OpenEditor(int index, const QRect& value, const QString& text, int maxLength);
    void CloseEditor();
    void ForgetEdit();
    // The cell becomes the current one, is scrolled into view and edited.
    void EditAt(int index);
    // The pen of a cell's value: red when it changed since it was last
    // painted. From now on the value counts as painted.
    QColor TakeValueColor(int index);
    // Measures the font, fits the cells and sets the scroll bar.
    void Layout();

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    bool m_bSyncingBar = false;
};
