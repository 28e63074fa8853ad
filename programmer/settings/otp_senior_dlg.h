#pragma once
// The OTP "Advanced Setting" page: the rolling code (up to four bytes, each
// with its word address, one instruction kind for all, a span) and the
// calibration choices of the chip's known calibrations. The sheet writes the
// rolling code into the burner's block; the page writes the calibration
// choices.
#include <QString>
#include <array>

#include "programmer/settings/otp_rolling_code.h"
#include "programmer/settings/settings_page.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace quenlor {

struct CaliBrate;
struct CalibrateInfo;

class COtpSeniorDlg : public SettingsPage {
    Q_OBJECT
public:
    // The template's controls.
    enum : int {
        IDC_ROLL_GROUP = 1197,
        IDC_ROLL_ENABLE = 1080,
        IDC_MOVLW = 1162,
        IDC_RETLW = 1163,
        IDC_LENGTH_LABEL = 1207,
        IDC_LENGTH = 1164,
        IDC_SPAN_LABEL = 1208,
        IDC_SPAN = 1157,
        IDC_BYTE0_LABEL = 1212,
        IDC_BYTE1_LABEL = 1211,
        IDC_BYTE2_LABEL = 1210,
        IDC_BYTE3_LABEL = 1209,
        IDC_ADDRESS_LABEL = 1065,
        IDC_BYTE0_ADDRESS = 1083,
        IDC_BYTE1_ADDRESS = 1082,
        IDC_BYTE2_ADDRESS = 1081,
        IDC_BYTE3_ADDRESS = 1079,
        IDC_DATA_LABEL = 1071,
        IDC_BYTE0_DATA = 1087,
        IDC_BYTE1_DATA = 1086,
        IDC_BYTE2_DATA = 1085,
        IDC_BYTE3_DATA = 1084,
        IDC_CALIBRATION_GROUP = 1159,
        IDC_CALI1 = 1088,
        IDC_CALI2 = 1089,
        IDC_CALI3 = 1090,
        IDC_CALI4 = 1091,
        IDC_CALI5 = 1092,
        IDC_CALI6 = 1093,
        IDC_CALI7 = 1094,
        IDC_CALI8 = 1095,
        IDC_CALI1_5V = 1165,
        IDC_CALI1_3V = 1171,
        IDC_CALI2_5V = 1168,
        IDC_CALI2_3V = 1172,
        IDC_CALI3_5V = 1169,
        IDC_CALI3_3V = 1173,
        IDC_CALI4_5V = 1170,
        IDC_CALI4_3V = 1174,
        IDC_CALI5_5V = 1175,
        IDC_CALI5_3V = 1176,
        IDC_CALI6_5V = 1177,
        IDC_CALI6_3V = 1178,
        IDC_CALI7_5V = 1179,
        IDC_CALI7_3V = 1180,
        IDC_CALI8_5V = 1181,
        IDC_CALI8_3V = 1182,
    };
    // BYTE0 to BYTE3.
    static constexpr std::array<int, 4> kByteLabels = {IDC_BYTE0_LABEL, IDC_BYTE1_LABEL, IDC_BYTE2_LABEL,
                                                       IDC_BYTE3_LABEL};
    static constexpr std::array<int, 4> kAddressEdits = {IDC_BYTE0_ADDRESS, IDC_BYTE1_ADDRESS, IDC_BYTE2_ADDRESS,
                                                         IDC_BYTE3_ADDRESS};
    static constexpr std::array<int, 4> kDataEdits = {IDC_BYTE0_DATA, IDC_BYTE1_DATA, IDC_BYTE2_DATA, IDC_BYTE3_DATA};
    // The 5V and 3V radios beside each calibration check.
    static constexpr std::array<int, 8> kFiveVolt = {IDC_CALI1_5V, IDC_CALI2_5V, IDC_CALI3_5V, IDC_CALI4_5V,
                                                     IDC_CALI5_5V, IDC_CALI6_5V, IDC_CALI7_5V, IDC_CALI8_5V};
    static constexpr std::array<int, 8> kThreeVolt = {IDC_CALI1_3V, IDC_CALI2_3V, IDC_CALI3_3V, IDC_CALI4_3V,
                                                      IDC_CALI5_3V, IDC_CALI6_3V, IDC_CALI7_3V, IDC_CALI8_3V};

    explicit COtpSeniorDlg(const SettingsContext& context, QWidget* parent = nullptr);

    // Set by the sheet before OnInitDialog.
    OtpRollingCode roll;
    const CaliBrate* calibrationSelection = nullptr;
    const CalibrateInfo* calibrationEntries = nullptr;  // 8
    int burnMode = 0;

    void OnInitDialog();
    // Enables the rolling-code controls by the Enable check and the length,
    // showing the values in the enabled ones and emptying the others.
    virtual void RefreshRollCodeControls();
    bool FilterHexInput(int control);
    bool validate() override;
    // Writes the calibration choices; the sheet writes the rolling code.
    void commit() override;
    // The calibration choices OK writes: byte 1 and byte 3 of the selection.
    uint8_t SelectedMask() const { return selected_; }
    uint8_t VoltageMask() const { return voltage_; }
    // Where the calibration choices go on OK.
    CaliBrate* calibrationTarget = nullptr;

    QLineEdit* Edit(int id) const;
    QCheckBox* Check(int id) const;
    QRadioButton* Radio(int id) const;
    QComboBox* LengthCombo() const { return length_; }
    QRadioButton* FiveVolt(int row) const;
    QRadioButton* ThreeVolt(int row) const;

private:
    // The texts of the enabled rolling-code edits into `roll`.
    void takeRollEdits();

    QComboBox* length_;
    uint8_t selected_ = 0;
    uint8_t voltage_ = 0;
};

// The calibrations the OTP pages know by name.
bool IsOtpCalibrationName(const std::string& name);

}  // namespace quenlor
