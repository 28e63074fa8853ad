/*
 * Shows and edits the watch pages in Qt. CWatchWnd maps each list row through rowEntries_ to an
 * index in the page's WatchEntry vector, which the debugger holds; the empty row at the end maps
 * to -1. OnRefresh resolves the expressions, hands a TargetRead to the host and rebuilds the rows
 * in its callback. Edits pass from CWatchListCtrl to OnEndEdit, which either changes an entry or
 * encodes bytes and writes them through host_.ReadTarget. QPointer guards every callback that may
 * run after the window is gone.
 */
#include "ide/debug/watch_wnd.h"

#include <QPointer>
#include <memory>

#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>

#include "gui/window_style.h"
#include "ide/debug/ice_debugger.h"
#include "ide/debug/watch_format.h"
#include "ide/model/project.h"
#include "platform/message_box_styles.h"
#include "platform/qt/ui_services.h"

namespace quenlor::ide {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// ---------------------------------------------------------------------------

CWatchTabCtrl::CWatchTabCtrl(DebugListHost& host, QWidget* parent) : CWorkTabCtrl(parent), host_(host) {}

// The base class takes the press first. A refresh follows only for a left click that hits a tab
// while the target is halted.
void CWatchTabCtrl::mousePressEvent(QMouseEvent* event) {
    CWorkTabCtrl::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || host_.IsTargetRunning()) return;
    const QPoint pos = event->position().toPoint();
    for (const auto& item : m_listPages) {
        if (item->rcTab.contains(pos)) {
            host_.RefreshViews(kListRefreshWatch, 0);
            return;
        }
    }
}

// ---------------------------------------------------------------------------

CWatchListCtrl::CWatchListCtrl(CWatchWnd& owner) : owner_(owner) {}

void CWatchListCtrl::OnBeginLabelEdit(int row, int column, const QString& text) {
    CMyListCtrl::OnBeginLabelEdit(row, column, text);
    // The text at the start of the edit is kept so that OnEndLabelEdit can tell whether it
    // changed.
    beginText_ = text;
}

void CWatchListCtrl::OnEndLabelEdit(int row, int column, const QString& text) {
    // An edit that leaves the text as it was (Escape among them) does nothing.
    if (text == beginText_) return;
    owner_.OnEndEdit(row, column, text);
}

void CWatchListCtrl::keyPressEvent(QKeyEvent* event) {
    // Every key is consumed here, so only Delete acts and no other key reaches the base list.
    event->accept();
    if (event->key() == Qt::Key_Delete) owner_.OnDeleteKey(currentRow());
}

void CWatchListCtrl::mousePressEvent(QMouseEvent* event) {
    // A right click takes focus before the list handles it.
    if (event->button() == Qt::RightButton) setFocus();
    CDebugCellList::mousePressEvent(event);
}

// Which editor opens is the window's rule.
void CWatchListCtrl::OnCellClick(int row, int column) { owner_.OnCellClick(row, column); }

// ---------------------------------------------------------------------------

CWatchWnd::CWatchWnd(DebugListHost& host, const QString& windowName, QWidget* parent)
    : CDebugListWnd(host, windowName, parent) {}

// On success the list has its four columns and one empty row ready for a new expression.
bool CWatchWnd::Create() {
    list_ = new CWatchListCtrl(*this);
    if (!CreateList(list_, gui::kLvsEditLabels, {"Name/Address", "XValue", "DValue", "Type"}, {0, 200, 100, 50}))
        return false;
    list_->setShowGrid(true);
    AppendEmptyRow();
    return true;
}

// The page is kept in range, so Entries() always indexes a valid watch list.
void CWatchWnd::SetPage(int page) { page_ = std::clamp(page, 0, kWatchListCount - 1); }

// The entries live in the debugger, so an edit here changes what the next refresh reads.
std::vector<WatchEntry>& CWatchWnd::Entries() { return host_.debugger().watches()[size_t(page_)]; }

int CWatchWnd::EntryOfRow(int row) const {
    return row >= 0 && row < int(rowEntries_.size()) ? rowEntries_[size_t(row)] : -1;
}

void CWatchWnd::LayoutColumns(int width) {
    // The Type column takes all the width not used by the Name column, and never less than 0.
    list_->setColumnWidth(kType, std::max(0, width - list_->columnWidth(kName)));
}

void CWatchWnd::AppendEmptyRow() { ShowRow(list_->rowCount(), -1, {}); }

