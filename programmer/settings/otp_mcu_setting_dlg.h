#pragma once
// The OTP and MTP "Chip Setting" pages: every shown option item of the
// chip's device file as a row with its named values, and the package row.
// OK writes each row's bits into its option word, then the complement
// items, then the chosen package and the file's open/short pin count. The
// MTP page adds the chip's old and new password (0 to 0x1FFF) when the chip
// has one.
#include <QString>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "programmer/core/byte_cells.h"
#include "programmer/settings/mcu_setting_dlg.h"
#include "programmer/settings/otp_option_list.h"
#include "programmer/settings/otp_option_model.h"

namespace quenlor {

struct OpenShort;

class COtpMcuSettingDlg : public CMcuSettingDlg {
    Q_OBJECT
public:
    explicit COtpMcuSettingDlg(const SettingsContext& context, QWidget* parent = nullptr);

    // Set by the sheet before OnInitDialog.
    std::span<Le16> optionWords;  // word 0 first
    OpenShort* packageBytes = nullptr;
    uint16_t wordMask = 0x3FFF;
    std::string devicePath;
    uint32_t maxCodeSize = 0x2000;  // word address of option word 0

    void OnInitDialog() override;
    bool validate() override;
    void commit() override;

    const OtpOptionModel& Model() const { return model_; }
    const OtpOptionList& Rows() const { return list_; }

private:
    OtpOptionModel model_;
    OtpOptionList list_;
};

class CMtpMcuSettingDlg : public COtpMcuSettingDlg {
    Q_OBJECT
public:
    using COtpMcuSettingDlg::COtpMcuSettingDlg;

    bool hasChipPassword = false;
    Le16* oldChipPassword = nullptr;
    Le16* newChipPassword = nullptr;
    int langId = 2052;
    int mode = 0;

    void OnInitDialog() override;
    bool validate() override;
    void commit() override;

private:
    uint16_t old_ = 0;
    uint16_t new_ = 0;
};

}  // namespace quenlor
