/*
 * Builds and runs the ARM settings sheet over an `ArmSheetRequest`. The constructor installs the
 * basic, advanced, burn and restriction pages. `OnInitDialog` hands each page its inputs from the
 * request, adds the chip page that `regionAlgorithm` selects, and then runs the base sheet's
 * set-up. `CommitSheet` copies the basic page's supply index and two check states into the
 * request's config. `registerArmSheet` adds a runner that checks the request before it builds the
 * sheet, so `OnInitDialog` always runs before the dialog is shown.
 */
#include "programmer/settings/arm_set_burner.h"

#include <QCheckBox>
#include <QDialog>
#include <string>

#include "platform/message_box_styles.h"
#include "platform/own_texts.h"
#include "platform/qt/ui_services.h"
#include "programmer/burners/arm/arm_records.h"
#include "programmer/burners/arm/arm_sheet_request.h"
#include "programmer/core/burner.h"
#include "programmer/core/resource_texts.h"
#include "programmer/settings/arm_option_pages.h"
#include "programmer/settings/arm_pages.h"
#include "programmer/settings/sheet_registry.h"

namespace quenlor {

// `request_` is only a reference, so the request must outlive the sheet. `context_` is a member of
// value type, so it holds a copy of `context`.
CArmSetBurner::CArmSetBurner(ArmSheetRequest& request, const SettingsContext& context)
    : CSetBurner(kBurnerArm, request.langId, context), request_(request), context_(context) {
    SetPage(kBasicPage, std::make_unique<CArmSetBurnerDlg>(context));
    SetPage(kSeniorPage, std::make_unique<CArmSeniorSettingDlg>(context));
    SetPage(kProgramPage, std::make_unique<CArmProgramSettingDlg>(context));
    SetPage(kLimitPage, std::make_unique<CArmLimitSettingDlg>(context));
}

// The cast is sound only because the constructor always puts a `CArmSetBurnerDlg` in the
// `kBasicPage` slot.
CArmSetBurnerDlg* CArmSetBurner::BasicPage() const { return static_cast<CArmSetBurnerDlg*>(Page(kBasicPage)); }

void CArmSetBurner::OnInitDialog() {
    ArmChipConfig& config = *request_.config;
    const SettingsContext& context = context_;
    auto* basic = BasicPage();
    // The basic page's fields are loaded from the config before its own `OnInitDialog` runs, so
    // that set-up sees the loaded values.
    LoadArmBasicPage(*basic, config, request_.langId, request_.linkDevice);
    basic->OnInitDialog();

    auto* senior = static_cast<CArmSeniorSettingDlg*>(Page(kSeniorPage));
    // The advanced, burn and restriction pages keep a pointer into the request's config, so that
    // config must stay alive while the sheet runs.
    senior->chipConfig = &config;
    senior->OnInitDialog();

    auto* program = static_cast<CArmProgramSettingDlg*>(Page(kProgramPage));
    program->chipConfig = &config;
    program->codeSize = static_cast<int>(request_.codeSize);
    program->langId = request_.langId;
    program->OnInitDialog();

    // The chip page is created here and not in the constructor, because its type depends on the
    // request. Value 0 gives the fixed option page and 1 the option-list page; any other value
    // leaves `kChipPage` unset.
    if (request_.regionAlgorithm == 0) {
        auto chip = std::make_unique<CArmMcuSettingDlg>(context);
        chip->optionEnables = request_.optionEnable;
        chip->deviceType = request_.deviceType;
        chip->optionImage = request_.optionData;
        chip->writeProtectBlock = request_.writeProtectBlock;
        chip->codeSize = static_cast<int>(request_.codeSize);
        chip->sectorSize = static_cast<int>(request_.sectorSize);
        // Unlike the other pages, the chip page runs its `OnInitDialog` before `SetPage` takes
        // ownership of it.
        chip->OnInitDialog();
        SetPage(kChipPage, std::move(chip));
    } else if (request_.regionAlgorithm == 1) {
        auto chip = std::make_unique<CArmMcuOptionSettingDlg>(context);
        chip->optionImage = request_.optionData;
        chip->devicePath = request_.devicePath;
        chip->writeProtectBlock = request_.writeProtectBlock;
        chip->codeSize = static_cast<int>(request_.codeSize);
        chip->deviceType = request_.deviceType;
        chip->sectorSize = static_cast<int>(request_.sectorSize);
        chip->OnInitDialog();
        SetPage(kChipPage, std::move(chip));
    }

    auto* limit = static_cast<CArmLimitSettingDlg*>(Page(kLimitPage));
    limit->chipConfig = &config;
    limit->langId = request_.langId;
    limit->OnInitDialog();
    // The base set-up runs last, once every page, the chip page included, exists and has been
    // initialised.
    CSetBurner::OnInitDialog();
}

void CArmSetBurner::CommitSheet() {
    ArmChipConfig& config = *request_.config;
    const auto* basic = BasicPage();
    // Only the supply index and the two checks go back into the config here.
    config.supply = basic->vddIndex;
    StoreArmBasicChecks(config, basic->OfflineBurning()->isChecked(), basic->RunAfterProgram()->isChecked());
}

void registerArmSheet() {
    RegisterSettingsSheet(kBurnerArm, TypedSheet<ArmSheetRequest>([](ArmSheetRequest& request,
                                                                   const SettingsContext& context) {
        // A missing config, option image or option-enable table fails at once, with no message
        // shown.
        if (!request.config || !request.optionData || !request.optionEnable) return kDialogFailed;
        // Only these two chip pages exist; OK could never close a sheet without one.
        if (request.regionAlgorithm > 1) {
            // The rejected value is placed in the text as a decimal string; for example, 2 becomes
            // "2".
            const std::string text = programmerText(IDS_REGION_ALGORITHM_INVALID, request.langId,
                                                    {std::to_string(request.regionAlgorithm)});
            uiServices().messageBox(context.parent, QString::fromStdString(text),
                                    SetBurnerCaption(kBurnerArm, request.langId), MB_OK | MB_ICONWARNING);
            return kDialogFailed;
        }
        CArmSetBurner sheet(request, context);
        sheet.OnInitDialog();
        // Any result other than `Accepted` (Cancel, Escape, the close box) is reported as
        // `kDialogCancel`.
        return uiServices().runDialog(sheet) == QDialog::Accepted ? kDialogOk : kDialogCancel;
    }));
}

}  // namespace quenlor
