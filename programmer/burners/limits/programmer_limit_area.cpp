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

// Texts of the families; the three families share some of them.
enum TextId {
    kArmLeft = 209,
    kArmExhausted = 208,
    kArmUidNotBound = 207,
    kArmReadFailed = 206,
    kArmWriteFailed = 203,
    kArmVerifyFailed = 204,
    kFlashLeft = 77,
    kExhaustedWithLimit = 142,
    kOtpLeft = 196,
    kOtpReadFailed = 125,
    kOtpWriteFailed = 124,
    kOtpVerifyFailed = 143,
};

const TextTable& texts() {
    static const TextTable table{
        {kArmLeft, "The number of file downloads is limited to %d times, and there is %d left.",
         "烧录文件下载限制次数为%d次，还剩%d次。"},
        {kFlashLeft, "The number of file downloads is limited to %d times, and there is %d left.",
         "烧录文件下载限制次数为%d次，还剩%d次。"},
        {kOtpLeft, "The number of file downloads is limited to %d times, and there is %d left.",
         "烧录文件下载限制次数为%d次，还剩%d次。"},
        {kArmExhausted, "The number of downloads has exceeded the maximum limit, please regenerate the file!",
         "烧录文件下载次数已经超过最大限制，请重新生成此烧录文件！"},
        {kExhaustedWithLimit,
         "The number of downloads has exceeded the maximum limit %d, please regenerate the file!",
         "烧录文件下载次数已超过最大限制次数%d，请重新生成烧录文件！"},
        {kArmUidNotBound, "U_ID is not included in the current program file, please reconfigure the file!",
         "当前烧录文件不包括此U_ID，请重新配置烧录文件！"},
        {kArmReadFailed, "Failed to read, address = 0x%04X, size = 0x%04X!", "读取失败，地址 = 0x%04X，大小 = 0x%04X！"},
        {kOtpReadFailed, "Failed to read, address = 0x%04X, size = 0x%04X!", "读取失败，地址 = 0x%04X，大小 = 0x%04X！"},
        {kArmWriteFailed, "Failed to write, address = 0x%04X, size = 0x%04X!", "写入失败，地址 = 0x%04X，大小 = 0x%04X！"},
        {kOtpWriteFailed, "Failed to write, address = 0x%04X, size = 0x%04X!", "写入失败，地址 = 0x%04X，大小 = 0x%04X！"},
        {kArmVerifyFailed, "Failed to verify, address = 0x%04X, W-Data = 0x%08X, R-Data = 0x%08X!",
         "校验失败，地址 = 0x%04X，W数据 = 0x%08X，R数据 = 0x%08X！"},
        {kOtpVerifyFailed, "Failed to verify, address = 0x%04X, wdata = 0x%08X, rdata = 0x%08X.",
         "校验失败，地址 = 0x%04X，W数据 = 0x%08X，R数据 = 0x%08X。"},
    };
    return table;
}

// The Flash burner's transfer failures are fixed texts, whatever the language.
constexpr const char* kFlashReadFailed = "读取失败，地址0x%04X，大小0x%04X！";
constexpr const char* kFlashWriteFailed = "写入失败，地址0x%04X，大小0x%04X！";
constexpr const char* kFlashVerifyFailed = "校验失败，地址0x%04X，W数据0x%08X，R数据0x%08X。";

template <typename... Args>
std::string compose(const std::string& format, Args... args) {
    char text[512];
    std::snprintf(text, sizeof text, format.c_str(), args...);
    return text;
}

}  // namespace

