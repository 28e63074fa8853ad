#pragma once
// The "Stack" bar's window: the hardware return stack, one row per level with
// the return address stored there, read from the target while it is halted.
#include <array>
#include <vector>

#include "gui/my_list_ctrl.h"
#include "ide/debug/debug_list_wnd.h"
#include "ide/debug/register_format.h"

namespace quenlor::ide {

// A view only: no cell is edited and Delete does nothing.
class CStackList : public CMyListCtrl {
    Q_OBJECT
public:
    CStackList() = default;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class CStackWnd : public CDebugListWnd {
    Q_OBJECT
public:
    // `windowName` (" Auto ") names the profile section.
    CStackWnd(DebugListHost& host, const QString& windowName, QWidget* parent = nullptr);

    bool Create();
    // Rows from the values last read (zeros before the first read).
    void FillStack();
    void OnRefresh();
    const std::array<uint32_t, kStackWindowLevels>& values() const { return values_; }

protected:
    void LayoutColumns(int width) override;

private:
    void ShowStack(const std::vector<uint32_t>& read);
    CStackList* list_ = nullptr;
    std::array<uint32_t, kStackWindowLevels> values_{};
};

}  // namespace quenlor::ide
