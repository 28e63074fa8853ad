#pragma once
// The OTP and MTP "Burn Setting" pages: the operation checks map head byte 0
// (blank bit 2, program bit 1, verify bit 0, off-line burning bit 4). Erase is
// always done and shown disabled; off-line burning is offered only without a
// LINK. The MTP page calls the blank check "EEPROM" and adds, with a LINK,
// the switch that runs the emulator after a download, which it also keeps in
// the profile.
#include <cstdint>

#include "programmer/settings/program_setting_dlg.h"

namespace quenlor {

class COtpProgramSettingDlg : public CProgramSettingDlg {
    Q_OBJECT
public:
    explicit COtpProgramSettingDlg(const SettingsContext& context, QWidget* parent = nullptr);

    // Set by the sheet before OnInitDialog.
    uint8_t* headFlags = nullptr;
    bool isLink = false;

    virtual void OnInitDialog();
    bool validate() override;
    void commit() override;

protected:
    uint8_t pendingFlags_ = 0;
};

class CMtpProgramSettingDlg : public COtpProgramSettingDlg {
    Q_OBJECT
public:
    using COtpProgramSettingDlg::COtpProgramSettingDlg;

    bool* emulatorRun = nullptr;

    void OnInitDialog() override;
    bool validate() override;
    void commit() override;

private:
    bool pendingRun_ = false;
};

}  // namespace quenlor
