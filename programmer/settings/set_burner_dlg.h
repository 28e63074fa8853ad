#pragma once
// The base of the "Basic Setting" page of the ARM, RISC-V and Flash sheets:
// communication, supply, reset and ISP choices, the two programming switches
// and the calibration checks. The family pages fill and read them.
#include <cstdint>

#include "programmer/settings/settings_page.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;

namespace quenlor {

class CSetBurnerDlg : public SettingsPage {
    Q_OBJECT
public:
    // The template's controls.
    enum : int {
        IDC_BASIC_GROUP = 1198,
        IDC_COMM_MODE_LABEL = 1199,
        IDC_COMM_MODE = 1151,
        IDC_POWER_SUPPLY_LABEL = 1200,
        IDC_POWER_SUPPLY = 1152,
        IDC_RESET_DURATION_LABEL = 1201,
        IDC_RESET_DURATION = 1153,
        IDC_ISP_BAUD_RATE_LABEL = 1202,
        IDC_ISP_BAUD_RATE = 1154,
        IDC_RUN_AFTER_PROGRAM = 1087,
        IDC_OFFLINE_BURNING = 1088,
        IDC_CALIBRATION_GROUP = 1186,
        IDC_VREF_CALIBRATION = 1080,
        IDC_IRC_CALIBRATION = 1081,
        IDC_OS_CALIBRATION = 1082,
    };

    // Texts as the template has them in the thread's UI language.
    explicit CSetBurnerDlg(const SettingsContext& context, QWidget* parent = nullptr);

    // Set by the family sheet before the page is shown.
    uint8_t vddIndex = 0;
    bool runAfterProgram = false;
    bool offlineBurning = false;
    int langId = 0;
    bool isLink = false;

    QComboBox* CommunicationMode() const { return comm_; }
    QComboBox* PowerSupply() const { return power_; }
    QComboBox* ResetDuration() const { return reset_; }
    QComboBox* IspBaudRate() const { return baud_; }
    QCheckBox* RunAfterProgram() const { return run_; }
    QCheckBox* OfflineBurning() const { return offline_; }
    QGroupBox* CalibrationGroup() const { return calibration_; }
    QCheckBox* VrefCalibration() const { return vref_; }
    QCheckBox* IrcCalibration() const { return irc_; }
    QCheckBox* OsCalibration() const { return os_; }

private:
    QComboBox* comm_;
    QComboBox* power_;
    QComboBox* reset_;
    QComboBox* baud_;
    QCheckBox* run_;
    QCheckBox* offline_;
    QGroupBox* calibration_;
    QCheckBox* vref_;
    QCheckBox* irc_;
    QCheckBox* os_;
};

}  // namespace quenlor
