/*
 * Answers programmer command messages by acting on a simulated programmer's project memory, its
 * information memory and the memory of the chip on its socket. handle dispatches on the first
 * message byte: block transfers and on-line switching are served for any programmer kind, the rest
 * only for a TQ, and unhandled messages return false. Area and serial commands reread the project
 * configuration on every call to find the ROM size and the serial and id placement. They then
 * erase, blank-check, program or verify chip ranges and reply with a status. A one-shot forced
 * status, the command logs and the finish and start counters are kept under mutex_. The channel
 * commands keep a base and a running address between calls.
 */
#include "sim/programmer/tq_area_handler.h"

#include <algorithm>
#include <optional>

#include "protocol/corvix_protocol.h"

namespace quenlor::sim {

namespace proto = corvix::protocol;

namespace {

// The largest block one message moves; larger counts are nak'd or go unanswered.
constexpr size_t kPiece = 32;
// Offsets inside the chip configuration.
constexpr uint32_t kRomSizeOffset = 64;
// The 16-bit option-area offsets and the byte sizes of the serial number and id inside the
// configuration.
constexpr uint32_t kSnAddressOffset = 408;
constexpr uint32_t kIdAddressOffset = 410;
constexpr uint32_t kSnSizeOffset = 412;
constexpr uint32_t kIdSizeOffset = 413;
constexpr uint32_t kConfigSize = 512;
// The code area the programmer serves; a configuration naming more is refused.
constexpr uint32_t kMaxRomSize = 0x20000;

// An acknowledge that carries a pass/fail status in its second byte.
std::vector<uint8_t> statusReply(uint8_t status) {
    std::vector<uint8_t> r = replyByte(proto::kAck);
    r[1] = status;
    return r;
}

// A first byte of 0 in place of the acknowledge, which the tests read as a refusal.
std::vector<uint8_t> nak() { return replyByte(0); }

// 16- and 24-bit fields.
uint32_t le(const uint8_t* p, int bytes) {
    // Least significant byte first: {0x00, 0xCC, 0x01} read with 3 bytes gives 0x01CC00.
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Taken fresh for each command, so a project changed in memory between commands is seen by the
// next one.
struct ProjectCopy {
    std::array<uint8_t, kConfigSize> config{};
    uint32_t romSize = 0;
};

ProjectCopy projectCopy(SimulatedProgrammer& p) {
    ProjectCopy copy;
    p.projectMemory().read(kTqConfigAddress, copy.config);
    // The ROM size is read as 32 bits; an erased configuration gives 0xFFFFFFFF, which programArea
    // and the code erase refuse.
    copy.romSize = proto::getLe32(&copy.config[kRomSizeOffset]);
    return copy;
}

struct Area {
    uint32_t source;     // in the project copy
    uint64_t chipBase;   // in the chip
    uint32_t size;
    bool flash;          // programming clears bits only
};

// Where an area of the programmer's copy goes on the chip; none for an
// unknown area or a ROM size the programmer cannot hold.
std::optional<Area> programArea(uint8_t area, const ProjectCopy& copy) {
    switch (area) {
    case kTqProgramCode:
        // A ROM size of 0 or above 0x20000 means there is no usable project.
        if (copy.romSize == 0 || copy.romSize > kMaxRomSize) return std::nullopt;
        return Area{kTqCodeAddress, kFlashChipCodeBase, copy.romSize, true};
    case kTqProgramEeprom:
        // The EEPROM is not flash, so programming it overwrites bytes instead of ANDing them.
        return Area{kTqEepromImageAddress, kFlashChipEepromBase, kFlashChipEepromSize, false};
    case kTqProgramOption:
        return Area{kTqOptionAddress, kFlashChipOptionBase, kFlashChipOptionSize, true};
    default:
        return std::nullopt;
    }
}

// The serial number and id lie in the option area, so an option verify passes
// over them.
bool serialOrIdByte(const ProjectCopy& copy, uint32_t optionOffset) {
    const uint32_t snAddress = le(&copy.config[kSnAddressOffset], 2);
    const uint32_t idAddress = le(&copy.config[kIdAddressOffset], 2);
    // Sizes above 8 are capped to the 8-byte values a serial command carries; with SN at 0x40 and
    // size 4, offsets 0x40-0x43 are skipped.
    const uint32_t snSize = std::min<uint32_t>(copy.config[kSnSizeOffset], 8);
    const uint32_t idSize = std::min<uint32_t>(copy.config[kIdSizeOffset], 8);
    return (optionOffset >= snAddress && optionOffset < snAddress + snSize) ||
           (optionOffset >= idAddress && optionOffset < idAddress + idSize);
}

bool blank(const SparseMemory& chip, uint64_t base, uint32_t size) {
    std::vector<uint8_t> bytes(size);
    chip.read(base, bytes);
    // A range is blank only when every byte reads 0xFF; an empty range counts as blank.
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
}

}  // namespace

bool TqAreaHandler::handle(SimulatedProgrammer& p, const Message& m, std::vector<std::vector<uint8_t>>& out) {
    const bool tq = p.kind() == ProgrammerKind::Tq;
    switch (m[0]) {
    case 0x12: {  // block write, 24-bit address
        const uint32_t address = le(&m[1], 3);
        const size_t count = m[4];
        // The count is checked first; a write that project memory refuses, such as one running
        // past its end, becomes a nak.
        const bool ok = count <= kPiece && p.projectMemory().write(address, std::span(m).subspan(5, count));
        out.push_back(ok ? replyByte(proto::kAck) : nak());
        return true;
    }
    case 0x13: {  // block read, 24-bit address: the data alone comes back
        const uint32_t address = le(&m[1], 3);
        const size_t count = m[4];
        if (count > kPiece) return true;  // no answer: the read times out
        // The reply is a full input report of 0xFF with only the first count bytes filled from
        // memory, and it has no acknowledge byte.
        std::vector<uint8_t> r(proto::kInputReportSize, 0xFF);
        p.projectMemory().read(address, std::span(r).first(count));
        out.push_back(std::move(r));
        return true;
    }
    case 0x14: {  // block write into the programmer's EEPROM
        const uint32_t address = le(&m[1], 2);
        const size_t count = m[3];
        // Works like 0x12 but writes into the programmer's information memory, with a 16-bit
        // address and data starting at byte 4.
        const bool ok = count <= kPiece && p.informationMemory().write(address, std::span(m).subspan(4, count));
        out.push_back(ok ? replyByte(proto::kAck) : nak());
        return true;
    }
    // A block read from information memory, answered like 0x13.
    case 0x15: {
        const uint32_t address = le(&m[1], 2);
        const size_t count = m[3];
        if (count > kPiece) return true;
        std::vector<uint8_t> r(proto::kInputReportSize, 0xFF);
        p.informationMemory().read(address, std::span(r).first(count));
        out.push_back(std::move(r));
        return true;
    }
    case 0x20:
    case 0x21:
        // 0x21 puts the programmer on line and 0x20 takes it off; both are acknowledged.
        p.setOnline(m[0] == 0x21);
        out.push_back(replyByte(proto::kAck));
        return true;
    default:
        break;
    }
    // Everything below is TQ-only; returning false leaves a LINK's message unhandled by this
    // handler.
    if (!tq) return false;
    switch (m[0]) {
    case 0x25:  // erase
    case 0x26:  // blank check
        // The erase length is sector size × count, e.g. 64 × 2 = 128; program and verify pass 0
        // because they take their size from the project.
        out.push_back(statusReply(runArea(p, m[0], m[19], le(&m[15], 2) * m[17])));
        return true;
    case 0x27:  // program
    case 0x28:  // verify
        out.push_back(statusReply(runArea(p, m[0], m[12], 0)));
        return true;
    case 0x2D: {
        // The command is logged only after runSerial sets its status, so the log shows each
        // result.
        SerialCommand command;
        command.mode = m[1];
        std::copy_n(&m[2], 8, command.serial.begin());
        command.serialStep = static_cast<uint16_t>(le(&m[10], 2));
        std::copy_n(&m[12], 8, command.id.begin());
        command.idStep = static_cast<uint16_t>(le(&m[20], 2));
        command.status = runSerial(p, command);
        out.push_back(statusReply(command.status));
        std::lock_guard lock(mutex_);
        serials_.push_back(command);
        return true;
    }
    case 0x22:  // on-line parameters
        out.push_back(replyByte(proto::kAck));
        return true;
    case 0x24:  // connect the chip on the socket
        // Connecting resets the channel base to the chip's code area; 0x98 can later move it to
        // the EEPROM or option area.
        channelBase_ = kFlashChipCodeBase;
        out.push_back(p.chip().present ? replyByte(proto::kAck) : nak());
        return true;
    case 0x89:  // read mode: the channel's address
        // Only the channel offset changes; the base stays where 0x24 or 0x98 left it.
        channelAddress_ = le(&m[1], 2);
        out.push_back(p.chip().present ? statusReply(kTqStatusPass) : nak());
        return true;
    case 0x8A: {  // read channel: 32 bytes from the channel's address on
        if (!p.chip().present) {
            out.push_back(nak());
            return true;
        }
        std::vector<uint8_t> r = statusReply(kTqStatusPass);
        // The 32 bytes go after the acknowledge and status bytes, and the address then advances so
        // repeated reads walk through the area.
        p.chip().memory.read(channelBase_ + channelAddress_, std::span(r).subspan(2, kPiece));
        channelAddress_ += kPiece;
        out.push_back(std::move(r));
        return true;
    }
    case 0x8B: {  // write channel
        const size_t count = m[1];
        if (!p.chip().present || count > kPiece) {
            out.push_back(nak());
            return true;
        }
        p.chip().memory.write(channelBase_ + channelAddress_, std::span(m).subspan(2, count));
        // Advancing by the count written makes the next write follow on.
        channelAddress_ += static_cast<uint32_t>(count);
        out.push_back(statusReply(kTqStatusPass));
        return true;
    }
    case 0x98:  // one set-up program the programmer runs on the chip
        // Only sub-command 0x02 is served; any other is left unhandled.
        if (m[1] != 0x02) return false;
        // The EEPROM set-up loads the EEPROM address register first; any
        // other program opens the option area.
        channelBase_ = m[3] == 0x94 ? kFlashChipEepromBase : kFlashChipOptionBase;
        out.push_back(p.chip().present ? statusReply(kTqStatusPass) : nak());
        return true;
    case 0x2F: {
        out.push_back(replyByte(proto::kAck));
        std::lock_guard lock(mutex_);
        ++finishes_;
        return true;
    }
    case 0x01:
        if (m[1] != 0x42) return false;
        {
            // Start: the programmer runs its project on its own from now on.
            out.push_back(replyByte(proto::kAck));
            std::lock_guard lock(mutex_);
            ++starts_;
        }
        return true;
    default:
        return false;
    }
}

// Logs the request, takes and clears any forced status, then works on a fresh copy of the project.
// A forced status replaces the result, but the erase, program or verify still runs.
uint8_t TqAreaHandler::runArea(SimulatedProgrammer& p, uint8_t command, uint8_t area, uint32_t sectors) {
    int forced = -1;
    {
        std::lock_guard lock(mutex_);
        areas_.emplace_back(command, area);
        // Swapping in -1 makes a forced status apply to one command only.
        std::swap(forced, forcedStatus_);
    }
    uint8_t status = kTqStatusFail;
    VirtualChip& chip = p.chip();
    const ProjectCopy copy = projectCopy(p);
    if (!chip.present) {
        status = kTqStatusFail;
    } else if (command == 0x25 || command == 0x26) {
        const bool erase = command == 0x25;
        std::vector<std::pair<uint64_t, uint32_t>> ranges;
        // The code range's length comes from the project, so an invalid ROM size leaves no range
        // and the command fails.
        if (area == kTqEraseCode && copy.romSize && copy.romSize <= kMaxRomSize) {
            ranges.emplace_back(kFlashChipCodeBase, copy.romSize);
        } else if (area == kTqEraseEeprom && erase) {
            ranges.emplace_back(kFlashChipEepromBase, kFlashChipEepromSize);
        } else if (area == kTqEepromAndOption && erase) {
            // Erasing the combined area touches only option bytes, as many as the sectors name and
            // capped at the option size: 64 × 2 = 128 erases the first 128 bytes.
            ranges.emplace_back(kFlashChipOptionBase, std::min(sectors, kFlashChipOptionSize));
        } else if (area == kTqEepromAndOption) {
            ranges.emplace_back(kFlashChipEepromBase, kFlashChipEepromSize);
            ranges.emplace_back(kFlashChipOptionBase, kFlashChipOptionSize);
        }
        // An erase of any chosen range passes; a blank check fails if any range holds a byte other
        // than 0xFF.
        status = ranges.empty() ? kTqStatusFail : kTqStatusPass;
        for (const auto& [base, size] : ranges) {
            if (erase) {
                chip.memory.erase(base, size);
            } else if (!blank(chip.memory, base, size)) {
                status = kTqStatusFail;
            }
        }
    } else if (const auto target = programArea(area, copy)) {
        std::vector<uint8_t> image(target->size);
        p.projectMemory().read(target->source, image);
        std::vector<uint8_t> onChip(target->size);
        chip.memory.read(target->chipBase, onChip);
        // Flash can only clear bits, so a chip byte of 0x00 stays 0x00 whatever the image holds,
        // and the compare below then fails.
        if (command == 0x27) {
            for (uint32_t i = 0; i < target->size; ++i)
                onChip[i] = target->flash ? static_cast<uint8_t>(onChip[i] & image[i]) : image[i];
            chip.memory.write(target->chipBase, onChip);
        }
        // Program checks what it left as verify does: over unerased flash the
        // bytes differ.
        status = kTqStatusPass;
        for (uint32_t i = 0; i < target->size; ++i) {
            if (onChip[i] != image[i] && !(area == kTqProgramOption && serialOrIdByte(copy, i)))
                status = kTqStatusFail;
        }
    }
    // A forced status takes precedence over the computed one.
    return forced >= 0 ? static_cast<uint8_t>(forced) : status;
}

// Uses the same one-shot forced status as runArea but does not log to areas_.
uint8_t TqAreaHandler::runSerial(SimulatedProgrammer& p, SerialCommand& command) {
    int forced = -1;
    {
        std::lock_guard lock(mutex_);
        std::swap(forced, forcedStatus_);
    }
    VirtualChip& chip = p.chip();
    const ProjectCopy copy = projectCopy(p);
    // Mode bit 0x10 means program and 0x20 means verify; with neither set the result is a fail.
    // Bits 0x01 and 0x04 enable the serial number and the id.
    const bool program = command.mode & 0x10;
    const bool verify = command.mode & 0x20;
    uint8_t status = chip.present && (program || verify) ? kTqStatusPass : kTqStatusFail;
    auto place = [&](bool enabled, uint32_t addressOffset, uint32_t sizeOffset, const std::array<uint8_t, 8>& value) {
        // Once one value fails, later ones are skipped; the serial number is placed before the id.
        if (!enabled || status != kTqStatusPass) return;
        const uint32_t address = le(&copy.config[addressOffset], 2);
        const uint32_t size = std::min<uint32_t>(copy.config[sizeOffset], 8);
        // A value reaching past the option area fails without any byte being written.
        if (address + size > kFlashChipOptionSize) {
            status = kTqStatusFail;
            return;
        }
        const uint64_t base = kFlashChipOptionBase + address;
        for (uint32_t i = 0; i < size; ++i) {
            // Bytes are written as they are, not ANDed, and read back at once, so a program step
            // also verifies.
            if (program) chip.memory.write(base + i, std::span(&value[i], 1));
            if (chip.memory.at(base + i) != value[i]) status = kTqStatusFail;
        }
    };
    place(command.mode & 0x01, kSnAddressOffset, kSnSizeOffset, command.serial);
    place(command.mode & 0x04, kIdAddressOffset, kIdSizeOffset, command.id);
    return forced >= 0 ? static_cast<uint8_t>(forced) : status;
}

std::vector<TqAreaHandler::SerialCommand> TqAreaHandler::serialCommands() const {
    // Each accessor returns a copy taken under the lock.
    std::lock_guard lock(mutex_);
    return serials_;
}

std::vector<std::pair<uint8_t, uint8_t>> TqAreaHandler::areaCommands() const {
    std::lock_guard lock(mutex_);
    return areas_;
}

int TqAreaHandler::finishCount() const {
    std::lock_guard lock(mutex_);
    return finishes_;
}

int TqAreaHandler::startCount() const {
    std::lock_guard lock(mutex_);
    return starts_;
}

// The value is used by whichever runArea or runSerial call comes next; a negative value leaves
// results as computed.
void TqAreaHandler::forceNextStatus(int status) {
    std::lock_guard lock(mutex_);
    forcedStatus_ = status;
}

}  // namespace quenlor::sim
