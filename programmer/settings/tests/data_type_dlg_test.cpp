/*
 * Drives the data type dialog the way a user would, then checks the result code and data type it
 * leaves, its object name, and that its caption and group title change with the language id. Each
 * case builds its own dialog and runs OnInitDialog before acting on it.
 */
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <functional>

#include "programmer/settings/data_type_dlg.h"

namespace quenlor {
namespace {

// One scripted interaction: a trace label, the clicks to perform, and the dialog result and data
// type they must leave.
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh dialog per case keeps one case's radio choice out of the next.
        CDataTypeDlg dlg(1033);
        dlg.OnInitDialog();
        EXPECT_TRUE(dlg.Code()->isChecked());
        EXPECT_FALSE(dlg.Eeprom()->isChecked());
        dlg.show();
        c.user(dlg);
        // Maps result() onto the dialog's own constants so each case can state kDialogOk or
        // kDialogCancel.
        EXPECT_EQ(dlg.result() == QDialog::Accepted ? kDialogOk : kDialogCancel, c.result);
        EXPECT_EQ(dlg.dataType, c.choice);
        EXPECT_EQ(dlg.objectName(), "208");
    }
}

TEST(CDataTypeDlg, CaptionAndGroupFollowTheLanguage) {
    for (const auto& [langId, caption] : {std::pair{2052, "类型选择"}, std::pair{1033, "Type selection"}}) {
        CDataTypeDlg dlg(langId);
        dlg.OnInitDialog();
        EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8(caption));
        EXPECT_EQ(dlg.findChild<QGroupBox*>()->title(), QString::fromUtf8(caption));
    }
}

}  // namespace
}  // namespace quenlor
