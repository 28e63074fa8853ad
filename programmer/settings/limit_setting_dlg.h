#pragma once
// The base of the "Burn Restriction" pages: the burn-file password (exactly
// `passwordLength` hex digits), the chip-burn and download limits, and the
// list of bound U_IDs that "Empty" resets to 100 empty rows.
#include <QString>
#include <cstdint>

#include "programmer/settings/settings_page.h"

class QLineEdit;
class QPushButton;

namespace quenlor {

class CUIDListCtrl;
class EditLeaveRule;

class CLimitSettingDlg : public SettingsPage {
    Q_OBJECT
public:
    // The template's controls.
    enum : int {
        IDC_PASSWORD_GROUP = 1194,
        IDC_PASSWORD_LABEL = 1204,
        IDC_PASSWORD = 1160,
        IDC_BURN_LIMIT_LABEL = 1205,
        IDC_BURN_LIMIT = 1079,
        IDC_DOWNLOAD_LIMIT_LABEL = 1206,
        IDC_DOWNLOAD_LIMIT = 1144,
        IDC_UID_GROUP = 1195,
        IDC_EMPTY = 1000,
        IDC_LOAD_SETTINGS = 1001,  // kept hidden
        IDC_SAVE_SETTINGS = 1002,  // kept hidden
        IDC_UID_LIST = 1161,
    };

    explicit CLimitSettingDlg(const SettingsContext& context, QWidget* parent = nullptr);

    // Page values, exchanged with the password, burn limit and download limit edits.
    QString passwordText;
    uint64_t burnLimit = 0;
    uint8_t downloadLimit = 0;
    uint8_t passwordLength = 0;  // 0: no rule
    int langId = 0;

    // The values into the edits. Families that override it call it.
    virtual void OnInitDialog();
    // "Empty": every row deleted, then rows 0 to 99 inserted empty.
    void OnEmpty();
    // The values out of the edits, the U_ID edit ended, refusing a wrong
    // password length or a limit out of range with a message, the edit
    // focused. Families call it first.
    bool validate() override;

    QLineEdit* PasswordEdit() const { return password_; }
    QLineEdit* BurnLimitEdit() const { return burnLimit_; }
    QLineEdit* DownloadLimitEdit() const { return downloadLimit_; }
    QPushButton* EmptyButton() const { return empty_; }
    CUIDListCtrl* UidList() const { return list_; }

protected:
    // A wheel turn anywhere on the page ends the U_ID edit.
    void wheelEvent(QWheelEvent* event) override;

private:
    QLineEdit* password_;
    QLineEdit* burnLimit_;
    QLineEdit* downloadLimit_;
    QPushButton* empty_;
    CUIDListCtrl* list_;
    EditLeaveRule* rule_;
};

}  // namespace quenlor
