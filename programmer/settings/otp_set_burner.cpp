/*
 * Builds the OTP and MTP settings sheets from a burner's sheet request and registers them. Each
 * constructor makes its pages and points their fields at records inside the request, such as the
 * head flags, option words, calibration records and chip password cells. It then runs each page's
 * OnInitDialog, hands the page to SetPage, adds the shared restriction page and runs the sheet's
 * own OnInitDialog. The pages therefore edit the request's records in place, so the request must
 * outlive the sheet. The registered lambdas build a sheet on the stack and map the modal result to
 * kDialogOk or kDialogCancel.
 */
#include "programmer/settings/otp_set_burner.h"

#include <QDialog>

#include "platform/qt/ui_services.h"
#include "programmer/burners/otp/mtp_records.h"
#include "programmer/burners/otp/otp_records.h"
#include "programmer/core/burner.h"
#include "programmer/settings/mtp_senior_setting_dlg.h"
#include "programmer/settings/otp_limit_setting_dlg.h"
#include "programmer/settings/otp_mcu_setting_dlg.h"
#include "programmer/settings/otp_program_setting_dlg.h"
#include "programmer/settings/otp_senior_dlg.h"
#include "programmer/settings/sheet_registry.h"

namespace quenlor {

namespace {

// The head's option words and the trailer's: sixteen cells from byte 16.
std::span<Le16> headOptionWords(OtpHeadBlock& head) {
    // The span aliases the head block's own bytes, so the chip page's edits land directly in the
    // head. It covers kOtpOptionWordCount little-endian cells starting at byte offset 16.
    return {reinterpret_cast<Le16*>(head.Bytes().data() + 16), kOtpOptionWordCount};
}

}  // namespace

// Shared by both families: the family number picks the sheet kind, and request_ keeps a reference
// to the caller's request for AddLimitPage and CommitSheet.
COtpSetBurner::COtpSetBurner(int family, OtpSheetRequest& request, const SettingsContext& context)
    // OTP and MTP sheets have no basic tab.
    : CSetBurner(family, request.langId, context, false), request_(request) {}

COtpSetBurner::COtpSetBurner(OtpSheetRequest& request, const SettingsContext& context)
    : COtpSetBurner(kBurnerOtp, request, context) {
    OtpHeadBlock* head = request.head;

    auto senior = std::make_unique<COtpSeniorDlg>(context);
    // The rolling code is decoded only when both the head and the rolling-code record exist;
    // otherwise roll keeps its default value. CommitSheet checks the same pair before writing it
    // back.
    if (head && request.rolCode) senior->roll = OtpRollingCode::Read(head->head.flags, *request.rolCode);
    senior->calibrationSelection = request.caliBrate;
    // Selection and target are the same record, so the page reads the current calibration choices
    // from it and writes the new ones back into it.
    senior->calibrationTarget = request.caliBrate;
    senior->calibrationEntries = request.calibrateItems;
    senior->burnMode = request.mode;
    senior->OnInitDialog();
    SetPage(kSeniorPage, std::move(senior));

    auto program = std::make_unique<COtpProgramSettingDlg>(context);
    program->headFlags = head ? &head->head.flags : nullptr;
    program->isLink = request.linkDevice;
    program->langId = request.langId;
    program->OnInitDialog();
    SetPage(kProgramPage, std::move(program));

    auto chip = std::make_unique<COtpMcuSettingDlg>(context);
    // Without a head, the chip page's option words stay an empty span.
    if (head) chip->optionWords = headOptionWords(*head);
    chip->packageBytes = request.openShort;
    chip->wordMask = request.blankWord;
    chip->devicePath = request.devicePath;
    chip->maxCodeSize = request.maxCodeSize;
    chip->OnInitDialog();
    SetPage(kChipPage, std::move(chip));

    AddLimitPage(context);
    // The sheet's own set-up runs only after all four pages are in place.
    OnInitDialog();
}

void COtpSetBurner::AddLimitPage(const SettingsContext& context) {
    auto limit = std::make_unique<COtpLimitSettingDlg>(context);
    limit->head = request_.head;
    limit->downloadLimitTarget = request_.downloadLimit;
    limit->filePassword = request_.filePassword;
    limit->boundIds = request_.boundIds;
    limit->timeStamp = request_.currentTime;
    limit->langId = request_.langId;
    limit->OnInitDialog();
    SetPage(kLimitPage, std::move(limit));
}

void COtpSetBurner::CommitSheet() {
    auto* senior = static_cast<COtpSeniorDlg*>(Page(kSeniorPage));
    // Writes roll back into the head's flags and the rolling-code record. If there is no advanced
    // page, or either record is missing, nothing is written.
    if (senior && request_.head && request_.rolCode) senior->roll.Write(request_.head->head.flags, *request_.rolCode);
}

CMtpSetBurner::CMtpSetBurner(MtpSheetRequest& request, const SettingsContext& context)
    : COtpSetBurner(kBurnerMtp, request, context) {
    OtpHeadBlock* head = request.head;

    auto senior = std::make_unique<CMtpSeniorSettingDlg>(context);
    senior->rolling = request.rolCode;
    senior->headFlags = head ? &head->head.flags : nullptr;
    senior->codeWords = request.code;
    senior->codeWordCount = request.codeSize;
    senior->checkRollingArea = request.judge;
    senior->startAddress = request.eepromBlock;
    senior->calibrationSelection = request.caliBrate;
    senior->calibrationEntries = request.calibrateItems;
    senior->wordWidth = request.bitWidth;
    senior->hasSupplyChoice = request.specialChip;
    // The supply choice lives in the EEPROM block's runArgument; without that block the pointer
    // stays null.
    senior->supplyIndex = request.eepromBlock ? &request.eepromBlock->runArgument : nullptr;
    senior->langId = request.langId;
    senior->OnInitDialog();
    SetPage(kSeniorPage, std::move(senior));

    auto program = std::make_unique<CMtpProgramSettingDlg>(context);
    program->headFlags = head ? &head->head.flags : nullptr;
    program->isLink = request.linkDevice;
    program->langId = request.langId;
    program->emulatorRun = request.runEmulator;
    program->OnInitDialog();
    SetPage(kProgramPage, std::move(program));

    auto chip = std::make_unique<CMtpMcuSettingDlg>(context);
    // The span covers the whole words array of the option area, so edits go straight into the
    // request's record.
    if (request.optionArea) chip->optionWords = std::span<Le16>(request.optionArea->words);
    chip->packageBytes = request.openShort;
    chip->wordMask = request.blankWord;
    chip->devicePath = request.devicePath;
    // The option area's base address is handed to the chip page as its code-size limit.
    chip->maxCodeSize = request.optionBase;
    chip->hasChipPassword = request.scOnOrdinaryChip;
    if (request.eepromBlock) chip->oldChipPassword = &request.eepromBlock->scValue;
    // The new password cell is taken only when scAddress lies inside the option area. For example,
    // with optionBase 0x100 and scAddress 0x103 it is words[3]. The first test keeps the
    // subtraction from going below zero, and an address at or past optionBase +
    // kMtpOptionAreaWords leaves newChipPassword as the page had it.
    if (request.optionArea && request.scAddress >= request.optionBase &&
        request.scAddress - request.optionBase < kMtpOptionAreaWords)
        chip->newChipPassword = &request.optionArea->words[request.scAddress - request.optionBase];
    chip->langId = request.langId;
    chip->mode = request.mode;
    chip->OnInitDialog();
    SetPage(kChipPage, std::move(chip));

    AddLimitPage(context);
    OnInitDialog();
}

// The advanced page wrote the rolling code.
void CMtpSetBurner::CommitSheet() {}

void registerOtpSheet() {
    RegisterSettingsSheet(kBurnerOtp, TypedSheet<OtpSheetRequest>([](OtpSheetRequest& request,
                                                                   const SettingsContext& context) {
        // The OTP constructor has already run OnInitDialog on every page and on the sheet, so the
        // dialog is shown right away; any result but Accepted counts as cancel.
        COtpSetBurner sheet(request, context);
        return uiServices().runDialog(sheet) == QDialog::Accepted ? kDialogOk : kDialogCancel;
    }));
}

void registerMtpSheet() {
    RegisterSettingsSheet(kBurnerMtp, TypedSheet<MtpSheetRequest>([](MtpSheetRequest& request,
                                                                   const SettingsContext& context) {
        // As for OTP, the MTP constructor has already filled every page before the dialog runs.
        CMtpSetBurner sheet(request, context);
        return uiServices().runDialog(sheet) == QDialog::Accepted ? kDialogOk : kDialogCancel;
    }));
}

}  // namespace quenlor
