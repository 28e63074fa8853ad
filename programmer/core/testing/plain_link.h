#pragma once
// A link with the base requests alone, for the code of core that needs a link
// of no family in particular.
#include "programmer/core/usb_package.h"

namespace quenlor {

class PlainLink final : public CUsbPackage {};

}  // namespace quenlor
