#pragma once
// The OTP and MTP settings sheets: advanced, burn, chip and restriction
// tabs over the burner's records (no basic tab). The OTP sheet writes the
// rolling code it carries after every page committed; the MTP advanced page
// writes its rolling code itself.
#include "programmer/burners/otp/otp_sheet_request.h"
#include "programmer/settings/set_burner.h"

namespace quenlor {

class COtpSeniorDlg;

class COtpSetBurner : public CSetBurner {
    Q_OBJECT
public:
    // Builds the four OTP pages over the request's records and shows them.
    COtpSetBurner(OtpSheetRequest& request, const SettingsContext& context);

protected:
    COtpSetBurner(int family, OtpSheetRequest& request, const SettingsContext& context);
    void CommitSheet() override;
    // The restriction page, the same for both families.
    void AddLimitPage(const SettingsContext& context);

    OtpSheetRequest& request_;
};

class CMtpSetBurner : public COtpSetBurner {
    Q_OBJECT
public:
    CMtpSetBurner(MtpSheetRequest& request, const SettingsContext& context);

protected:
    void CommitSheet() override;
};

// Make RunSheet(kBurnerOtp, ...) show COtpSetBurner and
// RunSheet(kBurnerMtp, ...) CMtpSetBurner.
void registerOtpSheet();
void registerMtpSheet();

}  // namespace quenlor
