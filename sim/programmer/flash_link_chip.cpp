/*
 * Simulates the LINK probe's replies for a virtual flash chip with three spaces: code, EEPROM and
 * an option area. Each space is a byte array with a parallel programmed flag. handle first serves
 * the setup commands: comm type, power state, target power, connect, end-automatic, and a small
 * instruction interpreter that can set cpuMode_. It then serves memory commands, which need a
 * connection made by the connect command and dropped by a power-state command. Byte writes to the
 * flash command and key registers unlock erases, while the command and key bytes inside each
 * memory request choose the space. Most handled commands reply with a single acknowledge or refuse
 * byte; a memory read carries its data after the acknowledge.
 */
#include "sim/programmer/flash_link_chip.h"

#include <algorithm>

#include "protocol/flash_protocol.h"

namespace quenlor::sim {

using namespace quenlor::flash;

namespace {

constexpr uint8_t kAck = 3;
constexpr uint8_t kRefuse = 0;

// Two bytes at `at`, low byte first: 0x34, 0x12 give 0x1234.
uint16_t le16(const Message& m, size_t at) { return static_cast<uint16_t>(m[at] | m[at + 1] << 8); }

}  // namespace

bool FlashLinkChip::Space::write(uint32_t address, const uint8_t* data, uint32_t count) {
    // Written as a subtraction so that address + count cannot overflow. An address equal to the
    // size with count 0 passes as an empty write.
    if (address > bytes.size() || count > bytes.size() - address) return false;
    // Any cell programmed since its last erase refuses the whole write, and nothing changes.
    if (std::any_of(programmed.begin() + address, programmed.begin() + address + count, [](uint8_t p) { return p; }))
        return false;
    std::copy_n(data, count, bytes.begin() + address);
    std::fill_n(programmed.begin() + address, count, uint8_t{1});
    return true;
}

void FlashLinkChip::Space::erase(uint32_t address, uint32_t length) {
    // Clamped to the space's end. Erased cells read 0 and can be programmed again.
    const uint32_t end = std::min<uint32_t>(address + length, static_cast<uint32_t>(bytes.size()));
    for (uint32_t a = address; a < end; ++a) {
        bytes[a] = 0;
        programmed[a] = 0;
    }
}

FlashLinkChip::FlashLinkChip(FlashChipShape shape)
    : shape_(shape), code_(shape.codeSize), eeprom_(shape.eepromSize), option_(kOptionAreaSize) {}

void FlashLinkChip::preload(int which, uint32_t address, const std::vector<uint8_t>& bytes) {
    // Any value other than 0 or 1 selects the option space. Preloaded cells are marked programmed,
    // so a later write over them is refused until an erase. Bytes past the end are dropped.
    Space& s = which == 0 ? code_ : which == 1 ? eeprom_ : option_;
    for (size_t i = 0; i < bytes.size() && address + i < s.bytes.size(); ++i) {
        s.bytes[address + i] = bytes[i];
        s.programmed[address + i] = 1;
    }
}

FlashLinkChip::Space* FlashLinkChip::space(uint8_t command, uint8_t key) {
    // Command and key both 0 select code, and the EEPROM pair comes from the shape. An unmatched
    // pair gives nullptr, and the memory command is refused.
    if (command == 0 && key == 0) return &code_;
    if (command == shape_.eepromCommand && key == shape_.eepromKey) return &eeprom_;
    if (command == kFlashOptionArea && key == kOptionAreaKey) return &option_;
    return nullptr;
}

bool FlashLinkChip::eraseUnlocked() const {
    // Unlocked only while both registers hold the sector-erase pair. Byte writes set them, and
    // connect clears them.
    return flashCommand_ == kFlashSectorErase && flashKey_ == kSectorEraseKey;
}

bool FlashLinkChip::handle(SimulatedProgrammer& programmer, const Message& m,
                           std::vector<std::vector<uint8_t>>& replies) {
    // Only a Link-kind programmer's messages are handled; all others return false with no reply.
    if (programmer.kind() != ProgrammerKind::Link) return false;
    const auto answer = [&replies](bool ok) {
        replies.push_back(replyByte(ok ? kAck : kRefuse));
        return true;
    };
    switch (m[0]) {
    case kCmdSetCommType:
        commType_ = m[1];
        return answer(true);
    case kCmdSetPowerState:
        powerState_ = m[1];
        // A power-state change drops the connection and resets the CPU mode, so memory commands
        // are refused until the next connect.
        connected_ = false;
        cpuMode_ = 0;
        return answer(true);
    case kCmdPowerOnTarget: {
        const std::array<uint8_t, 4> mode = {m[7], m[8], m[9], m[10]};
        // Bytes 7–10 are compared with the await-external-power mode. Only that mode depends on
        // externalPower; any other mode is acknowledged.
        return answer(mode != kAwaitExternalPower || externalPower);
    }
    case kCmdConnectChip:
        // The connection follows present, and the flash registers are cleared, so an unlock does
        // not survive a reconnect.
        connected_ = present;
        flashCommand_ = 0;
        flashKey_ = 0;
        return answer(connected_);
    case kCmdEndAutomatic:
        ++endAutomatic_;
        return answer(true);
    case kCmdInstructions: {
        if (m[1] != kExecInstructions) return false;
        // Four three-byte instructions start at byte 2, with the opcode third; the second
        // instruction, for example, uses bytes 5, 6 and 7. An unknown opcode refuses at once, but
        // any instructions before it have already taken effect.
        for (size_t i = 0; i < 4; ++i) {
            const uint8_t* b = &m[2 + 3 * i];
            switch (b[2]) {
            case kOpMovDirect:
                sfr_[b[1]] = b[0];
                break;
            case kOpMovA:
                accumulator_ = b[0];
                break;
            case kOpMovDptr:
                dptr_ = static_cast<uint16_t>(b[0] | b[1] << 8);
                break;
            case kOpMovxStore:
                // Sets the CPU mode from the mode SFR only when DPTR points at the latch and A
                // holds 1.
                if (dptr_ == kCpuModeLatch && accumulator_ == 1) cpuMode_ = sfr_[kCpuModeSfr];
                break;
            default:
                return answer(false);
            }
        }
        return answer(true);
    }
    default:
        break;
    }

    // Memory commands reach the chip only while it is connected.
    switch (m[0]) {
    case kCmdMemoryWriteByte: {
        // Only single-byte writes are taken. The flash command and key registers have their own
        // fields; any other address lands in sfr_ by its low byte.
        if (!connected_ || m[3] != 1) return answer(false);
        const uint16_t address = le16(m, 1);
        if (address == kRegFlashCommand) flashCommand_ = m[4];
        else if (address == kRegFlashKey) flashKey_ = m[4];
        else sfr_[address & 0xFF] = m[4];
        return answer(true);
    }
    case kCmdLinkEraseCode: {
        // The request must name the flash command and key registers in their fixed positions,
        // carry a one-byte count and the erase trigger.
        if (!connected_ || m[2] != kRegFlashCommand || m[4] != kRegFlashKey || m[7] != 1 || m[8] != kEraseTrigger)
            return answer(false);
        const uint16_t address = le16(m, 5);
        if (m[1] == kFlashChipErase && m[3] == kChipEraseKey) {
            code_.erase(0, shape_.codeSize);
            return answer(true);
        }
        if (m[1] == kFlashSectorErase && m[3] == kSectorEraseKey && address < shape_.codeSize) {
            // Rounds down to the page start; with 128-byte pages, address 0x0185 erases 0x0180 to
            // 0x01FF.
            code_.erase(address - address % kCodeErasePage, kCodeErasePage);
            return answer(true);
        }
        return answer(false);
    }
    case kCmdMemRead:
    case kCmdMemWrite:
    case kCmdFastWrite: {
        if (!connected_ || m[2] != kRegFlashCommand || m[4] != kRegFlashKey) return answer(false);
        Space* s = space(m[1], m[3]);
        const uint16_t address = le16(m, 5);
        const uint8_t count = m[7];
        // The same overflow-proof bounds check as Space::write, applied to the chosen space.
        if (!s || address > s->bytes.size() || count > s->bytes.size() - address) return answer(false);
        if (m[0] == kCmdMemRead) {
            // Reads are capped at 32 bytes, and the data follow the acknowledge byte at index 1.
            if (count > 32) return answer(false);
            auto reply = replyByte(kAck);
            std::copy_n(s->bytes.begin() + address, count, reply.begin() + 1);
            replies.push_back(std::move(reply));
            return true;
        }
        // Fast writes go only to code, exactly 32 bytes at a time, and only after the instructions
        // have set the fast CPU mode.
        if (m[0] == kCmdFastWrite && (s != &code_ || count != 32 || cpuMode_ != kCpuModeFast)) return answer(false);
        if (count > 56) return answer(false);
        // While unlocked, a one-byte write of the erase trigger to the EEPROM or option space
        // erases its sector instead of writing. EEPROM sectors come from the shape, and option
        // sectors are kOptionPage. Code never takes this path.
        if (s != &code_ && eraseUnlocked() && count == 1 && m[8] == kEraseTrigger) {
            const uint32_t sector = s == &eeprom_ ? shape_.eepromSector : kOptionPage;
            s->erase(address - address % sector, sector);
            return answer(true);
        }
        const bool ok = s->write(address, &m[8], count);
        // Every refused write is counted, so tests can see an erase that missed.
        if (!ok) ++refusedWrites_;
        return answer(ok);
    }
    default:
        return false;
    }
}

}  // namespace quenlor::sim
