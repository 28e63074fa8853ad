/*
 * Shows register group 0 of the project's device in a four-column list and keeps it in step with
 * the target. CRegisterList hands cell clicks and finished edits to CRegisterWnd. FillRegisters
 * rebuilds one row per register in group order, and UpdateValues rewrites only the Hex and Bin
 * cells by that same row index. OnRefresh queues a TargetRead with the host, whose show callback
 * later copies the read values into group 0 and calls UpdateValues. A typed Hex or Bin value goes
 * into the first register of that name, and the host reloads the window.
 */
#include "ide/debug/register_wnd.h"

#include <QPointer>
#include <memory>

#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>

#include "gui/window_style.h"
#include "ide/debug/ice_debugger.h"
#include "ide/debug/register_format.h"
#include "ide/model/project.h"

namespace quenlor::ide {

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

CRegisterList::CRegisterList(CRegisterWnd& owner) : owner_(owner) {}

void CRegisterList::OnEndLabelEdit(int row, int column, const QString& text) {
    // The cell itself keeps its text: a refill shows what was taken.
    owner_.OnEndEdit(row, column, text);
}

// Every key is accepted here and none reaches the base list.
void CRegisterList::keyPressEvent(QKeyEvent* event) { event->accept(); }   // Delete does nothing here

void CRegisterList::OnCellClick(int row, int column) { owner_.OnCellClick(row, column); }

CRegisterWnd::CRegisterWnd(DebugListHost& host, const QString& windowName, QWidget* parent)
    : CDebugListWnd(host, windowName, parent) {}

bool CRegisterWnd::Create() {
    list_ = new CRegisterList(*this);
    if (!CreateList(list_, gui::kLvsEditLabels, {"Address", "SFR Name", "Hex", "Bin"}, {0, 50, 50, 50})) return false;
    // One blank row until FillRegisters clears the list; its empty Address cell keeps OnCellClick
    // from opening its Hex or Bin cell.
    list_->insertRow(0);
    return true;
}

RegisterGroup* CRegisterWnd::Group0() {
    auto& groups = host_.project().device.registerGroups;
    return groups.empty() ? nullptr : &groups[0];
}

void CRegisterWnd::LayoutColumns(int width) {
    // Width 350 with Address 50 wide gives 100 each to Name, Hex and Bin; a list narrower than
    // Address gives them 0.
    const int each = std::max(0, (width - list_->columnWidth(kAddress)) / 3);
    for (int c : {kName, kHex, kBin}) list_->setColumnWidth(c, each);
}

int CRegisterWnd::MinimumListWidth() const {
    return ColumnNeed(kAddress) + 3 * std::max({ColumnNeed(kName), ColumnNeed(kHex), ColumnNeed(kBin)});
}

void CRegisterWnd::FillRegisters(const std::vector<SfrInfo>& registers) {
    list_->setRowCount(0);
    for (const SfrInfo& r : registers) {
        const int row = list_->rowCount();
        list_->insertRow(row);
        const QString texts[] = {qs(SfrAddressText(r.address)), qs(r.name), qs(SfrFillHexText(r.value)),
                                 qs(SfrBitsText(r.value, r.bitCount))};
        for (int c = 0; c < 4; ++c) list_->SetCellText(row, c, texts[c]);
    }
    updateGeometry();   // the names set the width the bar needs
}

void CRegisterWnd::OnRefresh() {
    if (!host_.CanReadTarget()) return;
    RegisterGroup* group = Group0();
    if (!group) return;
    // Taken into a copy: the device's registers change only on this thread.
    TargetRead read;
    read.owner = this;
    read.locations = SfrReads(host_.project().device, *group);
    read.failureText = "Read SFR Error!";
    QPointer<CRegisterWnd> self(this);
    read.show = [self, taken = std::make_shared<RegisterGroup>(*group)](const ReadValues& values, bool) {
        if (!self) return;
        RegisterGroup* shown = self->Group0();
        // The window may be gone and group 0 may have changed by the time values arrive, so they
        // are copied back only when group 0 still has as many registers as the copy.
        if (!TakeSfrValues(self->host_.project().device, *taken, values) || !shown ||
            shown->registers.size() != taken->registers.size())
            return;
        for (size_t i = 0; i < taken->registers.size(); ++i) shown->registers[i].value = taken->registers[i].value;
        self->UpdateValues();
    };
    host_.ReadLocations(std::move(read));
}

void CRegisterWnd::UpdateValues() {
    const RegisterGroup* group = Group0();
    if (!group) return;
    // The list and the group can differ in length, as with the single blank row before the first
    // fill.
    const int rows = std::min(list_->rowCount(), int(group->registers.size()));
    for (int i = 0; i < rows; ++i) {
        const SfrInfo& r = group->registers[size_t(i)];
        ShowText(i, kHex, qs(SfrHexText(r)));
        // Row 0 is the program counter: its bits are not shown.
        ShowText(i, kBin, i == 0 ? QString("-") : qs(SfrBitsText(r.value, r.bitCount)));
    }
}

void CRegisterWnd::OnCellClick(int row, int column) {
    if (hostDetached()) return;
    // Address cells open for editing even while the target runs; Hex and Bin need a halted target
    // and a filled row.
    if (column == kAddress) {
        list_->EditSubItem(row, column);
    } else if ((column == kHex || column == kBin) && !list_->CellText(row, kAddress).isEmpty() &&
               !host_.IsTargetRunning()) {
        list_->EditSubItem(row, column);
    }
}

void CRegisterWnd::OnEndEdit(int row, int column, const QString& text) {
    if (text.isEmpty() || hostDetached()) return;
    if (column == kAddress) {
        // An edited address is not parsed; it only makes the host refresh the values shown.
        host_.RefreshViews(kListRefreshValues, 0);
        return;
    }
    if ((column != kHex && column != kBin) || host_.IsTargetRunning()) return;
    const QString name = list_->CellText(row, kName);
    RegisterGroup* group = Group0();
    if (name.isEmpty() || !group) return;
    for (SfrInfo& r : group->registers) {
        if (qs(r.name) != name) continue;
        const auto value = ParseSfrEdit(text.toStdString(), column == kBin, r.width);
        // Text that parses to nothing leaves the register and the list untouched.
        if (!value) return;
        r.value = *value;
        list_->setRowCount(0);
        host_.ReloadSfrWindow();
        return;
    }
}

}  // namespace quenlor::ide
