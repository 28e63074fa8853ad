#pragma once
// The "Chip Setting" page of the Flash sheet: the option list of the device
// file with a choice box per field, the chip's old and new password, and the
// IAP/ICP sector protection as a tab of sector pages each. CFlashIapSettingDlg
// takes its protection tabs from the chip's IAP descriptor.
#include <vector>

#include "programmer/burners/flash/flash_sheet_request.h"
#include "programmer/settings/flash_settings_model.h"
#include "programmer/settings/mcu_setting_dlg.h"

class QComboBox;
class QStackedWidget;
class QTableWidget;

namespace quenlor {

// One sector page: row 0 for the whole area, then one check row per
// protectable unit; row 0 follows the rows and the rows follow row 0.
class CPageChildDlg : public QWidget {
    Q_OBJECT
public:
    // The template's controls.
    enum : int {
        IDC_SECTOR_LIST = 1139,
    };

    CPageChildDlg(ProtectionTab tab, const ProtectionTicks& states, const QFont& font, QWidget* parent = nullptr);
    // The ticks of the shown rows into `states`.
    void CollectChecks();

    const ProtectionTab& Tab() const { return tab_; }
    const ProtectionTicks& States() const { return states_; }
    QTableWidget* List() const { return list_; }

private:
    void onItemChanged(int row);
    bool ticked(int row) const;
    void setTicked(int row, bool on);

    ProtectionTab tab_;
    ProtectionTicks states_;
    QTableWidget* list_;
    bool created_ = false;
    bool guard_ = false;
};

class CFlashSettingDlg : public CMcuSettingDlg {
    Q_OBJECT
public:
    // `device` is read here and not kept.
    CFlashSettingDlg(const SettingsContext& context, const FlashSheetRequest& request, const CCustomIniFile& device);

    void OnTabChanged(int index) override;
    void OnEnableFields(bool enable) override;
    bool validate() override;
    void commit() override;

    QComboBox* OptionBox(int entry) const;
    const std::vector<FlashOptionItem>& Options() const { return items_; }
    const std::vector<CPageChildDlg*>& SectorPages() const { return pages_; }
    QStackedWidget* SectorStack() const { return stack_; }

protected:
    // `iap`: the protection tabs come from the request's IAP descriptor,
    // the BORVS rule does not apply and the password display is left as
    // the template has it.
    CFlashSettingDlg(const SettingsContext& context, const FlashSheetRequest& request, const CCustomIniFile& device,
                     bool iap);

private:
    void init(const CCustomIniFile& device, bool iap);
    void fillOptionList();
    void addSectorPages(std::vector<ProtectionTab> tabs);

    const FlashSheetRequest& request_;
    std::vector<FlashOptionItem> items_;
    std::vector<QComboBox*> boxes_;  // one per item, null for complement entries
    std::vector<CPageChildDlg*> pages_;
    QStackedWidget* stack_ = nullptr;
};

class CFlashIapSettingDlg : public CFlashSettingDlg {
    Q_OBJECT
public:
    CFlashIapSettingDlg(const SettingsContext& context, const FlashSheetRequest& request,
                        const CCustomIniFile& device);
};

}  // namespace quenlor
