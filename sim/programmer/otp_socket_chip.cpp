/*
 * Tracks the socket chip's power. Power-on checks the five expected bytes when they are set and
 * restarts the busy countdown, which each busy() call spends.
 */
#include "sim/programmer/otp_socket_chip.h"

#include <algorithm>

namespace quenlor::sim {

bool OtpSocketChip::powerOn(const uint8_t* bytes5) {
    if (expected_ && !std::equal(expected_->begin(), expected_->end(), bytes5)) return false;
    powered_ = true;
    busyLeft_ = busyQueries_;
    return true;
}

bool OtpSocketChip::busy() {
    if (!powered_ || busyLeft_ <= 0) return false;
    --busyLeft_;
    return true;
}

}  // namespace quenlor::sim
