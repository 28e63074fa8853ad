#pragma once
// An ARM chip behind the library's flash-algorithm calls, in front of the
// default chip model: its option bytes live at the option start address, and
// the flash interface's option register (0x4002201C) and write-protection
// register after it show what the last option block written holds. As the
// library promises, WriteOption erases the option area before it writes.
#include <cstdint>
#include <vector>

#include "sim/programmer/simulated_programmer.h"

namespace quenlor::sim {

class ArmTarget final : public CommandHandler {
public:
    static constexpr uint64_t kOptionRegister = 0x4002201C;
    static constexpr uint64_t kWriteProtectRegister = 0x40022020;

    explicit ArmTarget(uint32_t optionStart = 0x1FFFF800, uint32_t optionSize = 16);

    bool handle(SimulatedProgrammer& programmer, const Message& message,
                std::vector<std::vector<uint8_t>>& replies) override;

    uint32_t optionStart() const { return optionStart_; }
    int optionWrites() const { return optionWrites_; }

private:
    // The registers as the chip loads them from its option bytes.
    void deriveRegisters(VirtualChip& chip) const;

    uint32_t optionStart_;
    uint32_t optionSize_;
    bool seeded_ = false;
    int optionWrites_ = 0;
};

}  // namespace quenlor::sim
