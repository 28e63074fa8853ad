#pragma once
// What the burners and the main window need of the settings dialogs: the
// password prompts, the data-type choice, the chip choice, the tool-debugging
// and test dialogs. Each family's settings sheet joins this interface with
// its burner. The window installs the Qt implementation; tests install
// FakeSettingsDialogs (testing/fake_settings_dialogs.h).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quenlor {

// Results of the modal dialogs.
inline constexpr int kDialogFailed = 0;
inline constexpr int kDialogOk = 1;
inline constexpr int kDialogCancel = 2;

// Data-type choice: 0 CODE, 1 EEPROM, -1 no choice.
inline constexpr int kDataTypeCode = 0;
inline constexpr int kDataTypeEeprom = 1;
inline constexpr int kDataTypeNone = -1;

struct FlashChipConfig;
struct FlashOptionBlock;
struct FlashSeniorBlock;
struct FlashLimitRecord;
struct IapTab;
struct ArmChipConfig;

// What the ARM settings sheet is given. Its pages write through the pointers
// only when the user confirms.
struct ArmSheetRequest {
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

// What the option-byte dialog is given: it decodes `raw` into `image` and
// lets the user edit it; on Cancel the image is left decoded, not written.
struct ArmOptionByteRequest {
    uint8_t* image = nullptr;                // 47 bytes of the option data
    const uint8_t* optionEnable = nullptr;   // 43 flags
    const uint8_t* raw = nullptr;            // the register read-back, 8 bytes at least
    uint8_t deviceType = 0;
    uint32_t codeSize = 0;
    uint8_t writeProtectBlock = 0;
    int langId = 2052;
};

// What the Flash settings sheet is given. Its pages write through the
// pointers only when the user confirms; Cancel leaves every record as it was.
struct FlashSheetRequest {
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

// One file of the RISC-V burn-file list: the code file and where it goes on
// the chip (hexadecimal text).
struct RsicvBurnFile {
    std::string path;
    std::string address;
};

// What the RISC-V settings sheet is given. Its pages write through the
// pointers only when the user confirms.
struct RsicvSheetRequest {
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

struct OtpHeadBlock;
struct CaliBrate;
struct CalibrateInfo;
struct OpenShort;
struct RolCode;
class BoundIdList;

// What the OTP and MTP settings sheet is given. Its pages write through the
// pointers only when the user confirms; Cancel leaves every record as it was.
struct OtpSheetRequest {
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

struct MtpOptionArea;
struct MtpEepromBlock;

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

// The chip catalogue as the chip choice shows it.
struct ChipTreeSeries {
    std::string name;
    std::vector<std::string> chips;
};
struct ChipTreeFamily {
    std::string name;  // the family's section name
    std::vector<ChipTreeSeries> series;
};

class SettingsDialogs {
public:
    virtual ~SettingsDialogs() = default;

    // Three pairs of hexadecimal digits into the caller's zeroed buffer; on
    // Cancel the buffer stays zero.
    virtual int PromptArmPassword(std::array<uint8_t, 3>& password) = 0;
    // Eight hexadecimal digits into the caller's buffer; Cancel leaves it.
    virtual int PromptFlashPassword(std::array<uint8_t, 4>& password) = 0;
    // The typed text, for the caller to compare.
    virtual int PromptOtpPassword(const std::string& prompt, int maxLength, std::string& typed) = 0;
    // `choice` gets kDataTypeCode, kDataTypeEeprom or kDataTypeNone.
    virtual int ChooseDataType(int langId, int& choice) = 0;
    // `chosen` is set only when the result is kDialogOk, and is a chip leaf.
    virtual int SelectChip(const std::string& current, const std::vector<ChipTreeFamily>& catalog,
                           std::string& chosen) = 0;
    virtual void RunToolDebugging() = 0;
    virtual int RunTest() = 0;

    // The Flash chip settings sheet; kDialogOk when the user confirmed.
    virtual int RunFlashSheet(FlashSheetRequest& request) = 0;
    // The ARM chip settings sheet and the option-byte dialog; kDialogOk when
    // the user confirmed.
    virtual int RunArmSheet(ArmSheetRequest& request) = 0;
    virtual int RunOptionByteDialog(ArmOptionByteRequest& request) = 0;
    // The RISC-V chip settings sheet; kDialogOk when the user confirmed.
    virtual int RunRsicvSheet(RsicvSheetRequest& request) = 0;
    // The OTP settings sheet; kDialogOk when the user confirmed.
    virtual int RunOtpSheet(OtpSheetRequest& request) = 0;
    // The MTP settings sheet; kDialogOk when the user confirmed.
    virtual int RunMtpSheet(MtpSheetRequest& request) = 0;
    // The data editor over `data` (a copy the caller owns): on kDialogOk
    // `data` holds the edited bytes, same length. `wordWidth` 14: 14-bit
    // words in 16-bit little-endian cells.
    virtual int EditData(int wordWidth, std::vector<uint8_t>& data) = 0;
};

// The dialogs in use. The program installs its own with every main window
// and does not start without them; null only where no window is (tests of a
// burner alone), and callers then have nothing to ask.
SettingsDialogs* settingsDialogs();
void setSettingsDialogs(SettingsDialogs* dialogs);

}  // namespace quenlor