// How each family moves the areas and where its messages go: a logged text
// reaches the log pane here, the others stay in message() for the caller.
struct ProgrammerLimitArea::Rules {
    uint32_t stampSize;
    bool stampsFirst;             // order of the reads in CheckDownloadLimit
    uint32_t checkReadTimeoutMs;  // CheckDownloadLimit reads 32-byte pieces
    uint32_t writePiece;
    uint32_t writeTimeoutMs;
    uint32_t readBackPiece;
    uint32_t readBackTimeoutMs;
    int leftText;
    int exhaustedText;
    bool exhaustedCarriesLimit;
    bool leftLogged;
    bool failuresLogged;  // exhausted, read, write, verify
    int readFailedText;   // 0: the fixed Flash texts
    int writeFailedText;
    int verifyFailedText;
};

const ProgrammerLimitArea::Rules& ProgrammerLimitArea::rules() const {
    static const Rules arm{kLimitStampAreaSize, false, 2000, 1024, 10000, 64, 1000, kArmLeft, kArmExhausted, false,
                           true, true, kArmReadFailed, kArmWriteFailed, kArmVerifyFailed};
    static const Rules flash{kLimitStampAreaSize, false, 2000, 32, 2000, 32, 2000, kFlashLeft, kExhaustedWithLimit,
                             true, false, false, 0, 0, 0};
    static const Rules otp{kOtpLimitStampAreaSize, true, 1000, 32, 1000, 32, 1000, kOtpLeft, kExhaustedWithLimit,
                           true, false, true, kOtpReadFailed, kOtpWriteFailed, kOtpVerifyFailed};
    switch (family_) {
    case LimitFamily::Arm:
        return arm;
    case LimitFamily::Flash:
        return flash;
    case LimitFamily::Otp:
        break;
    }
    return otp;
}

void LimitAreaImage::clear() {
    counts.fill(0xFF);
    stamps.fill(0xFF);
}

// at() keeps every word inside the area.
uint32_t LimitAreaImage::stampWord(size_t entry) const {
    return corvix::protocol::getLe32(&stamps.at(entry * 4 + 3) - 3);
}

void LimitAreaImage::setStampWord(size_t entry, uint32_t value) {
    corvix::protocol::putLe32(&stamps.at(entry * 4 + 3) - 3, value);
}

uint32_t stampAreaSize(LimitFamily family) {
    return family == LimitFamily::Otp ? kOtpLimitStampAreaSize : kLimitStampAreaSize;
}

uint32_t currentLimitStamp() {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(processClock().now().time_since_epoch()).count();
    return static_cast<uint32_t>(seconds);
}

bool UsbPackageProgrammerMemory::read(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t timeoutMs) {
    return link_.ReadFlash(address, buffer, length, timeoutMs) != 0;
}

bool UsbPackageProgrammerMemory::write(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs) {
    return link_.WriteFlash(address, data, length, timeoutMs) != 0;
}

std::optional<std::vector<ProgrammerUid>> boundUidList(std::span<const uint8_t> area, size_t count) {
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
    if (!link.GetUidInto(text, first.data()) || !link.GetUidInto(text, second.data())) return std::nullopt;
    if (first != second) {
        if (disagreed) *disagreed = true;
        return std::nullopt;
    }
    ProgrammerUid id{};
    std::copy_n(first.begin(), id.size(), id.begin());
    return id;
}

ProgrammerLimitArea::ProgrammerLimitArea(LimitFamily family, int langId, uint32_t bankOffset)
    : family_(family), langId_(langId), bankOffset_(bankOffset) {
    image_.clear();
    asRead_.clear();
}

void ProgrammerLimitArea::report(std::string text, bool logged) {
    message_ = std::move(text);
    if (logged) CLogOutput::Instance().PrintTimedLine(message_);
}

bool ProgrammerLimitArea::readArea(ProgrammerMemoryLink& memory, uint32_t address, uint8_t* buffer, uint32_t size,
                                   uint32_t piece, uint32_t timeoutMs) {
    const Rules& r = rules();
    for (uint32_t done = 0; done < size; done += piece) {
        const uint32_t length = std::min(piece, size - done);
        if (!memory.read(address + done, buffer + done, length, timeoutMs)) {
            const std::string format =
                r.readFailedText ? texts().text(r.readFailedText, langId_) : std::string(kFlashReadFailed);
            report(compose(format, address + done, length), r.failuresLogged);
            return false;
        }
    }
    return true;
}

