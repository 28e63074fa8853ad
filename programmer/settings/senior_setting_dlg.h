#pragma once
// The base of every "Advanced Setting" page: roll code and barcode scanner
// values, address and size, a file name and the calibration choices. The SN
// and ID edits need exactly `snLength` hex digits; the steps take typed
// digits only and lie in -65535..65535.
#include <QString>
#include <cstdint>

#include "programmer/settings/settings_page.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace quenlor {

class EditLeaveRule;

class CSeniorSettingDlg : public SettingsPage {
    Q_OBJECT
public:
    explicit CSeniorSettingDlg(const SettingsContext& context, QWidget* parent = nullptr);

    // Page values, exchanged with edits 1156, 1157, 1159, 1160, 1187, 1077.
    QString snText;
    int snStep = 0;
    QString idText;
    int idStep = 0;
    QString addressText;
    QString sizeText;
    uint8_t snLength = 0;  // exact length of the SN and ID edits; 0: no rule
    uint8_t wordWidth = 14;

    // The Consolas font on the SN and its step, the values into the edits.
    // Families that override it call it.
    virtual void OnInitDialog();
    virtual void OnEnableRollCodeClicked();
    // Leaving the ID edit: true lets the focus go. The base applies the
    // exact length.
    virtual bool OnIdKillFocus();
    // Enables or disables the SN, SN step, ID and ID step edits.
    void OnEnableFields(bool enable) override;

    // The values out of the edits, refusing wrong lengths and steps out of
    // range with a message, the edit focused. Families call it first.
    bool validate() override;

    // The checks shared by the pages, by control number.
    bool CheckHexField(int control, const QString& text);
    QLineEdit* Edit(int id) const;
    QCheckBox* Check(int id) const;
    QRadioButton* Radio(int id) const;
    QComboBox* VoltageCombo() const { return voltage_; }

protected:
    EditLeaveRule* LeaveRule() const { return rule_; }

private:
    QComboBox* voltage_;
    EditLeaveRule* rule_;
};

}  // namespace quenlor
