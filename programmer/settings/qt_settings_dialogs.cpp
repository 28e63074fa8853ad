/*
 * Implements the settings dialogs on Qt. Each entry runs its dialog through callOnUiThread, with
 * the active window as parent, and turns the dialog result into kDialogOk or kDialogCancel.
 * Entries without a dialog go through notBuilt. ScopedQtSettingsDialogs installs one instance as
 * the program's settings dialogs for as long as it lives.
 */
#include "programmer/settings/qt_settings_dialogs.h"

#include <QApplication>

#include "platform/language.h"
#include "platform/qt/ui_services.h"
#include "platform/qt/ui_thread.h"
#include "programmer/core/resource_texts.h"
#include "programmer/settings/data_type_dlg.h"
#include "programmer/ui/edit_hex_bin_dlg.h"
#include "programmer/ui/mcu_dlg.h"

namespace quenlor {

// A language given at construction wins; otherwise the UI thread's current language is read on
// each call.
int QtSettingsDialogs::langId() const { return langId_ ? *langId_ : threadUiLanguage(); }

// Returns null when no window of the program is active, which leaves the dialog without a parent.
QWidget* QtSettingsDialogs::parentWindow() { return QApplication::activeWindow(); }

// The message is the not-built resource text with the dialog's name filled in, and the same name
// serves as the box's title.
int QtSettingsDialogs::notBuilt(const char* chinese, const char* english) {
    callOnUiThread([&] {
        const char* name = pickText(langId(), chinese, english);
        const std::string text = programmerText(IDS_DIALOG_NOT_BUILT, langId(), {name});
        uiServices().messageBox(parentWindow(), QString::fromStdString(text), QString::fromUtf8(name),
                                MB_OK | MB_ICONINFORMATION);
    });
    return kDialogCancel;
}

int QtSettingsDialogs::PromptArmPassword(std::array<uint8_t, 3>&) { return notBuilt("请输入密码", "Project password"); }

int QtSettingsDialogs::PromptFlashPassword(std::array<uint8_t, 4>&) { return notBuilt("请输入密码", "File password"); }

int QtSettingsDialogs::PromptOtpPassword(const std::string&, int, std::string&) {
    return notBuilt("请输入密码", "Password");
}

int QtSettingsDialogs::ChooseDataType(int dialogLangId, int& choice) {
    return callOnUiThread([&] {
        CDataTypeDlg dlg(dialogLangId, parentWindow());
        dlg.OnInitDialog();
        const bool ok = uiServices().runDialog(dlg) == QDialog::Accepted;
        // choice is written even when the user cancels.
        choice = dlg.dataType;
        return ok ? kDialogOk : kDialogCancel;
    });
}

int QtSettingsDialogs::SelectChip(const std::string& current, const std::vector<ChipTreeFamily>& catalog,
                                  std::string& chosen) {
    return callOnUiThread([&] {
        // Uses the object's language, whereas ChooseDataType takes the language passed by its
        // caller.
        CMcuDlg dlg(current, catalog, this->langId(), parentWindow());
        dlg.OnInitDialog();
        // chosen changes only when the user presses OK.
        if (uiServices().runDialog(dlg) != QDialog::Accepted) return kDialogCancel;
        chosen = dlg.m_selectedName.toStdString();
        return kDialogOk;
    });
}

void QtSettingsDialogs::RunToolDebugging() { notBuilt("工具调试", "Tool debugging"); }

int QtSettingsDialogs::RunTest() { return notBuilt("OTP TEST", "OTP TEST"); }

int QtSettingsDialogs::RunFlashSheet(FlashSheetRequest&) {
    return notBuilt("Flash 芯片烧录设置", "Flash chip burn settings");
}

int QtSettingsDialogs::RunOtpSheet(OtpSheetRequest&) { return notBuilt("OTP 芯片烧录设置", "OTP chip burn settings"); }

int QtSettingsDialogs::EditData(int wordWidth, std::vector<uint8_t>& data) {
    return callOnUiThread(
        [&] { return RunEditHexBinDialog(parentWindow(), wordWidth, nullptr, data) == 1 ? kDialogOk : kDialogCancel; });
}

ScopedQtSettingsDialogs::ScopedQtSettingsDialogs(std::optional<int> langId) : dialogs(langId) {
    // Replaces whatever settings dialogs were installed before.
    setSettingsDialogs(&dialogs);
}

ScopedQtSettingsDialogs::~ScopedQtSettingsDialogs() {
    // Uninstalls only if its own object is still the installed one, so a set installed later is
    // not removed.
    if (settingsDialogs() == &dialogs) setSettingsDialogs(nullptr);
}

}  // namespace quenlor
