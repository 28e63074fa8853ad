// The OTP job in the programmer's memory, the automatic operation that has
// the programmer burn it, and the programmer's small queries.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "platform/language.h"
#include "programmer/burners/otp/otp_burner.h"
#include "programmer/burners/otp/otp_job_texts.h"
#include "programmer/burners/otp/otp_usb_pack.h"
#include "programmer/burners/otp/otp_views.h"
#include "programmer/core/log_output.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/resource_texts.h"
#include "programmer/core/shared_texts.h"

namespace quenlor {

namespace {

// Each flash transfer of the job moves at most this many bytes, and each piece moves the progress
// bar one step when a progress base is given.
constexpr uint32_t kPiece = 32;
// Timeout in milliseconds for each piece's write or read, for the start-flag writes, and for each
// single wait on a burn verdict.
constexpr uint32_t kTimeoutMs = 1000;
constexpr uint32_t kHeadAddress = 0;
constexpr uint32_t kCodeAddress = 32;
// The trailer always goes to this fixed address, whatever the code size, while the blocks after
// the code follow on from the code's end.
constexpr uint32_t kTrailerAddress = 0x4FDE;
constexpr uint32_t kCifAddress = 0x5000;
// 2048 / 32 = 64 pieces, so the CIF covers 64 progress steps for its write and 64 for its
// read-back.
constexpr uint32_t kCifPieces = kOtpCifSize / kPiece;
// The read-back buffer of the job holds 16 KB.
constexpr uint32_t kMaxJobWords = 8192;
constexpr uint32_t kStartFlagAddress = 96;
// BurnOnProbe gets this many verdict reads from AutoProgram, each waiting up to kTimeoutMs, after
// the programmer has acknowledged the burn start.
constexpr int kVerdictReads = 60;
constexpr int kProgramAckTries = 20;

// TransferBytes and TransferJobBody send these records by sizeof, so these checks pin the byte
// counts the job writes to the record layouts.
static_assert(sizeof(OtpBurnFileHead) == 32 && sizeof(OtpBurnFileTrailer) == 32);
static_assert(sizeof(CaliBrate) == 4 && sizeof(CalibrateData) == 12 && sizeof(OpenShort) == 10);
static_assert(kCifPieces == 64);

using namespace otp_job_text;

// Built once on first use; JobText and the failure messages look texts up by id and the burner's
// language.
const TextTable& jobTexts() {
    static const TextTable table{
        {kDownloadingHead, "Downloading file and configuration information...", "开始下载文件信息和配置信息..."},
        {kWriteFailed, "Failed to write, address = 0x%04X, size = 0x%04X!", "写入失败，地址 = 0x%04X，大小 = 0x%04X！"},
        {kReadFailed, "Failed to read, address = 0x%04X, size = 0x%04X!", "读取失败，地址 = 0x%04X，大小 = 0x%04X！"},
        {kVerifyByteFailed, "Failed to verify, address = 0x%04X, data = 0x%02X!",
         "校验失败，地址 = 0x%04X，数据 = 0x%02X！"},
        {kHeadDone, "File information and configuration information are successfully downloaded.",
         "文件信息和配置信息下载成功。"},
        {kDownloadingCode, "Downloading client programs...", "开始下载客户程序..."},
        {kCodeDone, "Client program was successfully downloaded.", "客户程序下载成功。"},
        {kDownloadingSignature, "Downloading chip signature...", "开始下载芯片特征码..."},
        {kVerifyWordFailed, "Failed to verify, address = 0x%04X, data = 0x%04X.",
         "校验失败，地址 = 0x%04X，数据 = 0x%04X。"},
        {kSignatureDone, "Chip signature was successfully downloaded.", "芯片特征码下载成功。"},
        {kDownloadingCalibration, "Downloading calibration information...", "开始下载校准信息..."},
        {kCalibrationDone, "Calibration information was successfully downloaded.", "校准信息下载成功。"},
        {kOsDone, "OS information was successfully downloaded.", "OS下载成功。"},
        {kDownloadingRolCode, "Downloading rolling code...", "开始下载滚码..."},
        {kRolCodeDone, "Rolling code was successfully downloaded.", "下载滚码成功。"},
        {kDownloadingChecksum, "Downloading file checksum...", "开始下载文件自检和..."},
        {kChecksumDone, "File checksum was successfully downloaded.", "文件自检和下载成功。"},
        {kDownloadingCif, "Downloading CIF file...", "开始下载CIF文件..."},
        {kCifDone, "CIF file was successfully downloaded.", "CIF文件下载成功。"},
        {kNotForThisProgrammer,
         "The current program file is not available available for this programmer device, please reconfigure the "
         "program file!",
         "烧录文件不被允许使用当前烧录器设备，请重新配置烧录文件！"},
        {kOperationCount,
         "Total number of program: %d, number of successful program: %d, yield: %.2f%%.",
         "烧录总次数：%d，烧录成功次数：%d，良率：%.2f%%。 "},
        {kDownloadingOs, "Downloading OS...", "开始下载OS..."},
        {kSoftResetFailed, "SendCmd(CMD_SoftReset) fail!", "SendCmd(CMD_SoftReset) 失败！"},
        {kDataDownloaded, "Data download complete and then start burning", "数据下载完成开始烧录...."},
        {kDownloadTimeout, "Download timeout!", "下载超时！"},
        {kProgramCommandFailed, "SendCmd(CMD_PROGRAM) fail!", "SendCmd(CMD_PROGRAM) 失败！"},
        {kBurnCompleted, "Burn completed", "烧录完成"},
    };
    return table;
}

template <typename... Args>
std::string compose(const std::string& format, Args... args) {
    // The result is cut to 511 characters if longer, and the format from the text table must match
    // the argument types passed.
    char text[512];
    std::snprintf(text, sizeof text, format.c_str(), args...);
    return text;
}

// Builds the text form the programmer's U_ID reply is compared in: "U_ID:", then a space and two
// uppercase hex digits per byte.
std::string uidText(const uint8_t* id) {
    std::string text = "U_ID:";
    char byte[4];
    for (size_t i = 0; i < kProgrammerUidSize; ++i) {
        // Each entry is three characters plus the terminator, which fills the 4-byte buffer
        // exactly.
        std::snprintf(byte, sizeof byte, " %02X", id[i]);
        text += byte;
    }
    return text;
}

}  // namespace

std::string COtpBurner::JobText(int id) const { return jobTexts().text(id, m_language); }

// One progress step per 32-byte piece of code for the write and again for the read-back, plus 188
// steps for the rest; e.g. 100 code words are 200 bytes, 7 pieces, so the range is 14 + 188 = 202.
int COtpBurner::JobProgressRange() const {
    const uint32_t words = m_head.head.codeSize.get();
    const int transfers = static_cast<int>((words * 2 + kPiece - 1) / kPiece);
    return 2 * transfers + 188;
}

// The last piece may be shorter (70 bytes go as 32, 32 and 6); the first failing piece stops the
// loop and is reported with its address and size. A negative progressBase leaves the bar alone,
// otherwise piece i sets it to progressBase + i + 1.
bool COtpBurner::WritePieces(uint32_t address, const uint8_t* data, uint32_t size, int progressBase) {
    for (uint32_t done = 0; done < size; done += kPiece) {
        const uint32_t count = std::min(kPiece, size - done);
        if (!Link().WriteFlash(address + done, data + done, count, kTimeoutMs))
            return FailStep("download", compose(jobTexts().text(kWriteFailed, m_language), address + done, count),
                            address + done);
        if (progressBase >= 0) ProgressPos(progressBase + static_cast<int>(done / kPiece) + 1);
    }
    return true;
}

// Mirror of WritePieces for the read-back, with the same piece sizes, progress steps and failure
// report.
bool COtpBurner::ReadPieces(uint32_t address, uint8_t* out, uint32_t size, int progressBase) {
    for (uint32_t done = 0; done < size; done += kPiece) {
        const uint32_t count = std::min(kPiece, size - done);
        if (!Link().ReadFlash(address + done, out + done, count, kTimeoutMs))
            return FailStep("download", compose(jobTexts().text(kReadFailed, m_language), address + done, count),
                            address + done);
        if (progressBase >= 0) ProgressPos(progressBase + static_cast<int>(done / kPiece) + 1);
    }
    return true;
}

// Reports only the first difference: its address (address plus its offset) and the byte read back
// there, with Mismatch as the cause so it is told apart from a link failure.
bool COtpBurner::CompareBytes(uint32_t address, const uint8_t* want, const uint8_t* got, uint32_t size) {
    const auto diff = std::mismatch(want, want + size, got);
    if (diff.first == want + size) return true;
    const uint32_t at = address + static_cast<uint32_t>(diff.first - want);
    return FailStep("download", compose(jobTexts().text(kVerifyByteFailed, m_language), at, unsigned{*diff.second}),
                    at, StepCause::Mismatch);
}

// Write, read back and compare one block; the && stops at the first failing step, which has
// already reported itself. No progress is shown for these small blocks.
bool COtpBurner::TransferBytes(uint32_t address, const uint8_t* data, uint32_t size) {
    std::vector<uint8_t> back(size);
    return WritePieces(address, data, size, -1) && ReadPieces(address, back.data(), size, -1) &&
           CompareBytes(address, data, back.data(), size);
}

bool COtpBurner::TransferWord(uint32_t address, uint16_t value) {
    // The word goes low byte first, and the read-back is rebuilt the same way so the comparison
    // and the reported value are whole words.
    const std::array<uint8_t, 2> bytes{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    std::array<uint8_t, 2> back{};
    if (!WritePieces(address, bytes.data(), 2, -1) || !ReadPieces(address, back.data(), 2, -1)) return false;
    const auto read = static_cast<uint16_t>(back[0] | back[1] << 8);
    if (read == value) return true;
    return FailStep("download", compose(jobTexts().text(kVerifyWordFailed, m_language), address, unsigned{read}),
                    address, StepCause::Mismatch);
}

// Lays the blocks after the code end to end from `at`: code signature word, calibration header and
// items, open/short block, the rolling code when the head flags it, and the file checksum word;
// the trailer then goes to its fixed address. With 200 code bytes at 32 the signature lands at 232
// and the calibration header at 234. The checksums come as callables, so each is computed only
// when its step is reached.
bool COtpBurner::TransferJobBody(uint32_t at, const std::function<uint16_t()>& codeCrc,
                                 const std::function<uint16_t()>& fileCrc, uint32_t rolCodeSize) {
    LogLine(JobText(kDownloadingSignature));
    if (!TransferWord(at, codeCrc())) return false;
    LogLine(JobText(kSignatureDone));
    at += 2;

    LogLine(JobText(kDownloadingCalibration));
    if (!TransferBytes(at, reinterpret_cast<const uint8_t*>(&m_caliBrate), sizeof m_caliBrate)) return false;
    at += sizeof m_caliBrate;
    // Only as many items as both the header count and the stored items allow; nothing is padded,
    // so the next block starts right after the last item sent.
    const size_t items = std::min<size_t>(m_caliBrate.count, m_calibrate.size());
    for (size_t k = 0; k < items; ++k, at += sizeof(CalibrateData))
        if (!TransferBytes(at, reinterpret_cast<const uint8_t*>(&m_calibrate[k].byData), sizeof(CalibrateData)))
            return false;
    LogLine(JobText(kCalibrationDone));

    LogLine(JobText(kDownloadingOs));
    if (!TransferBytes(at, reinterpret_cast<const uint8_t*>(&m_openShort), sizeof m_openShort)) return false;
    LogLine(JobText(kOsDone));
    at += sizeof m_openShort;

    // Without the flag the rolling code takes no room, and the checksum follows the open/short
    // block directly.
    if (m_head.head.flags & kOtpFlagRolCode) {
        LogLine(JobText(kDownloadingRolCode));
        if (!TransferBytes(at, m_rolCode.bytes, rolCodeSize)) return false;
        LogLine(JobText(kRolCodeDone));
        at += rolCodeSize;
    }

    LogLine(JobText(kDownloadingChecksum));
    if (!TransferWord(at, fileCrc())) return false;
    LogLine(JobText(kChecksumDone));

    return TransferBytes(kTrailerAddress, reinterpret_cast<const uint8_t*>(&m_head.trailer), sizeof m_head.trailer);
}

// A code size above 8192 words or above the loaded code is refused before any transfer.
bool COtpBurner::DownloadJob() {
    const auto& t = jobTexts();
    const uint32_t words = m_head.head.codeSize.get();
    // Anything longer would run into the trailer.
    if (words > kMaxJobWords || words > m_code.size()) {
        LogLine(compose(t.text(IDS_OTP_JOB_TOO_LARGE, m_language), words));
        return false;
    }
    LogLine(t.text(kDownloadingHead, m_language));
    if (!TransferBytes(kHeadAddress, reinterpret_cast<const uint8_t*>(&m_head.head), sizeof m_head.head))
        return false;
    LogLine(t.text(kHeadDone, m_language));

    LogLine(t.text(kDownloadingCode, m_language));
    const int range = JobProgressRange();
    // Recovers the code's piece count from the range: the write reports steps 1 to transfers, the
    // read-back steps transfers + 1 to 2 * transfers.
    const int transfers = (range - 188) / 2;
    ProgressRange(range);
    const std::vector<uint8_t> code = WordBytes({m_code.data(), words});
    std::vector<uint8_t> back(code.size());
    const auto codeBytes = static_cast<uint32_t>(code.size());
    if (!WritePieces(kCodeAddress, code.data(), codeBytes, 0) ||
        !ReadPieces(kCodeAddress, back.data(), codeBytes, transfers) ||
        !CompareBytes(kCodeAddress, code.data(), back.data(), codeBytes))
        return false;
    LogLine(t.text(kCodeDone, m_language));

    // The blocks after the code start right behind it; the rolling-code length is derived from its
    // first byte.
    if (!TransferJobBody(
            kCodeAddress + codeBytes, [this] { return CalcCodeCrc(); }, [this] { return CalcFileCrc(); },
            static_cast<uint32_t>(OtpRolCodeSize(m_rolCode.bytes[0]))))
        return false;

    LogLine(t.text(kDownloadingCif, m_language));
    std::array<uint8_t, kOtpCifSize> cifBack{};
    // The CIF fills the next 128 steps after the code's 2 * transfers: 64 for the write, then 64
    // for the read-back.
    if (!WritePieces(kCifAddress, m_cif.data(), kOtpCifSize, 2 * transfers) ||
        !ReadPieces(kCifAddress, cifBack.data(), kOtpCifSize, 2 * transfers + static_cast<int>(kCifPieces)) ||
        !CompareBytes(kCifAddress, m_cif.data(), cifBack.data(), kOtpCifSize))
        return false;
    LogLine(t.text(kCifDone, m_language));
    return true;
}

// Records whether the programmer answered at all, for PrepareJob's message. An empty bound list
// accepts any programmer, even a silent one; otherwise the reply text must equal one bound id
// formatted by uidText exactly.
bool COtpBurner::ReadUid() {
    const std::string programmer = GetUid();
    m_uidAnswered = !programmer.empty();
    if (m_boundIds.Count() == 0) return true;
    for (size_t i = 0; i < m_boundIds.Count(); ++i) {
        const std::optional<TQ_ID> id = m_boundIds.Id(i);
        if (id && uidText(id->data()) == programmer) return true;
    }
    return false;
}

bool COtpBurner::CheckDownloadLimit() {
    // A fresh area for each check; it stays in m_limitArea so that WriteLimitArea later writes
    // what this check read.
    m_limitArea = std::make_unique<ProgrammerLimitArea>(kOtpLimitRules, m_language);
    UsbPackageProgrammerMemory memory(*m_pLink);
    // The area logs its own failures.
    return m_limitArea->CheckDownloadLimit(memory, {m_downloadLimit, m_currentTime});
}

bool COtpBurner::WriteLimitArea() {
    // No area means no check ran, so there is nothing to write and the step succeeds.
    if (!m_limitArea) return true;
    UsbPackageProgrammerMemory memory(*m_pLink);
    return m_limitArea->WriteLimitArea(memory);
}

// Shows the fail result and returns false, so a caller can end with return FailJob().
bool COtpBurner::FailJob() {
    ShowResult(kResultFail);
    return false;
}

// Flag blocks go through WriteData32 in one call, not in 32-byte flash pieces.
bool COtpBurner::WriteFlagBlock(uint32_t address, const uint8_t* data, uint32_t size) {
    if (Link().WriteData32(address, data, size, kTimeoutMs)) return true;
    return FailStep("download", compose(jobTexts().text(kWriteFailed, m_language), address, size), address);
}

// For the non-link device a 256-byte block at 0 with four 0xFF bytes then zeros goes first. The 32
// flag bytes at 96 start with 0x01; the non-link device then gets three 0xFF bytes and zeros, the
// link device 0xFF to the end.
bool COtpBurner::WriteStartFlags(bool tq) {
    if (tq) {
        std::array<uint8_t, 256> block{};
        std::fill_n(block.begin(), 4, uint8_t{0xFF});
        if (!WriteFlagBlock(0, block.data(), static_cast<uint32_t>(block.size()))) return false;
    }
    std::array<uint8_t, 32> flags{};
    flags[0] = 0x01;
    if (tq) std::fill_n(flags.begin() + 1, 3, uint8_t{0xFF});
    else std::fill(flags.begin() + 1, flags.end(), uint8_t{0xFF});
    return WriteFlagBlock(kStartFlagAddress, flags.data(), static_cast<uint32_t>(flags.size()));
}

// Steps shared by the automatic and the download operation: everything up
// to a verified job and its charged limit.
bool COtpBurner::PrepareJob(bool logFirmwareVersion) {
    const auto& t = jobTexts();
    SetUiLanguage();
    ShowResult(kResultWait);
    CLogOutput::Instance().Clear();
    if (!LoadCif()) {
        LogLine(otpViewTexts().text(IDS_OTP_CIF_MISSING, m_language));
        return FailJob();
    }
    if (logFirmwareVersion) LogLine(formatOtpText(IDS_OTP_FIRMWARE_VERSION, m_language, GetVersion().c_str()));
    if (!ReadUid()) {
        // A programmer that does not answer is not one the job refuses.
        if (!m_uidAnswered)
            FailStep("download", programmerTexts().text(IDS_PROGRAMMER_UID_NO_REPLY, m_language));
        else
            LogLine(t.text(kNotForThisProgrammer, m_language));
        return FailJob();
    }
    // Drops any area from an earlier job, so an unlimited job neither writes an old area nor logs
    // its message.
    m_limitArea.reset();
    const bool limited = m_head.head.programLimit.get() != 0;
    // The area logs its own failures; the call it failed on keeps its cause.
    if (limited && !CheckDownloadLimit()) {
        KeepCallCause();
        return FailJob();
    }
    // The check composed the downloads left; the write would clear it.
    const std::string left = m_limitArea ? m_limitArea->message() : std::string();
    // The limit is charged only after the job is downloaded and verified, so a failed download
    // does not use one up.
    if (!DownloadJob()) return FailJob();
    if (limited) {
        if (!WriteLimitArea()) {
            KeepCallCause();
            return FailJob();
        }
        if (m_downloadLimit != 0 && !left.empty()) LogLine(left);
    }
    return true;
}

bool COtpBurner::BurnOnProbe(int range, int reads, int progressPerEmptyRead, uint8_t unread,
                             const std::function<void()>& passed) {
    // Logs the refused program command and fails the job; used both when the command cannot be
    // sent and when its acknowledgement is missing or not 0.
    const auto refused = [this] {
        FailStep("program", JobText(kProgramCommandFailed));
        return FailJob();
    };
    if (!Link().SendCmd(COtpUsbPack::kCmdProgram)) return refused();
    LogLine(JobText(kDataDownloaded));
    // Only a reply whose byte 0 is 0 acknowledges the start.
    uint8_t ack = 0xFF;
    // ack starts at 0xFF, so a read that leaves it untouched is refused.
    if (!Link().ReadAck(&ack, 1, kProgramAckTries) || !Link().Session().Judge(ack == 0)) return refused();
    // Every verdict is examined, the one on the last read too; only empty
    // reads run out the time.
    for (int read = 1; read <= reads; ++read) {
        std::array<uint8_t, 64> verdict{};
        // Prefilled with `unread`, so bytes the reply does not cover have a known value.
        verdict.fill(unread);
        if (!Link().Session().AwaitReply(verdict.data(), static_cast<uint32_t>(verdict.size()),
                                         ReplyWait::once(kTimeoutMs))) {
            // An empty read moves the bar toward the end; with range 202, 60 reads and 1 step per
            // read, read 1 sets 143 and read 60 sets 202.
            ProgressPos(range - progressPerEmptyRead * (reads - read));
            continue;
        }
        ProgressPos(range);
        if (verdict[0] != 0) {
            // The programmer answered: the chip failed its burn.
            const unsigned code = verdict[1];
            // Byte 1 carries the error code; a code outside the burner error table falls back to a
            // general connection text.
            FailStep("program",
                     code < g_strBurnerError.size() ? std::string(BurnerErrorText(code))
                                                    : Text(IDS_CONNECT_EMULATOR_FAILED),
                     std::nullopt, StepCause::Mismatch);
            return FailJob();
        }
        // The caller's pass action runs before the pass result is shown.
        if (passed) passed();
        LogLine(JobText(kBurnCompleted));
        ShowResult(kResultPass);
        return true;
    }
    FailStep("program", JobText(kDownloadTimeout));
    return FailJob();
}

bool COtpBurner::AutoProgram() {
    const auto& t = jobTexts();
    if (!PrepareJob(true)) return false;
    const int range = JobProgressRange();
    // The non-link device gets the job and a soft reset and the call ends there with the bar full;
    // only the link device waits here for a burn verdict.
    if (!m_device.IsLink()) {
        if (!WriteStartFlags(true)) return FailJob();
        if (!Link().SendCmd(COtpUsbPack::kCmdSoftReset)) {
            FailStep("reset", t.text(kSoftResetFailed, m_language));
            return FailJob();
        }
        ProgressPos(range);
        return true;
    }
    if (!WriteStartFlags(false)) return FailJob();
    return BurnOnProbe(range, kVerdictReads, 1, 0x00, {});
}

// Downloads the job and restarts the programmer without burning; the flag layout depends on the
// device kind as in WriteStartFlags.
bool COtpBurner::DownloadToProgrammer() {
    if (!PrepareJob(true)) return false;
    const bool tq = !m_device.IsLink();
    if (!WriteStartFlags(tq)) return FailJob();
    if (!Link().SendCmd(COtpUsbPack::kCmdSoftReset)) {
        FailStep("reset", jobTexts().text(kSoftResetFailed, m_language));
        return FailJob();
    }
    ProgressPos(JobProgressRange());
    ShowResult(kResultPass);
    return true;
}

// A missing reply is not a failure: the reply stays zeroed, so an empty version is logged and
// becomes the device name. Bytes 9 to 20 of the reply are logged as the 12-byte ID.
bool COtpBurner::ReadFirmwareVersion() {
    std::array<uint8_t, 64> request{};
    request[0] = 0x17;
    if (!Link().WriteRawReport(request.data(), static_cast<uint32_t>(request.size()))) {
        LogLine("SendCmd(CMD_GET_VERSION) fail!\r\n");
        return false;
    }
    std::array<uint8_t, 64> reply{};
    if (!Link().Session().AwaitReply(reply.data(), static_cast<uint32_t>(reply.size()), ReplyWait::once(2000)))
        reply.fill(0);
    reply[31] = 0;  // at most 31 characters
    const std::string version = ReplyText(reply.data(), 32);
    LogLine(formatOtpText(IDS_OTP_FIRMWARE_VERSION, m_language, version.c_str()));
    m_device.name = version;
    std::string id = "ID:";
    char byte[4];
    for (size_t i = 9; i <= 20; ++i) {
        std::snprintf(byte, sizeof byte, " %02X", reply[i]);
        id += byte;
    }
    LogLine(id);
    return true;
}

// Sends a two-byte request and reads an 8-byte reply holding two little-endian 32-bit counts: all
// burns first, then the passed ones.
void COtpBurner::ReadOperationCount() {
    SetUiLanguage();
    ShowResult(kResultWait);
    CLogOutput::Instance().Clear();
    LogLine(formatOtpText(IDS_OTP_FIRMWARE_VERSION, m_language, GetVersion().c_str()));
    const std::array<uint8_t, 2> request{0x18, 0x02};
    constexpr const char* kNoCount = "SendCmd(CMD_GET_OPER_NUM) fail!\r\n";
    // No line of its own for a failure: the runner tells it, with the cause the session saw.
    if (!Link().WriteRawReport(request.data(), static_cast<uint32_t>(request.size()))) {
        StepFailed("quality", kNoCount);
        return;
    }
    std::array<uint8_t, 8> reply{};
    // No reply is no statistics, never a yield of zero.
    if (!Link().ReadAck(reply.data(), static_cast<uint32_t>(reply.size()), 10)) {
        StepFailed("quality", kNoCount);
        return;
    }
    const auto le32 = [&](size_t i) {
        return uint32_t{reply[i]} | uint32_t{reply[i + 1]} << 8 | uint32_t{reply[i + 2]} << 16 |
               uint32_t{reply[i + 3]} << 24;
    };
    const uint32_t total = le32(0);
    const uint32_t passed = le32(4);
    // A total of zero gives a yield of 0 without dividing; 190 passed of 200 gives 95.00%.
    const double yield = total == 0 ? 0.0 : passed * 100.0 / total;
    // Both counts go as int to match the %d in the text.
    LogLine(compose(jobTexts().text(kOperationCount, m_language), static_cast<int>(total), static_cast<int>(passed),
                    yield));
    ShowResult(kResultPass);
}

}  // namespace quenlor
