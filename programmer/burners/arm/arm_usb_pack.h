#pragma once
// The ARM chips' link: the base requests, and code reads at a 32-bit address.
#include <cstdint>

#include "programmer/core/usb_package.h"

namespace quenlor {

class CArmUsbPack : public CUsbPackage {
public:
    // The 32-bit address widened without sign.
    virtual uint8_t ReadCode64(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t timeoutMs);
};

}  // namespace quenlor
