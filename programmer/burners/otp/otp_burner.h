#pragma once
// The burner of the OTP chips (family 1): 8-bit one-time-programmable chips
// with 14- or 16-bit words. The PC never burns such a chip itself; the
// programmer does, from a job this burner downloads. Erase, blank check,
// program and verify therefore succeed at once and touch nothing. The burner
// holds the job: the code image, the burn-file head and trailer with the
// sixteen option words, the calibration items, the open/short block, the
// rolling-code block, the chip-information block and the burn file's limits,
// filled from the plain device file DEV/OTP/CH_DEV/<chip>.dev.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "programmer/burnfiles/otp_burn_file.h"
#include "programmer/burnfiles/otp_burn_records.h"
#include "programmer/burnfiles/otp_device_model.h"
#include "programmer/burners/otp/otp_records.h"
#include "programmer/burners/otp/otp_usb_pack.h"
#include "programmer/core/burn_file_access.h"
#include "programmer/core/burn_file_codec.h"
#include "programmer/core/burner.h"
#include "programmer/core/burner_family_files.h"
#include "programmer/core/shared_texts.h"
#include "programmer/core/ini_file.h"
#include "programmer/burners/limits/programmer_limit_area.h"

namespace quenlor {

// Plugs the OTP burner into CreateBurner; the program calls it once at
// start-up (tests too).
void registerOtpBurner();

// The OTP chips: service mode, the chip read only in it, and binary saves
// of the words read back.
inline constexpr BurnerCapabilities kOtpCapabilities = [] {
    BurnerCapabilities c;
    c.serviceMode = true;
    c.readInServiceModeOnly = true;
    c.binarySavesReadBack = true;
    return c;
}();

// The programmer limit area as the OTP burner (and the MTP burner, which
// inherits its operations) moves it: a 3 KB stamp area read before the
// counts, 32-byte pieces with 1000 ms; the count left stays in the burner's
// message for its caller, every failure is logged.
inline constexpr LimitAreaRules kOtpLimitRules{
    .stampAreaSize = 3072,
    .stampsFirst = true,
    .checkReadTimeoutMs = 1000,
    .writePiece = 32,
    .writeTimeoutMs = 1000,
    .readBackPiece = 32,
    .readBackTimeoutMs = 1000,
    .leftLogged = false,
    .failuresLogged = true,
    .left = {196, "The number of file downloads is limited to %d times, and there is %d left.",
             "烧录文件下载限制次数为%d次，还剩%d次。"},
    .exhausted = {142, "The number of downloads has exceeded the maximum limit %d, please regenerate the file!",
                  "烧录文件下载次数已超过最大限制次数%d，请重新生成烧录文件！"},
    .exhaustedCarriesLimit = true,
    .readFailed = {125, "Failed to read, address = 0x%04X, size = 0x%04X!", "读取失败，地址 = 0x%04X，大小 = 0x%04X！"},
    .writeFailed = {124, "Failed to write, address = 0x%04X, size = 0x%04X!", "写入失败，地址 = 0x%04X，大小 = 0x%04X！"},
    .verifyFailed = {143, "Failed to verify, address = 0x%04X, wdata = 0x%08X, rdata = 0x%08X.",
                     "校验失败，地址 = 0x%04X，W数据 = 0x%08X，R数据 = 0x%08X。"},
};
static_assert(fitsLimitArea(kOtpLimitRules));

// OTP burn files name their chip: Open finds the family (OTP or MTP) from it,
// among the OTP chips, then the MTP ones.
inline constexpr int kOtpFileChipFamilies[] = {kBurnerOtp, kBurnerMtp};
inline constexpr BurnerFamilyFiles kOtpFamilyFiles{
    .deviceFile = "OTP/CH_DEV/%s.dev",
    .paneZh = "OTP 烧录",
    .paneEn = "OTP Program",
    .suffixKey = "Suffix_Otp",
    .suffixDefault = "vx",
    .filesNameTheirChip = true,
    .chipFamilies = kOtpFileChipFamilies,
    .openOrder = 2,
    .checksumCaptions = g_strOtpChecksumItem,
    .fuzzName = "otp",
};

// The job's records are a base of their own, shared once with the MTP
// burner's records.
class COtpBurner : public CBurner, public BurnFileAccess, public virtual COtpBurnRecords {
public:
    explicit COtpBurner(ProfileStore& profile);
    ~COtpBurner() override;

