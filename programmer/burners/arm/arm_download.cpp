// The download of an ARM or RISC-V project into a stand-alone programmer and
// the programmer's limit area. The families share the order: limit check,
// bound ids, erase, the limit area back, the project, the information block.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/clock.h"
#include "platform/language.h"
#include "programmer/burners/arm/arm_burner.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/resource_texts.h"
#include "programmer/core/usb_package.h"

namespace quenlor {

namespace {

constexpr uint32_t kPiece = 1024;
constexpr uint32_t kWriteTimeoutMs = 5000;
constexpr uint32_t kCodeAddress = 0x20000;
constexpr uint32_t kInfoBytes = 256;
constexpr uint32_t kInfoPiece = 32;
constexpr std::chrono::milliseconds kInfoPause{10};
// A download that fails between the erase and the end of WriteLimitArea
// puts the programmer's limit area back: two series at most, WriteLimitArea
// counting as one, all in time of their own. A series is 5 KB written and
// read back, a few hundred requests (ARM: 110 writes and 160 reads; RISC-V:
// 160 writes and 160 reads): a live programmer does one in a few seconds, one
// answering each request 1.2 s late writes the whole area in under 200 s. No
// request waits past the bound, so the put-back ends within 240 s.
constexpr int kLimitSeries = 2;
constexpr std::chrono::seconds kLimitPutBackTime{240};
constexpr std::chrono::milliseconds kLateReplySettle{1000};

uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

}  // namespace

std::unique_ptr<ProgrammerMemoryLink> CArmBurner::LimitMemory() {
    return std::make_unique<UsbPackageProgrammerMemory>(*m_pLink);
}

bool CArmBurner::CheckDownloadLimit() {
    m_limitArea.setLangId(m_language);
    // The file is known by the stamp its last save or checksum pass gave it.
    LimitFile file;
    file.downloadLimit = m_config->downloadLimit != 0 ? m_projectHeader[0] : uint8_t{0};
    file.timeStamp = le32(m_projectHeader.data() + 1);
    const std::unique_ptr<ProgrammerMemoryLink> memory = LimitMemory();
    return m_limitArea.CheckDownloadLimit(*memory, file);
}

bool CArmBurner::CheckBoundUid() {
    m_limitArea.setLangId(m_language);
    std::array<uint8_t, kReplySize> reply{};
    std::string text;
    const bool read = m_pLink->GetUidInto(text, reply.data());
    const size_t count = m_config->boundCount;
    if (count == 0) return true;
    // A programmer that does not tell its id is not one the file is bound to.
    if (!read) {
        LogLine(Text(IDS_PROGRAMMER_UID_NO_REPLY));
        return false;
    }
    ProgrammerUid id{};
    std::copy_n(reply.begin(), id.size(), id.begin());
    const auto* ids = &m_config->boundIds[0][0];
    return m_limitArea.CheckBoundUid(std::span<const uint8_t>(ids, sizeof m_config->boundIds), count, id);
}

bool CArmBurner::WriteLimitArea() {
    m_limitArea.setLangId(m_language);
    const std::unique_ptr<ProgrammerMemoryLink> memory = LimitMemory();
    return m_limitArea.WriteLimitArea(*memory);
}

void CArmBurner::PutLimitAreaBack(LimitCopy copy) {
    m_limitArea.setLangId(m_language);
    Clock& clock = processClock();
    const auto end = clock.monotonic() + kLimitPutBackTime;
    const ScopedOperationDeadline own(m_pLink->Session(), kLimitPutBackTime, ScopedOperationDeadline::OfItsOwn{});
    const std::unique_ptr<ProgrammerMemoryLink> memory = LimitMemory();
    // After a failed erase every series is the put-back's; a failed
    // WriteLimitArea was the first.
    int series = copy == LimitCopy::AsRead ? 0 : 1;
    bool back = false;
    while (!back && series++ < kLimitSeries) {
        // A reply to the request left unanswered may still be on its way: it
        // comes and is dropped first, not taken for the series' own.
        if (LinkCause() == StepCause::NoAnswer)
            clock.sleepFor(std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(end - clock.monotonic()),
                                      std::chrono::milliseconds{0}, kLateReplySettle));
        back = m_limitArea.PutBack(*memory, copy);
        // Neither a programmer that left nor one past the bound takes another.
        if (LinkCause() == StepCause::DeviceGone || LinkCause() == StepCause::OutOfTime) break;
    }
    // A failed WriteLimitArea logged its own line as the step's; after a
    // failed erase the user learns, after its cause, that the area is not back.
    if (!back && copy == LimitCopy::AsRead) KeepLeftBehind(m_limitArea.message());
}

