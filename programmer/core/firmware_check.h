#pragma once
// The check that opens every operation and download, a step of the
// operation runner: the programmer opens, is not left in its boot loader,
// runs a firmware version setting.ini accepts, is the kind the user chose,
// and is told which chip family follows.
#include <string>
#include <vector>

#include "programmer/core/burner.h"

namespace quenlor {

class OperationEvents;

// The firmware versions setting.ini accepts.
struct FirmwareRules {
    // Off: any version, as long as it names the chosen kind of programmer.
    bool checkVersion = false;
    std::vector<std::string> tqVersions;
    std::vector<std::string> linkVersions;
};

// True when the operation may go on; the link then stays open. The log is
// emptied first; every refusal is one line in `events` (in `langId`'s
// language). The light is the runner's.
bool CheckFirmware(CBurner& burner, const FirmwareRules& rules, OperationEvents& events, int langId);

}  // namespace quenlor
