#pragma once
// The settings dialogs as the running program shows them. Entries whose
// dialog is not built yet tell the user so in the UI language and give the
// dialog's cancel result, so no caller mistakes them for a silent failure.
#include <QPointer>
#include <QWidget>
#include <optional>

#include "programmer/core/settings_dialogs.h"

namespace quenlor {

class QtSettingsDialogs final : public SettingsDialogs {
public:
    // Without a language the dialogs take the UI thread's, which start-up
    // sets from the profile before the window exists.
    explicit QtSettingsDialogs(std::optional<int> langId = std::nullopt) : langId_(langId) {}

    int PromptArmPassword(std::array<uint8_t, 3>& password) override;
    int PromptFlashPassword(std::array<uint8_t, 4>& password) override;
    int PromptOtpPassword(const std::string& prompt, int maxLength, std::string& typed) override;
    int ChooseDataType(int langId, int& choice) override;
    int SelectChip(const std::string& current, const std::vector<ChipTreeFamily>& catalog,
                   std::string& chosen) override;
    void RunToolDebugging() override;
    int RunTest() override;
    int RunFlashSheet(FlashSheetRequest& request) override;
    int RunOtpSheet(OtpSheetRequest& request) override;
    int EditData(int wordWidth, std::vector<uint8_t>& data) override;

private:
    // Tells the user that the dialog is not available yet; kDialogCancel.
    int notBuilt(const char* chinese, const char* english);
    // Both on the UI thread.
    int langId() const;
    static QWidget* parentWindow();

    std::optional<int> langId_;
};

// Installs the program's settings dialogs for the life of the object.
class ScopedQtSettingsDialogs {
public:
    explicit ScopedQtSettingsDialogs(std::optional<int> langId = std::nullopt);
    ~ScopedQtSettingsDialogs();
    ScopedQtSettingsDialogs(const ScopedQtSettingsDialogs&) = delete;
    ScopedQtSettingsDialogs& operator=(const ScopedQtSettingsDialogs&) = delete;
    QtSettingsDialogs dialogs;
};

}  // namespace quenlor
