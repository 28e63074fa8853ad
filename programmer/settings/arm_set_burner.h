#pragma once
// The ARM settings sheet: basic, advanced, burn, chip and restriction pages
// over the burner's ArmChipConfig and option data. The chip page follows the
// device file's RegionAlgorithmSelection: 0 the fixed option page, 1 the
// option list; the registered runner refuses any other value before it builds the sheet.
#include "programmer/settings/set_burner.h"

namespace quenlor {

struct ArmSheetRequest;
class CArmSetBurnerDlg;
class CArmSeniorSettingDlg;
class CArmProgramSettingDlg;
class CArmLimitSettingDlg;

class CArmSetBurner : public CSetBurner {
    Q_OBJECT
public:
    CArmSetBurner(ArmSheetRequest& request, const SettingsContext& context);

    // The pages' inputs from the request, the chip page by the region
    // selection, then the sheet's own set-up.
    void OnInitDialog();

    CArmSetBurnerDlg* BasicPage() const;

protected:
    // Byte 30 the supply, byte 50 bit 7 the off-line check, byte 38 the
    // run-after-programming check.
    void CommitSheet() override;

private:
    ArmSheetRequest& request_;
    SettingsContext context_;
};

// Makes RunSheet(kBurnerArm, ...) show CArmSetBurner.
void registerArmSheet();

}  // namespace quenlor
