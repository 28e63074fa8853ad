#pragma once
// The OTP "Advanced Setting" page: the rolling code (up to four bytes, each
// with its word address, one instruction kind for all, a span) and the
// calibration choices of the chip's known calibrations. The sheet writes the
// rolling code into the burner's block; the page writes the calibration
// choices.
#include <QString>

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
