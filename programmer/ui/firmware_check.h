#pragma once
// The check that opens every operation and download: the programmer opens,
// is not left in its boot loader, runs a firmware version setting.ini
// accepts, is the kind the user chose, and is told which chip family follows.
#include "programmer/core/burner.h"
#include "programmer/ui/settings_record.h"

namespace quenlor {

// True when the operation may go on; the link then stays open. Every refusal
// is logged (in `langId`'s language); a programmer of the wrong kind also
// lights FAIL.
bool CheckFirmware(CBurner& burner, const SettingsRecord& settings, int langId);

}  // namespace quenlor
