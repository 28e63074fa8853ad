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
    // The template's controls.
    enum : int {
        IDC_BURN_GROUP = 1196,
        IDC_ERASE = 1080,
        IDC_BLANK = 1081,
        IDC_PROGRAM = 1082,
        IDC_VERIFY = 1083,
        IDC_OPTION = 1160,
        IDC_EEPROM = 1085,
        IDC_RUN_AFTER_BURN = 1086,
        IDC_EMULATOR_RUN = 1237,
        IDC_OFFLINE_BURNING = 1084,
        IDC_ERASE_GROUP = 1043,
        IDC_ERASE_LIST = 1022,
    };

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
