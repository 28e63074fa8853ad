#pragma once
// The MTP "Advanced Setting" page: the rolling code's SN (hex, as long as
// the chip's SN length), its step, the code word address it starts at, the
// calibration choices and, on chips that offer it, the supply. With the
// rolling-area check the four code words at the start address must be blank
// before the rolling code may be on.
#include <cstdint>
#include <vector>

#include "programmer/settings/senior_setting_dlg.h"

namespace quenlor {

struct CaliBrate;
struct CalibrateInfo;
struct MtpEepromBlock;
struct RolCode;

class CMtpSeniorSettingDlg : public CSeniorSettingDlg {
    Q_OBJECT
public:
    explicit CMtpSeniorSettingDlg(const SettingsContext& context, QWidget* parent = nullptr);

    // Set by the sheet before OnInitDialog.
    RolCode* rolling = nullptr;
    uint8_t* headFlags = nullptr;
    const std::vector<uint16_t>* codeWords = nullptr;
    uint32_t codeWordCount = 0;
    bool checkRollingArea = false;
    MtpEepromBlock* startAddress = nullptr;  // its rolling-code address, high byte first
    CaliBrate* calibrationSelection = nullptr;
    const CalibrateInfo* calibrationEntries = nullptr;  // 8
    bool hasSupplyChoice = false;
    uint8_t* supplyIndex = nullptr;
    int langId = 2052;

    void OnInitDialog() override;
    void OnEnableRollCodeClicked() override;
    // The start address takes any length up to four digits.
    bool OnIdKillFocus() override;
    bool validate() override;
    void commit() override;

private:
    bool rollingOn_ = false;
    uint16_t start_ = 0;
    uint8_t selected_ = 0;
    uint8_t voltage_ = 0;
    int supply_ = 0;
};

}  // namespace quenlor