// The empty row has no entry and is never removed. For example, removing entry 1 from the rows [0,
// 1, 2, -1] leaves [0, 1, -1].
void CWatchWnd::RemoveRow(int row) {
    const int entry = EntryOfRow(row);
    if (entry < 0) return;
    std::vector<WatchEntry>& entries = Entries();
    if (entry < int(entries.size())) entries.erase(entries.begin() + entry);
    list_->removeRow(row);
    rowEntries_.erase(rowEntries_.begin() + row);
    for (int& e : rowEntries_)
        if (e > entry) --e;
}

// The page's entries are erased in the debugger as well, not only in the list.
void CWatchWnd::ClearPage() {
    Entries().clear();
    list_->setRowCount(0);
    rowEntries_.clear();
    AppendEmptyRow();
}

void CWatchWnd::OnRefresh() {
    const std::vector<WatchEntry>& entries = Entries();
    // While the target cannot be read, the rows keep their last values and only the names are
    // written again.
    if (!host_.CanReadTarget()) {
        // Names only; the values stay as they were read.
        for (int row = 0; row < list_->rowCount(); ++row) {
            const int entry = EntryOfRow(row);
            if (entry >= 0 && entry < int(entries.size()))
                list_->SetCellText(row, kName, qs(entries[size_t(entry)].name));
        }
        return;
    }
    // The expressions resolve here; their bytes are read where the emulator
    // is talked to, with those of the other windows refreshed now, and the
    // rows are built from them back here.
    struct Row {
        int entry;
        std::string name;
        WatchTarget target;
        std::vector<uint8_t> bytes;
    };
    // The rows are shared with the read callback, which may run after this method returns.
    auto rows = std::make_shared<std::vector<Row>>();
    CProject& project = host_.project();
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string& name = entries[i].name;
        // Empty names and expressions that do not resolve get no row.
        if (name.empty()) continue;
        if (std::optional<WatchTarget> target = ResolveWatchExpression(project, name))
            rows->push_back({int(i), name, *target, std::vector<uint8_t>(target->count, 0)});
    }
    TargetRead read;
    read.owner = this;
    const uint32_t ramStart = project.device.ramStart;
    for (const Row& row : *rows) {
        // Each range is inclusive, and its end is clamped so that from + count - 1 does not wrap
        // past UINT32_MAX.
        if (row.target.count == 0) continue;
        const uint32_t from = ramStart + row.target.address;
        read.locations.push_back({from, from + std::min(row.target.count - 1, UINT32_MAX - from), 0xFF});
    }
    QPointer<CWatchWnd> self(this);
    read.show = [self, rows, ramStart](const ReadValues& values, bool) {
        // If the window was destroyed before the values came back, nothing is shown.
        if (!self) return;
        // A byte that could not be read shows as 0.
        for (Row& row : *rows)
            for (uint32_t k = 0; k < row.target.count; ++k)
                row.bytes[k] = static_cast<uint8_t>(values.At(ramStart + row.target.address + k, 0xFF).value_or(0));
        int at = 0;
        for (const Row& row : *rows) {
            // The symbol tables may have been read again meanwhile: looked up anew.
            const std::optional<WatchTarget> now = ResolveWatchExpression(self->host_.project(), row.name);
            if (now && now->symbol) now->symbol->lastRawByte = row.bytes.empty() ? 0 : row.bytes[0];
            // The texts use the target resolved before the read, so they match the bytes that were
            // requested.
            const WatchTexts texts = FormatWatchValue(row.target, row.bytes);
            const QString type =
                row.target.kind == WatchTarget::Kind::Symbol ? qs(row.target.type.TypeName()) : QString();
            self->ShowRow(at++, row.entry, {qs(row.name), qs(texts.xvalue), qs(texts.dvalue), type});
        }
        // A new empty row follows the last entry. Rows left over from the previous layout are
        // dropped, and rowEntries_ is cut to the same length.
        self->ShowRow(at++, -1, {});
        self->list_->setRowCount(at);
        self->rowEntries_.resize(size_t(at));
    };
    host_.ReadLocations(std::move(read));
}

void CWatchWnd::ShowRow(int row, int entry, const std::array<QString, 4>& texts) {
    // A row is only ever added at the end of the list.
    if (row >= list_->rowCount()) list_->insertRow(row);
    for (int c = 0; c < 4; ++c) ShowText(row, c, texts[size_t(c)]);
    if (row >= int(rowEntries_.size())) rowEntries_.resize(size_t(row) + 1);
    rowEntries_[size_t(row)] = entry;
}

// The name cell can be edited even while the target runs. The value cells of an entry can be
// edited only while it is halted. The XValue cell of the empty row opens the name editor instead.
void CWatchWnd::OnCellClick(int row, int column) {
    if (hostDetached()) return;
    const bool running = host_.IsTargetRunning();
    const bool hasEntry = EntryOfRow(row) >= 0;
    if (column == kName) {
        list_->EditSubItem(row, kName);
    } else if ((column == kXValue || column == kDValue) && hasEntry) {
        if (!running) list_->EditSubItem(row, column);
    } else if (column == kXValue && !running) {
        list_->EditSubItem(row, kName);
    }
}

