#pragma once
// Self-drawn grid of named registers: each cell a name right-aligned in the
// name colour and a value in hexadecimal, unsigned or signed decimal, one to
// five registers a row. Changed values are drawn red; registers named
// "RESERVED" leave an empty cell that cannot be edited. Values are edited in
// place with CMyEdit and stored through the virtual ModifyData.
#include <QAbstractScrollArea>
#include <QFont>
#include <QPointer>
#include <QRect>
#include <cstdint>
#include <vector>

#include "gui/gui_export.h"
#include "gui/memory_layout.h"
#include "gui/my_edit.h"
#include "gui/register_layout.h"

// The caller's description of one register, kept by the caller while the view
// shows it.
struct _GUI_REGISTER {
    char name[17];  // "RESERVED" marks a gap
    uint8_t digits; // hex digits of the value
    uint8_t bits;   // bit width, for the signed display
};

class GUI_EXPORT CRegisters : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CRegisters(QWidget* parent = nullptr);
    ~CRegisters() override;

    // Stores an edited value; false for an index past the registers.
    virtual bool ModifyData(unsigned index, unsigned value);
    virtual bool Create(uint32_t style, const QRect& rect, QWidget* parent, unsigned id);

    // A new group: zero-filled values; the name and value columns only grow.
    // Both it and SetData close an open editor and forget the current register.
    void SetRegisterGroup(int group, unsigned count, const _GUI_REGISTER* registers);
    void SetData(const uint32_t* values, unsigned count);
    // Keeps the values of the registers that remain.
    void SetLength(unsigned count);

    void SetTextFont(const QFont& font);
    void SetTextColor(uint32_t colorRef) { m_crText = colorRef; }
    void SetRegisterColor(uint32_t colorRef) { m_crName = colorRef; }
    void SetBkColor(uint32_t colorRef) { m_crBack = colorRef; }
    void SetAutoAdjust(bool autoAdjust) { m_bAutoAdjust = autoAdjust; }

    bool IsRegisterReserved(int index) const;
    void EnsureVisible(int index);
    void UpdateScrollbars();
    CMyEdit* GetEditCtrl() const { return m_pEdit.data(); }

    // The edit protocol, as the editor sends it.
    void OnEditFinished(int code, const QString& text);
    void OnEditMove(int direction);

    int CellCount() const;
    quenlor::gui::GridScroll Scroll() const { return {CellCount(), m_nPerRow, m_nRows}; }
    quenlor::gui::RegisterGrid Grid() const;

    unsigned m_nLength = 0;
    int m_nGroup = 0;
    const _GUI_REGISTER* m_pRegisters = nullptr;
    unsigned m_nRegisterCount = 0;  // records behind m_pRegisters
    int m_nPerRow = 3;
    int m_nRows = 8;
    int m_nTopIndex = 0;
    int m_nRowHeight = 2;
    int m_nEditIndex = -1;
    uint32_t m_crText = 0x000000;
    uint32_t m_crBack = 0xFFFFFF;
    uint32_t m_crName = 0x008000;
    QFont m_font;
    std::vector<uint32_t> m_pData;
    std::vector<uint32_t> m_pShown;
    int m_nLeftGap = 1;
    int m_nNameGap = 1;
    int m_nValueGap = 2;
    int m_nCharWidth = 0;
    bool m_bLayoutDirty = true;
    bool m_bAutoAdjust = true;
    QRect m_rcEdit;
    QPointer<CMyEdit> m_pEdit;
    unsigned m_nMaxName = 0;
    unsigned m_nMaxData = 0;
    int m_nDisplayMode = quenlor::gui::kRegisterHex;

protected:
    void EditData(int index);
    int CalPos(QPoint point) const;
    QRect CalRect(int index) const;
    unsigned CalMaxNameWidth() const;
    unsigned CalMaxDataWidth() const;
    QString GetDisplayName(int index) const;
    QString GetDisplayData(int index) const;
    // Characters of the register's value in the current mode.
    int ValueChars(int index) const;

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void Layout();
    void CloseEditor();
    void ForgetEdit();
    void GrowColumns();
    std::vector<bool> ReservedMap() const;
    QString NameOf(int index) const;

    bool m_bSyncingBar = false;
};
