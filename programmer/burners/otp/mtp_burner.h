#pragma once
// The burner of the MTP chips (family 3): 8-bit chips with 14- or 16-bit
// words whose program memory can be rewritten, with a data EEPROM and a
// larger option space than the OTP chips. It keeps the whole OTP model and
// adds the EEPROM image and block, a 256-word option area with its selection
// mask and a few chip flags, filled from DEV/MTP/CH_DEV/<chip>.dev.
//
// A "special" chip keeps its option words from 0x4000 instead of 0x2000 and
// tells the programmer family 5. Which device-file keys mark it, which mark
// the one model whose CRC word is not flagged, and which model-number
// fragment has no editable EEPROM are installation settings: section [MTP]
// of DEV/setting.ini.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "programmer/burnfiles/mtp_burn_file.h"
#include "programmer/burnfiles/mtp_burn_records.h"
#include "programmer/burners/otp/mtp_records.h"
#include "programmer/burners/otp/otp_burner.h"

namespace quenlor {

// Plugs the MTP burner into CreateBurner beside the OTP one.
void registerMtpBurner();

// The MTP chips: service mode, the data EEPROM, the burn file's
// clear-password flag, and binary saves of the words read back.
inline constexpr BurnerCapabilities kMtpCapabilities = [] {
    BurnerCapabilities c;
    c.serviceMode = true;
    c.editEeprom = true;
    c.clearPassword = ClearPasswordKind::kBurnFileFlag;
    c.binarySavesReadBack = true;
    c.staysConnectedAfterDownload = true;
    return c;
}();

inline constexpr BurnerFamilyFiles kMtpFamilyFiles{
    .deviceFile = "MTP/CH_DEV/%s.dev",
    .paneZh = "MTP 烧录",
    .paneEn = "MTP Program",
    .suffixKey = "Suffix_Mtp",
    .suffixDefault = "vx",
    .openOrder = 4,
    .checksumCaptions = g_strOtpChecksumItem,
    .fuzzName = "mtp",
};

class CMtpBurner : public COtpBurner, public CMtpBurnRecords {
public:
    explicit CMtpBurner(ProfileStore& profile);
    ~CMtpBurner() override;

    // The sheet edits copies; its OK puts them into the records and the
    // selected first sixteen option words into the OTP image.
    bool ShowSettings() override;
    // The data editor over the EEPROM bytes in use; the edit counts on OK.
    void EditEeprom() override;
    uint8_t ChoiceFamily() const override;
    BurnerMenuFacts MenuFacts() const override;
    BurnerCapabilities Capabilities() const override { return kMtpCapabilities; }
    bool ReloadOptionModel() override;

    // ---- burn files: the OTP file with the EEPROM and the option area
    // On success the burner holds the file, with the device file's chip
    // parameters; a failure logs one line and changes nothing.
    bool ParseBurnFile(const std::string& path) override;
    // The head and its chip; the trailer waits for the whole read, since
    // the file does not end with it.
    bool ReadBurnFileHead(const std::string& path) override;
    // A failed save says so in a message box.
    bool SaveProject(const std::string& path) override;
    uint16_t CalcCodeCrc();
    uint16_t CalcFileCrc();
    // Not used by the burner's own roads; kept for jobs and checks.
    uint16_t CalcOptionCodeCrc();
    uint16_t CalcJobCrc();
    // Code (the pages the user picks) or, through the data-type choice, the
    // EEPROM. Loading code takes the rolling code off and says so.
    LoadResult LoadCode(const std::string& path) override;
    // Intel HEX of the code image; rows of blank words are left out.
    bool SaveCode(const std::string& path, int image) override;
    // The code image's words, little-endian.
    bool SaveRawWords(const std::string& path) override;

    // ---- the job in the programmer
    // Refuses a code size above 8192 words or an EEPROM above 1008 bytes
    // before anything is sent; a code size that is no multiple of 16 words
    // goes whole, its last piece short.
    bool DownloadJob() override;
    // Over LINK the programmer burns the chip and every verdict it sends in
    // the polls is examined; over TQ the job is left armed.
    bool AutoProgram() override;
    // Leaves the job in the programmer; closes the link on every way out.
    bool DownloadToProgrammer() override;
    // The progress bar's end: two positions per code piece and 4524 more.
    int MtpJobProgressRange() const;
    // The record at programmer address 96 that starts a burn or a reset.
    std::array<uint8_t, 32> StartWord() const;

    // ---- the chip read back and the views
    // Code, option words and EEPROM into the memory view; the special
    // chip's EEPROM read as 512 bytes of words. Opens no option view.
    bool ReadChip() override;
    // By the view mode: 0 code and EEPROM, 1 EEPROM, 2 code; then ShowInfo.
    void RefreshView() override;
    // The summary in the log pane, the checksum list, and the code CRC in
    // the CRC word when that is one of the image's sixteen option words.
    void ShowInfo() override;
    // The summary ShowInfo shows, after the CRC word is stored.
    std::string FormatInfoText();
    void ShowBuffer(std::span<const uint16_t> words, int flag) override;
    // Rows of 8 words, each row "0x%04x" and the words as "%6.4X".
    static std::string FormatWords(std::span<const uint16_t> words);
    // Rows of 16 bytes, "0x%.4X:" and the bytes; `swapped` shows words high
    // byte first and counts the rows' offsets in words.
    static std::string FormatBytes(std::span<const uint8_t> bytes, bool swapped);

    // ---- records
    uint8_t Deviation() const { return m_deviation; }
    std::array<uint8_t, kMtpEepromImageSize>& EepromImage() { return m_eeprom; }
    uint32_t EepromSize() const { return m_eepromSize; }
    MtpEepromBlock& EepromBlock() { return m_eepromBlock; }
    const MtpEepromBlock& EepromBlock() const { return m_eepromBlock; }
    MtpOptionMask& OptionMask() { return m_optionMask; }
    const MtpOptionMask& OptionMask() const { return m_optionMask; }
    uint32_t ScAddress() const { return m_scAddress; }
    uint32_t CrcWordAddress() const { return m_crcWordAddress; }
    bool SignatureFlag() const { return m_signature; }
    bool JudgeFlag() const { return m_judge; }
    uint8_t ViewMode() const { return m_viewMode; }
    bool RunEmulator() const { return m_runEmulator; }
    bool SpecialChip() const { return m_specialChip; }
    bool ModelFlag() const { return m_modelFlag; }
    const MtpChipKeys& ChipKeys() const { return m_keys; }

protected:
    bool ReadsAsBurnFile(std::span<const uint8_t> bytes) const override;

private:
    bool WriteStartWord();
    bool ArmStandAlone();
    uint32_t ViewWords() const;
    std::span<const uint8_t> EepromInUse() const;

    uint8_t m_viewMode = 0;
    bool m_runEmulator = false;
};

}  // namespace quenlor
