/*
 * Implements the ARM link's 32-bit code read by handing it to the session's 64-bit read.
 */
#include "programmer/burners/arm/arm_usb_pack.h"

namespace quenlor {

uint8_t CArmUsbPack::ReadCode64(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t timeoutMs) {
    return Session().ReadCode(uint64_t{address}, buffer, length, timeoutMs);
}

}  // namespace quenlor
