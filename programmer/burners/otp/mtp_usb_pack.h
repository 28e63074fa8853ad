#pragma once
#include <cstdint>

#include "programmer/burners/otp/otp_usb_pack.h"

namespace quenlor {

// The MTP programmer: the same packets, except that the block read with
// acknowledge answers with its data alone, and the feature command carries
// a second value byte.
class COtpMtpUsbPack : public COtpUsbPack {
public:
    bool SendFeature(const uint8_t* record5, uint8_t value, uint8_t secondValue) override;

protected:
    bool ReadBlockReply(uint8_t* out, uint32_t count, uint32_t timeoutMs) override;
};

}  // namespace quenlor
