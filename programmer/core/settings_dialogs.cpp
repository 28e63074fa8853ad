#include "settings_dialogs.h"

#include <atomic>

namespace quenlor {

namespace {
std::atomic<SettingsDialogs*> g_dialogs{nullptr};
}  // namespace

int SettingsDialogs::RunFlashSheet(FlashSheetRequest&) { return kDialogFailed; }

int SettingsDialogs::EditData(int, std::vector<uint8_t>&) { return kDialogFailed; }

SettingsDialogs* settingsDialogs() { return g_dialogs.load(); }

void setSettingsDialogs(SettingsDialogs* dialogs) { g_dialogs.store(dialogs); }

}  // namespace quenlor
