#include "settings_dialogs.h"

#include <atomic>

#include "programmer/core/log_output.h"
#include "programmer/core/resource_texts.h"

namespace quenlor {

namespace {
std::atomic<SettingsDialogs*> g_dialogs{nullptr};
}  // namespace

int SettingsDialogs::RunFlashSheet(FlashSheetRequest&) { return kDialogFailed; }

int SettingsDialogs::RunArmSheet(ArmSheetRequest&) { return kDialogFailed; }

int SettingsDialogs::RunOptionByteDialog(ArmOptionByteRequest&) { return kDialogFailed; }

int SettingsDialogs::RunRsicvSheet(RsicvSheetRequest&) { return kDialogFailed; }

int SettingsDialogs::RunOtpSheet(OtpSheetRequest&) { return kDialogFailed; }

int SettingsDialogs::RunMtpSheet(MtpSheetRequest&) { return kDialogFailed; }

int SettingsDialogs::EditData(int, std::vector<uint8_t>&) { return kDialogFailed; }

SettingsDialogs* settingsDialogs() { return g_dialogs.load(); }

void setSettingsDialogs(SettingsDialogs* dialogs) { g_dialogs.store(dialogs); }

SettingsDialogs* settingsDialogsOrReport(int langId) {
    SettingsDialogs* dialogs = g_dialogs.load();
    if (!dialogs) CLogOutput::Instance().PrintText(1, programmerTexts().text(IDS_SETTINGS_DIALOGS_MISSING, langId));
    return dialogs;
}

}  // namespace quenlor
