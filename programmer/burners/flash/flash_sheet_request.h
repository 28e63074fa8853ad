#pragma once
// What the Flash family's settings sheet is given (RunSheet with
// kBurnerFlash); the burner fills it, the settings pages edit through it.
#include <cstdint>
#include <string>

#include "programmer/burners/flash/flash_records.h"
#include "programmer/core/settings_dialogs.h"

namespace quenlor {

// What the Flash settings sheet is given. Its pages write through the
// pointers only when the user confirms; Cancel leaves every record as it was.
struct FlashSheetRequest : SheetRequest {
    FlashChipConfig* config = nullptr;
    FlashLimitRecord* limit = nullptr;  // file password, download limit, stamp, bound U_IDs
    FlashOptionBlock* options = nullptr;
    FlashSeniorBlock* senior = nullptr;
    // 0: the ordinary chip page; else the IAP page over `iapTabs[0..count)`.
    uint8_t iapTabCount = 0;
    const IapTab* iapTabs = nullptr;
    std::string devicePath;
    int mode = 0;
    int series = 0;
    std::string chipName;
    bool iapReadProtect = false;
    bool special602 = false;
    bool is3xxB = false;
    std::string deviceName;  // "LINK" or "TQ"
    int langId = 2052;
    bool calibrationAllowed = false;
    bool hasDataArea = false;
    uint8_t swdTckTime = 0;
    uint8_t jtagTckTime = 0;
    bool showIapView = false;
    bool* runAfterDownload = nullptr;
    // Series 2: one of the chips with the alternative protection bytes.
    bool namedModel = false;
    // The chip's model gets no protection tabs.
    bool noProtectionTabs = false;
    // The chip password's place in the option block ([FLASH_SC], checked:
    // at most 8 bytes, all inside the block) and the protection sector size.
    uint16_t passwordAddr = 32;
    uint8_t passwordBytes = 4;
    uint32_t protectSectorSize = 1024;
};

}  // namespace quenlor
