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
    // The template's controls.
    enum : int {
        IDC_ROLL_GROUP = 1197,
        IDC_SN_LABEL = 1203,
        IDC_SN = 1156,
        IDC_SN_STEP_LABEL = 1202,
        IDC_SN_STEP = 1157,
        IDC_ROLL_ENABLE = 1080,
        IDC_SCANNER_GROUP = 1158,
        IDC_ID_LABEL = 1179,
        IDC_ID = 1159,
        IDC_ID_STEP_LABEL = 1180,
        IDC_ID_STEP = 1160,
        IDC_ADDRESS_LABEL = 1188,
        IDC_ADDRESS = 1187,
        IDC_SIZE_LABEL = 1189,
        IDC_SIZE = 1077,
        IDC_FILE_GROUP = 1220,
        IDC_FILE_NAME_LABEL = 1219,
        IDC_FILE_NAME = 1006,
        IDC_CALIBRATION_GROUP = 1236,
        IDC_CALI1 = 1088,
        IDC_CALI2 = 1089,
        IDC_CALI3 = 1090,
        IDC_CALI4 = 1091,
        IDC_CALI5 = 1092,
        IDC_CALI6 = 1093,
        IDC_CALI7 = 1094,
        IDC_CALI8 = 1095,
        IDC_CALI1_5V = 1221,
        IDC_CALI1_3V = 1222,
        IDC_CALI2_5V = 1223,
        IDC_CALI2_3V = 1224,
        IDC_CALI3_5V = 1225,
        IDC_CALI3_3V = 1226,
        IDC_CALI4_5V = 1227,
        IDC_CALI4_3V = 1228,
        IDC_CALI5_5V = 1229,
        IDC_CALI5_3V = 1230,
        IDC_CALI6_5V = 1231,
        IDC_CALI6_3V = 1232,
        IDC_CALI7_5V = 1233,
        IDC_CALI7_3V = 1234,
        IDC_CALI8_5V = 1183,
        IDC_CALI8_3V = 1184,
        IDC_VOLTAGE_LABEL = 1244,
        IDC_VOLTAGE = 1243,
    };
    // The 5V and 3V radios beside each calibration check.
    static constexpr int kCalibrationRadios[8][2] = {{IDC_CALI1_5V, IDC_CALI1_3V}, {IDC_CALI2_5V, IDC_CALI2_3V},
                                                     {IDC_CALI3_5V, IDC_CALI3_3V}, {IDC_CALI4_5V, IDC_CALI4_3V},
                                                     {IDC_CALI5_5V, IDC_CALI5_3V}, {IDC_CALI6_5V, IDC_CALI6_3V},
                                                     {IDC_CALI7_5V, IDC_CALI7_3V}, {IDC_CALI8_5V, IDC_CALI8_3V}};

    explicit CSeniorSettingDlg(const SettingsContext& context, QWidget* parent = nullptr);

    // Page values, exchanged with the SN, ID, their steps, address and size.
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
