#pragma once
// The base of the "Chip Setting" pages: the option list, the chip's old and
// new password (exactly `passwordLength` hex digits each, shown as "●" until
// "Password display" is ticked) and the IAP/ICP tabs.
#include <QString>
#include <cstdint>

#include "programmer/settings/settings_page.h"

class QCheckBox;
class QLineEdit;
class QTabBar;
class QTableWidget;

namespace quenlor {

class EditLeaveRule;

class CMcuSettingDlg : public SettingsPage {
    Q_OBJECT
public:
    // The template's controls.
    enum : int {
        IDC_OPTION_LIST = 1140,
        IDC_PASSWORD_GROUP = 1166,
        IDC_OLD_PASSWORD_LABEL = 1168,
        IDC_OLD_PASSWORD = 1170,
        IDC_NEW_PASSWORD_LABEL = 1169,
        IDC_NEW_PASSWORD = 1077,
        IDC_PASSWORD_DISPLAY = 1238,
        IDC_PASSWORD_RANGE = 1239,
        IDC_IAP_GROUP = 1167,
        IDC_IAP_TABS = 1181,
    };

    explicit CMcuSettingDlg(const SettingsContext& context, QWidget* parent = nullptr);

    // Page values, exchanged with the old and new password edits.
    QString oldPassword;
    QString newPassword;
    uint8_t passwordLength = 0;  // 0: no rule

    // The passwords into the edits, shown as the display check says.
    // Families that override it call it.
    virtual void OnInitDialog();
    virtual void FitComboFonts();
    // The option list stopped scrolling.
    virtual int OnListEndScroll();
    // The IAP/ICP tab changed to `index`.
    virtual void OnTabChanged(int index);
    // Enables or disables the option list, both passwords and the tabs.
    void OnEnableFields(bool enable) override;
    // "Password display": both passwords in clear text when ticked, else "●".
    void TogglePasswordDisplay();

    // The hex filter of the page's edits, by control number.
    bool FilterHexInput(int control);
    // The passwords out of the edits, refusing a wrong length with a
    // message, the edit focused. Families call it first.
    bool validate() override;

    QTableWidget* OptionList() const { return optionList_; }
    QLineEdit* OldPasswordEdit() const { return oldEdit_; }
    QLineEdit* NewPasswordEdit() const { return newEdit_; }
    QCheckBox* PasswordDisplay() const { return display_; }
    QTabBar* IapTabs() const { return tabs_; }

private:
    QTableWidget* optionList_;
    QLineEdit* oldEdit_;
    QLineEdit* newEdit_;
    QCheckBox* display_;
    QTabBar* tabs_;
    EditLeaveRule* rule_;
};

}  // namespace quenlor
