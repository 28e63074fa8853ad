/*
 * Shows the password, data-type, chip-choice, test, settings-sheet, option-byte and data-edit
 * dialogs that burners and workers ask for. Each dialog is built, initialised and run modally
 * inside callOnUiThread, so a worker calling in waits until the user answers. Parent and font come
 * from `context_`. Answers return as kDialogOk, kDialogCancel or kDialogFailed, with typed or
 * chosen values handed back through the reference arguments.
 */
#include "programmer/ui/qt_settings_dialogs.h"

#include <QDialog>

#include "platform/language.h"
#include "platform/profile_store.h"
#include "platform/qt/ui_services.h"
#include "platform/qt/ui_thread.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/window_ids.h"
#include "programmer/settings/arm_option_pages.h"
#include "programmer/settings/data_type_dlg.h"
#include "programmer/settings/input_password_dlg.h"
#include "programmer/settings/mcu_dlg.h"
#include "programmer/settings/option_show_read.h"
#include "programmer/settings/otp_test_dlg.h"
#include "programmer/settings/sheet_registry.h"
#include "programmer/settings/tool_debugging_dlg.h"
#include "programmer/ui/edit_hex_bin_dlg.h"

namespace quenlor {

// The dialog works on the array's bytes in place; only the return value tells whether the user
// accepted.
int QtSettingsDialogs::PromptArmPassword(std::array<uint8_t, 3>& password) {
    return callOnUiThread([&] {
        CArmInputPasswordDlg dlg(password.data(), context_.dialogFont, context_.parent);
        dlg.OnInitDialog();
        return uiServices().runDialog(dlg) == QDialog::Accepted ? kDialogOk : kDialogCancel;
    });
}

int QtSettingsDialogs::PromptFlashPassword(std::array<uint8_t, 4>& password) {
    return callOnUiThread([&] {
        CFlashInputPasswordDlg dlg(password.data(), context_.dialogFont, context_.parent);
        dlg.OnInitDialog();
        return uiServices().runDialog(dlg) == QDialog::Accepted ? kDialogOk : kDialogCancel;
    });
}

int QtSettingsDialogs::PromptOtpPassword(const std::string& prompt, int maxLength, std::string& typed) {
    return callOnUiThread([&] {
        COtpInputPasswordDlg dlg(QString::fromStdString(prompt), maxLength, context_.dialogFont, context_.parent);
        dlg.OnInitDialog();
        if (uiServices().runDialog(dlg) != QDialog::Accepted) return kDialogCancel;
        // On cancel `typed` is left as it was.
        typed = dlg.password.toStdString();
        return kDialogOk;
    });
}

int QtSettingsDialogs::ChooseDataType(int dialogLangId, int& choice) {
    return callOnUiThread([&] {
        CDataTypeDlg dlg(dialogLangId, context_.parent);
        dlg.OnInitDialog();
        const bool ok = uiServices().runDialog(dlg) == QDialog::Accepted;
        // `choice` is written even on cancel; the caller must check the return before using it.
        choice = dlg.dataType;
        return ok ? kDialogOk : kDialogCancel;
    });
}

int QtSettingsDialogs::SelectChip(const std::string& current, const std::vector<ChipTreeFamily>& catalog,
                                  std::string& chosen) {
    return callOnUiThread([&] {
        CMcuDlg dlg(current, catalog, threadUiLanguage(), context_.parent);
        dlg.OnInitDialog();
        if (uiServices().runDialog(dlg) != QDialog::Accepted) return kDialogCancel;
        // `chosen` changes only on acceptance.
        chosen = dlg.m_selectedName.toStdString();
        return kDialogOk;
    });
}

void QtSettingsDialogs::RunToolDebugging() {
    callOnUiThread([&] {
        CToolDebuggingDlg dlg(threadUiLanguage(), context_.parent);
        dlg.OnInitDialog();
        // The dialog's outcome is dropped; this call reports nothing back.
        uiServices().runDialog(dlg);
    });
}

int QtSettingsDialogs::RunTest() {
    return callOnUiThread([&] {
        COtpTest dlg(threadUiLanguage(), context_.parent);
        dlg.OnInitDialog();
        // Over the memory view, clear of the window's buttons.
        const QWidget* view =
            context_.parent ? context_.parent->findChild<QWidget*>(QString::number(IDC_MEMORY)) : nullptr;
        if (view) {
            // Sizing first gives the dialog its final size before its top-left corner is put on
            // the view's top-left corner.
            dlg.adjustSize();
            dlg.move(view->mapToGlobal(QPoint(0, 0)));
        }
        return uiServices().runDialog(dlg) == QDialog::Accepted ? kDialogOk : kDialogCancel;
    });
}

int QtSettingsDialogs::RunSheet(int family, SheetRequest& request) {
    // RunSettingsSheet picks the page set by family and gets the whole context.
    return callOnUiThread([&] { return RunSettingsSheet(family, request, context_); });
}

int QtSettingsDialogs::RunOptionByteDialog(ArmOptionByteRequest& request) {
    // Checked before switching threads, so a missing image or raw buffer fails at once without
    // showing anything.
    if (!request.image || !request.raw) return kDialogFailed;
    // The worker that read the chip waits here for the user's answer.
    return callOnUiThread([&] {
        COptionByteDlg dlg(request, context_.dialogFont, context_.parent);
        // The raw bytes are decoded before the dialog initialises its controls.
        dlg.DecodeRawOptionBytes(request.raw);
        dlg.OnInitDialog();
        return uiServices().runDialog(dlg) == QDialog::Accepted ? kDialogOk : kDialogCancel;
    });
}

std::unique_ptr<QWidget> QtSettingsDialogs::MakeOptionView(QWidget* parent, const OptionReadback& record) const {
    // Made directly, not through callOnUiThread, so the caller must already be on the UI thread to
    // create a widget; the language is read from the profile on each call, Chinese when unset.
    auto view = std::make_unique<COptionShowRead>(
        record, context_.profile.getInt("Settings", "LANGID", kLangChinese), parent);
    view->OnInitDialog();
    return view;
}

int QtSettingsDialogs::EditData(int wordWidth, std::vector<uint8_t>& data) {
    return callOnUiThread([&] {
        // Only a result of 1 counts as accepted; any other value is reported as cancel.
        return RunEditHexBinDialog(context_.parent, wordWidth, nullptr, data) == 1 ? kDialogOk : kDialogCancel;
    });
}

}  // namespace quenlor
