/*
 * Keeps a per-project download limit in a reserved part of the programmer's flash: a count area
 * and a stamp area at fixed addresses, shifted by bankOffset_. CheckDownloadLimit reads both areas
 * twice and goes on only if the two reads agree. It keeps that copy as asRead_ and charges the
 * download in image_ only. WriteLimitChanges then writes only the pieces that differ from asRead_,
 * and only after a charged check. PutBack writes back either copy in full without logging.
 * Messages go to message_ in Chinese or English and, when the rules say so, to the timed log.
 */
#include "programmer/burners/limits/programmer_limit_area.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/language.h"
#include "platform/own_texts.h"
#include "programmer/core/log_output.h"
#include "programmer/core/usb_package.h"
#include "protocol/corvix_protocol.h"

namespace quenlor {

namespace {

template <typename... Args>
std::string compose(const std::string& format, Args... args) {
    // snprintf cuts any text longer than 511 characters, and the arguments must match the format's
    // conversions.
    char text[512];
    std::snprintf(text, sizeof text, format.c_str(), args...);
    return text;
}

}  // namespace

void LimitAreaImage::clear() {
    // 0xFF is also the count that CheckDownloadLimit treats as having no downloads left.
    counts.fill(0xFF);
    stamps.fill(0xFF);
}

// at() keeps every word inside the area.
uint32_t LimitAreaImage::stampWord(size_t entry) const {
    // Entry 2, for example, reads bytes 8 to 11 as a little-endian word. Entry 0 holds the byte
    // offset of the newest entry.
    return corvix::protocol::getLe32(&stamps.at(entry * 4 + 3) - 3);
}

void LimitAreaImage::setStampWord(size_t entry, uint32_t value) {
    corvix::protocol::putLe32(&stamps.at(entry * 4 + 3) - 3, value);
}

uint32_t currentLimitStamp() {
    // Seconds since the epoch from the process clock, cut to 32 bits. Tests replace that clock
    // with a manual one.
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(processClock().now().time_since_epoch()).count();
    return static_cast<uint32_t>(seconds);
}

bool UsbPackageProgrammerMemory::read(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t timeoutMs) {
    // Any non-zero result from the link counts as success.
    return link_.ReadFlash(address, buffer, length, timeoutMs) != 0;
}

bool UsbPackageProgrammerMemory::write(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs) {
    return link_.WriteFlash(address, data, length, timeoutMs) != 0;
}

std::optional<std::vector<ProgrammerUid>> boundUidList(std::span<const uint8_t> area, size_t count) {
    // A count larger than the area can hold fails. A count of zero gives an empty list.
    if (count > area.size() / kProgrammerUidSize) return std::nullopt;
    std::vector<ProgrammerUid> ids(count);
    for (size_t i = 0; i < count; ++i)
        std::copy_n(area.begin() + static_cast<std::ptrdiff_t>(i * kProgrammerUidSize), kProgrammerUidSize,
                    ids[i].begin());
    return ids;
}

std::optional<ProgrammerUid> readProgrammerUid(CUsbPackage& link, bool* disagreed) {
    if (disagreed) *disagreed = false;
    std::array<uint8_t, kReplySize> first{}, second{};
    std::string text;
    // The UID is read twice. A failed read, or two reads that differ, gives no id, and disagreed
    // tells the caller which of the two happened.
    if (!link.GetUidInto(text, first.data()) || !link.GetUidInto(text, second.data())) return std::nullopt;
    if (first != second) {
        if (disagreed) *disagreed = true;
        return std::nullopt;
    }
    ProgrammerUid id{};
    std::copy_n(first.begin(), id.size(), id.begin());
    return id;
}

ProgrammerLimitArea::ProgrammerLimitArea(const LimitAreaRules& rules, int langId, uint32_t bankOffset)
    : rules_(rules), langId_(langId), bankOffset_(bankOffset) {
    image_.clear();
    asRead_.clear();
}

std::string ProgrammerLimitArea::text(const TextPair& pair) const {
    // A missing text in the chosen language becomes an empty string.
    const char* chosen = isChinese(langId_) ? pair.chinese : pair.english;
    return chosen ? chosen : "";
}

void ProgrammerLimitArea::report(std::string text, bool logged) {
    message_ = std::move(text);
    // message_ is always updated. PutBack sets quiet_ so that its failures skip the log line.
    if (logged && !quiet_) CLogOutput::Instance().PrintTimedLine(message_);
}

bool ProgrammerLimitArea::readArea(ProgrammerMemoryLink& memory, uint32_t address, uint8_t* buffer, uint32_t size,
                                   uint32_t piece, uint32_t timeoutMs) {
    // The last piece is shorter: size 100 with piece 32 reads 32, 32, 32 and then 4 bytes. A
    // failure reports the address and length of the piece that failed.
    for (uint32_t done = 0; done < size; done += piece) {
        const uint32_t length = std::min(piece, size - done);
        if (!memory.read(address + done, buffer + done, length, timeoutMs)) {
            report(compose(text(rules_.readFailed), address + done, length), rules_.failuresLogged);
            return false;
        }
    }
    return true;
}

bool ProgrammerLimitArea::writePieces(ProgrammerMemoryLink& memory, uint32_t address, const uint8_t* data,
                                      uint32_t size) {
    const LimitAreaRules& r = rules_;
    for (uint32_t done = 0; done < size; done += r.writePiece) {
        const uint32_t length = std::min(r.writePiece, size - done);
        if (!memory.write(address + done, data + done, length, r.writeTimeoutMs)) {
            report(compose(text(r.writeFailed), address + done, length), r.failuresLogged);
            return false;
        }
    }
    return true;
}

bool ProgrammerLimitArea::verifyArea(ProgrammerMemoryLink& memory, uint32_t address, const uint8_t* data,
                                     uint32_t size) {
    const LimitAreaRules& r = rules_;
    std::vector<uint8_t> back(size);
    if (!readArea(memory, address, back.data(), size, r.readBackPiece, r.readBackTimeoutMs)) return false;
    // The read-back copy is compared byte by byte, and the message carries the expected and read
    // values at the first difference.
    const auto diff = std::mismatch(data, data + size, back.begin());
    if (diff.first != data + size) {
        report(compose(text(r.verifyFailed), address + size, unsigned{*diff.first}, unsigned{*diff.second}),
               r.failuresLogged);
        return false;
    }
    return true;
}

bool ProgrammerLimitArea::writeArea(ProgrammerMemoryLink& memory, uint32_t address, const uint8_t* data,
                                    uint32_t size) {
    // Verification starts only after every piece has been written.
    return writePieces(memory, address, data, size) && verifyArea(memory, address, data, size);
}

bool ProgrammerLimitArea::CheckDownloadLimit(ProgrammerMemoryLink& memory, const LimitFile& file) {
    const LimitAreaRules& r = rules_;
    message_.clear();
    // Each check starts from a cleared image and uncharged, so a failed check leaves
    // WriteLimitChanges nothing to write.
    image_.clear();
    charged_ = false;
    const uint32_t countAddress = bankOffset_ + kLimitCountAddress;
    const uint32_t stampAddress = bankOffset_ + kLimitStampAddress;
    auto readCounts = [&] {
        return readArea(memory, countAddress, image_.counts.data(), kLimitCountAreaSize, 32, r.checkReadTimeoutMs);
    };
    auto readStamps = [&] {
        return readArea(memory, stampAddress, image_.stamps.data(), r.stampAreaSize, 32, r.checkReadTimeoutMs);
    };
    // The rules decide which area is read first.
    if (r.stampsFirst ? !(readStamps() && readCounts()) : !(readCounts() && readStamps())) return false;
    // A block read takes whatever arrives as the data: only a second read
    // that agrees makes the copy worth charging and writing back.
    const LimitAreaImage first = image_;
    if (r.stampsFirst ? !(readStamps() && readCounts()) : !(readCounts() && readStamps())) return false;
    const auto* a = reinterpret_cast<const uint8_t*>(&first);
    const auto* b = reinterpret_cast<const uint8_t*>(&image_);
    const auto diff = std::mismatch(a, a + sizeof first, b);
    if (diff.first != a + sizeof first) {
        // Offsets below kLimitCountAreaSize fall in the count area, and the rest are turned into
        // stamp-area addresses.
        const auto offset = static_cast<uint32_t>(diff.first - a);
        const uint32_t address =
            offset < kLimitCountAreaSize ? countAddress + offset : stampAddress + (offset - kLimitCountAreaSize);
        image_.clear();
        report(compose(ownTexts().text(IDS_LIMIT_AREA_UNRELIABLE, langId_), address), r.failuresLogged);
        return false;
    }
    // asRead_ is the baseline that WriteLimitChanges compares against.
    asRead_ = image_;
    const auto charged = [this](bool ok) { return charged_ = ok; };

    // A limit of 0 means no limit. The check counts as charged but nothing is changed, so nothing
    // is written.
    if (file.downloadLimit == 0) return charged(true);
    if (r.unstampedFilePasses && file.timeStamp == 0) return charged(true);

    uint32_t offset = image_.nextEntryOffset();
    // An all-0xFF word is taken as an empty table.
    if (offset == 0xFFFFFFFFu) offset = 0;
    // An offset the programmer never writes would take the search or the new
    // entry past the area.
    if (offset % 4 != 0 || offset > r.stampAreaSize - 4) {
        report(compose(ownTexts().text(IDS_LIMIT_AREA_DAMAGED, langId_), offset), r.failuresLogged);
        return charged(false);
    }
    // The offset is stored back so that a blank word becomes 0 in the copy that gets written.
    image_.setStampWord(0, offset);

    const int limit = file.downloadLimit;
    // Entries run from 1 up to offset/4, so offset 12 searches entries 1 to 3.
    for (size_t entry = 1; entry <= offset / 4; ++entry) {
        if (image_.stampWord(entry) != file.timeStamp) continue;
        uint8_t& left = image_.counts[entry];
        // A count of 0 or 0xFF means no downloads are left for this file.
        if (left == 0 || left == 0xFF) {
            const std::string format = text(r.exhausted);
            report(r.exhaustedCarriesLimit ? compose(format, limit) : format, r.failuresLogged);
            return charged(false);
        }
        // Only image_ changes here, and the flash keeps its old count until WriteLimitChanges.
        --left;
        report(compose(text(r.left), limit, int{left}), r.leftLogged);
        return charged(true);
    }

    offset += 4;
    // With a 64-byte stamp area, offset 60 steps to 64, and since 68 is larger than 64 the new
    // entry takes entry 1.
    if (offset + 4 > r.stampAreaSize) offset = 4;  // the oldest file gives up its entry
    const size_t entry = offset / 4;
    image_.setStampWord(0, offset);
    // The new file's count is limit-1: a limit of 3 leaves 2.
    image_.counts[entry] = static_cast<uint8_t>(limit - 1);
    image_.setStampWord(entry, file.timeStamp);
    report(compose(text(r.left), limit, limit - 1), r.leftLogged);
    return charged(true);
}

bool ProgrammerLimitArea::CheckBoundUid(std::span<const uint8_t> idArea, size_t count,
                                        const ProgrammerUid& programmerId) {
    const auto ids = boundUidList(idArea, count);
    if (!ids) {
        message_.clear();
        report(compose(ownTexts().text(IDS_LIMIT_UID_LIST_TOO_LONG, langId_), static_cast<int>(count),
                       static_cast<int>(idArea.size() / kProgrammerUidSize)),
               rules_.failuresLogged);
        return false;
    }
    return CheckBoundUid(*ids, programmerId);
}

bool ProgrammerLimitArea::CheckBoundUid(std::span<const ProgrammerUid> boundIds, const ProgrammerUid& programmerId) {
    message_.clear();
    // With no bound ids, every programmer passes.
    if (boundIds.empty()) return true;
    // In this mode each id is logged until one matches. A miss returns false and leaves message_
    // empty.
    if (rules_.listsBoundIds) {
        for (size_t i = 0; i < boundIds.size(); ++i) {
            std::string line = compose(std::string("%02d:"), static_cast<int>(i));
            for (uint8_t b : boundIds[i]) line += compose(std::string(" %02X"), unsigned{b});
            CLogOutput::Instance().PrintTimedLine(line);
            if (boundIds[i] == programmerId) return true;
        }
        return false;
    }
    if (std::find(boundIds.begin(), boundIds.end(), programmerId) != boundIds.end()) return true;
    report(text(rules_.uidNotBound), rules_.failuresLogged);
    return false;
}

bool ProgrammerLimitArea::writeChangedPieces(ProgrammerMemoryLink& memory, uint32_t address, const uint8_t* data,
                                              const uint8_t* asRead, uint32_t size) {
    const uint32_t piece = rules_.writePiece;
    for (uint32_t done = 0; done < size; done += piece) {
        const uint32_t length = std::min(piece, size - done);
        // Pieces that are the same as the copy read are skipped, and each changed piece is written
        // and then verified.
        if (std::equal(data + done, data + done + length, asRead + done)) continue;
        if (!writeArea(memory, address + done, data + done, length)) return false;
    }
    return true;
}

bool ProgrammerLimitArea::WriteLimitChanges(ProgrammerMemoryLink& memory) {
    message_.clear();
    // Nothing was charged, so there is nothing to write and the call succeeds.
    if (!charged_) return true;
    return writeChangedPieces(memory, bankOffset_ + kLimitCountAddress, image_.counts.data(), asRead_.counts.data(),
                              kLimitCountAreaSize) &&
           writeChangedPieces(memory, bankOffset_ + kLimitStampAddress, image_.stamps.data(), asRead_.stamps.data(),
                              rules_.stampAreaSize);
}

bool ProgrammerLimitArea::WriteLimitArea(ProgrammerMemoryLink& memory) {
    message_.clear();
    // Both areas are written and verified in full, whatever charged_ says.
    return writeArea(memory, bankOffset_ + kLimitCountAddress, image_.counts.data(), kLimitCountAreaSize) &&
           writeArea(memory, bankOffset_ + kLimitStampAddress, image_.stamps.data(), rules_.stampAreaSize);
}

bool ProgrammerLimitArea::PutBack(ProgrammerMemoryLink& memory, LimitCopy copy) {
    message_.clear();
    const LimitAreaImage& area = copy == LimitCopy::AsRead ? asRead_ : image_;
    const uint32_t countAddress = bankOffset_ + kLimitCountAddress;
    const uint32_t stampAddress = bankOffset_ + kLimitStampAddress;
    quiet_ = true;
    // Both areas are written before either one is verified. Any failure stops the chain and leaves
    // only message_ set.
    const bool back = writePieces(memory, countAddress, area.counts.data(), kLimitCountAreaSize) &&
                      writePieces(memory, stampAddress, area.stamps.data(), rules_.stampAreaSize) &&
                      verifyArea(memory, countAddress, area.counts.data(), kLimitCountAreaSize) &&
                      verifyArea(memory, stampAddress, area.stamps.data(), rules_.stampAreaSize);
    // quiet_ is cleared on success and on failure alike, because the chain always returns here.
    quiet_ = false;
    return back;
}

}  // namespace quenlor
