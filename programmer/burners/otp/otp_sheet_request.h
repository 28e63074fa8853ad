#pragma once
// What the OTP and MTP settings sheets are given (RunSheet with kBurnerOtp
// and kBurnerMtp); the burners fill them, the settings pages edit through
// them.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "programmer/burners/otp/mtp_records.h"
#include "programmer/burners/otp/otp_records.h"
#include "programmer/core/settings_dialogs.h"

namespace quenlor {

// What the OTP and MTP settings sheet is given. Its pages write through the
// pointers only when the user confirms; Cancel leaves every record as it was.
struct OtpSheetRequest : SheetRequest {
    OtpHeadBlock* head = nullptr;  // the head with its trailer
    RolCode* rolCode = nullptr;
    CaliBrate* caliBrate = nullptr;
    CalibrateInfo* calibrateItems = nullptr;  // 8 items
    std::string devicePath;
    OpenShort* openShort = nullptr;
    uint16_t blankWord = 0x3FFF;
    uint8_t* downloadLimit = nullptr;
    std::array<uint8_t, 4>* filePassword = nullptr;
    BoundIdList* boundIds = nullptr;  // the count and up to 100 ids
    uint32_t* currentTime = nullptr;
    int langId = 2052;
    bool linkDevice = false;
    uint32_t maxCodeSize = 8192;  // words
    int mode = 0;
};

// What the MTP settings sheet is given besides the OTP sheet's records (the
// blank word there is the one without the deviation). As there, only the
// user's OK writes through the pointers.
struct MtpSheetRequest : OtpSheetRequest {
    MtpOptionArea* optionArea = nullptr;
    bool scOnOrdinaryChip = false;  // an SC address is set and the chip is not special
    uint32_t scAddress = 0;         // the option word of the chip's new password; 0 none
    uint8_t bitWidth = 14;
    uint32_t codeSize = 0;          // words
    uint32_t optionBase = 0x2000;
    bool specialChip = false;
    MtpEepromBlock* eepromBlock = nullptr;  // its bytes 4-5: the rolling-code word address
    std::vector<uint16_t>* code = nullptr;  // the code image
    bool judge = false;
    bool* runEmulator = nullptr;  // the program page also writes it to the profile
};

}  // namespace quenlor
