#pragma once
// The verdict an OTP or MTP programmer gives after burning a job: 0 burned,
// else the code of its error table, which the window shows as "Err.0" to
// "Err.F". The simulated firmware gives only the codes it has a cause for.
#include <cstdint>

namespace quenlor::sim {

enum OtpVerdict : uint8_t {
    kOtpBurned = 0,
    kOtpNoChip = 1,         // Err.1: no chip in the socket
    kOtpJobNotLoaded = 9,   // Err.9: the job fails its CRCs or does not fit
    kOtpWrongChipId = 0x0C, // Err.C: the chip is not the job's model
    kOtpBurnLimit = 0x0F,   // Err.F: the job's burn-count limit is reached
};

}  // namespace quenlor::sim
