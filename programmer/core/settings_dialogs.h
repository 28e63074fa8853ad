#pragma once
// What the burners and the main window need of the settings dialogs: the
// password prompts, the data-type choice, the chip choice, the tool-debugging
// and test dialogs, and each family's settings sheet behind one entry. The
// window installs the Qt implementation; tests install FakeSettingsDialogs
// (testing/fake_settings_dialogs.h).
#include <array>
#include <cstdint>
#include <string>
#include <utility>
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

// What a family's settings sheet is given. Each family derives its own
// request beside its records; the sheet it registers checks the type.
struct SheetRequest {
    virtual ~SheetRequest();

protected:
    SheetRequest() = default;
    SheetRequest(const SheetRequest&) = default;
    SheetRequest& operator=(const SheetRequest&) = default;
};

// `run` (taking a `Request&` and whatever follows it) as a handler of any
// SheetRequest: a request of another type gets kDialogFailed, `run` never
// sees it.
template <class Request, class Run>
auto TypedSheet(Run run) {
    return [run = std::move(run)](SheetRequest& request, auto&&... rest) -> int {
        auto* typed = dynamic_cast<Request*>(&request);
        return typed ? run(*typed, std::forward<decltype(rest)>(rest)...) : kDialogFailed;
    };
}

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

    // The settings sheet of family `family` (a BurnerType code) over that
    // family's request; kDialogOk when the user confirmed. kDialogFailed
    // when the family has no sheet or the request is not the family's.
    virtual int RunSheet(int family, SheetRequest& request) = 0;
    // The ARM option-byte dialog; kDialogOk when the user confirmed.
    virtual int RunOptionByteDialog(ArmOptionByteRequest& request) = 0;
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
