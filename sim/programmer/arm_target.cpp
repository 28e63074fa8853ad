/*
 * Models a flash-programmed ARM chip as a command handler over the programmer's virtual chip
 * memory. On its first call, handle seeds the option bytes with a factory block. It then decodes
 * the service request and routes EraseMcu, accepted ReadCode, WriteCode and in-range WriteOption
 * requests to erase, a read loop, writeCode and an option-area write. Any other message returns
 * false and gets no reply here. Every change to the option area is followed by deriveRegisters,
 * which rebuilds the register image the chip would load from those bytes. codeErases_ and
 * optionWrites_ count requests for tests.
 */
#include "sim/programmer/arm_target.h"

#include <algorithm>
#include <array>

#include "protocol/corvix_protocol.h"

namespace quenlor::sim {

namespace proto = corvix::protocol;

namespace {

// A fresh chip: not read protected, user bits set, data and write protection erased.
constexpr std::array<uint8_t, 16> kFactoryOptions = {0xA5, 0x5A, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00,
                                                     0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00};

}  // namespace

// The option start and size are copied out of the geometry once, at construction.
ArmTarget::ArmTarget(const Geometry& geometry)
    : geometry_(geometry), optionStart_(geometry.optionStart), optionSize_(geometry.optionSize) {}

bool ArmTarget::inCode(uint64_t address, uint64_t length) const {
    // The subtraction runs only after address >= codeStart, so it cannot wrap. With start
    // 0x08000000 and size 0x10000, address 0x0800FC00 with length 0x400 gives 0xFC00 + 0x400 =
    // 0x10000 and is accepted; one more byte is refused.
    return address >= geometry_.codeStart && address - geometry_.codeStart + length <= geometry_.codeSize;
}

uint8_t ArmTarget::erase(VirtualChip& chip, uint64_t address, uint8_t mode) {
    // An uninitialised chip erases nothing and reports result 0.
    if (!chip.initialised) return 0;
    // Only the exact option start address erases the option area, whatever the mode, and the
    // registers then reflect the erased bytes.
    if (address == optionStart_) {
        chip.memory.erase(optionStart_, optionSize_);
        deriveRegisters(chip);
        return 1;
    }
    if (!inCode(address, 1)) return 0;
    // Counted as soon as the address lies in code, even when a whole-area erase is then refused
    // for not starting at codeStart.
    ++codeErases_;
    // Any nonzero mode means a whole-area erase.
    if (mode != 0) {
        // The area from its start: the whole code flash.
        if (address != geometry_.codeStart) return 0;
        chip.memory.erase(geometry_.codeStart, geometry_.codeSize);
        return 1;
    }
    const uint64_t sector = geometry_.sectorSize;
    // Rounds down to the sector start measured from codeStart. With 1024-byte sectors, 0x08000500
    // has offset 0x500, and 0x500 % 0x400 = 0x100, so the base is 0x08000400.
    const uint64_t base = address - (address - geometry_.codeStart) % sector;
    chip.memory.erase(base, sector);
    return 1;
}

uint8_t ArmTarget::writeCode(VirtualChip& chip, uint64_t address, std::span<const uint8_t> data) {
    if (!chip.initialised || !inCode(address, data.size())) return 0;
    std::vector<uint8_t> cells(data.size());
    chip.memory.read(address, cells);
    // The AND lets bits go only from 1 to 0. The cells are stored even when they differ from the
    // request, so a failed write still leaves its cleared bits behind.
    for (size_t i = 0; i < cells.size(); ++i) cells[i] &= data[i];
    chip.memory.write(address, cells);
    // Result 1 only when every cell now equals the requested byte. For example, a cell holding
    // 0x0F written with 0xF0 becomes 0x00, so the write fails.
    return std::equal(cells.begin(), cells.end(), data.begin()) ? 1 : 0;
}

void ArmTarget::deriveRegisters(VirtualChip& chip) const {
    const auto byte = [&](uint32_t i) { return chip.memory.at(optionStart_ + i); };
    uint32_t obr = 0;
    // Bit 1 is set whenever option byte 0 is not 0xA5. The low three bits of byte 2 go to bits
    // 2–4, byte 4 to bits 10–17 and byte 6 to bits 18–25.
    if (byte(0) != 0xA5) obr |= 0x2u;
    obr |= static_cast<uint32_t>(byte(2) & 0x7u) << 2;
    obr |= static_cast<uint32_t>(byte(4)) << 10;
    obr |= static_cast<uint32_t>(byte(6)) << 18;
    std::array<uint8_t, 8> regs{};
    // The first four register bytes hold obr, low byte first. The next four take option bytes 8,
    // 10, 12 and 14.
    for (int i = 0; i < 4; ++i) regs[static_cast<size_t>(i)] = static_cast<uint8_t>(obr >> (8 * i));
    for (uint32_t i = 0; i < 4; ++i) regs[4 + i] = byte(8 + 2 * i);
    chip.memory.write(kOptionRegister, regs);
}

bool ArmTarget::handle(SimulatedProgrammer& p, const Message& m, std::vector<std::vector<uint8_t>>& replies) {
    VirtualChip& chip = p.chip();
    // The chip is reachable only through the programmer passed in, so seeding happens on the first
    // message of any kind, even one this handler then declines.
    if (!seeded_) {
        seeded_ = true;
        chip.memory.write(optionStart_, kFactoryOptions);
        deriveRegisters(chip);
    }
    if (m[0] != proto::kServicePrefix) return false;
    const auto service = static_cast<proto::Service>(m[proto::kReqService]);
    const size_t count = m[proto::kReqCount];
    const uint64_t address = proto::getLe64(&m[proto::kReqAddress]);
    // The reply is a zero-filled input report that acknowledges and echoes the service byte.
    std::vector<uint8_t> r(proto::kInputReportSize, 0);
    r[proto::kRepAck] = proto::kAck;
    r[proto::kRepService] = m[proto::kReqService];
    if (service == proto::Service::EraseMcu) {
        r[proto::kRepResult] = erase(chip, address, static_cast<uint8_t>(proto::getLe32(&m[proto::kReqArgument])));
        replies.push_back(std::move(r));
        return true;
    }
    // ReadCode takes an offset, not an absolute address. Reads longer than a piece, or starting at
    // or past codeSize, fall through to the WriteOption test and return false.
    if (service == proto::Service::ReadCode && count <= proto::kPieceSize && address < geometry_.codeSize) {
        // A chip that boots from its main flash shows it at address 0 too.
        r[proto::kRepResult] = chip.initialised ? 1 : 0;
        if (chip.initialised) {
            for (size_t i = 0; i < count; ++i) {
                const uint64_t at = address + i;
                // Offsets below codeSize map to codeStart plus the offset; a read running past the
                // end uses the raw offset as an address. With size 0x10000, address 0xFFFE and
                // count 4 read raw addresses 0x10000 and 0x10001 last.
                r[proto::kRepData + i] = chip.memory.at(at < geometry_.codeSize ? geometry_.codeStart + at : at);
            }
            // The count is set only on an initialised chip; otherwise the reply has result 0 and
            // zero data.
            r[proto::kRepCount] = static_cast<uint8_t>(count);
        }
        replies.push_back(std::move(r));
        return true;
    }
    if (service == proto::Service::WriteCode) {
        // The span is clamped to a piece, so it never reaches past the message data. An oversized
        // count fails with result 0 without calling writeCode.
        const std::span<const uint8_t> data(&m[proto::kReqData], std::min(count, proto::kPieceSize));
        r[proto::kRepResult] = count > proto::kPieceSize ? 0 : writeCode(chip, address, data);
        replies.push_back(std::move(r));
        return true;
    }
    // A WriteOption request must lie wholly inside the option area; a request reaching past its
    // end returns false rather than result 0.
    if (service != proto::Service::WriteOption || count > proto::kPieceSize || address < optionStart_ ||
        address + count > uint64_t{optionStart_} + optionSize_)
        return false;
    r[proto::kRepResult] = chip.initialised ? 1 : 0;
    if (chip.initialised) {
        // A write that starts the block starts it over: the area is erased first.
        if (address == optionStart_) chip.memory.erase(optionStart_, optionSize_);
        chip.memory.write(address, std::span<const uint8_t>(&m[proto::kReqData], count));
        deriveRegisters(chip);
        // Counted only when an initialised chip actually takes the block.
        ++optionWrites_;
    }
    replies.push_back(std::move(r));
    return true;
}

}  // namespace quenlor::sim
