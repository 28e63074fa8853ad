#pragma once
// What the ARM and RISC-V settings sheets are given (RunSheet with kBurnerArm
// and kBurnerRsicv); the burners fill them, the settings pages edit through
// them.
#include <cstdint>
#include <string>
#include <vector>

#include "programmer/burners/arm/arm_records.h"
#include "programmer/core/settings_dialogs.h"

namespace quenlor {

// What the ARM settings sheet is given. Its pages write through the pointers
// only when the user confirms.
struct ArmSheetRequest : SheetRequest {
    ArmChipConfig* config = nullptr;
    uint8_t* optionData = nullptr;     // 1 KB: the option image or raw option bytes
    uint8_t* optionEnable = nullptr;   // 43 flags
    uint8_t deviceType = 0;
    uint8_t writeProtectBlock = 0;
    uint32_t codeSize = 0;
    int langId = 2052;
    bool linkDevice = false;           // the chosen programmer device is a LINK
    std::string devicePath;
    uint8_t regionAlgorithm = 0;
    uint32_t sectorSize = 0;
};

// One file of the RISC-V burn-file list: the code file and where it goes on
// the chip (hexadecimal text).
struct RsicvBurnFile {
    std::string path;
    std::string address;
};

// What the RISC-V settings sheet is given. Its pages write through the
// pointers only when the user confirms.
struct RsicvSheetRequest : SheetRequest {
    ArmChipConfig* config = nullptr;
    uint8_t* optionData = nullptr;
    uint8_t* optionEnable = nullptr;
    uint8_t deviceType = 0;
    uint8_t writeProtectBlock = 0;
    int langId = 2052;
    bool linkDevice = false;
    std::vector<RsicvBurnFile>* burnFiles = nullptr;
    bool flashValid = false;
    bool otpValid = false;
    bool ramValid = false;
};

}  // namespace quenlor
