#pragma once
// The records an MTP burn file adds to the OTP ones (the EEPROM block and
// image, the 256-word option area and its mask) with the chip parameters
// of the device file they depend on, and the plain MTP burn file they make.
// The MTP burner holds them; the programming-file writer stand-in fills a
// set of its own, with no burner.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "programmer/burnfiles/mtp_burn_file.h"
#include "programmer/burners/otp/mtp_records.h"
#include "programmer/burnfiles/otp_burn_records.h"

namespace quenlor {

// Section [MTP] of setting.ini; an empty text names nothing.
struct MtpChipKeys {
    std::string specialChipKey;  // key of [SpecialChips] in a device file
    std::string modelFlagKey;    // key of [McuFlag] in a device file
    std::string modelFragment;   // part of a chip name
};
MtpChipKeys ReadMtpChipKeys(const std::string& deviceFolder);

class CMtpBurnRecords : public virtual COtpBurnRecords {
public:
    CMtpBurnRecords();
    ~CMtpBurnRecords() override;

    // A device file that gives more EEPROM than the image holds is refused.
    std::string RefuseDeviceFile(const CCustomIniFile& ini, int langId) const override;
    // The OTP records' load, with the EEPROM, the option area's defaults
    // and mask and the serial-number keys; addresses outside the option
    // space are left out with a note. `deviceFolder` holds setting.ini.
    void LoadDeviceRecords(const CCustomIniFile& ini, const std::string& chip, const std::string& deviceFolder,
                           bool reset, std::vector<std::string>& notes) override;
    // Option addresses count from the chip's option base: the first sixteen
    // words also live in the OTP image, all 256 in the option area.
    void LoadOptionModel(const OtpDeviceModel& model, bool reset) override;
    // The code image and the option area cleared before; after, the EEPROM
    // block's addresses, and the CRC word as the new project's view shows it.
    void BeginReset() override;
    void EndReset() override;
    // The OTP file with the EEPROM and the option area.
    std::optional<std::string> ComposeBurnFile(bool withLimits) override;

    MtpOptionArea& OptionArea() { return m_optionArea; }
    const MtpOptionArea& OptionArea() const { return m_optionArea; }
    // The chip's blank word: narrowed by the deviation.
    uint16_t MtpBlankWord() const;
    uint32_t OptionBase() const { return m_specialChip ? kMtpSpecialOptionBase : kMtpOptionBase; }

protected:
    MtpBurnFileImage GatherMtpBurnFile() const;
    // The plain CRC of the code words into the chip's CRC word, when that is
    // one of the sixteen option words the head keeps.
    void StoreCrcWord();
    // The older layout keeps the selected first option words in the head.
    void CopyOptionWordsToHead();
    void ZeroEepromPastSize();
    OtpOptionSpace Space() const { return {OptionBase(), kMtpOptionAreaWords}; }
    // Where the OTP image keeps the option word of `address`; nothing for an
    // address beyond the first sixteen words.
    std::optional<uint32_t> ImageAddress(uint32_t address) const;
    void ReadSerialNumberKeys(const CCustomIniFile& ini);

    uint8_t m_deviation = 0;
    std::array<uint8_t, kMtpEepromImageSize> m_eeprom{};
    uint32_t m_eepromSize = 0;
    MtpEepromBlock m_eepromBlock{};
    MtpOptionArea m_optionArea{};
    MtpOptionMask m_optionMask{};
    uint32_t m_scAddress = 0;
    uint32_t m_crcWordAddress = 0;
    bool m_signature = false;
    bool m_judge = false;
    bool m_specialChip = false;
    bool m_modelFlag = false;
    MtpChipKeys m_keys;
};

}  // namespace quenlor
