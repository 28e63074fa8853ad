#pragma once
// An ARM chip behind the library's flash-algorithm calls, in front of the
// default chip model: its option bytes live at the option start address, and
// the flash interface's option register (0x4002201C) and write-protection
// register after it show what the last option block written holds. As the
// library promises, WriteOption erases the option area before it writes.
//
// Its code flash lies in sectors and behaves as NOR flash: an erase sets a
// whole sector (or the whole area) to 0xFF, a write only clears bits, and
// WriteCode fails when the flash does not then hold what was written, so a
// write over unerased bytes is caught. Writes outside the flash fail. As a
// chip booting from its main flash, it also shows the flash at address 0
// for reads.
#include <cstdint>
#include <span>
#include <vector>

#include "sim/programmer/simulated_programmer.h"

namespace quenlor::sim {

class ArmTarget final : public CommandHandler {
public:
    static constexpr uint64_t kOptionRegister = 0x4002201C;
    static constexpr uint64_t kWriteProtectRegister = 0x40022020;

    struct Geometry {
        uint32_t codeStart = 0x08000000;
        uint32_t codeSize = 0x10000;
        uint32_t sectorSize = 1024;
        uint32_t optionStart = 0x1FFFF800;
        uint32_t optionSize = 16;
    };

    ArmTarget() : ArmTarget(Geometry{}) {}
    explicit ArmTarget(const Geometry& geometry);

    bool handle(SimulatedProgrammer& programmer, const Message& message,
                std::vector<std::vector<uint8_t>>& replies) override;

    uint32_t optionStart() const { return optionStart_; }
    int optionWrites() const { return optionWrites_; }
    int codeErases() const { return codeErases_; }

private:
    // The registers as the chip loads them from its option bytes.
    void deriveRegisters(VirtualChip& chip) const;
    bool inCode(uint64_t address, uint64_t length) const;
    // The result byte of one erase or write request.
    uint8_t erase(VirtualChip& chip, uint64_t address, uint8_t mode);
    uint8_t writeCode(VirtualChip& chip, uint64_t address, std::span<const uint8_t> data);

    Geometry geometry_;
    uint32_t optionStart_;
    uint32_t optionSize_;
    int codeErases_ = 0;
    bool seeded_ = false;
    int optionWrites_ = 0;
};

}  // namespace quenlor::sim
