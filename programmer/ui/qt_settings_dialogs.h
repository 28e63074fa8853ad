#pragma once
// The settings dialogs as the running program shows them, installed by the
// application for as long as its main window lives. Every entry runs its
// dialog modally through the UI services on the UI thread; a worker's call
// waits there.
#include <memory>

#include "programmer/core/settings_dialogs.h"
#include "programmer/settings/settings_context.h"

class QWidget;

namespace quenlor {

struct OptionReadback;

class QtSettingsDialogs final : public SettingsDialogs {
public:
    explicit QtSettingsDialogs(SettingsContext context) : context_(context) {}

    int PromptArmPassword(std::array<uint8_t, 3>& password) override;
    int PromptFlashPassword(std::array<uint8_t, 4>& password) override;
    int PromptOtpPassword(const std::string& prompt, int maxLength, std::string& typed) override;
    int ChooseDataType(int langId, int& choice) override;
    int SelectChip(const std::string& current, const std::vector<ChipTreeFamily>& catalog,
                   std::string& chosen) override;
    void RunToolDebugging() override;
    int RunTest() override;
    // The sheet the family registered (programmer/settings/sheet_registry.h).
    int RunSheet(int family, SheetRequest& request) override;
    int RunOptionByteDialog(ArmOptionByteRequest& request) override;
    int EditData(int wordWidth, std::vector<uint8_t>& data) override;

    const SettingsContext& Context() const { return context_; }
    // The read-back option view of an OTP chip, from the window's copy of
    // the record; the window shows and owns it.
    std::unique_ptr<QWidget> MakeOptionView(QWidget* parent, const OptionReadback& record) const;

private:
    SettingsContext context_;
};

}  // namespace quenlor
