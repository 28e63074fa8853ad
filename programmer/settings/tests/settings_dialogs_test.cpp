/*
 * Tests the settings dialogs reached through QtSettingsDialogs under fake UI services, whose
 * dialogHandler plays the user in each modal dialog and whose dialogsRun records every dialog run.
 * The data-type chooser is checked for its result and choice after each user action, and for its
 * caption in two languages. Entries with no dialog yet must show one message and return cancel.
 * The data editor returns OK or cancel as the handler decides, and ScopedQtSettingsDialogs
 * installs the global dialogs only within its scope.
 */
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <functional>

#include "platform/qt/fake_ui_services.h"
#include "programmer/settings/data_type_dlg.h"
#include "programmer/settings/qt_settings_dialogs.h"

namespace quenlor {
namespace {

// One user action on the data-type dialog, with the return code and the choice it must produce.
struct DataTypeCase {
    const char* name;
    std::function<void(CDataTypeDlg&)> user;
    int result;
    int choice;
};

TEST(CDataTypeDlg, TheChoiceFollowsWhatTheUserDid) {
    const DataTypeCase cases[] = {
        {"OK unchanged", [](CDataTypeDlg& d) { d.findChild<QPushButton*>("1")->click(); }, kDialogOk, kDataTypeCode},
        {"EEPROM then OK",
         [](CDataTypeDlg& d) {
             d.Eeprom()->click();
             d.findChild<QPushButton*>("1")->click();
         },
         kDialogOk, kDataTypeEeprom},
        {"Cancel", [](CDataTypeDlg& d) { d.findChild<QPushButton*>("2")->click(); }, kDialogCancel, kDataTypeNone},
        {"close box", [](CDataTypeDlg& d) { d.close(); }, kDialogCancel, kDataTypeNone},
    };
    // Each case gets its own fake services, so dialogsRun holds only this case's dialog.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedFakeUiServices ui;
        // The handler stands in for the modal run: it checks that Code starts selected, shows the
        // dialog so its buttons act, runs the case's action and returns the dialog's result.
        ui.fake.dialogHandler = [&](QDialog& dialog) {
            auto& dlg = dynamic_cast<CDataTypeDlg&>(dialog);
            EXPECT_TRUE(dlg.Code()->isChecked());
            EXPECT_FALSE(dlg.Eeprom()->isChecked());
            dlg.show();
            c.user(dlg);
            return dlg.result();
        };
        QtSettingsDialogs dialogs(1033);
        // Starting at 99 shows that ChooseDataType writes the choice in every case, kDataTypeNone
        // on Cancel or close.
        int choice = 99;
        EXPECT_EQ(dialogs.ChooseDataType(1033, choice), c.result);
        EXPECT_EQ(choice, c.choice);
        EXPECT_EQ(ui.fake.dialogsRun, std::vector<QString>{"208"});
    }
}

TEST(CDataTypeDlg, CaptionAndGroupFollowTheLanguage) {
    // The caption and the group title carry the same text in each language.
    for (const auto& [langId, caption] : {std::pair{2052, "类型选择"}, std::pair{1033, "Type selection"}}) {
        CDataTypeDlg dlg(langId);
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8(caption));
        EXPECT_EQ(dlg.findChild<QGroupBox*>()->title(), QString::fromUtf8(caption));
    }
}

// Entries whose dialog is not built yet: a message in the UI language and
// the dialog's cancel result, never a silent failure.
TEST(QtSettingsDialogs, EntriesNotBuiltSayItAndCancel) {
    struct Entry {
        const char* name;
        std::function<int(QtSettingsDialogs&)> call;
    };
    const Entry entries[] = {
        {"Flash sheet",
         [](QtSettingsDialogs& d) {
             FlashSheetRequest request;
             return d.RunFlashSheet(request);
         }},
        {"ARM password",
         [](QtSettingsDialogs& d) {
             // A zeroed ARM buffer and a 1,2,3,4 Flash buffer must come back unchanged, so a
             // cancelled prompt writes nothing into them.
             std::array<uint8_t, 3> password{};
             const int result = d.PromptArmPassword(password);
             EXPECT_EQ(password, (std::array<uint8_t, 3>{}));
             return result;
         }},
        {"Flash password",
         [](QtSettingsDialogs& d) {
             std::array<uint8_t, 4> password{1, 2, 3, 4};
             const int result = d.PromptFlashPassword(password);
             EXPECT_EQ(password, (std::array<uint8_t, 4>{1, 2, 3, 4}));
             return result;
         }},
        {"OTP password",
         [](QtSettingsDialogs& d) {
             std::string typed;
             return d.PromptOtpPassword("?", 8, typed);
         }},
        {"test", [](QtSettingsDialogs& d) { return d.RunTest(); }},
        {"tool debugging",
         [](QtSettingsDialogs& d) {
             // RunToolDebugging returns nothing, so this entry reports cancel itself and is judged
             // only by its message and by no dialog having run.
             d.RunToolDebugging();
             return kDialogCancel;
         }},
    };
    for (const auto& [langId, words] : {std::pair{1033, "not available yet"}, std::pair{2052, "尚未实现"}}) {
        for (const auto& e : entries) {
            SCOPED_TRACE(std::string(e.name) + " " + std::to_string(langId));
            ScopedFakeUiServices ui;
            QtSettingsDialogs dialogs(langId);
            EXPECT_EQ(e.call(dialogs), kDialogCancel);
            ASSERT_EQ(ui.fake.messages.size(), 1u);
            EXPECT_TRUE(ui.fake.messages[0].text.contains(QString::fromUtf8(words)))
                << ui.fake.messages[0].text.toStdString();
            EXPECT_TRUE(ui.fake.dialogsRun.empty());
        }
    }
}

TEST(QtSettingsDialogs, TheDataEditorEditsACopyAndReturnsItOnOk) {
    ScopedFakeUiServices ui;
    // The handler accepts without editing, so the data must come back as the same 32 bytes of
    // 0x5A; with no handler the result is cancel, yet both runs are recorded.
    ui.fake.dialogHandler = [](QDialog&) { return QDialog::Accepted; };
    QtSettingsDialogs dialogs(1033);
    std::vector<uint8_t> data(32, 0x5A);
    EXPECT_EQ(dialogs.EditData(16, data), kDialogOk);
    EXPECT_EQ(data, std::vector<uint8_t>(32, 0x5A));
    ui.fake.dialogHandler = nullptr;
    EXPECT_EQ(dialogs.EditData(16, data), kDialogCancel);
    EXPECT_EQ(ui.fake.dialogsRun.size(), 2u);
}

TEST(QtSettingsDialogs, InstalledForItsScopeOnly) {
    {
        // The installed pointer is the object inside installed, and it is cleared once installed
        // goes out of scope.
        ScopedQtSettingsDialogs installed(1033);
        EXPECT_EQ(settingsDialogs(), &installed.dialogs);
    }
    EXPECT_EQ(settingsDialogs(), nullptr);
}

}  // namespace
}  // namespace quenlor
