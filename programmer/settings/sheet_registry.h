#pragma once
// The settings sheets by family code: each family's settings code registers
// the runner of its sheet, so the dialogs' one entry (RunSheet) needs no list
// of families. Runners run on the UI thread.
#include <functional>

#include "programmer/core/settings_dialogs.h"
#include "programmer/settings/settings_context.h"

namespace quenlor {

// Shows a sheet modally over `request`: kDialogOk, kDialogCancel or
// kDialogFailed.
using SheetRunner = std::function<int(SheetRequest& request, const SettingsContext& context)>;

// A later registration of `family` replaces an earlier; an empty runner
// removes it. A family's runner takes its own request type through
// TypedSheet<Request>.
void RegisterSettingsSheet(int family, SheetRunner runner);

// kDialogFailed when `family` has no sheet.
int RunSettingsSheet(int family, SheetRequest& request, const SettingsContext& context);

}  // namespace quenlor
