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
#include <optional>
#include <string>
#include <vector>

#include "programmer/burners/otp/otp_device_model.h"
#include "programmer/burners/otp/otp_records.h"
#include "programmer/core/burn_file_access.h"
#include "programmer/core/burner.h"

namespace quenlor {

// Plugs the OTP burner into CreateBurner; the program calls it once at
// start-up (tests too).
void registerOtpBurner();

class COtpBurner : public CBurner, public BurnFileAccess {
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
    void InitMainView() override;
    void RefreshView() override;
    int ResetConfig(int flag) override;
    // The data editor over the first code-size words; on OK the image and
    // the read-back image take the edit.
    void EditCode(int wordBits) override;
    // 0 (R&D), 3 (service) and -1 (production).
    bool SetMode(int mode, int flag) override;
    void ToggleClearPassword() override;
    BurnerMenuFacts MenuFacts() const override;
    std::optional<StepResult> TakeStepFailure() override;

    // ---- burn files
    std::optional<PlainBurnFile> DescrambleBurnFile(const std::string& path) override;
    bool SaveRawWords(const std::string& path) override;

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
    // Applies the device file's option model: item definitions always, the
    // option addresses, masks, initial words and default choices with reset.
    virtual void LoadOptionModel(const OtpDeviceModel& model, bool reset);

    // ---- records
    OtpHeadBlock& Head() { return m_head; }
    const OtpHeadBlock& Head() const { return m_head; }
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
    std::vector<uint16_t>& CodeImage() { return m_code; }
    std::vector<uint16_t>& ReadBackImage() { return m_readBack; }
    BoundIdList& BoundIds() { return m_boundIds; }
    const BoundIdList& BoundIds() const { return m_boundIds; }
    std::array<uint8_t, 4>& FilePassword() { return m_filePassword; }
    uint8_t& DownloadLimit() { return m_downloadLimit; }
    uint32_t& CurrentTime() { return m_currentTime; }
    uint8_t BitWidth() const { return m_bitWidth; }
    uint16_t BlankWord() const { return OtpBlankWord(m_bitWidth); }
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
    std::optional<IniDocument> OpenDeviceFile() const;
    void ReadChipIds(const IniDocument& ini);
    // The chip name without its brand words, cut to the head's eight bytes.
    void WriteChipCode();
    void ClearLimits();
    // One log line for the entries of the device file the records cannot hold.
    void LogModelNotes(const OtpDeviceModel& model) const;
    bool StepNotBuilt(const char* step);
    bool FileOperationNotBuilt() const;
    // What ReloadOptionModel takes from a device file that is there.
    void ReloadOptionModelFrom(const IniDocument& ini, OtpOptionSpace space);

    // The MTP burner builds on these.
    uint8_t m_bitWidth = 0;
    uint32_t m_optionWordCount = 0;
    uint32_t m_currentTime = 0;
    std::array<uint8_t, 4> m_filePassword{};
    BoundIdList m_boundIds;
    uint8_t m_downloadLimit = 0;
    std::array<uint8_t, 5> m_passWord{};
    std::array<uint16_t, kOtpOptionWordCount> m_optionAddress{};
    std::vector<uint16_t> m_code;
    OtpHeadBlock m_head{};
    CaliBrate m_caliBrate{};
    std::array<CalibrateInfo, kOtpCalibrationMax> m_calibrate;
    OpenShort m_openShort{};
    RolCode m_rolCode{};
    std::array<uint8_t, kOtpCifSize> m_cif{};
    bool m_checkFmVer = false;
    std::string m_deviceFolder;
    std::vector<uint16_t> m_readBack;
    bool m_deviceLoaded = false;

private:
    std::optional<StepResult> m_stepFailure;
};

}  // namespace quenlor
