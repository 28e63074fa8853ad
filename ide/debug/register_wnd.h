#pragma once
// The "SFR" bar's window: register group 0 of the device, one row per
// register with its address, name, value in hexadecimal and its bits, read
// from the target while it is halted. A typed value is kept in the register
// list only; the next read shows the target's again.
#include "gui/my_list_ctrl.h"
#include "ide/debug/debug_list_wnd.h"
#include "ide/model/device_info.h"

namespace quenlor::ide {

class CRegisterWnd;

class CRegisterList : public CDebugCellList {
    Q_OBJECT
public:
    explicit CRegisterList(CRegisterWnd& owner);

protected:
    void OnEndLabelEdit(int row, int column, const QString& text) override;
    void keyPressEvent(QKeyEvent* event) override;
    void OnCellClick(int row, int column) override;

private:
    CRegisterWnd& owner_;
};

class CRegisterWnd : public CDebugListWnd {
    Q_OBJECT
public:
    enum Column { kAddress = 0, kName = 1, kHex = 2, kBin = 3 };

    // `windowName` (" Reg ") names the profile section.
    CRegisterWnd(DebugListHost& host, const QString& windowName, QWidget* parent = nullptr);

    bool Create();
    // Rows from the registers, their values as last read or typed.
    void FillRegisters(const std::vector<SfrInfo>& registers);
    void OnRefresh();
    void UpdateValues();

    void OnCellClick(int row, int column);
    void OnEndEdit(int row, int column, const QString& text);

protected:
    void LayoutColumns(int width) override;
    // The three columns after "Address" share the width equally: each as
    // wide as the widest of them needs.
    int MinimumListWidth() const override;

private:
    // Register group 0 of the project's device; null when it has none.
    RegisterGroup* Group0();

    CRegisterList* list_ = nullptr;
};

}  // namespace quenlor::ide
