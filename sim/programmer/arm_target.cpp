#include "sim/programmer/arm_target.h"

#include <array>

#include "vendor/corvix/corvix_protocol.h"

namespace quenlor::sim {

namespace proto = corvix::protocol;

namespace {

// A fresh chip: not read protected, user bits set, data and write protection erased.
constexpr std::array<uint8_t, 16> kFactoryOptions = {0xA5, 0x5A, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00,
                                                     0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00};

}  // namespace

ArmTarget::ArmTarget(uint32_t optionStart, uint32_t optionSize) : optionStart_(optionStart), optionSize_(optionSize) {}

void ArmTarget::deriveRegisters(VirtualChip& chip) const {
    const auto byte = [&](uint32_t i) { return chip.memory.at(optionStart_ + i); };
    uint32_t obr = 0;
    if (byte(0) != 0xA5) obr |= 0x2u;
    obr |= static_cast<uint32_t>(byte(2) & 0x7u) << 2;
    obr |= static_cast<uint32_t>(byte(4)) << 10;
    obr |= static_cast<uint32_t>(byte(6)) << 18;
    std::array<uint8_t, 8> regs{};
    for (int i = 0; i < 4; ++i) regs[static_cast<size_t>(i)] = static_cast<uint8_t>(obr >> (8 * i));
    for (uint32_t i = 0; i < 4; ++i) regs[4 + i] = byte(8 + 2 * i);
    chip.memory.write(kOptionRegister, regs);
}

bool ArmTarget::handle(SimulatedProgrammer& p, const Message& m, std::vector<std::vector<uint8_t>>& replies) {
    VirtualChip& chip = p.chip();
    if (!seeded_) {
        seeded_ = true;
        chip.memory.write(optionStart_, kFactoryOptions);
        deriveRegisters(chip);
    }
    if (m[0] != proto::kServicePrefix ||
        static_cast<proto::Service>(m[proto::kReqService]) != proto::Service::WriteOption)
        return false;
    const size_t count = m[proto::kReqCount];
    const uint64_t address = proto::getLe64(&m[proto::kReqAddress]);
    if (count > proto::kPieceSize || address < optionStart_ || address + count > uint64_t{optionStart_} + optionSize_)
        return false;
    std::vector<uint8_t> r(proto::kInputReportSize, 0);
    r[proto::kRepAck] = proto::kAck;
    r[proto::kRepService] = m[proto::kReqService];
    r[proto::kRepResult] = chip.initialised ? 1 : 0;
    if (chip.initialised) {
        // A write that starts the block starts it over: the area is erased first.
        if (address == optionStart_) chip.memory.erase(optionStart_, optionSize_);
        chip.memory.write(address, std::span<const uint8_t>(&m[proto::kReqData], count));
        deriveRegisters(chip);
        ++optionWrites_;
    }
    replies.push_back(std::move(r));
    return true;
}

}  // namespace quenlor::sim
