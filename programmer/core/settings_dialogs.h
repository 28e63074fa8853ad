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
};

// The dialogs in use; null until the window installs its implementation.
SettingsDialogs* settingsDialogs();
void setSettingsDialogs(SettingsDialogs* dialogs);

}  // namespace quenlor
