/*
 * Builds, parses and checks the MTP burn file: the OTP body, then the EEPROM block, the EEPROM
 * bytes in use and, in the option-area layout, the 512-byte option area. MtpCodeCrc is the base of
 * every check. It chains either the head's option bytes or the mask-selected option words, then
 * the code with the rolling-code words zeroed, and in some cases the EEPROM. MtpFileCrc,
 * MtpJobCrc, the builder and the parser each run it first. With the signature flag it writes its
 * result into the trailer, so each of them can change the image it is given.
 */
#include "programmer/burnfiles/mtp_burn_file.h"

#include <algorithm>
#include <cstdio>

#include "platform/crc16.h"
#include "programmer/core/resource_texts.h"

namespace quenlor {

namespace {

using namespace burn_bytes;
using namespace burn_read;

// The rolling-code section is its first eleven bytes, whatever the length byte says.
constexpr size_t kRolCodeSection = 11;


// Clamps the block's size field to the array, so a size of 0xFFFF never reads past the image.
size_t eepromLength(const MtpBurnFileImage& image) {
    return std::min<size_t>(image.EepromLength(), kMtpEepromImageSize);
}

// Everything in front of CheckSum, the code CRC included.
std::string bodyBeforeCheckSum(const MtpBurnFileImage& image, uint16_t codeCrc) {
    // Same order as the OTP body, but the rolling code always takes kRolCodeSection bytes here,
    // whatever its length byte says.
    const OtpBurnFileImage& otp = image.otp;
    std::string out;
    appendBytes(out, &otp.block.head, sizeof otp.block.head);
    out += codeBytes(otp.code);
    appendLe16(out, codeCrc);
    appendBytes(out, &otp.caliBrate, sizeof otp.caliBrate);
    // A count above kOtpCalibrationMax is capped, so byData is never indexed past its end.
    for (size_t k = 0; k < std::min<size_t>(otp.caliBrate.count, kOtpCalibrationMax); ++k)
        appendBytes(out, &otp.byData[k], sizeof(CalibrateData));
    appendBytes(out, &otp.openShort, sizeof otp.openShort);
    if (otp.HasRolCode()) appendBytes(out, otp.rolCode.bytes, kRolCodeSection);
    return out;
}

}  // namespace

// Feeds one byte at a time so that bytes can be zeroed rather than dropped; the CRC still counts
// them, as zeros. For wordIndex 3 the range is bytes 6 to 13: width 16 zeroes all eight, width 14
// zeroes 6, 8, 10 and 12, and any other width zeroes none.
uint16_t CrcCcitt16Masked(std::span<const uint8_t> data, size_t wordIndex, unsigned wordType, uint16_t crc) {
    const size_t from = 2 * wordIndex;
    const size_t to = from + 8;
    for (size_t i = 0; i < data.size(); ++i) {
        uint8_t b = data[i];
        if (i >= from && i < to) {
            if (wordType == 16 || (wordType == 14 && (i % 2) == 0)) b = 0;
        }
        crc = crc16Xmodem(std::span<const uint8_t>(&b, 1), crc);
    }
    return crc;
}

// Each selected word adds its two bytes at 2*w; unselected words leave the CRC alone, so an
// all-zero mask gives 0.
uint16_t CrcSelectedWords(const MtpOptionArea& words, const MtpOptionMask& mask) {
    uint16_t crc = 0;
    const auto bytes = words.Bytes();
    for (size_t w = 0; w < kMtpOptionAreaWords; ++w)
        if (mask.Selected(w)) crc = crc16Xmodem(bytes.subspan(2 * w, 2), crc);
    return crc;
}

// The starting value depends on the layout: the mask-selected option words in the option-area
// layout, otherwise the head's option bytes.
uint16_t MtpCodeCrc(MtpBurnFileImage& image) {
    OtpHeadBlock& block = image.otp.block;
    uint16_t crc = image.OptionAreaLayout() ? CrcSelectedWords(image.optionArea, image.optionMask)
                                            : crc16Xmodem(bytesOf(block.head.options, sizeof block.head.options));
    const std::string code = codeBytes(image.otp.code);
    // The rolling-code words sit at the EEPROM block's address and use the chip's width, which the
    // caller must set in image.bitWidth.
    if (image.otp.HasRolCode())
        crc = CrcCcitt16Masked(bytesOf(code), image.eepromBlock.RolCodeAddress(), image.bitWidth, crc);
    else
        crc = crc16Xmodem(bytesOf(code), crc);
    // The EEPROM counts only in the option-area layout with the EEPROM flag, and only up to the
    // clamped length.
    if (image.OptionAreaLayout() && (block.head.flags & kOtpFlagEeprom))
        crc = crc16Xmodem(bytesOf(image.eeprom.data(), eepromLength(image)), crc);
    // The low byte goes to trailer byte 0 and the high byte to byte 2; bytes 1 and 3 are left as
    // they were. Because this writes the image, a trailer serialised afterwards carries the CRC.
    if (image.signature) {
        auto* t = reinterpret_cast<uint8_t*>(&block.trailer);
        t[0] = static_cast<uint8_t>(crc & 0xFF);
        t[2] = static_cast<uint8_t>(crc >> 8);
    }
    return crc;
}

uint16_t MtpFileCrc(MtpBurnFileImage& image) {
    const uint16_t codeCrc = MtpCodeCrc(image);
    // The body embeds the code CRC computed just above, so both CRCs are chained.
    uint16_t crc = crc16Xmodem(bytesOf(bodyBeforeCheckSum(image, codeCrc)));
    MtpEepromBlock block = image.eepromBlock;
    // A copy, so the caller's block keeps its CRC-word address; outside the option-area layout
    // that address is counted as zero.
    if (!image.OptionAreaLayout()) block.crcWordAddress.set(0);
    crc = crc16Xmodem(block.Bytes(), crc);
    // The whole array counts, not just EepromLength. Bytes past the used length must therefore be
    // zero, which the builder enforces and the parser gets from a fresh image.
    crc = crc16Xmodem(bytesOf(image.eeprom.data(), image.eeprom.size()), crc);
    if (image.OptionAreaLayout()) crc = crc16Xmodem(image.optionArea.Bytes(), crc);
    return crc;
}

// Overwrites image.optionArea. Area byte b takes head byte 16+b when mask bit b (bit b%8 of byte
// b/8) is set; mask.bytes[0] = 0x05 copies bytes 0 and 2. Unlike MtpCodeCrc, it counts the full
// EEPROM array and never touches the trailer.
uint16_t MtpOptionCodeCrc(MtpBurnFileImage& image) {
    const auto* head = reinterpret_cast<const uint8_t*>(&image.otp.block.head);
    auto area = image.optionArea.Bytes();
    for (size_t b = 0; b < 16; ++b)
        if ((image.optionMask.bytes[b / 8] >> (b % 8)) & 1) area[b] = head[16 + b];
    uint16_t crc = CrcSelectedWords(image.optionArea, image.optionMask);
    const std::string code = codeBytes(image.otp.code);
    if (image.otp.HasRolCode())
        crc = CrcCcitt16Masked(bytesOf(code), image.eepromBlock.RolCodeAddress(), image.bitWidth, crc);
    else
        crc = crc16Xmodem(bytesOf(code), crc);
    if (image.otp.block.head.flags & kOtpFlagEeprom)
        crc = crc16Xmodem(bytesOf(image.eeprom.data(), image.eeprom.size()), crc);
    return crc;
}

// Runs MtpCodeCrc, so the trailer may be stamped, then chains the head, the code, and a tail built
// in file order.
uint16_t MtpJobCrc(MtpBurnFileImage& image) {
    const OtpBurnFileImage& otp = image.otp;
    const uint16_t codeCrc = MtpCodeCrc(image);
    std::string code = codeBytes(otp.code);
    uint16_t crc = crc16Xmodem(bytesOf(&otp.block.head, sizeof otp.block.head));
    // The code is masked only when both the option-area layout and the rolling-code flag hold.
    if (image.OptionAreaLayout() && otp.HasRolCode())
        crc = CrcCcitt16Masked(bytesOf(code), image.eepromBlock.RolCodeAddress(), image.bitWidth, crc);
    else
        crc = crc16Xmodem(bytesOf(code), crc);
    std::string rest;
    appendLe16(rest, codeCrc);
    appendBytes(rest, &otp.caliBrate, sizeof otp.caliBrate);
    for (size_t k = 0; k < std::min<size_t>(otp.caliBrate.count, kOtpCalibrationMax); ++k)
        appendBytes(rest, &otp.byData[k], sizeof(CalibrateData));
    appendBytes(rest, &otp.openShort, sizeof otp.openShort);
    // The length byte, the value and the two-byte step.
    appendBytes(rest, otp.rolCode.bytes, std::min<size_t>(otp.rolCode.bytes[0] + 3u, kOtpRolCodeSize));
    MtpEepromBlock block = image.eepromBlock;
    if (!image.OptionAreaLayout()) block.crcWordAddress.set(0);
    appendBytes(rest, block.Bytes().data(), 16);
    if (otp.block.head.flags & kOtpFlagEeprom) appendBytes(rest, image.eeprom.data(), image.eeprom.size());
    else rest.append(kMtpEepromImageSize, '\0');
    if (image.OptionAreaLayout()) appendBytes(rest, image.optionArea.Bytes().data(), 512);
    return crc16Xmodem(bytesOf(rest), crc);
}

std::optional<std::string> BuildMtpBurnFile(MtpBurnFileImage& image, bool withLimits) {
    OtpBurnFileImage& otp = image.otp;
    // Rejects a code vector that disagrees with the head's word count or exceeds the code store.
    if (otp.code.size() != otp.block.head.codeSize.get() || otp.code.size() > kOtpCodeWords) return std::nullopt;
    if (image.EepromLength() > kMtpEepromImageSize) return std::nullopt;
    // What the file does not store, the file CRC must not count.
    std::fill(image.eeprom.begin() + static_cast<ptrdiff_t>(image.EepromLength()), image.eeprom.end(), uint8_t{0});

    // Run before the trailer is appended further down, so a signature CRC lands in the trailer
    // bytes the file stores.
    const uint16_t codeCrc = MtpCodeCrc(image);
    std::string out = bodyBeforeCheckSum(image, codeCrc);
    appendLe16(out, MtpFileCrc(image));
    if (withLimits) {
        // The time is written as four little-endian bytes, then one byte for the id count; a count
        // above 255 would lose its high bits.
        for (int i = 0; i < 4; ++i) out += static_cast<char>((otp.currentTime >> (8 * i)) & 0xFF);
        appendBytes(out, otp.filePassword.data(), otp.filePassword.size());
        out += static_cast<char>(otp.boundIds.Count());
        for (size_t i = 0; i < otp.boundIds.Count(); ++i) {
            const TQ_ID id = *otp.boundIds.Id(i);
            appendBytes(out, id.data(), id.size());
        }
        out += static_cast<char>(otp.downloadLimit);
    }
    if (otp.HasTrailer()) appendBytes(out, &otp.block.trailer, sizeof otp.block.trailer);
    appendBytes(out, image.eepromBlock.Bytes().data(), 16);
    // Only the used EEPROM bytes are stored; the file CRC counted the zeroed rest.
    appendBytes(out, image.eeprom.data(), image.EepromLength());
    if (image.OptionAreaLayout()) appendBytes(out, image.optionArea.Bytes().data(), 512);
    return out;
}

OtpBurnFileRead ParseMtpBurnFile(std::span<const uint8_t> bytes, int langId, MtpBurnFileImage& out) {
    auto text = [&](int id) { return programmerTexts().text(id, langId); };
    OtpBurnFileRead r;
    {
        // Resets `out` but keeps the caller's mask, width and signature flag, which the file does
        // not carry and the CRCs need.
        MtpBurnFileImage fresh;
        fresh.optionMask = out.optionMask;
        fresh.bitWidth = out.bitWidth;
        fresh.signature = out.signature;
        out = fresh;
    }
    BurnFileCursor in(bytes);
    OtpBurnFileImage& otp = out.otp;
    OtpBurnFileHead& h = otp.block.head;
    if (!in.take(&h, sizeof h)) return failWith(r, text(IDS_BF_READ_HEAD));
    // Below version 16 the OTP parser reads the whole file into out.otp and converts it; nothing
    // else in `out` is filled.
    if (h.version < 16) return ParseOtpBurnFile(bytes, langId, otp);

    const size_t words = h.codeSize.get();
    if (words > kOtpCodeWords) return failWith(r, text(IDS_BF_READ_CODE));
    otp.code.assign(words, 0);
    for (uint16_t& w : otp.code)
        if (!in.le16(w)) return failWith(r, text(IDS_BF_READ_CODE));
    uint16_t identity = 0;
    // Checked only at the end, because the code CRC can take in the EEPROM and option area that
    // follow later in the file.
    if (!in.le16(identity)) return failWith(r, text(IDS_BF_READ_IDENTITY));
    if (!in.take(&otp.caliBrate, sizeof otp.caliBrate)) return failWith(r, text(IDS_BF_READ_CALIBRATE));
    if (otp.caliBrate.count > kOtpCalibrationMax) return failWith(r, text(IDS_BF_READ_CALIBRATE_DATA));
    for (size_t k = 0; k < otp.caliBrate.count; ++k)
        if (!in.take(&otp.byData[k], sizeof(CalibrateData))) return failWith(r, text(IDS_BF_READ_CALIBRATE_DATA));
    if (!in.take(&otp.openShort, sizeof otp.openShort)) return failWith(r, text(IDS_BF_READ_OPEN_SHORT));
    if (otp.HasRolCode()) {
        if (!in.take(otp.rolCode.bytes, 1)) return failWith(r, text(IDS_BF_READ_ROLCODE0));
        if (!in.take(otp.rolCode.bytes + 1, kRolCodeSection - 1)) return failWith(r, text(IDS_BF_READ_ROLCODE));
    }
    uint16_t checkSum = 0;
    if (!in.le16(checkSum)) return failWith(r, text(IDS_BF_READ_CHECKSUM));

    if (otp.HasLimits()) {
        if (std::string why = readLimitIds(in, langId, otp); !why.empty()) return failWith(r, std::move(why));
        // Unlike the OTP reader, the download-limit byte is required here.
        if (!in.take(&otp.downloadLimit, 1)) return failWith(r, sizeLine(bytes.size(), in.pos()));
    }
    if (otp.HasTrailer()) {
        if (!in.take(&otp.block.trailer, sizeof otp.block.trailer))
            return failWith(r, sizeLine(bytes.size(), in.pos()));
        auto* t = reinterpret_cast<uint8_t*>(&otp.block.trailer);
        // Trailer bytes 6 and 7 read as 0xFF are stored as 0.
        for (size_t i : {6, 7})
            if (t[i] == 0xFF) t[i] = 0;
    }
    // The block's size field, read here, decides how many EEPROM bytes follow.
    if (!in.take(out.eepromBlock.Bytes().data(), 16)) return failWith(r, sizeLine(bytes.size(), in.pos()));
    // The image holds no more EEPROM than this.
    if (out.EepromLength() > kMtpEepromImageSize || !in.take(out.eeprom.data(), out.EepromLength()))
        return failWith(r, sizeLine(bytes.size(), in.pos()));
    if (out.OptionAreaLayout() && !in.take(out.optionArea.Bytes().data(), 512))
        return failWith(r, sizeLine(bytes.size(), in.pos()));

    // MtpCodeCrc can rewrite trailer bytes 0 and 2 of `out` when the signature flag is set.
    const uint16_t codeCrc = MtpCodeCrc(out);
    if (identity != codeCrc) return failWith(r, format2(IDS_BF_CHECK_IDENTITY, langId, identity, codeCrc));
    const uint16_t fileCrc = MtpFileCrc(out);
    if (checkSum != fileCrc) return failWith(r, format2(IDS_BF_CHECK_CHECKSUM, langId, checkSum, fileCrc));
    // Even with matching CRCs, a file over kMtpFileLengthMax or with bytes left over fails.
    if (bytes.size() > kMtpFileLengthMax || in.left() != 0) return failWith(r, sizeLine(bytes.size(), in.pos()));
    r.ok = true;
    return r;
}

}  // namespace quenlor
