/*
 * Simulates a programmer firmware's burn of an MTP job held in project memory. burn first checks
 * the job: word and EEPROM sizes in range, a code CRC, then a file CRC over the job's parts, then
 * the chip ID and the burn limit. Only after all of these does it write code, a stepped rolling
 * code, option data and EEPROM into the chip. After a burn, project bytes 4–5 are replaced by the
 * EEPROM block's bytes 4–5, and their old value is kept in headMarker_. The next burn writes that
 * value back first, and projectWritten discards it when a write covers those bytes. answer serves
 * chip-ID and run commands, and readEeprom reads the burned EEPROM back.
 */
#include "sim/programmer/mtp_firmware.h"

#include <algorithm>

#include "platform/crc16.h"

namespace quenlor::sim {

namespace {

// Where the MTP job's parts lie in the project memory.
constexpr uint32_t kOptionArea = 0x20;
constexpr uint32_t kOptionMask = 0x220;
constexpr uint32_t kCodeCrc = 0x820;
constexpr uint32_t kCaliBrate = 0x822;
constexpr uint32_t kTrailer = 0x4FDE;
constexpr uint32_t kCif = 0x5000;
constexpr uint32_t kEepromBlock = 0x5800;
constexpr uint32_t kCode = 0x10000;
constexpr uint32_t kMaxWords = 8192;
constexpr uint32_t kMaxEeprom = 1008;
constexpr uint32_t kEepromImage = 2048;
constexpr uint32_t kRolCodeBlock = 34;
constexpr uint32_t kFileRolCode = 11;
constexpr uint32_t kOptionWords = 256;
constexpr uint8_t kFlagRolCode = 0x20;
constexpr uint8_t kFlagEeprom = 0x04;
constexpr uint8_t kCmdGetChipId = 0xEE;
constexpr uint8_t kCmdRun = 0x70;

std::vector<uint8_t> bytesAt(const ByteMemory& m, uint32_t from, uint32_t length) {
    std::vector<uint8_t> bytes(length);
    m.read(from, bytes);
    return bytes;
}

// A little-endian 16-bit value at a.
uint16_t le16(const ByteMemory& m, uint32_t a) { return static_cast<uint16_t>(m.at(a) | m.at(a + 1) << 8); }

uint16_t crcOver(std::span<const uint8_t> bytes, uint16_t crc) { return crc16Xmodem(bytes, crc); }

// The four rolling-code words left out: whole on a 16-bit chip, their low
// bytes on a 14-bit chip.
uint16_t maskedCrc(std::span<const uint8_t> code, uint32_t wordIndex, uint32_t bits, uint16_t crc) {
    for (size_t i = 0; i < code.size(); ++i) {
        // The window covers bytes 2*wordIndex to 2*wordIndex+7, which is four words. For wordIndex
        // 0x10 that is bytes 0x20–0x27, and a 14-bit chip zeroes only 0x20, 0x22, 0x24 and 0x26.
        // Feeding one byte at a time gives the same CRC as a masked copy.
        const bool window = i >= 2 * size_t{wordIndex} && i < 2 * size_t{wordIndex} + 8;
        const uint8_t b = window && (bits == 16 || i % 2 == 0) ? 0 : code[i];
        crc = crc16Xmodem(std::span<const uint8_t>(&b, 1), crc);
    }
    return crc;
}

}  // namespace

uint8_t MtpFirmware::burn(SimulatedProgrammer& p, std::optional<uint8_t> chipId, uint32_t& total,
                          uint32_t& successful) {
    ByteMemory& m = p.projectMemory();
    if (headMarker_) {
        // Restored before any check, so the CRCs and the limit read from bytes 4–7 see the job's
        // own bytes.
        m.write(4, *headMarker_);
        headMarker_.reset();
    }
    const uint32_t words = le16(m, 2);
    const uint32_t eepromSize = le16(m, kEepromBlock);
    // The word count comes from project bytes 2–3; a count or EEPROM size over its limit means no
    // valid job.
    if (words > kMaxWords || eepromSize > kMaxEeprom) return kOtpJobNotLoaded;
    const uint8_t flags = m.at(0);
    const bool rolling = flags & kFlagRolCode;
    // The option-area form applies when EEPROM block bytes 6 and 7 are 0 and 1; otherwise the
    // 16-byte form at project offset 16 is used.
    const bool optionArea = m.at(kEepromBlock + 6) == 0 && m.at(kEepromBlock + 7) == 1;
    // Any width byte other than 16 is treated as 14 bits.
    const uint32_t bits = m.at(kCif + kMtpCifWidthByte) == 16 ? 16 : 14;
    // The rolling-code address is stored high byte first, unlike the le16 fields.
    const uint32_t rolAddress = uint32_t{m.at(kEepromBlock + 4)} << 8 | m.at(kEepromBlock + 5);
    const std::vector<uint8_t> code = bytesAt(m, kCode, 2 * words);
    std::vector<uint8_t> eeprom = bytesAt(m, kEepromBlock + 16, eepromSize);

    uint16_t crc = 0;
    if (optionArea) {
        // Only words whose bit is set in the mask enter the CRC: word w uses bit w%8 of mask byte
        // w/8, so word 10 uses bit 2 of byte 1.
        for (uint32_t w = 0; w < kOptionWords; ++w)
            if ((m.at(kOptionMask + w / 8) >> (w % 8)) & 1) crc = crcOver(bytesAt(m, kOptionArea + 2 * w, 2), crc);
    } else {
        crc = crcOver(bytesAt(m, 16, 16), 0);
    }
    crc = rolling ? maskedCrc(code, rolAddress, bits, crc) : crcOver(code, crc);
    if (optionArea && (flags & kFlagEeprom)) crc = crcOver(eeprom, crc);
    if (crc != le16(m, kCodeCrc)) return kOtpJobNotLoaded;

    // The file CRC: the burn file's parts as the job carries them.
    const uint32_t items = m.at(kCaliBrate);
    // The rolling block follows 4 bytes, 12 bytes per item and 10 more. With 2 items: 0x822 + 4 +
    // 24 + 10 = 0x848.
    uint32_t rolCode = kCaliBrate + 4 + 12 * items + 10;
    // With a rolling code, the file CRC lies after a block of its first byte plus 6, capped at 34.
    // A first byte of 8 puts it at rolCode + 14.
    const uint32_t next = rolling ? rolCode + std::min<uint32_t>(m.at(rolCode) + 6u, kRolCodeBlock) : rolCode;
    uint16_t file = crcOver(bytesAt(m, 0, 32), 0);
    file = crcOver(code, file);
    file = crcOver(bytesAt(m, kCodeCrc, rolCode - kCodeCrc), file);
    if (rolling) file = crcOver(bytesAt(m, rolCode, kFileRolCode), file);
    std::vector<uint8_t> block = bytesAt(m, kEepromBlock, 16);
    // In the 16-byte form, block bytes 8–9 count as zero.
    if (!optionArea) block[8] = block[9] = 0;
    file = crcOver(block, file);
    std::vector<uint8_t> image = eeprom;
    // The EEPROM is zero-padded to the full 2048-byte image.
    image.resize(kEepromImage, 0);
    file = crcOver(image, file);
    if (optionArea) file = crcOver(bytesAt(m, kOptionArea, 2 * kOptionWords), file);
    if (file != le16(m, next)) return kOtpJobNotLoaded;
    // The chip ID is checked only when one is given, and only after both CRCs match.
    if (chipId && m.at(kTrailer + 29) != *chipId) return kOtpWrongChipId;
    // Bytes 4–7 hold the limit, little endian; 0 means no limit.
    const uint32_t limit = uint32_t{m.at(4)} | uint32_t{m.at(5)} << 8 | uint32_t{m.at(6)} << 16 |
                           uint32_t{m.at(7)} << 24;
    // Counts every job that passed the checks, including one then stopped by the limit.
    ++total;
    if (limit != 0 && successful >= limit) return kOtpBurnLimit;

    // The program memory is rewritten, not only programmed.
    SparseMemory& chip = p.chip().memory;
    // The code is written from chip address 0 over whatever was there.
    chip.write(0, code);
    if (rolling) {
        // The value (first byte most significant) steps once per chip.
        const uint32_t length = bits == 16 ? 8 : 4;
        uint64_t value = 0;
        // The value is read high byte first from rolCode+1: 8 bytes for 16 bits, 4 for 14.
        for (uint32_t i = 0; i < length; ++i) value = value << 8 | m.at(rolCode + 1 + i);
        // The step is the increment at rolCode+9 times the burns so far, and byte rolCode+12 picks
        // the direction; arithmetic wraps mod 2^64. Value 100 with increment 3 gives 106 on the
        // third rolling burn.
        const uint64_t step = uint64_t{rollingBurns_} * le16(m, rolCode + 9);
        value = m.at(rolCode + 12) ? value - step : value + step;
        for (uint32_t i = 0; i < length; ++i) {
            const auto byte = static_cast<uint8_t>(value >> (8 * (length - 1 - i)));
            // 14 bits: the low byte of each word; 16 bits: the words high byte first.
            const uint64_t at = bits == 16 ? 2 * uint64_t{rolAddress + i / 2} + (i % 2 ? 0 : 1)
                                           : 2 * uint64_t{rolAddress + i};
            chip.write(at, std::span<const uint8_t>(&byte, 1));
        }
        ++rollingBurns_;
    }
    // Family 5 places option data at word 0x4000 and the others at 0x2000; doubling turns words
    // into byte addresses.
    const uint64_t base = p.family() == 5 ? 0x4000 : 0x2000;
    if (optionArea) {
        chip.write(2 * base, bytesAt(m, kOptionArea, 2 * kOptionWords));
    } else {
        chip.write(2 * base, bytesAt(m, 16, 16));
        chip.write(2 * (base + 8), bytesAt(m, kTrailer, 16));
    }
    if (flags & kFlagEeprom) chip.write(kMtpEepromBase, eeprom);
    // Keeps bytes 4–5 to restore at the next burn, then overwrites them with the EEPROM block's
    // bytes 4–5.
    headMarker_ = std::array<uint8_t, 2>{m.at(4), m.at(5)};
    const std::array<uint8_t, 2> address{m.at(kEepromBlock + 4), m.at(kEepromBlock + 5)};
    m.write(4, address);
    ++successful;
    return kOtpBurned;
}

bool MtpFirmware::answer(SimulatedProgrammer&, const Message& m, std::optional<uint8_t> chipId, uint8_t announcedId,
                         std::vector<std::vector<uint8_t>>& out) {
    switch (m[0]) {
    // A supplied chipId takes precedence over announcedId.
    case kCmdGetChipId: out.push_back(replyByte(chipId.value_or(announcedId))); return true;
    case kCmdRun:
        // Each run argument is recorded and always acknowledged with 1.
        runArguments_.push_back(m[1]);
        out.push_back(replyByte(1));
        return true;
    default: return false;
    }
}

void MtpFirmware::readEeprom(SimulatedProgrammer& p, uint32_t address, std::span<uint8_t> out) const {
    // Family 5 keeps its EEPROM at two bytes per address.
    const uint64_t offset = p.family() == 5 ? 2 * uint64_t{address} : address;
    p.chip().memory.read(kMtpEepromBase + offset, out);
}

void MtpFirmware::projectWritten(uint32_t address, size_t count) {
    // A write overlapping bytes 4–5 discards the saved value, so the next burn does not undo it.
    // Address 5 with count 1 gives 5 < 6 and 6 > 4, so the value is reset.
    if (address < 6 && address + count > 4) headMarker_.reset();
}

}  // namespace quenlor::sim
