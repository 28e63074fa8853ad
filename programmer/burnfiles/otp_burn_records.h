#pragma once
// The records of an OTP job as its burn file carries them (head and trailer
// with the option words, the code image, the calibration items, the
// open/short block, the rolling code and the file's limits), what a chip's
// device file puts into them, and the plain burn file they make. The OTP and
// MTP burners hold them; the programming-file writer stand-in fills a set of
// its own from a device file and writes it, with no burner.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "programmer/burnfiles/otp_burn_file.h"
#include "programmer/burnfiles/otp_device_model.h"
#include "programmer/burners/otp/otp_records.h"
#include "programmer/core/burner.h"
#include "programmer/core/custom_ini_file.h"

namespace quenlor {

// A device-file number read as the chip records store it.
inline uint32_t deviceInt(const CCustomIniFile& ini, const std::string& section, const std::string& key,
                          uint32_t def) {
    return static_cast<uint32_t>(ini.GetInt(section, key, static_cast<int>(def)));
}

// The family's folder under the device folder: "MTP" for the MTP chips,
// "OTP" for the others.
std::string OtpFamilyFolder(BurnerType family);
// The chip's device file, <device folder>/<family folder>/CH_DEV/<chip>.dev.
std::string OtpDeviceFilePath(const std::string& deviceFolder, BurnerType family, const std::string& chip);

class COtpBurnRecords {
public:
    COtpBurnRecords();
    virtual ~COtpBurnRecords();

    // Why the chip of this device file cannot be used, in the language
    // `langId`; empty when it can. The records take nothing from a refused
    // file.
    virtual std::string RefuseDeviceFile(const CCustomIniFile& ini, int langId) const;
    // Takes the device file's chip parameters and option model; with
    // `reset` also the head, trailer, option words, open/short block and
    // rolling code of a new project of `chip`, and no limits. `notes` gets
    // one text for each entry the records cannot hold.
    virtual void LoadDeviceRecords(const CCustomIniFile& ini, const std::string& chip, const std::string& deviceFolder,
                                   bool reset, std::vector<std::string>& notes);
    // Applies the device file's option model: item definitions always, the
    // option addresses, masks, initial words and default choices with reset.
    virtual void LoadOptionModel(const OtpDeviceModel& model, bool reset);
    // A new project is the device file's reset load between these two: the
    // images cleared before it, the code's blank words after it.
    virtual void BeginReset();
    virtual void EndReset();
    // The plain burn file; whole or not at all: a failure leaves an
    // existing file as it was.
    bool WriteBurnFile(const std::string& path);
    // The burn file's bytes, `withLimits` for the scrambled layout that also
    // keeps the programming limits; the head takes the trailer written.
    virtual std::optional<std::string> ComposeBurnFile(bool withLimits);

    OtpHeadBlock& Head() { return m_head; }
    const OtpHeadBlock& Head() const { return m_head; }
    std::vector<uint16_t>& CodeImage() { return m_code; }
    uint16_t BlankWord() const { return OtpBlankWord(m_bitWidth); }

protected:
    // The chip parameters both families read alike: word width, power-on
    // bytes, code size (into the head; returned) and the firmware check.
    uint32_t ReadChipParameters(const CCustomIniFile& ini);
    // A new project's head: flags, the file version, the code size and the
    // chip code of `chip`.
    void ResetHead(const CCustomIniFile& ini, const std::string& chip, uint32_t size);
    // Code words blank in either width become `blank`.
    void ReblankCode(uint32_t size, uint16_t blank);
    // The device file's package into the open/short block.
    void ResetOpenShort(const OtpDeviceModel& model);
    void ReadChipIds(const CCustomIniFile& ini);
    // The chip name without its brand words, cut to the head's eight bytes.
    void WriteChipCode(const std::string& chip);
    void ClearLimits();
    // The records' burn-file parts as an image.
    OtpBurnFileImage GatherBurnFile() const;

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
    bool m_checkFmVer = false;
};

}  // namespace quenlor
