// The OTP burner's files: code images, burn files (plain and scrambled) and
// the burn file's password.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "programmer/burners/otp/otp_burner.h"
#include "programmer/burners/otp/otp_views.h"
#include "programmer/core/image_file.h"
#include "programmer/core/log_output.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/resource_texts.h"
#include "programmer/core/settings_dialogs.h"

namespace quenlor {

namespace {

// The whole file. Nullopt with `error` 0 when it cannot be opened, with the
// errno of the failing read otherwise.
std::optional<std::string> readWhole(const std::string& path, int& error) {
    // Cleared first, so a failed open reports 0 and a failed read reports its errno.
    error = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    char piece[65536];
    for (;;) {
        const ssize_t n = ::read(fd, piece, sizeof piece);
        // A read interrupted by a signal is retried instead of being treated as an error.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            ::close(fd);
            return std::nullopt;
        }
        // A read of zero bytes marks end of file.
        if (n == 0) break;
        bytes.append(piece, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

// The view borrows the string's storage and is valid only while that string lives unchanged.
std::span<const uint8_t> asBytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

// Without a main window the suffix is "vx".
std::string COtpBurner::BurnFileSuffix() const { return m_pMainWnd ? m_pMainWnd->BurnFileSuffix(m_family) : "vx"; }

// ---- code images

LoadResult COtpBurner::LoadCode(const std::string& path) {
    const std::unique_ptr<CPFile> file = CPFile::Create(path);
    if (!file) {
        LogLine(programmerText(IDS_BF_OPEN_FAILED, m_language, {path}));
        return LoadResult::Failed;
    }
    const size_t words = std::min<size_t>(m_head.head.codeSize.get(), m_code.size());
    const uint16_t blank = BlankWord();
    // As large as the code image: a file with more is refused.
    std::vector<uint8_t> buffer(m_code.size() * 2, 0);
    // The chip's words are prefilled with the blank word in little-endian order, so a short file
    // leaves blank words past its end. The bytes after the chip's words stay zero.
    for (size_t i = 0; i < words; ++i) {
        buffer[2 * i] = static_cast<uint8_t>(blank);
        buffer[2 * i + 1] = static_cast<uint8_t>(blank >> 8);
    }
    const size_t size = file->Read(buffer, path, false, 0);
    // Zero bytes with no error message is an empty file, which loads as all blank words.
    if (size == 0 && !file->LastError().message.empty()) {
        LogLine(file->LastError().describe());
        return LoadResult::Failed;
    }
    // Only the chip's words are taken, as if the file ended there.
    const bool cut = size > words * 2;
    // For example, with 1024 words and a 3000-byte file, bytes from 2048 on are zeroed and cut is
    // true.
    if (cut) std::fill(buffer.begin() + static_cast<ptrdiff_t>(words * 2), buffer.end(), uint8_t{0});
    for (size_t i = 0; i < m_code.size(); ++i)
        m_code[i] = static_cast<uint16_t>(buffer[2 * i] | buffer[2 * i + 1] << 8);
    // On a 14-bit chip, any used word above the 14-bit blank means the file holds 16-bit data. The
    // log is cleared and the message shown. The image is reset to the 16-bit blank, with its first
    // words set to the 14-bit blank, so the earlier image is lost.
    if (blank == kOtpBlank14 && std::any_of(m_code.begin(), m_code.begin() + static_cast<ptrdiff_t>(words),
                                            [](uint16_t w) { return w > kOtpBlank14; })) {
        CLogOutput::Instance().Clear();
        LogLine(Text(IDS_BF_14BIT_LOADS_16BIT));
        std::fill(m_code.begin(), m_code.end(), kOtpBlank16);
        std::fill_n(m_code.begin(), words, blank);
        return LoadResult::Failed;
    }
    // Kept so ShowLoadNotice can repeat it after the summary replaces the log.
    if (cut) m_loadNotice = ReportImageCut(size, words * 2, path);
    return LoadResult::Loaded;
}

bool COtpBurner::SaveRawWords(const std::string& path) {
    // Saves at most the head's code size, and never more than the read-back image holds.
    const size_t words = std::min<size_t>(m_head.head.codeSize.get(), m_readBack.size());
    const std::vector<uint8_t> bytes = WordBytes({m_readBack.data(), words});
    return writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

bool COtpBurner::CheckFilePassword() {
    // When every stored password byte is zero, no prompt is shown.
    if (std::all_of(m_filePassword.begin(), m_filePassword.end(), [](uint8_t b) { return b == 0; })) return true;
    SettingsDialogs* dialogs = settingsDialogs();
    if (!dialogs) return false;
    std::array<uint8_t, 4> typed{};
    // Only kDialogFailed ends the check without comparing; any other result compares the four
    // bytes typed.
    if (dialogs->PromptFlashPassword(typed) == kDialogFailed) return false;
    if (typed == m_filePassword) return true;
    if (m_pMainWnd) m_pMainWnd->MessageBox(Text(IDS_PASSWORD_WRONG), {}, 0);
    return false;
}

// ---- CRCs

uint16_t COtpBurner::CalcCodeCrc() {
    const size_t words = std::min<size_t>(m_head.head.codeSize.get(), m_code.size());
    return OtpCodeCrc(m_head, std::span<const uint16_t>(m_code.data(), words));
}

uint16_t COtpBurner::CalcFileCrc() {
    OtpBurnFileImage image = GatherBurnFile();
    const uint16_t crc = OtpFileCrc(image);
    // Besides returning the CRC, this writes the gathered trailer back into the head block.
    m_head.trailer = image.block.trailer;
    return crc;
}

uint16_t COtpBurner::CalcHeaderCrc(std::span<const uint8_t, 32> head) {
    OtpBurnFileImage image = GatherBurnFile();
    // The given 32 bytes replace the gathered head. The code is then resized to that head's code
    // size, capped at kOtpCodeWords, and padded with the blank word.
    std::memcpy(&image.block.head, head.data(), head.size());
    image.code.resize(std::min<size_t>(image.block.head.codeSize.get(), kOtpCodeWords), BlankWord());
    const size_t have = std::min<size_t>(m_head.head.codeSize.get(), m_code.size());
    for (size_t i = have; i < image.code.size(); ++i) image.code[i] = m_code[i];
    return OtpFileCrc(image);
}

// ---- burn files

void COtpBurner::TakeBurnFile(const OtpBurnFileImage& image) {
    // The trailer and rolling code are taken only when the image carries them; otherwise the
    // current ones stay. Code words past the image's length keep their values.
    m_head.head = image.block.head;
    if (image.HasTrailer()) m_head.trailer = image.block.trailer;
    std::copy(image.code.begin(), image.code.end(), m_code.begin());
    m_caliBrate = image.caliBrate;
    for (size_t k = 0; k < kOtpCalibrationMax; ++k) m_calibrate[k].byData = image.byData[k];
    m_openShort = image.openShort;
    if (image.HasRolCode()) m_rolCode = image.rolCode;
    m_currentTime = image.currentTime;
    m_filePassword = image.filePassword;
    m_boundIds = image.boundIds;
    m_downloadLimit = image.downloadLimit;
    if (!image.HasTrailer()) CalcCodeCrc();
}

bool COtpBurner::ReadsAsBurnFile(std::span<const uint8_t> bytes) const {
    OtpBurnFileImage scratch;
    // Parses into a throwaway image and keeps only the ok flag.
    return ParseOtpBurnFile(bytes, m_language, scratch).ok;
}

std::optional<PlainBurnFile> COtpBurner::DescrambleBurnFile(const std::string& path) {
    int error = 0;
    const std::optional<std::string> bytes = readWhole(path, error);
    if (!bytes) {
        // A failed open stays silent because its error is 0; only a failed read shows its errno.
        if (error != 0 && m_pMainWnd) m_pMainWnd->MessageBox("CFileException:" + std::to_string(error), {}, 0);
        return std::nullopt;
    }
    // A file no larger than the codec header cannot hold a scrambled body and is refused.
    if (bytes->size() <= CBurnFileCodec::kHeaderSize) {
        LogLine(Text(IDS_FILE_FORMAT_INCORRECT));
        return std::nullopt;
    }
    // Byte 1 is the version byte. Without the marker the file is used in place.
    if (!CBurnFileCodec::IsScrambledMarker(static_cast<uint8_t>((*bytes)[1]))) return PlainBurnFile::Original(path);
    const std::optional<std::vector<uint8_t>> plain = CBurnFileCodec::Decode(asBytes(*bytes));
    if (!plain) return std::nullopt;
    // A device file's FileVersion may give a plain file a version byte that
    // looks like the marker: such a file reads as it is stored.
    if (!ReadsAsBurnFile(*plain) && ReadsAsBurnFile(asBytes(*bytes))) return PlainBurnFile::Original(path);
    // The plain copy goes to a temporary file with the burn suffix, and the result takes ownership
    // of it.
    ScopedTempFile copy("." + BurnFileSuffix());
    if (!copy.valid() ||
        !copy.write(std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size())))
        return std::nullopt;
    return PlainBurnFile::Copy(std::move(copy));
}

bool COtpBurner::SaveScrambledBurnFile(const std::string& path) {
    const std::optional<std::string> bytes = ComposeBurnFile(true);
    if (!bytes) return false;
    // Scrambled with keys from m_keySource, which tests can seed, and with the head's version
    // byte.
    const std::vector<uint8_t> scrambled = CBurnFileCodec(m_keySource).Encode(asBytes(*bytes), m_head.head.version);
    return writeFileAtomically(path,
                               std::string_view(reinterpret_cast<const char*>(scrambled.data()), scrambled.size()));
}

std::string COtpBurner::BurnFileTarget(const std::string& path) const {
    const std::string suffix = "." + BurnFileSuffix();
    std::string target = path;
    const std::string name = fileName(target);
    // The match is case-sensitive and checks the file name only. "job.vx" stays as it is, while
    // "job.bin" becomes "job.bin.vx".
    if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        target += suffix;
    return target;
}

bool COtpBurner::SaveProject(const std::string& path) {
    // Only the final extension: folders and other dots stay as they are.
    const std::string target = BurnFileTarget(path);
    // A nonzero program limit selects the scrambled format; otherwise the plain writer is used.
    const bool ok = m_head.head.programLimit.get() != 0 ? SaveScrambledBurnFile(target) : WriteBurnFile(target);
    if (!ok) LogLine(Text(IDS_BF_SAVE_FAILED));
    return ok;
}

bool COtpBurner::ReadBurnFileHead(const std::string& path) {
    int error = 0;
    const std::optional<std::string> bytes = readWhole(path, error);
    if (!bytes) {
        LogLine(programmerText(IDS_BF_OPEN_FAILED, m_language, {path}));
        return false;
    }
    if (bytes->size() < sizeof(OtpBurnFileHead)) {
        LogLine(Text(IDS_BF_READ_HEAD));
        return false;
    }
    // Starts from the current head block, so any part not read from the file keeps its value.
    OtpHeadBlock block = m_head;
    std::memcpy(&block.head, bytes->data(), sizeof block.head);
    if (block.head.version < 16) {
        // The old layout keeps its chip code at bytes 3 to 7.
        const auto* raw = reinterpret_cast<const uint8_t*>(bytes->data());
        std::memset(block.head.chipCode, 0, sizeof block.head.chipCode);
        // Copies bytes 3 to 7 while they are alphanumeric and stops at the first one that is not.
        // For example, "AB1\0…" gives "AB1".
        for (size_t i = 3, n = 0; i < 8 && std::isalnum(raw[i]); ++i, ++n)
            block.head.chipCode[n] = raw[i];
    } else if (block.head.version > 31) {
        // Too short for its trailer: the read of the whole file says so.
        if (bytes->size() < sizeof(OtpHeadBlock)) return true;
        // The trailer is taken from the last bytes of the file.
        std::memcpy(&block.trailer, bytes->data() + bytes->size() - sizeof block.trailer, sizeof block.trailer);
    }
    // The head is committed before the chip name is resolved from its chip code.
    m_head = block;
    SetChipNameFromFile();
    return true;
}

bool COtpBurner::ParseBurnFile(const std::string& path) {
    int error = 0;
    const std::optional<std::string> bytes = readWhole(path, error);
    if (!bytes) {
        LogLine(programmerText(IDS_BF_OPEN_FAILED, m_language, {path}));
        return false;
    }
    OtpBurnFileImage image;
    const OtpBurnFileRead read = ParseOtpBurnFile(asBytes(*bytes), m_language, image);
    // The old-layout notice is logged even when parsing then fails.
    if (read.oldLayout) LogLine(Text(IDS_BF_OLD_VERSION));
    if (!read.ok) {
        LogLine(read.error);
        return false;
    }
    // Limits are cleared before the file's records replace the current ones.
    ClearLimits();
    TakeBurnFile(image);
    // Old-layout files need the option model from the device file. If that reload fails, the
    // file's records have already been taken.
    if (read.oldLayout && !ReloadOptionModel()) return false;

    SetChipNameFromFile();
    // Loads the device file for the chip just named, with reset false.
    if (!LoadConfig(m_deviceFolder, false)) return false;
    ApplyFileBurnMode();
    return true;
}

void COtpBurner::ApplyFileBurnMode() {
    if (!m_pMainWnd) return;
    const bool noPassword =
        std::all_of(m_filePassword.begin(), m_filePassword.end(), [](uint8_t b) { return b == 0; });
    // With no password and no automatic mass mode, production becomes R&D and any other mode
    // becomes reapply. Otherwise the production-byte mode is set.
    if (noPassword && !m_pMainWnd->AutoMassMode())
        m_pMainWnd->ApplyBurnMode(m_family, Mode() == kModeProduction ? kModeRnd : kModeReapply);
    else
        m_pMainWnd->ApplyBurnMode(m_family, kModeProductionByte);
}

bool COtpBurner::OpenProject(const std::string& path) {
    bool ok = false;
    if (const std::optional<PlainBurnFile> plain = DescrambleBurnFile(path)) {
        // A head that cannot be read has been reported once already.
        ok = ReadBurnFileHead(plain->path()) && LoadConfig(m_deviceFolder, true) && ParseBurnFile(plain->path());
    }
    // Any failure, including a failed descramble, sets the window's result to fail.
    if (!ok && m_pMainWnd) m_pMainWnd->SetResultState(kResultFail);
    return ok;
}

}  // namespace quenlor