uint32_t CArmBurner::DownloadLength() const {
    return std::min<uint32_t>(m_deviceInfo->imageLength.get(), kArmCodeImageSize);
}

bool CArmBurner::WriteProjectMemory(uint32_t length) {
    struct Block {
        uint32_t address;
        const uint8_t* data;
        uint32_t size;
        int firstPosition;
    };
    const Block blocks[] = {
        {0, reinterpret_cast<const uint8_t*>(m_config.get()), sizeof(ArmChipConfig), 0},
        {3072, m_optionData.data(), kArmOptionDataSize, 3},
        {4096, reinterpret_cast<const uint8_t*>(m_deviceInfo.get()), sizeof(ArmDeviceInfo), 4},
        {kCodeAddress, m_code.data(), length, 8},
    };
    for (const Block& b : blocks) {
        for (uint32_t offset = 0; offset < b.size; offset += kPiece) {
            // The code buffer is whole kilobytes: a last short piece goes out whole.
            if (m_pLink->WriteFlash(b.address + offset, b.data + offset, kPiece, kWriteTimeoutMs) == 0) {
                LogLine(Text(IDS_WRITE_FLASH_FAILED));
                return KeepCallCause();
            }
            ProgressPos(b.firstPosition + static_cast<int>(offset / kPiece));
        }
    }
    return true;
}

bool CArmBurner::WriteInformationBlock(uint32_t length) {
    for (uint32_t at = 0; at < kInfoBytes; at += kInfoPiece) {
        if (!m_pLink->WriteData32(at, m_programmerInfo.data() + at, kInfoPiece, kWriteTimeoutMs)) {
            LogLine(Text(IDS_WRITE_FLASH_FAILED));
            return KeepCallCause();
        }
        processClock().sleepFor(kInfoPause);
        ProgressPos(static_cast<int>(length / kPiece + 8 + at / kInfoPiece));
    }
    return true;
}

bool CArmBurner::FailDownload(uint32_t length) {
    ProgressPos(static_cast<int>(length / kPiece + 16));
    ShowResult(kResultFail);
    return false;
}

bool CArmBurner::DownloadToProgrammer() {
    LogLine(pickText(m_language, "开始下载...", "Start downloading..."));
    const uint32_t length = DownloadLength();
    // Set before anything can fail: a failure puts the bar at the range's end.
    ProgressRange(static_cast<int>(length / kPiece + 16));
    // The limit area logs its own failures; each failure keeps its call's cause where it returns.
    if (!CheckDownloadLimit() || !CheckBoundUid()) {
        KeepCallCause();
        return FailDownload(length);
    }
    uint32_t value = 0;
    uint8_t status = 0;
    if (!m_pLink->EraseFlash(&value, &status)) {
        LogLine(Text(IDS_ERASE_FLASH_FAILED));
        KeepCallCause();
        // The erase may have been done: the area goes back as it was read, a
        // failed erase charging nothing.
        PutLimitAreaBack(LimitCopy::AsRead);
        return FailDownload(length);
    }
    if (!WriteLimitArea()) {
        KeepCallCause();
        LogLine(Text(IDS_WRITE_FLASH_FAILED));
        // The download counts as used: the charged copy goes back.
        PutLimitAreaBack(LimitCopy::Charged);
        return FailDownload(length);
    }
    if (!WriteProjectMemory(length) || !WriteInformationBlock(length)) return FailDownload(length);
    ProgressPos(static_cast<int>(length / kPiece + 16));
    LogLine(pickText(m_language, "下载完成", "Download finished"));
    ShowResult(kResultPass);
    AfterProgram();
    return true;
}

}  // namespace quenlor
