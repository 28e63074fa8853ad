#pragma once
// The IDE's memory pages: "Code" (program memory, read once after each
// download), "Data" (the data memory cells on screen, read at every refresh)
// and the "EEPROM" bar's page (the IDE's EEPROM image). They are views: an
// edit in a cell changes nothing.
#include <cstdint>

#include "gui/memory.h"
#include "ide/debug/debug_view_reads.h"

namespace quenlor::ide {

class DebugViewHost;

class CIDEMemory : public CMemory {
    Q_OBJECT
public:
    enum Kind : uint8_t { kCode = 0, kData = 1, kEeprom = 2 };

    CIDEMemory(DebugViewHost& host, QWidget* parent = nullptr);
    ~CIDEMemory() override;

    void SetMemoryArea(Kind kind, int startAddress, unsigned cells, int bitsPerCell);
    void SetDataValid(uint8_t valid) { m_bReload = valid; }
    // Cell i := byte i; no cell shows as changed.
    void SetEepromImage(const uint8_t* bytes, unsigned count);
    // Stores nothing: the pages only show the target.
    bool ModifyData(unsigned index, unsigned value) override;
    void OnRefresh(intptr_t lparam);
    void ApplyColors();

    Kind kind() const { return m_kind; }

    // A row of eight cells beside the addresses; rows for the whole EEPROM
    // image (up to eight, as wheel and keys do not scroll it), four elsewhere.
    QSize minimumSizeHint() const override;
    bool reloadPending() const { return m_bReload != 0; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void ReadCode();
    void ReadData();
    // Reads the locations where the emulator is talked to and shows them
    // from cell `top` on (as code words when `codeWords`).
    void ReadCells(const LocationRead& read, uint32_t top, bool codeWords);

    DebugViewHost& host_;
    Kind m_kind = kCode;
    uint8_t m_bReload = 1;
};

}  // namespace quenlor::ide