    // ---- CBurner operations
    bool AutoProgram() override;
    bool Read(uint32_t startAddress, uint8_t* buffer, size_t length, int flag) override;
    bool Erase() override;
    bool BlankCheck() override;
    bool Program() override;
    bool Verify() override;
    bool DownloadToProgrammer() override;
    bool OpenProject(const std::string& path) override;
    bool SaveProject(const std::string& path) override;
    LoadResult LoadCode(const std::string& path) override;
    bool SaveCode(const std::string& path, int image) override;
    // False, with one log line and every record as it was, when the device
    // file does not exist. A missing key gives its default.
    bool LoadConfig(const std::string& deviceFolder, bool reset) override;
    // The sheet edits copies; only its OK puts them into the records.
    bool ShowSettings() override;
    // Empties and disables the read fields; the light shows the chip.
    void InitMainView() override;
    // The code image in the memory view, the summary, status panes 2 and 3 empty.
    void RefreshView() override;
    int ResetConfig(int flag) override;
    // The data editor over the first code-size words; on OK the image and
    // the read-back image take the edit.
    void EditCode(int wordBits) override;
    // 0 (R&D), 3 (service) and -1 (production).
    bool SetMode(int mode, int flag) override;
    void ToggleClearPassword() override;
    BurnerMenuFacts MenuFacts() const override;
    BurnerCapabilities Capabilities() const override { return kOtpCapabilities; }
    // Asks for the burn file's password when it has one; a wrong or
    // cancelled entry says "Password is wrong!".
    bool CheckFilePassword() override;
    // Asks for the service mode's access code (this hour's or the last
    // hour's); a wrong one says "Wrong password!". A key file that cannot be
    // read refuses with one log line, before asking.
    bool CheckModeAccessCode() override;

    // ---- the chip read back and the views
    // Powers the chip with the device file's bytes, reads its code and option
    // words into the read-back image and shows them; in service mode the
    // window's option view gets the option words.
    virtual bool ReadChip();
    // The words in the memory view under the column heading; the flag is
    // not used.
    virtual void ShowBuffer(std::span<const uint16_t> words, int flag);
    // The summary in the log pane and the checksum list.
    virtual void ShowInfo();
    // The code-size limit the option word 0x200D selects, into the trailer;
    // a message box when the used code is larger.
    virtual void CheckCodeSize();
    // The memory view's own writer: no line break of its own, "CLEAR"
    // empties the view.
    void AppendLog(bool stamp, std::string_view text);
    // Words up to and including the last one that is not blank, as the last
    // summary counted them.
    uint32_t UsedCodeSize() const { return m_usedCodeSize; }

