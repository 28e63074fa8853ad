#pragma once
// Test double of the settings dialogs: scripted answers, a record of calls.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "programmer/core/settings_dialogs.h"

namespace quenlor {

class FakeSettingsDialogs final : public SettingsDialogs {
public:
    int result = kDialogOk;                 // what every prompt returns
    std::array<uint8_t, 3> armPassword{};   // stored on OK
    std::array<uint8_t, 4> flashPassword{};
    std::string otpTyped;
    int dataType = kDataTypeCode;
    std::string chip;
    std::vector<std::string> calls;
    // The settings sheets by family code: edit the request and return the
    // result. A family without one: `result`, nothing changed.
    std::map<int, std::function<int(SheetRequest&)>> sheets;
    // The option-byte dialog: edit and return the result. Empty: `result`.
    std::function<int(ArmOptionByteRequest&)> optionByteDialog;
    // The data editor: edit the bytes; the result is `result`.
    std::function<void(std::vector<uint8_t>&)> editData;
    int editWordWidth = 0;

    int PromptArmPassword(std::array<uint8_t, 3>& password) override {
        calls.push_back("ArmPassword");
        if (result == kDialogOk) password = armPassword;
        return result;
    }
    int PromptFlashPassword(std::array<uint8_t, 4>& password) override {
        calls.push_back("FlashPassword");
        if (result == kDialogOk) password = flashPassword;
        return result;
    }
    int PromptOtpPassword(const std::string& prompt, int, std::string& typed) override {
        calls.push_back("OtpPassword:" + prompt);
        if (result == kDialogOk) typed = otpTyped;
        return result;
    }
    int ChooseDataType(int, int& choice) override {
        calls.push_back("DataType");
        choice = result == kDialogOk ? dataType : kDataTypeNone;
        return result;
    }
    int SelectChip(const std::string& current, const std::vector<ChipTreeFamily>&, std::string& chosen) override {
        calls.push_back("SelectChip:" + current);
        if (result == kDialogOk) chosen = chip;
        return result;
    }
    // `handler` takes the family's own request type; any other request
    // gets kDialogFailed, as from the program's dialogs.
    template <class Request, class Handler>
    void onSheet(int family, Handler handler) {
        sheets[family] = TypedSheet<Request>(std::move(handler));
    }
    int RunSheet(int family, SheetRequest& request) override {
        calls.push_back("Sheet:" + std::to_string(family));
        const auto it = sheets.find(family);
        return it != sheets.end() ? it->second(request) : result;
    }
    int RunOptionByteDialog(ArmOptionByteRequest& request) override {
        calls.push_back("OptionByteDialog");
        return optionByteDialog ? optionByteDialog(request) : result;
    }
    int EditData(int wordWidth, std::vector<uint8_t>& data) override {
        calls.push_back("EditData:" + std::to_string(data.size()));
        editWordWidth = wordWidth;
        if (editData) editData(data);
        return result;
    }
    void RunToolDebugging() override { calls.push_back("ToolDebugging"); }
    int RunTest() override {
        calls.push_back("Test");
        return result;
    }
};

// Installs a fake for one scope.
class ScopedFakeSettingsDialogs {
public:
    ScopedFakeSettingsDialogs() { setSettingsDialogs(&fake); }
    ~ScopedFakeSettingsDialogs() { setSettingsDialogs(nullptr); }
    FakeSettingsDialogs fake;
};

}  // namespace quenlor
