/*
 * Gives the Flash link a run command that sends nothing and fails.
 */
#include "programmer/burners/flash/flash_usb_pack.h"

namespace quenlor {

bool CFlashUsbPack::SendRunCommand(uint8_t) { return false; }

}  // namespace quenlor
