#pragma once
// The base of every "Burn Setting" page: the operation checks, the switches
// after burning and the erase list. The family page fills and reads them.
#include "programmer/settings/settings_page.h"

class QCheckBox;
class QGroupBox;
class QTableWidget;

namespace quenlor {

class CProgramSettingDlg : public SettingsPage {
    Q_OBJECT
public:
    explicit CProgramSettingDlg(const SettingsContext& context, QWidget* parent = nullptr);

    // Set by the family sheet before the page is shown.
    int codeSize = 0;  // bytes
    int pageGranularity = 1;
    int langId = 0;
    // Set by the family page: the erase list is filled; the page itself is
    // changing check states in it.
    bool listReady = false;
    bool listGuard = false;

    // A row of the erase list changed (its check state among others).
    virtual void OnEraseListChanged(int row);
    virtual void OnEepromClicked();
    virtual void OnOptionClicked();

    QCheckBox* Check(int id) const;
    QTableWidget* EraseList() const { return eraseList_; }

private:
    QTableWidget* eraseList_;
};

}  // namespace quenlor