    // ---- burn files
    // The user's file when it is plain, else a private plain copy. A file
    // that only looks scrambled (its version byte carries the marker) but
    // reads as a plain file is taken as it is.
    std::optional<PlainBurnFile> DescrambleBurnFile(const std::string& path) override;
    // The first code-size words of the read-back image, little-endian.
    bool SaveRawWords(const std::string& path) override;
    // Whole or not at all, as the plain writer (WriteBurnFile).
    bool SaveScrambledBurnFile(const std::string& path);
    // Reads the head (and a current file's trailer) and takes the chip it
    // names. False, with its line, when the head cannot be read.
    virtual bool ReadBurnFileHead(const std::string& path);
    // Reads and checks the whole file; on success the burner holds it and
    // the window's burn mode follows its password. A failure logs one line
    // and changes nothing.
    virtual bool ParseBurnFile(const std::string& path);
    uint16_t CalcCodeCrc();
    uint16_t CalcFileCrc();
    uint16_t CalcHeaderCrc(std::span<const uint8_t, 32> head);
    // ---- the job in the programmer
    // Writes the job piece by piece, reads each part back and compares it;
    // one log line for the first failure.
    virtual bool DownloadJob();
    // The programmer's U_ID against the burn file's bound ids (any
    // programmer when there are none).
    virtual bool ReadUid();
    // The programmer answered the last U_ID request.
    bool m_uidAnswered = true;
    virtual bool CheckDownloadLimit();
    virtual bool WriteLimitArea();
    virtual bool ReadFirmwareVersion();
    void ReadOperationCount() override;
    // The progress bar's end: two positions per code transfer and 188 more.
    int JobProgressRange() const;
    // The random source of scrambled saves (tests seed it).
    void SetBurnFileKeySource(CBurnFileCodec::KeySource keys) { m_keySource = std::move(keys); }

    // ---- OTP operations
    // Takes the option words, calibration items and masks from the device
    // file as the conversion of an old burn file needs them; false, with a
    // log line, when the device file is gone.
    virtual bool ReloadOptionModel();
    virtual void SetChipNameFromFile();
    // The catalogue chip whose name holds the head's chip code.
    virtual std::string ResolveChipName() const;
    // Sets the calling thread's UI language to the burner's; returns it.
    virtual int SetUiLanguage();
    // The first 2048 bytes of DEV/OTP/CIF/<chip>.cif; false when the file
    // is missing or shorter.
    virtual bool LoadCif();

    // ---- records
    CaliBrate& Calibration() { return m_caliBrate; }
    const CaliBrate& Calibration() const { return m_caliBrate; }
    // Nothing beyond the eighth item.
    CalibrateInfo* CalibrationItem(size_t index) {
        return index < m_calibrate.size() ? &m_calibrate[index] : nullptr;
    }
    const CalibrateInfo* CalibrationItem(size_t index) const {
        return index < m_calibrate.size() ? &m_calibrate[index] : nullptr;
    }
    OpenShort& OpenShortBlock() { return m_openShort; }
    RolCode& RollingCode() { return m_rolCode; }
    const std::array<uint8_t, kOtpCifSize>& Cif() const { return m_cif; }
    std::vector<uint16_t>& ReadBackImage() { return m_readBack; }
    BoundIdList& BoundIds() { return m_boundIds; }
    const BoundIdList& BoundIds() const { return m_boundIds; }
    std::array<uint8_t, 4>& FilePassword() { return m_filePassword; }
    uint8_t& DownloadLimit() { return m_downloadLimit; }
    uint32_t& CurrentTime() { return m_currentTime; }
    uint8_t BitWidth() const { return m_bitWidth; }
    uint32_t OptionWordCount() const { return m_optionWordCount; }
    // Option n's address; 0 for an option without one.
    uint16_t OptionAddress(size_t n) const { return n < m_optionAddress.size() ? m_optionAddress[n] : 0; }
    const std::array<uint8_t, 5>& PowerOnBytes() const { return m_passWord; }
    bool CheckFmVer() const { return m_checkFmVer; }
    const std::string& DeviceFolder() const { return m_deviceFolder; }
    std::string DeviceFilePath() const;
    std::string CifPath() const;

protected:
    COtpUsbPack& Link();
    void LogLine(const std::string& text) const;
    std::string Text(int id) const;
    // Reads the device file; nothing, with the log line, when it is missing.
    std::optional<CIniFile> OpenDeviceFile() const;
    // A burn file's parts into the records.
    void TakeBurnFile(const OtpBurnFileImage& image);
    std::string BurnFileSuffix() const;
    // `path` with the burn-file suffix as its final extension.
    std::string BurnFileTarget(const std::string& path) const;
    // After a burn file is read: production mode when it has a password or
    // the window mass-produces, else the mode the burner is in.
    void ApplyFileBurnMode();
    // True when `bytes` read as a whole plain burn file of this family.
    virtual bool ReadsAsBurnFile(std::span<const uint8_t> bytes) const;
    // One log line for the entries of the device file the records cannot hold.
    void LogModelNotes(const std::vector<std::string>& notes) const;
    // The code size in words, as far as the image holds.
    size_t CodeWords() const;
    // What ReloadOptionModel takes from a device file that is there.
    void ReloadOptionModelFrom(const CCustomIniFile& ini, OtpOptionSpace space);
    // The summary replaces the log pane: a notice of the load just made
    // follows it once.
    void ShowLoadNotice();

