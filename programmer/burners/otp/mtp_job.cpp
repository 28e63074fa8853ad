// The MTP job in the programmer's memory and the two operations that send it:
// the automatic one, which has a LINK probe burn the chip at once (or leaves
// the job on a TQ), and the download, which leaves it for stand-alone use.
#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "platform/language.h"
#include "programmer/burners/otp/mtp_burner.h"
#include "programmer/burners/otp/otp_job_texts.h"
#include "programmer/burners/otp/otp_usb_pack.h"
#include "programmer/burners/otp/otp_views.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/resource_texts.h"
#include "programmer/core/shared_texts.h"

namespace quenlor {

namespace {

constexpr uint32_t kPiece = 32;
constexpr uint32_t kOptionBlockAddress = 0x20;
constexpr uint32_t kOptionBlockSize = 2048;
constexpr uint32_t kCodeCrcAddress = 0x820;
constexpr uint32_t kCifAddress = 0x5000;
constexpr uint32_t kEepromBlockAddress = 0x5800;
constexpr uint32_t kEepromBlockSize = 1024;
constexpr uint32_t kCodeAddress = 0x10000;
constexpr uint32_t kStartWordAddress = 96;
// The read-back buffer of the job holds 16 KB; the EEPROM job block holds
// the 16-byte block and this many bytes.
constexpr uint32_t kMaxJobWords = 8192;
constexpr uint32_t kMaxJobEeprom = kEepromBlockSize - sizeof(MtpEepromBlock);
constexpr int kProgressBeforeCode = 4224;
constexpr int kVerdictReads = 15;
constexpr int kProgressPerEmptyRead = 20;
constexpr int kRunReplyTries = 4;
constexpr uint8_t kRunCommand = 0x70;

static_assert(kMaxJobEeprom == 1008);

using namespace otp_job_text;

enum : int {
    // The MTP job's own.
    kDownloadingOption = 210,
    kEepromDone = 211,
    kDownloadingEeprom = 213,
};

const TextTable& mtpJobTexts() {
    static const TextTable table{
        {kDownloadingOption, "Downloading OPTION...", "开始下载OPTION..."},
        {kEepromDone, "EEPROM was successfully downloaded.", "EEPROM 下载成功。"},
        {kDownloadingEeprom, "Downloading EEPROM...", "开始下载EEPROM..."},
    };
    return table;
}

std::string withNumber(const std::string& format, unsigned value) {
    char text[256];
    std::snprintf(text, sizeof text, format.c_str(), value);
    return text;
}

// Whole 32-byte pieces of code; a short last piece counts as one.
int codePieces(uint32_t words) { return static_cast<int>((words * 2 + kPiece - 1) / kPiece); }

}  // namespace

int CMtpBurner::MtpJobProgressRange() const { return 2 * codePieces(m_head.head.codeSize.get()) + 4524; }

std::array<uint8_t, 32> CMtpBurner::StartWord() const {
    std::array<uint8_t, 32> word{};
    word[0] = m_specialChip ? 5 : 3;
    std::fill_n(word.begin() + 1, 3, uint8_t{0xFF});
    return word;
}

bool CMtpBurner::WriteStartWord() {
    const std::array<uint8_t, 32> word = StartWord();
    return WriteFlagBlock(kStartWordAddress, word.data(), static_cast<uint32_t>(word.size()));
}

bool CMtpBurner::DownloadJob() {
    const auto text = [this](int id) { return mtpJobTexts().text(id, m_language); };
    const uint32_t words = m_head.head.codeSize.get();
    // Neither would fit the programmer's job: refused before anything is sent.
    if (words > kMaxJobWords || words > m_code.size()) {
        LogLine(withNumber(JobText(IDS_OTP_JOB_TOO_LARGE), words));
        return false;
    }
    if (m_eepromSize > kMaxJobEeprom) {
        LogLine(withNumber(text(IDS_MTP_EEPROM_TOO_LARGE), m_eepromSize));
        return false;
    }

    LogLine(JobText(kDownloadingHead));
    if (!TransferBytes(0, reinterpret_cast<const uint8_t*>(&m_head.head), sizeof m_head.head)) return false;

    LogLine(JobText(kHeadDone));
    LogLine(text(kDownloadingOption));
    std::vector<uint8_t> option(kOptionBlockSize, 0);
    const auto area = m_optionArea.Bytes();
    std::copy(area.begin(), area.end(), option.begin());
    std::copy(std::begin(m_optionMask.bytes), std::end(m_optionMask.bytes), option.begin() + area.size());
    const int n = codePieces(words);
    ProgressRange(MtpJobProgressRange());
    std::vector<uint8_t> back(kOptionBlockSize);
    if (!WritePieces(kOptionBlockAddress, option.data(), kOptionBlockSize, 0) ||
        !ReadPieces(kOptionBlockAddress, back.data(), kOptionBlockSize, 64) ||
        !CompareBytes(kOptionBlockAddress, option.data(), back.data(), kOptionBlockSize))
        return false;

    LogLine(Text(IDS_OPTION_DOWNLOADED));
    // Length byte, value, step and the bytes after; never past the block.
    const auto rolCodeSize = static_cast<uint32_t>(std::min<size_t>(m_rolCode.bytes[0] + 6u, sizeof m_rolCode.bytes));
    if (!TransferJobBody(
            kCodeCrcAddress, [this] { return CalcCodeCrc(); }, [this] { return CalcFileCrc(); }, rolCodeSize))
        return false;

    LogLine(JobText(kDownloadingCif));
    std::array<uint8_t, kOtpCifSize> cifBack{};
    if (!WritePieces(kCifAddress, m_cif.data(), kOtpCifSize, 4096) ||
        !ReadPieces(kCifAddress, cifBack.data(), kOtpCifSize, 4160) ||
        !CompareBytes(kCifAddress, m_cif.data(), cifBack.data(), kOtpCifSize))
        return false;
    LogLine(JobText(kCifDone));

    // Written even without an EEPROM: the programmer finds the block there.
    if (m_eepromSize != 0) LogLine(text(kDownloadingEeprom));
    std::vector<uint8_t> eeprom(kEepromBlockSize, 0);
    MtpEepromBlock block = m_eepromBlock;
    block.eepromSize.set(static_cast<uint16_t>(m_eepromSize));
    const auto blockBytes = block.Bytes();
    std::copy(blockBytes.begin(), blockBytes.end(), eeprom.begin());
    std::copy_n(m_eeprom.begin(), m_eepromSize, eeprom.begin() + blockBytes.size());
    if (!TransferBytes(kEepromBlockAddress, eeprom.data(), kEepromBlockSize)) return false;
    if (m_eepromSize != 0) LogLine(text(kEepromDone));

    LogLine(JobText(kDownloadingCode));
    const std::vector<uint8_t> code = WordBytes({m_code.data(), words});
    std::vector<uint8_t> codeBack(code.size());
    const auto codeBytes = static_cast<uint32_t>(code.size());
    if (!WritePieces(kCodeAddress, code.data(), codeBytes, kProgressBeforeCode) ||
        !ReadPieces(kCodeAddress, codeBack.data(), codeBytes, kProgressBeforeCode + n) ||
        !CompareBytes(kCodeAddress, code.data(), codeBack.data(), codeBytes))
        return false;
    LogLine(JobText(kCodeDone));
    ProgressPos(2 * n + kProgressBeforeCode);
    return true;
}

// The stand-alone programmer's flag block, the start word and the reset that
// starts it; the light is left to the caller.
bool CMtpBurner::ArmStandAlone() {
    ProgressPos(MtpJobProgressRange());
    std::array<uint8_t, 256> flags{};
    std::fill_n(flags.begin(), 4, uint8_t{0xFF});
    if (!WriteFlagBlock(0, flags.data(), static_cast<uint32_t>(flags.size())) || !WriteStartWord())
        return false;
    if (!Link().SendCmd(COtpUsbPack::kCmdSoftReset)) return FailStep("reset", JobText(kSoftResetFailed));
    return true;
}

bool CMtpBurner::AutoProgram() {
    if (!PrepareJob(false)) return false;
    if (!m_device.IsLink()) return ArmStandAlone() || FailJob();

    if (!WriteStartWord()) return FailJob();
    // The reply to the run command only paces the programmer; what it says
    // is not looked at.
    const auto run = [this] {
        if (!m_runEmulator) return;
        const uint8_t argument = m_specialChip ? static_cast<uint8_t>(m_eepromBlock.runArgument + 1) : 2;
        const std::array<uint8_t, 2> command{kRunCommand, argument};
        uint8_t reply = 0;
        if (Link().WriteRawReport(command.data(), static_cast<uint32_t>(command.size())))
            Link().ReadAck(&reply, 1, kRunReplyTries);
    };
    return BurnOnProbe(MtpJobProgressRange(), kVerdictReads, kProgressPerEmptyRead, 0xFF, run);
}

bool CMtpBurner::DownloadToProgrammer() {
    const auto send = [this] {
        if (!PrepareJob(false)) return false;
        if (!m_device.IsLink()) return ArmStandAlone();
        ProgressPos(MtpJobProgressRange());
        if (!WriteStartWord()) return false;
        if (!Link().SendCmd(COtpUsbPack::kCmdSoftReset)) return FailStep("reset", JobText(kSoftResetFailed));
        return true;
    };
    const bool ok = send();
    ShowResult(ok ? kResultPass : kResultFail);
    Close();
    return ok;
}

}  // namespace quenlor
