/*
 * Shows the hardware return stack as up to kStackWindowLevels rows of level and return address.
 * OnRefresh asks the host for one stack location. The show callback turns the read into per-level
 * values, ShowStack stores them in values_, and FillStack redraws the rows from values_.
 */
#include "ide/debug/stack_wnd.h"

#include <QPointer>
#include <memory>

#include <QKeyEvent>

#include "ide/debug/ice_debugger.h"
#include "ide/model/project.h"

namespace quenlor::ide {

void CStackList::keyPressEvent(QKeyEvent* event) { event->accept(); }

CStackWnd::CStackWnd(DebugListHost& host, const QString& windowName, QWidget* parent)
    : CDebugListWnd(host, windowName, parent) {}

bool CStackWnd::Create() {
    list_ = new CStackList;
    if (!CreateList(list_, 0, {"Level", "Return"}, {0, 50})) return false;
    // Before the first read every level shows 0000.
    values_.fill(0);
    return true;
}

void CStackWnd::LayoutColumns(int width) { list_->setColumnWidth(1, std::max(0, width - list_->columnWidth(0))); }

void CStackWnd::FillStack() {
    // Rows kept from the last fill are only rewritten where they differ.
    const int levels = StackWindowLevels(host_.project().device.stackSize);
    list_->setRowCount(levels);
    for (int i = 0; i < levels; ++i) {
        ShowText(i, 0, QString::fromStdString(StackLevelText(i)));
        ShowText(i, 1, QString::fromStdString(StackReturnText(values_[size_t(i)])));
    }
}

void CStackWnd::OnRefresh() {
    if (!host_.CanReadTarget()) return;
    const CDeviceInfo& device = host_.project().device;
    const int levels = StackWindowLevels(device.stackSize);
    const std::optional<LocationRead> stack = StackRead(device, device.stackStart, levels);
    // Without a stack location for this device nothing is requested.
    if (!stack) return;
    TargetRead read;
    read.owner = this;
    read.locations = {*stack};
    read.failureText = "Read Stack Error!";
    QPointer<CStackWnd> self(this);
    // The location and level count are captured by value, so the callback looks up exactly the
    // location that was asked for.
    read.show = [self, stack = *stack, levels](const ReadValues& values, bool complete) {
        // A failed read leaves the rows as they were; the engine has said why.
        if (!self || !complete) return;
        self->ShowStack(StackLevelsFromRead(self->host_.project().device, *values.Values(stack), levels));
    };
    host_.ReadLocations(std::move(read));
}

void CStackWnd::ShowStack(const std::vector<uint32_t>& read) {
    // Zeroed first: a shorter read leaves zeros in the later levels, and levels past the array's
    // size are dropped.
    values_.fill(0);
    for (size_t i = 0; i < read.size() && i < values_.size(); ++i) values_[i] = read[i];
    FillStack();
}

}  // namespace quenlor::ide
