#pragma once
// What the simulated programmer does for the MTP families (3, and 5 for the
// special chips) beyond the packets it shares with OTP: it checks and burns
// the MTP job, answers the chip-id request and records the run command. The
// chip keeps its code and option words in the chip model's word space, as
// for OTP, and its data EEPROM from kMtpEepromBase on.
//
// After a burn the firmware keeps the job's head at programmer address 0
// with bytes 4-5 replaced by the rolling-code address of the EEPROM job block
// (high byte first), where the PC's read-back looks for it; the next burn
// puts the head's own bytes back first, and a new head written over them
// ends that.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/programmer/otp_verdict.h"
#include "sim/programmer/simulated_programmer.h"

namespace quenlor::sim {

inline constexpr uint64_t kMtpEepromBase = uint64_t{1} << 32;
// The word width the firmware reads from the chip-information block: 16
// there, else 14.
inline constexpr uint32_t kMtpCifWidthByte = 16;

class MtpFirmware {
public:
    // The job's checks, then the burn; the verdict as for OTP (OtpVerdict).
    // `chipId` is the chip's, none for any.
    uint8_t burn(SimulatedProgrammer& p, std::optional<uint8_t> chipId, uint32_t& total, uint32_t& successful);
    // The chip-id request (0xEE: the chip's id, or the one the last feature
    // record announced) and the run command (0x70, answered and recorded).
    bool answer(SimulatedProgrammer& p, const Message& m, std::optional<uint8_t> chipId, uint8_t announcedId,
                std::vector<std::vector<uint8_t>>& out);
    // The block read with acknowledge reaches the chip's EEPROM: byte
    // addresses, or word addresses for the special chips (family 5).
    void readEeprom(SimulatedProgrammer& p, uint32_t address, std::span<uint8_t> out) const;
    // A write into the project memory; one over head bytes 4-5 is a new head.
    void projectWritten(uint32_t address, size_t count);

    const std::vector<uint8_t>& runArguments() const { return runArguments_; }
    uint32_t rollingBurns() const { return rollingBurns_; }

private:
    std::optional<std::array<uint8_t, 2>> headMarker_;
    uint32_t rollingBurns_ = 0;
    std::vector<uint8_t> runArguments_;
};

}  // namespace quenlor::sim
