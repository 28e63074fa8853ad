#pragma once
// The Flash chips' link: the base requests without the run command.
#include <cstdint>

#include "programmer/core/usb_package.h"

namespace quenlor {

class CFlashUsbPack : public CUsbPackage {
public:
    bool SendRunCommand(uint8_t flag) override;
};

}  // namespace quenlor
