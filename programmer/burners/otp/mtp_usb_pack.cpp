/*
 * Overrides two COtpUsbPack hooks for the MTP programmer: the feature packet gains a second value
 * byte, and a block reply is awaited once.
 */
#include "programmer/burners/otp/mtp_usb_pack.h"

#include <array>

namespace quenlor {

bool COtpMtpUsbPack::SendFeature(const uint8_t* record5, uint8_t value, uint8_t secondValue) {
    if (!record5) return false;
    // Byte 5 stays zero between the record and the two values.
    std::array<uint8_t, 8> payload{record5[0], record5[1], record5[2], record5[3], record5[4], 0, value, secondValue};
    return SendPacket(kCmdPowerOn, payload.data(), payload.size()) && Acknowledged();
}

bool COtpMtpUsbPack::ReadBlockReply(uint8_t* out, uint32_t count, uint32_t timeoutMs) {
    return Session().AwaitReply(out, count, ReplyWait::once(timeoutMs));
}

}  // namespace quenlor
