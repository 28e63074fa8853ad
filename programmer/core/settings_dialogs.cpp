/*
 * Holds the process-wide SettingsDialogs pointer in an atomic; storing it never takes ownership or
 * deletes.
 */
#include "settings_dialogs.h"

#include <atomic>

namespace quenlor {

namespace {
std::atomic<SettingsDialogs*> g_dialogs{nullptr};
}  // namespace

SheetRequest::~SheetRequest() = default;

SettingsDialogs* settingsDialogs() { return g_dialogs.load(); }

void setSettingsDialogs(SettingsDialogs* dialogs) { g_dialogs.store(dialogs); }

}  // namespace quenlor