    // The MTP burner builds on these.
    std::array<uint8_t, kOtpCifSize> m_cif{};
    std::string m_deviceFolder;
    std::vector<uint16_t> m_readBack;
    bool m_deviceLoaded = false;
    uint32_t m_usedCodeSize = 0;
    // A code file cut to the chip, said again after the summary.
    std::string m_loadNotice;

protected:
    // ---- pieces of the job the MTP burner shares
    // A text of the job's table in the burner's language.
    std::string JobText(int id) const;
    // FAIL on the light; false.
    bool FailJob();
    // Job memory in pieces of 32 bytes, each failure with its line; progress
    // base + k after piece k unless the base is negative.
    bool WritePieces(uint32_t address, const uint8_t* data, uint32_t size, int progressBase);
    bool ReadPieces(uint32_t address, uint8_t* out, uint32_t size, int progressBase);
    bool CompareBytes(uint32_t address, const uint8_t* want, const uint8_t* got, uint32_t size);
    bool TransferBytes(uint32_t address, const uint8_t* data, uint32_t size);
    bool TransferWord(uint32_t address, uint16_t value);
    // One block of the programmer's flag area; a refused write logs its line.
    bool WriteFlagBlock(uint32_t address, const uint8_t* data, uint32_t size);
    // Everything up to a verified job and its charged limit: language, WAIT,
    // an empty log, the CIF, the bound ids, the limits and DownloadJob.
    bool PrepareJob(bool logFirmwareVersion);
    // The job from the chip signature at `at` to the trailer: signature,
    // calibration, OS, rolling code (`rolCodeSize` bytes, when flagged),
    // file checksum and trailer. The CRCs are asked for at their step.
    bool TransferJobBody(uint32_t at, const std::function<uint16_t()>& codeCrc,
                         const std::function<uint16_t()>& fileCrc, uint32_t rolCodeSize);
    // On a LINK probe, after the start flags: the program command, its
    // acknowledgement and up to `reads` reads for the verdict, each empty
    // one leaving the progress `progressPerEmptyRead` further from `range`.
    // Unread verdict bytes are `unread`; `passed` runs before the PASS.
    bool BurnOnProbe(int range, int reads, int progressPerEmptyRead, uint8_t unread,
                     const std::function<void()>& passed);
    // The checksum list: plain code CRC, chip signature, file CRC and words.
    void ShowChecksumRows(const std::array<std::string_view, 4>& captions, unsigned plainCrc, unsigned chipCrc,
                          unsigned fileCrc, unsigned words);

private:
    bool FailRead(int textId);
    // Status queries until the chip is ready; false when it never is or the
    // programmer stops answering.
    bool WaitChipReady();
    // Whole requests of 16 words, a short last one; false at the first that fails.
    bool ReadChipWords(uint32_t wordAddress, uint16_t* words, uint32_t count, bool progress);
    bool WriteStartFlags(bool tq);

    std::unique_ptr<ProgrammerLimitArea> m_limitArea;
    CBurnFileCodec::KeySource m_keySource;
};

}  // namespace quenlor
