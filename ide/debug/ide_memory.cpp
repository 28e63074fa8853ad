/*
 * Shows target memory in a hex grid. ReadCode and ReadData build one LocationRead for the cells
 * from the top index, and ReadCells passes it to the host as a TargetRead. That read's show
 * callback later copies the values into m_pData and repaints. OnRefresh is the common entry:
 * resize, scroll, wheel, keys and double click call it with 0, and only lparam 1 reloads the
 * EEPROM page from the host's image. Nothing is read while the target runs, and code is reread
 * only while m_bReload is set.
 */
#include "ide/debug/ide_memory.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>
#include <algorithm>
#include <memory>
#include <vector>

#include "gui/hex_edit_keys.h"
#include "gui/memory_layout.h"
#include "ide/debug/debug_list_host.h"
#include "ide/debug/debug_view_reads.h"
#include "ide/debug/ice_debugger.h"
#include "ide/model/project.h"

namespace quenlor::ide {

CIDEMemory::CIDEMemory(DebugViewHost& host, QWidget* parent) : CMemory(parent), host_(host) {}

CIDEMemory::~CIDEMemory() = default;

void CIDEMemory::SetMemoryArea(Kind kind, int startAddress, unsigned cells, int bitsPerCell) {
    m_kind = kind;
    // Bits per cell become hex digits per cell by integer division, e.g. 8 bits gives 2 digits and
    // 16 bits gives 4.
    SetMemory(startAddress, cells, bitsPerCell / 4);
    updateGeometry();
}

void CIDEMemory::SetEepromImage(const uint8_t* bytes, unsigned count) {
    std::vector<uint32_t> values(count);
    // A null `bytes` fills all `count` cells with 0.
    for (unsigned i = 0; i < count; ++i) values[i] = bytes ? bytes[i] : 0;
    SetData(values.data(), count);
    updateGeometry();
}

QSize CIDEMemory::minimumSizeHint() const {
    constexpr int kCellsShown = 8, kRowsShown = 4, kEepromRowsShown = 8;
    const QFontMetrics fm(m_font);
    const int charWidth = std::max(1, fm.horizontalAdvance(QLatin1Char('0')));
    const int rowHeight = std::max(1, fm.height());
    // The EEPROM page asks for the rows gui::totalRows gives for its length at eight cells a row,
    // clamped to 1..8; the other pages ask for four rows.
    const int rows = m_kind == kEeprom ? std::clamp(gui::totalRows(m_nLength, kCellsShown), 1, kEepromRowsShown)
                                       : kRowsShown;
    const int frame = 2 * frameWidth();
    // The address column takes its digits and three more; a cell its digits and one.
    return {charWidth * (m_nAddrDigits + 3) + kCellsShown * charWidth * (m_nCellWidth + 1) +
                verticalScrollBar()->sizeHint().width() + frame,
            (rows + 1) * rowHeight + frame};
}

bool CIDEMemory::ModifyData(unsigned, unsigned) { return true; }

void CIDEMemory::OnRefresh(intptr_t lparam) {
    // While the target runs the page returns before recoloring, so it keeps its last values and
    // colors.
    if (host_.IsTargetRunning()) return;
    switch (m_kind) {
    case kCode:
        // Code is read only while m_bReload is set; ReadCode clears it, so later scrolls of the
        // code page request no read until SetDataValid sets the flag again.
        if (m_bReload) ReadCode();
        break;
    case kData: ReadData(); break;
    case kEeprom:
        // Only lparam 1 reloads the EEPROM image; the refreshes from resize, scroll and input pass
        // 0 and only recolor this page.
        if (lparam == 1) {
            const std::vector<uint8_t>& image = host_.eepromImage();
            const unsigned size = host_.project().device.eepromSize;
            // An image shorter than the device's EEPROM shows blank cells past its end.
            std::vector<uint8_t> bytes(size, 0xFF);
            std::copy_n(image.begin(), std::min<size_t>(image.size(), size), bytes.begin());
            SetEepromImage(bytes.data(), size);
        }
        break;
    }
    // Runs for every kind even when no read was requested; values from a started read arrive later
    // through ReadCells' callback, which recolors and repaints again.
    ApplyColors();
}

void CIDEMemory::ReadCode() {
    // The target is only there once a session or a download has set the link up.
    if (!host_.CanReadTarget()) return;
    // Cleared before the read is requested, so an incomplete read, which the callback drops, is
    // not retried by later refreshes.
    m_bReload = 0;
    const CDeviceInfo& device = host_.project().device;
    // A negative top index reads from cell 0.
    const uint32_t top = static_cast<uint32_t>(std::max(m_nTopIndex, 0));
    if (const std::optional<LocationRead> read = CodePageRead(device, top)) ReadCells(*read, top, true);
}

void CIDEMemory::ReadData() {
    if (!host_.CanReadTarget()) return;
    // The cells on screen are those of the page's present size: a page not
    // measured since its first show or its last resize is measured first.
    if (m_bLayoutDirty) Layout();
    const CDeviceInfo& device = host_.project().device;
    const uint32_t top = static_cast<uint32_t>(std::max(m_nTopIndex, 0));
    // Cells asked for are rows times cells per row, each clamped at 0; e.g. 4 rows of 8 cells ask
    // for 32 cells from `top`.
    const uint32_t shown = static_cast<uint32_t>(std::max(m_nRows, 0) * std::max(m_nCellsPerRow, 0));
    if (const std::optional<LocationRead> read = DataPageRead(device, top, shown, m_nLength))
        ReadCells(*read, top, false);
}

void CIDEMemory::ReadCells(const LocationRead& read, uint32_t top, bool codeWords) {
    TargetRead cells;
    cells.owner = this;
    cells.locations = {read};
    // If the widget is destroyed before the show callback runs, the guard is null and the callback
    // returns without touching it.
    QPointer<CIDEMemory> self(this);
    cells.show = [self, read, top, codeWords](const ReadValues& values, bool complete) {
        // An incomplete read is dropped whole, so the cells keep their previous values.
        if (!self || !complete) return;
        const std::vector<uint32_t> got = *values.Values(read);
        const std::vector<uint32_t> shown = codeWords ? CodeWordsFromRead(self->host_.project().device, got) : got;
        // Values land from index `top` on and stop at the end of m_pData, so a read longer than
        // the remaining cells is cut off.
        for (size_t i = 0; i < shown.size() && top + i < self->m_pData.size(); ++i) self->m_pData[top + i] = shown[i];
        self->ApplyColors();
    };
    host_.ReadLocations(std::move(cells));
}

void CIDEMemory::ApplyColors() {
    SetTextColor(0x000000);
    SetBkColor(host_.backgroundColor());
    UpdateScrollbars();
    viewport()->repaint();
}

void CIDEMemory::resizeEvent(QResizeEvent* event) {
    CMemory::resizeEvent(event);
    // Before the font has been measured (zero character width or row height) a resize triggers no
    // refresh.
    if (m_nCharWidth != 0 && m_nRowHeight != 0) OnRefresh(0);
}

void CIDEMemory::scrollContentsBy(int dx, int dy) {
    const int top = m_nTopIndex;
    CMemory::scrollContentsBy(dx, dy);
    // Only a change of the top row refreshes; a horizontal scroll, or a scroll already at an end,
    // reads nothing.
    if (m_nTopIndex != top) OnRefresh(0);
}

void CIDEMemory::wheelEvent(QWheelEvent* event) {
    event->accept();
    // The wheel event is accepted and dropped on the EEPROM page, so it neither scrolls the page
    // nor reaches the parent.
    if (m_kind == kEeprom) return;
    CMemory::wheelEvent(event);
    OnRefresh(0);
}

void CIDEMemory::keyPressEvent(QKeyEvent* event) {
    event->accept();
    // Only view-scroll keys reach the base class; all other keys, and every key on the EEPROM
    // page, are accepted and dropped.
    if (m_kind == kEeprom || !gui::isViewScrollKey(event->key())) return;
    CMemory::keyPressEvent(event);
    OnRefresh(0);
}

void CIDEMemory::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    if (m_kind == kEeprom) return;
    // The base class's double-click handling is not called; a double click only refreshes.
    OnRefresh(0);
}

}  // namespace quenlor::ide
