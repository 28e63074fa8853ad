#pragma once
// The OTP and MTP "Burn Restriction" page: the burn file's password (8 hex
// digits), the download limit, the chip-burn limit in the head (at most
// 4294967295; a non-zero limit stamps the time of the change) and the bound
// programmer U_IDs, one row of 24 hex digits each, at most 100. U_IDs bound
// without a password need the user's confirmation.
#include <array>
#include <cstdint>
#include <vector>

#include "programmer/burners/otp/otp_records.h"
#include "programmer/settings/limit_setting_dlg.h"

namespace quenlor {

class COtpLimitSettingDlg : public CLimitSettingDlg {
    Q_OBJECT
public:
    explicit COtpLimitSettingDlg(const SettingsContext& context, QWidget* parent = nullptr);

    // Set by the sheet before OnInitDialog.
    OtpHeadBlock* head = nullptr;
    uint8_t* downloadLimitTarget = nullptr;
    std::array<uint8_t, 4>* filePassword = nullptr;
    BoundIdList* boundIds = nullptr;
    uint32_t* timeStamp = nullptr;

    void OnInitDialog() override;
    bool validate() override;
    void commit() override;

private:
    std::array<uint8_t, 4> password_{};
    std::vector<TQ_ID> ids_;
};

}  // namespace quenlor
