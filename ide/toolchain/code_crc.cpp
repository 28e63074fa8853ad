/*
 * Turns a built HEX file into one code checksum. The ROM words are prefilled, each data record is
 * copied into a 64 KiB byte image at its address, and the CRC runs over the first `romSize` words,
 * two bytes per word. Every failure shows one error box through `messages` and yields nullopt, so
 * callers only need to test the optional.
 */
#include "ide/toolchain/code_crc.h"

#include <algorithm>
#include <span>
#include <vector>

#include "platform/crc16.h"
#include "platform/file_io.h"
#include "platform/intel_hex.h"

namespace quenlor::ide {

uint16_t CalcCrc16(const uint8_t* data, size_t length, uint16_t start) {
    return crc16Xmodem(std::span<const uint8_t>(data, length), start);
}

std::optional<uint16_t> ComputeHexCrc(const std::string& hexPath, unsigned cpuBits, uint32_t romSize,
                                      BuildMessages& messages, CodePrefill prefill) {
    // Checked first so the prefill loop and the CRC length stay inside the image: at most 0x8000
    // words, which is 0x10000 bytes.
    if (romSize > kMaxRomWords) {
        messages.ShowBuildMessage(hexPath + " ROM Size " + std::to_string(romSize) + " is more than the " +
                                      std::to_string(kMaxRomWords) + " words of the code image.",
                                  MessageIcon::Error);
        return std::nullopt;
    }
    const std::optional<std::string> text = readFile(hexPath);
    if (!text) {
        messages.ShowBuildMessage(hexPath + " Open Failed.", MessageIcon::Error);
        return std::nullopt;
    }

    std::vector<uint8_t> image(kCodeImageSize, 0);
    // The erased word keeps the low `cpuBits` bits. For 14 bits, 0xFFFF >> 2 gives 0x3FFF; for 16,
    // it stays 0xFFFF. Values above 16 are clamped to 16.
    const uint16_t word =
        prefill == CodePrefill::ZeroWords ? 0 : static_cast<uint16_t>(0xFFFFu >> (16 - std::min(cpuBits, 16u)));
    for (size_t i = 0; i < size_t(romSize) * 2; i += 2) {
        // Each word is stored low byte first, so 0x3FFF becomes the bytes 0xFF, 0x3F.
        image[i] = static_cast<uint8_t>(word);
        image[i + 1] = static_cast<uint8_t>(word >> 8);
    }

    std::string beyond;
    // The image takes 16-bit addresses: a non-zero base fails at its own line.
    intel_hex::ReaderOptions options;
    options.refuseExtendedBase = true;
    const intel_hex::ReadResult read = intel_hex::read(
        *text,
        [&](uint32_t address, const intel_hex::Record& record, size_t line) {
            // Data past the image is refused, never folded onto low addresses.
            if (address > kCodeImageSize || record.data.size() > kCodeImageSize - address) {
                beyond = "line " + std::to_string(line) + ": data beyond address 0xFFFF";
                return false;
            }
            std::copy(record.data.begin(), record.data.end(), image.begin() + address);
            return true;
        },
        options);
    // When the callback stopped the read, its own message is shown in place of the reader's.
    const std::string error = !beyond.empty() ? beyond : read.error;
    if (!error.empty()) {
        messages.ShowBuildMessage(hexPath + " File Format Error. " + error, MessageIcon::Error);
        return std::nullopt;
    }
    // Only the ROM bytes enter the CRC, with a start value of 0. Data placed above `romSize` * 2
    // is copied into the image but not checked.
    return CalcCrc16(image.data(), size_t(romSize) * 2, 0);
}

}  // namespace quenlor::ide