void CWatchWnd::OnEndEdit(int row, int column, const QString& text) {
    if (hostDetached()) return;
    if (column == kName) EditExpression(row, text);
    else if (column == kXValue || column == kDValue) EditValue(row, column, text);
}

void CWatchWnd::EditExpression(int row, const QString& text) {
    const int entry = EntryOfRow(row);
    const std::string name = text.trimmed().toStdString();
    // Clearing the name deletes the entry; on the empty row it does nothing.
    if (name.empty()) {
        if (entry >= 0) RemoveRow(row);
        return;
    }
    // A rejected expression leaves the entries unchanged.
    if (!AcceptWatchExpression(host_.project(), name)) return;   // the cell keeps its text
    std::vector<WatchEntry>& entries = Entries();
    if (entry >= 0 && entry < int(entries.size())) {
        entries[size_t(entry)] = WatchEntry{name, 0};
    } else {
        // When the page is full, the new expression is dropped.
        if (entries.size() >= size_t(kMaxWatchEntries)) return;
        entries.push_back(WatchEntry{name, 0});
        // The empty row becomes the new entry's row, and a new empty row follows it.
        rowEntries_[size_t(row)] = int(entries.size()) - 1;
        AppendEmptyRow();
    }
    list_->SetCellText(row, kName, qs(name));
    // Posted: the edit ends before the pages are rebuilt.
    QMetaObject::invokeMethod(this, [this] { host_.RefreshViews(kListRefreshValues, 0); }, Qt::QueuedConnection);
}

bool CWatchWnd::WriteBytes(CIceDebugger& debugger, uint32_t address, const std::vector<uint8_t>& bytes) {
    for (size_t k = 0; k < bytes.size(); ++k) {
        const uint32_t at = address + uint32_t(k);
        // Each byte is written on its own. On a failure the earlier bytes stay written.
        if (!debugger.WriteMemoryBlockQuiet(at, at, {bytes[k]})) return false;
    }
    return true;
}

void CWatchWnd::EditValue(int row, int column, const QString& text) {
    const int entry = EntryOfRow(row);
    // An empty text, the empty row, or a target that cannot be read leaves the value unchanged.
    if (text.trimmed().isEmpty() || entry < 0 || entry >= int(Entries().size()) || !host_.CanReadTarget()) return;
    const std::string expression = Entries()[size_t(entry)].name;
    CProject& project = host_.project();
    // The stored expression is resolved again, so the write goes to the address the symbol has
    // now.
    const std::optional<WatchTarget> target = ResolveWatchExpression(project, expression);
    std::optional<std::vector<uint8_t>> bytes;
    if (target && target->kind == WatchTarget::Kind::Symbol) {
        bytes = EncodeWatchEdit(*target, text.toStdString(), column == kXValue);
    } else if (target && (target->symbol || IsAddressExpression(expression))) {
        // A byte row: an address, or a symbol without a size, edited as the byte it shows.
        if (const auto byte = ParseAddressRowValue(text.toStdString())) bytes = std::vector<uint8_t>{*byte};
    }
    if (!bytes) return;   // refused: the cell keeps its value
    // MTP chips take no data writes from here; the values are read again.
    // The write goes where the emulator is talked to.
    auto written = std::make_shared<bool>(true);
    const bool write = !project.device.isMtp;
    // Target addresses are relative to the RAM start, like the addresses used in OnRefresh.
    const uint32_t at = project.device.ramStart + target->address;
    const bool symbol = target->kind == WatchTarget::Kind::Symbol;
    QPointer<CWatchWnd> self(this);
    host_.ReadTarget(
        [write, at, values = *bytes, written](CIceDebugger& debugger) {
            if (write) *written = WriteBytes(debugger, at, values);
        },
        [self, written, symbol] {
            if (!self) return;
            // After a failed write, a symbol row stops at the message, while a byte row is
            // refreshed anyway.
            if (!*written) {
                uiServices().messageBox(self, "Write Error! Operation failed!", QString(), MB_OK);
                if (symbol) return;
            }
            self->host_.RefreshViews(kListRefreshValues, 0);
        });
}

// The empty row cannot be deleted. After a removal the watch pages are refreshed.
void CWatchWnd::OnDeleteKey(int row) {
    if (hostDetached()) return;
    if (EntryOfRow(row) < 0) return;
    RemoveRow(row);
    host_.RefreshViews(kListRefreshWatch, 0);
}

}  // namespace quenlor::ide
