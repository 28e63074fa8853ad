#pragma once
// The Flash family's settings sheet: basic, advanced, burn, chip and
// restriction pages over the burner's records, which the sheet's request
// points at. The pages read the records once, when the sheet is built, and
// write them only when OK is accepted by every page.
#include <optional>
#include <vector>

#include "programmer/burners/flash/flash_sheet_request.h"
#include "programmer/settings/flash_settings_model.h"
#include "programmer/settings/limit_setting_dlg.h"
#include "programmer/settings/program_setting_dlg.h"
#include "programmer/settings/senior_setting_dlg.h"
#include "programmer/settings/set_burner.h"
#include "programmer/settings/set_burner_dlg.h"

namespace quenlor {

class CFlashSetBurnerDlg : public CSetBurnerDlg {
    Q_OBJECT
public:
    CFlashSetBurnerDlg(const SettingsContext& context, const FlashSheetRequest& request,
                       std::vector<FlashCommItem> comm);
    bool validate() override;
    void commit() override;
    const std::vector<int>& PowerRows() const { return powerRows_; }

private:
    const FlashSheetRequest& request_;
    std::vector<FlashCommItem> comm_;
    std::vector<int> powerRows_;
    FlashBasicValues values_;
};

class CFlashSeniorSettingDlg : public CSeniorSettingDlg {
    Q_OBJECT
public:
    CFlashSeniorSettingDlg(const SettingsContext& context, const FlashSheetRequest& request);
    bool validate() override;
    void commit() override;

private:
    const FlashSheetRequest& request_;
    bool isp_;
};

class CFlashProgramSettingDlg : public CProgramSettingDlg {
    Q_OBJECT
public:
    CFlashProgramSettingDlg(const SettingsContext& context, const FlashSheetRequest& request);
    void OnEraseListChanged(int row) override;
    void OnEepromClicked() override;
    void OnOptionClicked() override;
    bool validate() override;
    void commit() override;

    // Ticks of the erase list: row 0 and one per page.
    bool RowTicked(int row) const;
    void SetRowTicked(int row, bool on);

private:
    const FlashSheetRequest& request_;
    std::vector<bool> ticks_;  // as last seen, row 0 first
    std::optional<bool> eeprom_;  // the user's last click on each
    std::optional<bool> option_;
};

class CFlashLimitSettingDlg : public CLimitSettingDlg {
    Q_OBJECT
public:
    CFlashLimitSettingDlg(const SettingsContext& context, const FlashSheetRequest& request);
    bool validate() override;
    void commit() override;

private:
    const FlashSheetRequest& request_;
    std::vector<std::array<uint8_t, kUidSize>> uids_;
};

class CFlashSetBurner : public CSetBurner {
    Q_OBJECT
public:
    // Builds the five pages over `request`, the chip page after its kind
    // (the IAP page when the request has IAP tabs); the device file is read
    // once, here. `request` outlives the sheet.
    CFlashSetBurner(FlashSheetRequest& request, const SettingsContext& context);
    ~CFlashSetBurner() override;

private:
    FlashSheetRequest& request_;
};

// Makes RunSheet(kBurnerFlash, ...) show CFlashSetBurner.
void registerFlashSheet();

}  // namespace quenlor
