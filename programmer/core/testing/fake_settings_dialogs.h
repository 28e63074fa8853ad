#pragma once
// Test double of the settings dialogs: scripted answers, a record of calls.
#include <functional>
#include <string>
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
    // The Flash sheet's pages: edit the records and return the result.
    // Empty: confirm without changes.
    std::function<int(FlashSheetRequest&)> flashSheet;
    FlashSheetRequest lastFlashSheet;
    // The ARM sheet and the option-byte dialog: edit and return the result.
    // Empty: return `result` without changes.
    std::function<int(ArmSheetRequest&)> armSheet;
    std::function<int(OtpSheetRequest&)> otpSheet;
    std::function<int(MtpSheetRequest&)> mtpSheet;
    std::function<int(RsicvSheetRequest&)> rsicvSheet;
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
    int RunFlashSheet(FlashSheetRequest& request) override {
        calls.push_back("FlashSheet");
        lastFlashSheet = request;
        return flashSheet ? flashSheet(request) : result;
    }
    int RunArmSheet(ArmSheetRequest& request) override {
        calls.push_back("ArmSheet");
        return armSheet ? armSheet(request) : result;
    }
    int RunOtpSheet(OtpSheetRequest& request) override {
        calls.push_back("OtpSheet");
        return otpSheet ? otpSheet(request) : result;
    }
    int RunMtpSheet(MtpSheetRequest& request) override {
        calls.push_back("MtpSheet");
        return mtpSheet ? mtpSheet(request) : result;
    }
    int RunRsicvSheet(RsicvSheetRequest& request) override {
        calls.push_back("RsicvSheet");
        return rsicvSheet ? rsicvSheet(request) : result;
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
