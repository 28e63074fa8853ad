#pragma once
// Self-drawn grid of named registers: each cell a name right-aligned in the
// name colour and a value in hexadecimal, unsigned or signed decimal, one to
// five registers a row. Changed values are drawn red; registers named
// "RESERVED" leave an empty cell that cannot be edited. Values are edited in
// place with CMyEdit and stored through the virtual ModifyData.
#include <QRect>
#include <cstdint>
#include <vector>

#include "gui/cell_grid.h"
#include "gui/gui_export.h"
#include "gui/register_layout.h"

// The caller's description of one register, kept by the caller while the view
// shows it.
struct _GUI_REGISTER {
    char name[17];  // "RESERVED" marks a gap
    uint8_t digits; // hex digits of the value
    uint8_t bits;   // bit width, for the signed display
};

class GUI_EXPORT CRegisters : public CCellGrid {
    Q_OBJECT
public:
    explicit CRegisters(QWidget* parent = nullptr);
    ~CRegisters() override;

    // A new group: zero-filled values; the name and value columns only grow.
    // Both it and SetData close an open editor and forget the current register.
    void SetRegisterGroup(int group, unsigned count, const _GUI_REGISTER* registers);
    void SetData(const uint32_t* values, unsigned count);

    void SetRegisterColor(uint32_t colorRef) { m_crName = colorRef; }
    void SetAutoAdjust(bool autoAdjust) { m_bAutoAdjust = autoAdjust; }

    bool IsRegisterReserved(int index) const;

    void OnEditMove(int direction) override;

    // Only registers with a record count.
    int CellCount() const override;
    quenlor::gui::RegisterGrid Grid() const;

    int m_nGroup = 0;
    const _GUI_REGISTER* m_pRegisters = nullptr;
    unsigned m_nRegisterCount = 0;  // records behind m_pRegisters
    int m_nPerRow = 3;
    uint32_t m_crName = 0x008000;
    int m_nLeftGap = 1;
    int m_nNameGap = 1;
    int m_nValueGap = 2;
    bool m_bAutoAdjust = true;
    unsigned m_nMaxName = 0;
    unsigned m_nMaxData = 0;
    int m_nDisplayMode = quenlor::gui::kRegisterHex;

protected:
    void EditData(int index) override;
    int CalPos(QPoint point) const override;
    QRect CalRect(int index) const;
    unsigned CalMaxNameWidth() const;
    unsigned CalMaxDataWidth() const;
    QString GetDisplayName(int index) const;
    QString GetDisplayData(int index) const;
    // Characters of the register's value in the current mode.
    int ValueChars(int index) const;

    int PerRow() const override { return m_nPerRow; }
    std::optional<uint32_t> ReadEdit(int index, const QString& text) const override;
    int NextEditable(int index) const override;
    void FitCells(bool resized) override;
    void PaintCells(QPainter& painter, const QRect& dirty) override;

    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void GrowColumns();
    std::vector<bool> ReservedMap() const;
    QString NameOf(int index) const;
};