bool ProgrammerLimitArea::writeArea(ProgrammerMemoryLink& memory, uint32_t address, const uint8_t* data,
                                    uint32_t size) {
    const Rules& r = rules();
    for (uint32_t done = 0; done < size; done += r.writePiece) {
        const uint32_t length = std::min(r.writePiece, size - done);
        if (!memory.write(address + done, data + done, length, r.writeTimeoutMs)) {
            const std::string format =
                r.writeFailedText ? texts().text(r.writeFailedText, langId_) : std::string(kFlashWriteFailed);
            report(compose(format, address + done, length), r.failuresLogged);
            return false;
        }
    }
    std::vector<uint8_t> back(size);
    if (!readArea(memory, address, back.data(), size, r.readBackPiece, r.readBackTimeoutMs)) return false;
    const auto diff = std::mismatch(data, data + size, back.begin());
    if (diff.first != data + size) {
        const std::string format =
            r.verifyFailedText ? texts().text(r.verifyFailedText, langId_) : std::string(kFlashVerifyFailed);
        report(compose(format, address + size, unsigned{*diff.first}, unsigned{*diff.second}), r.failuresLogged);
        return false;
    }
    return true;
}

bool ProgrammerLimitArea::CheckDownloadLimit(ProgrammerMemoryLink& memory, const LimitFile& file) {
    const Rules& r = rules();
    message_.clear();
    image_.clear();
    charged_ = false;
    const uint32_t countAddress = bankOffset_ + kLimitCountAddress;
    const uint32_t stampAddress = bankOffset_ + kLimitStampAddress;
    auto readCounts = [&] {
        return readArea(memory, countAddress, image_.counts.data(), kLimitCountAreaSize, 32, r.checkReadTimeoutMs);
    };
    auto readStamps = [&] {
        return readArea(memory, stampAddress, image_.stamps.data(), r.stampSize, 32, r.checkReadTimeoutMs);
    };
    if (r.stampsFirst ? !(readStamps() && readCounts()) : !(readCounts() && readStamps())) return false;
    // A block read takes whatever arrives as the data: only a second read
    // that agrees makes the copy worth charging and writing back.
    const LimitAreaImage first = image_;
    if (r.stampsFirst ? !(readStamps() && readCounts()) : !(readCounts() && readStamps())) return false;
    const auto* a = reinterpret_cast<const uint8_t*>(&first);
    const auto* b = reinterpret_cast<const uint8_t*>(&image_);
    const auto diff = std::mismatch(a, a + sizeof first, b);
    if (diff.first != a + sizeof first) {
        const auto offset = static_cast<uint32_t>(diff.first - a);
        const uint32_t address =
            offset < kLimitCountAreaSize ? countAddress + offset : stampAddress + (offset - kLimitCountAreaSize);
        image_.clear();
        report(compose(texts().text(IDS_LIMIT_AREA_UNRELIABLE, langId_), address), r.failuresLogged);
        return false;
    }
    asRead_ = image_;
    const auto charged = [this](bool ok) { return charged_ = ok; };

    if (file.downloadLimit == 0) return charged(true);
    if (family_ == LimitFamily::Arm && file.timeStamp == 0) return charged(true);

    uint32_t offset = image_.nextEntryOffset();
    if (offset == 0xFFFFFFFFu) offset = 0;
    // An offset the programmer never writes would take the search or the new
    // entry past the area.
    if (offset % 4 != 0 || offset > r.stampSize - 4) {
        report(compose(texts().text(IDS_LIMIT_AREA_DAMAGED, langId_), offset), r.failuresLogged);
        return charged(false);
    }
    image_.setStampWord(0, offset);

    const int limit = file.downloadLimit;
    for (size_t entry = 1; entry <= offset / 4; ++entry) {
        if (image_.stampWord(entry) != file.timeStamp) continue;
        uint8_t& left = image_.counts[entry];
        if (left == 0 || left == 0xFF) {
            const std::string format = texts().text(r.exhaustedText, langId_);
            report(r.exhaustedCarriesLimit ? compose(format, limit) : format, r.failuresLogged);
            return charged(false);
        }
        --left;
        report(compose(texts().text(r.leftText, langId_), limit, int{left}), r.leftLogged);
        return charged(true);
    }

    offset += 4;
    if (offset + 4 > r.stampSize) offset = 4;  // the oldest file gives up its entry
    const size_t entry = offset / 4;
    image_.setStampWord(0, offset);
    image_.counts[entry] = static_cast<uint8_t>(limit - 1);
    image_.setStampWord(entry, file.timeStamp);
    report(compose(texts().text(r.leftText, langId_), limit, limit - 1), r.leftLogged);
    return charged(true);
}

