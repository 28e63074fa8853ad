#include "sim/programmer/otp_socket_chip.h"

#include <algorithm>

namespace quenlor::sim {

bool OtpSocketChip::powerOn(const uint8_t* bytes5) {
    if (expected_ && !std::equal(expected_->begin(), expected_->end(), bytes5)) return false;
    powered_ = true;
    busyLeft_ = busyQueries_;
    return true;
}

std::optional<uint8_t> OtpSocketChip::status() {
    if (!powered_) return std::nullopt;
    if (busyLeft_ > 0) {
        --busyLeft_;
        return kBusy;
    }
    return kReady;
}

}  // namespace quenlor::sim
