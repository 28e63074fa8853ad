// The frame's side of the watch, SFR and stack windows: it creates them as
// pages of their bars, serves what they ask of it and hands them the refresh
// fan-out and the device's registers.
#include <QPointer>

#include "gui/work_control_bar.h"
#include "ide/debug/debug_list_host.h"
#include "ide/debug/register_wnd.h"
#include "ide/debug/stack_wnd.h"
#include "ide/debug/watch_wnd.h"
#include "ide/shell/ide_app.h"
#include "ide/shell/main_frame.h"

namespace quenlor::ide {

namespace {

// Forwards every DebugViewHost call to the frame, so the watch, register and stack windows and the
// watch tab reach the frame only through this object.
class FrameListHost final : public DebugViewHost {
public:
    explicit FrameListHost(CMainFrame& frame) : frame_(frame) {}
    bool IsTargetRunning() const override { return frame_.IsTargetRunning(); }
    // Reads and writes queue on the session's worker.
    bool CanReadTarget() const override { return frame_.TargetReachable(); }
    void ReadTarget(std::function<void(CIceDebugger&)> read, std::function<void()> show) override {
        frame_.session().Read(std::move(read), std::move(show));
    }
    CIceDebugger& debugger() override { return frame_.debugger(); }
    CProject& project() override { return frame_.project(); }
    uint32_t backgroundColor() const override { return frame_.backgroundColor(); }
    ProfileStore& profile() override { return frame_.app().profile(); }
    void RefreshViews(unsigned mask, intptr_t lparam) override { frame_.OnRefreshViews(mask, lparam); }
    void ReloadSfrWindow() override { frame_.ReloadSfrWindow(); }
    const std::vector<uint8_t>& eepromImage() const override { return frame_.eepromImage(); }
    void RunCommand(unsigned id) override { frame_.OnCommand(id); }
    void DisassemblyDoubleClick(uint32_t address, bool inMargin) override {
        frame_.OnDisassemblyDoubleClick(address, inMargin);
    }

private:
    CMainFrame& frame_;
};

// Page ids, stored as each page's object name. A watch page takes kFirstWatchId plus its index, so
// Watch1 is 214 and Watch2 is 215.
constexpr unsigned kWatchTabId = 309;
constexpr unsigned kFirstWatchId = 214;
constexpr unsigned kRegisterId = 219;
constexpr unsigned kStackId = 222;

}  // namespace

// Holds the host that the windows call, and weak QPointers to the windows; a pointer becomes null
// when its window is deleted.
struct CMainFrame::DebugLists {
    explicit DebugLists(CMainFrame& frame) : host(frame) {}
    // The windows go after the frame's members; nothing reaches the frame from them then.
    ~DebugLists() {
        if (registers) registers->DetachHost();
        if (stack) stack->DetachHost();
        for (const QPointer<CWatchWnd>& wnd : watch)
            if (wnd) wnd->DetachHost();
    }
    FrameListHost host;
    std::array<QPointer<CWatchWnd>, kWatchListCount> watch;
    QPointer<CRegisterWnd> registers;
    QPointer<CStackWnd> stack;
};

// Made on first use; the window slots stay null until CreateDebugListPages fills them.
CMainFrame::DebugLists& CMainFrame::Lists() {
    if (!lists_) lists_ = std::make_shared<DebugLists>(*this);
    return *lists_;
}

DebugViewHost& CMainFrame::ViewHost() { return Lists().host; }

// Only the watch bar's tab control gets the host; every other bar gets a plain tab control.
CWorkTabCtrl* CMainFrame::NewTabCtrl(CWorkControlBar* bar, unsigned id) {
    if (id == kWatchTabId) return new CWatchTabCtrl(Lists().host, bar);
    return new CWorkTabCtrl(bar);
}

bool CMainFrame::CreateDebugListPages() {
    DebugLists& lists = Lists();
    // Wraps each factory. A window whose Create fails is deleted and null is handed back;
    // otherwise the window is named by its id. Returns what AddPage reports.
    auto add = [](CWorkTabCtrl* tab, const QString& title, unsigned id, auto create) {
        return tab->AddPage(
            [&](QWidget* parent) -> QWidget* {
                auto* wnd = create(parent);
                if (!wnd->Create()) {
                    delete wnd;
                    return nullptr;
                }
                wnd->setObjectName(QString::number(id));
                return wnd;
            },
            title);
    };
    // The first page that fails stops the building and returns false; pages added before it stay.
    for (int n = 0; n < kWatchListCount; ++n) {
        const QString title = QString("Watch%1").arg(n + 1);
        const bool made = add(TabCtrl(kBarWatch), title, kFirstWatchId + unsigned(n), [&](QWidget* parent) {
            auto* wnd = new CWatchWnd(lists.host, title, parent);
            wnd->SetPage(n);
            lists.watch[size_t(n)] = wnd;
            return wnd;
        });
        if (!made) return false;
    }
    // The short-circuit leaves the stack page unadded when the register page fails.
    if (!add(TabCtrl(kBarSfr), " Reg ", kRegisterId,
             [&](QWidget* parent) {
                 auto* wnd = new CRegisterWnd(lists.host, " Reg ", parent);
                 lists.registers = wnd;
                 return wnd;
             }) ||
        !add(TabCtrl(kBarStack), " Auto ", kStackId,
             [&](QWidget* parent) {
                 auto* wnd = new CStackWnd(lists.host, " Auto ", parent);
                 lists.stack = wnd;
                 return wnd;
             }))
        return false;
    return true;
}

void CMainFrame::InstallDebugListHooks() {
    hooks_.refreshWindow[kRefreshSfr] = [this](intptr_t) {
        if (CRegisterWnd* wnd = Lists().registers) wnd->OnRefresh();
    };
    hooks_.refreshWindow[kRefreshStack] = [this](intptr_t) {
        if (CStackWnd* wnd = Lists().stack) wnd->OnRefresh();
    };
    hooks_.refreshWatchPage = [this](int page, intptr_t) {
        if (CWatchWnd* wnd = watchWindow(page)) wnd->OnRefresh();
    };
    // Only the device's first register group is shown; with no groups the window keeps what it
    // had.
    hooks_.reloadSfrWindow = [this] {
        CRegisterWnd* wnd = Lists().registers;
        if (wnd && !project_->device.registerGroups.empty())
            wnd->FillRegisters(project_->device.registerGroups[0].registers);
    };
    hooks_.resetStackWindow = [this] {
        if (CStackWnd* wnd = Lists().stack) wnd->FillStack();
    };
}

// Each getter builds the debug pages on demand first. It then gives null for a page index outside
// 0 to kWatchListCount-1 or for a window that is not there.
CWatchWnd* CMainFrame::watchWindow(int page) const {
    BuildDebugPagesOnDemand();
    return lists_ && page >= 0 && page < kWatchListCount ? lists_->watch[size_t(page)].data() : nullptr;
}

CRegisterWnd* CMainFrame::registerWindow() const {
    BuildDebugPagesOnDemand();
    return lists_ ? lists_->registers.data() : nullptr;
}

CStackWnd* CMainFrame::stackWindow() const {
    BuildDebugPagesOnDemand();
    return lists_ ? lists_->stack.data() : nullptr;
}

// Unlike the getters, this does not build pages. With no window, the debugger's watch list for
// that page is emptied directly; a page out of range does nothing.
void CMainFrame::clearWatchPage(int page) {
    // A page not built yet shows nothing of the list when it comes.
    CWatchWnd* wnd = lists_ && page >= 0 && page < kWatchListCount ? lists_->watch[size_t(page)].data() : nullptr;
    if (wnd) wnd->ClearPage();
    else if (page >= 0 && page < kWatchListCount) debugger_->watches()[size_t(page)].clear();
}

}  // namespace quenlor::ide
