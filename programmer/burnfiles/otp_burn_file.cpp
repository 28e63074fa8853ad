/*
 * Writes and reads the OTP burn file. It holds the head, little-endian code words, the code CRC,
 * calibration data, open-short data, an optional rolling code and a file CRC over all before it.
 * After that come an optional limit block and an optional trailer. OtpCodeCrc covers the head's
 * option bytes and the code, and stamps its result into the trailer, so every build or read
 * changes the block. Files below version 16 use an older layout checked by byte sums and are
 * converted to the current form. The burn_read helpers build failures and messages for this reader
 * and the MTP one.
 */
#include "programmer/burnfiles/otp_burn_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/crc16.h"
#include "programmer/core/burn_file_access.h"
#include "programmer/core/resource_texts.h"

namespace quenlor {

namespace {

using namespace burn_bytes;
using namespace burn_read;

constexpr size_t kOldCodeKbMax = 64;  // the code image holds 64 KB


size_t calibrationCount(const CaliBrate& c) { return std::min<size_t>(c.count, kOtpCalibrationMax); }

// Everything in front of CheckSum, the code CRC included.
std::string bodyBeforeCheckSum(OtpBurnFileImage& image, uint16_t codeCrc) {
    std::string out;
    appendBytes(out, &image.block.head, sizeof image.block.head);
    out += codeBytes(image.code);
    appendLe16(out, codeCrc);
    appendBytes(out, &image.caliBrate, sizeof image.caliBrate);
    for (size_t k = 0; k < calibrationCount(image.caliBrate); ++k)
        appendBytes(out, &image.byData[k], sizeof(CalibrateData));
    appendBytes(out, &image.openShort, sizeof image.openShort);
    if (image.HasRolCode()) appendBytes(out, image.rolCode.bytes, OtpRolCodeSize(image.rolCode.bytes[0]));
    return out;
}

using Cursor = BurnFileCursor;

uint32_t byteSum(std::span<const uint8_t> bytes) {
    uint32_t sum = 0;
    // The sum wraps modulo 2^32.
    for (uint8_t b : bytes) sum += b;
    return sum;
}

OtpBurnFileRead parseOldLayout(Cursor& in, int langId, OtpBurnFileImage& out, OtpBurnFileRead r) {
    OtpBurnFileHead& h = out.block.head;
    const auto* raw = reinterpret_cast<const uint8_t*>(&h);
    std::string oldCode;
    // The chip code is head bytes 3 to 7, stopping at the first non-alphanumeric byte. It is read
    // out before the head is rewritten below.
    for (size_t i = 3; i < 8 && std::isalnum(raw[i]); ++i) oldCode += static_cast<char>(raw[i]);

    // Head byte 2 is the code size in KB: 4 gives 4096 bytes, later 2048 words.
    const size_t kb = raw[2];
    if (kb > kOldCodeKbMax) return failWith(r, programmerTexts().text(IDS_BF_READ_CODE, langId));
    std::vector<uint8_t> code(kb * 1024);
    if (!in.take(code.data(), code.size())) return failWith(r, programmerTexts().text(IDS_BF_READ_CODE, langId));
    uint32_t codeSum = 0;
    if (!in.le32(codeSum)) return failWith(r, "读取数据区校验码失败！");
    if (codeSum != byteSum(code)) return failWith(r, "匹配数据区校验码失败！");
    uint32_t fileSum = 0;
    if (!in.le32(fileSum)) return failWith(r, "读取整个文件校验码失败！");
    // Head byte sum plus the code sum plus each of its four bytes. A code sum of 0x00012345 adds
    // 0x12345, 0x45, 0x23, 0x01 and 0.
    const uint32_t expected = byteSum(bytesOf(&h, sizeof h)) + codeSum + (codeSum & 0xFF) + ((codeSum >> 8) & 0xFF) +
                              ((codeSum >> 16) & 0xFF) + (codeSum >> 24);
    if (fileSum != expected) return failWith(r, "匹配数据区校验码失败！");
    if (h.flags & kOtpFlagRolCode) {
        // The old layout always stores the full rolling-code size.
        if (!in.take(out.rolCode.bytes, kOtpRolCodeSize)) return failWith(r, "获取滚码内容失败！");
    }

    uint16_t oldWords[4];
    // Head bytes 8 to 15, read as four little-endian words before the head changes, become option
    // words 0 to 3.
    for (size_t i = 0; i < 4; ++i) oldWords[i] = static_cast<uint16_t>(raw[8 + 2 * i] | raw[9 + 2 * i] << 8);
    h.flags |= kOtpFlagCurrentLayout;
    h.version = 16;
    for (uint32_t a = 0x2004; a <= 0x2007; ++a) out.block.SetOptionWord(a, kOtpBlank14);
    for (uint32_t i = 0; i < 4; ++i) out.block.SetOptionWord(kOtpOptionBase + i, oldWords[i]);
    std::memset(h.chipCode, 0, sizeof h.chipCode);
    std::memcpy(h.chipCode, oldCode.data(), oldCode.size());
    h.codeSize.set(static_cast<uint16_t>(kb * 512));
    h.programLimit.set(0);
    out.code.assign(kb * 512, 0);
    for (size_t i = 0; i < out.code.size(); ++i)
        out.code[i] = static_cast<uint16_t>(code[2 * i] | code[2 * i + 1] << 8);
    r.ok = true;
    return r;
}

}  // namespace

uint16_t OtpCodeCrc(OtpHeadBlock& block, std::span<const uint16_t> code) {
    // Starts from 0 over the head's option bytes, then chains the code bytes.
    uint16_t crc = crc16Xmodem(bytesOf(block.head.options, sizeof block.head.options));
    const std::string bytes = codeBytes(code);
    crc = crc16Xmodem(bytesOf(bytes.data(), bytes.size()), crc);
    OtpBurnFileTrailer& t = block.trailer;
    auto* words = reinterpret_cast<uint8_t*>(t.options);
    // The low byte goes to byte 0 and the high byte to byte 2 of the trailer's options. Bit 4 of
    // byte 10 then either adds bits 0 and 1 to optionMaskHigh or sets it to 0x20.
    words[0] = static_cast<uint8_t>(crc & 0xFF);
    words[2] = static_cast<uint8_t>(crc >> 8);
    if ((words[10] >> 4) & 1) t.optionMaskHigh |= 0x03;
    else t.optionMaskHigh = 0x20;
    return crc;
}

uint16_t OtpFileCrc(OtpBurnFileImage& image) {
    const uint16_t codeCrc = OtpCodeCrc(image.block, image.code);
    const std::string body = bodyBeforeCheckSum(image, codeCrc);
    // The body embeds the code CRC, and the file CRC starts from 0.
    return crc16Xmodem(bytesOf(body.data(), body.size()));
}

std::optional<std::string> BuildOtpBurnFile(OtpBurnFileImage& image, bool withLimits) {
    if (image.code.size() != image.block.head.codeSize.get() || image.code.size() > kOtpCodeWords) return std::nullopt;
    const uint16_t codeCrc = OtpCodeCrc(image.block, image.code);
    std::string out = bodyBeforeCheckSum(image, codeCrc);
    // The same value OtpFileCrc gives, taken from the body already built.
    appendLe16(out, crc16Xmodem(bytesOf(out.data(), out.size())));
    if (withLimits) {
        const uint32_t t = image.currentTime;
        for (int i = 0; i < 4; ++i) out += static_cast<char>((t >> (8 * i)) & 0xFF);
        appendBytes(out, image.filePassword.data(), image.filePassword.size());
        out += static_cast<char>(image.boundIds.Count());
        for (size_t i = 0; i < image.boundIds.Count(); ++i) {
            const TQ_ID id = *image.boundIds.Id(i);
            appendBytes(out, id.data(), id.size());
        }
        out += static_cast<char>(image.downloadLimit);
    }
    if (image.HasTrailer()) appendBytes(out, &image.block.trailer, sizeof image.block.trailer);
    return out;
}

OtpBurnFileRead ParseOtpBurnFile(std::span<const uint8_t> bytes, int langId, OtpBurnFileImage& out) {
    const TextTable& texts = programmerTexts();
    auto text = [&](int id) { return texts.text(id, langId); };
    OtpBurnFileRead r;
    // Reset first, so fields the file omits come out at their defaults.
    out = OtpBurnFileImage();
    Cursor in(bytes);
    OtpBurnFileHead& h = out.block.head;
    if (!in.take(&h, sizeof h)) return failWith(r, text(IDS_BF_READ_HEAD));
    if (h.version < 16) {
        r.oldLayout = true;
        // The caller learns of the conversion through oldLayout even when the old read fails.
        return parseOldLayout(in, langId, out, r);
    }

    const size_t words = h.codeSize.get();
    if (words > kOtpCodeWords) return failWith(r, text(IDS_BF_READ_CODE));
    out.code.assign(words, 0);
    for (uint16_t& w : out.code)
        if (!in.le16(w)) return failWith(r, text(IDS_BF_READ_CODE));

    uint16_t identity = 0;
    if (!in.le16(identity)) return failWith(r, text(IDS_BF_READ_IDENTITY));
    // Checked at once, since it needs only the head and the code read so far.
    const uint16_t codeCrc = OtpCodeCrc(out.block, out.code);
    if (identity != codeCrc) return failWith(r, format2(IDS_BF_CHECK_IDENTITY, langId, identity, codeCrc));

    if (!in.take(&out.caliBrate, sizeof out.caliBrate)) return failWith(r, text(IDS_BF_READ_CALIBRATE));
    if (out.caliBrate.count > kOtpCalibrationMax) return failWith(r, text(IDS_BF_READ_CALIBRATE_DATA));
    for (size_t k = 0; k < out.caliBrate.count; ++k)
        if (!in.take(&out.byData[k], sizeof(CalibrateData))) return failWith(r, text(IDS_BF_READ_CALIBRATE_DATA));

    if (!in.take(&out.openShort, sizeof out.openShort)) return failWith(r, text(IDS_BF_READ_OPEN_SHORT));
    if (out.HasRolCode()) {
        if (!in.take(out.rolCode.bytes, 1)) return failWith(r, text(IDS_BF_READ_ROLCODE0));
        if (!in.take(out.rolCode.bytes + 1, OtpRolCodeSize(out.rolCode.bytes[0]) - 1))
            return failWith(r, text(IDS_BF_READ_ROLCODE));
    }

    uint16_t checkSum = 0;
    if (!in.le16(checkSum)) return failWith(r, text(IDS_BF_READ_CHECKSUM));
    const uint16_t fileCrc = OtpFileCrc(out);
    // Recomputed over the parsed fields, so any field read wrong fails here.
    if (checkSum != fileCrc) return failWith(r, format2(IDS_BF_CHECK_CHECKSUM, langId, checkSum, fileCrc));

    if (out.HasLimits()) {
        if (std::string why = readLimitIds(in, langId, out); !why.empty()) return failWith(r, std::move(why));
        // An older writer may have ended the block before this byte; a file
        // with a trailer that lacks it is cut short and fails below.
        if (in.left() > 0) in.take(&out.downloadLimit, 1);
    }
    // A trailer cut short is a failed read, not one taken a byte off.
    if ((out.HasTrailer() && !in.take(&out.block.trailer, sizeof out.block.trailer)) || in.left() != 0)
        return failWith(r, sizeLine(bytes.size(), in.pos()));
    r.ok = true;
    return r;
}

namespace burn_read {

OtpBurnFileRead failWith(OtpBurnFileRead r, std::string line) {
    // The error line replaces any earlier one.
    r.ok = false;
    r.error = std::move(line);
    return r;
}

std::string format2(int id, int langId, unsigned a, unsigned b) {
    const std::string f = programmerTexts().text(id, langId);
    char text[256];
    // The text is used as the format with two unsigned values; output past 255 characters is cut
    // off.
    std::snprintf(text, sizeof text, f.c_str(), a, b);
    return text;
}

std::string sizeLine(size_t fileSize, size_t consumed) {
    char line[96];
    // Only the low 16 bits of the position are shown: 0x12345 prints as 0x2345.
    std::snprintf(line, sizeof line, "Size=0x%04zX, Addr=0x%04zX！", fileSize, consumed & 0xFFFF);
    return line;
}

// An empty result means success; otherwise it is the message for the field that could not be read.
std::string readLimitIds(BurnFileCursor& in, int langId, OtpBurnFileImage& out) {
    auto text = [&](int id) { return programmerTexts().text(id, langId); };
    if (!in.le32(out.currentTime)) return text(IDS_BF_READ_TIME);
    if (!in.take(out.filePassword.data(), out.filePassword.size())) return text(IDS_BF_READ_PASSWORD);
    uint8_t count = 0;
    if (!in.take(&count, 1)) return text(IDS_BF_READ_ID_COUNT);
    // No page stores more ids than the store holds; only a crafted file has more.
    if (count > kOtpBoundIdMax) return text(IDS_BF_READ_ID);
    for (size_t i = 0; i < count; ++i) {
        TQ_ID id{};
        if (!in.take(id.data(), id.size())) return text(IDS_BF_READ_ID);
        // Ids are appended, so the caller must start with an empty store.
        out.boundIds.Append(id);
    }
    return {};
}

}  // namespace burn_read

}  // namespace quenlor