bool ProgrammerLimitArea::CheckBoundUid(std::span<const uint8_t> idArea, size_t count,
                                        const ProgrammerUid& programmerId) {
    const auto ids = boundUidList(idArea, count);
    if (!ids) {
        message_.clear();
        report(compose(texts().text(IDS_LIMIT_UID_LIST_TOO_LONG, langId_), static_cast<int>(count),
                       static_cast<int>(idArea.size() / kProgrammerUidSize)),
               family_ != LimitFamily::Flash);
        return false;
    }
    return CheckBoundUid(*ids, programmerId);
}

bool ProgrammerLimitArea::CheckBoundUid(std::span<const ProgrammerUid> boundIds, const ProgrammerUid& programmerId) {
    message_.clear();
    if (boundIds.empty()) return true;
    if (family_ == LimitFamily::Flash) {
        for (size_t i = 0; i < boundIds.size(); ++i) {
            std::string line = compose(std::string("%02d:"), static_cast<int>(i));
            for (uint8_t b : boundIds[i]) line += compose(std::string(" %02X"), unsigned{b});
            CLogOutput::Instance().PrintTimedLine(line);
            if (boundIds[i] == programmerId) return true;
        }
        return false;
    }
    if (std::find(boundIds.begin(), boundIds.end(), programmerId) != boundIds.end()) return true;
    report(texts().text(kArmUidNotBound, langId_), true);
    return false;
}

bool ProgrammerLimitArea::writeChangedPieces(ProgrammerMemoryLink& memory, uint32_t address, const uint8_t* data,
                                              const uint8_t* asRead, uint32_t size) {
    const uint32_t piece = rules().writePiece;
    for (uint32_t done = 0; done < size; done += piece) {
        const uint32_t length = std::min(piece, size - done);
        if (std::equal(data + done, data + done + length, asRead + done)) continue;
        if (!writeArea(memory, address + done, data + done, length)) return false;
    }
    return true;
}

bool ProgrammerLimitArea::WriteLimitChanges(ProgrammerMemoryLink& memory) {
    message_.clear();
    if (!charged_) return true;
    return writeChangedPieces(memory, bankOffset_ + kLimitCountAddress, image_.counts.data(), asRead_.counts.data(),
                              kLimitCountAreaSize) &&
           writeChangedPieces(memory, bankOffset_ + kLimitStampAddress, image_.stamps.data(), asRead_.stamps.data(),
                              rules().stampSize);
}

bool ProgrammerLimitArea::WriteLimitArea(ProgrammerMemoryLink& memory) {
    message_.clear();
    return writeArea(memory, bankOffset_ + kLimitCountAddress, image_.counts.data(), kLimitCountAreaSize) &&
           writeArea(memory, bankOffset_ + kLimitStampAddress, image_.stamps.data(), rules().stampSize);
}

}  // namespace quenlor
