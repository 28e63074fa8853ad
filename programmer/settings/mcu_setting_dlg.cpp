/*
 * Builds the shared "Chip Setting" page: an option table, a password group with old and new hex
 * edits and a clear-text check, and an IAP/ICP tab bar, each registered under its template control
 * number. The page's password strings go into the edits in OnInitDialog and come back out in
 * validate, which refuses either edit whose hex length differs from passwordLength. Families set
 * passwordLength and the password strings before calling the base OnInitDialog, and call the base
 * validate before their own checks.
 */
#include "programmer/settings/mcu_setting_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "programmer/settings/hex_entry.h"
#include "programmer/settings/page_controls.h"

namespace quenlor {

CMcuSettingDlg::CMcuSettingDlg(const SettingsContext& context, QWidget* parent) : SettingsPage(context, true, parent) {
    setObjectName("189");
    optionList_ = Numbered(new QTableWidget(this), IDC_OPTION_LIST);
    optionList_->verticalHeader()->hide();
    optionList_->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* password =
        Numbered(new QGroupBox(TemplateText("芯片密码设置", "Chip password Settings"), this), IDC_PASSWORD_GROUP);
    auto* grid = new QGridLayout(password);
    grid->addWidget(Numbered(new QLabel(TemplateText("原密码：", "Old Password："), password), IDC_OLD_PASSWORD_LABEL),
                    0, 0);
    oldEdit_ = Numbered(new QLineEdit(password), IDC_OLD_PASSWORD);
    grid->addWidget(oldEdit_, 0, 1);
    grid->addWidget(Numbered(new QLabel(TemplateText("新密码：", "New Password："), password), IDC_NEW_PASSWORD_LABEL),
                    1, 0);
    newEdit_ = Numbered(new QLineEdit(password), IDC_NEW_PASSWORD);
    grid->addWidget(newEdit_, 1, 1);
    display_ = Numbered(new QCheckBox(TemplateText("密码显示", "Password display"), password), IDC_PASSWORD_DISPLAY);
    grid->addWidget(display_, 2, 0);
    grid->addWidget(
        Numbered(new QLabel(TemplateText("范围：0x0000-0x1FFF", "Range：0x0000-0x1FFF"), password), IDC_PASSWORD_RANGE),
        2, 1);

    auto* iap = Numbered(new QGroupBox(QStringLiteral("IAP/ICP"), this), IDC_IAP_GROUP);
    tabs_ = Numbered(new QTabBar(iap), IDC_IAP_TABS);
    auto* iapLayout = new QVBoxLayout(iap);
    iapLayout->addWidget(tabs_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(optionList_, 1);
    layout->addWidget(password);
    layout->addWidget(iap);

    // Both edits start masked and accept only hex through the shared filter; OnInitDialog later
    // reapplies the display check's state.
    for (QLineEdit* edit : {oldEdit_, newEdit_}) {
        edit->setEchoMode(QLineEdit::Password);
        InstallHexFilter(edit);
    }
    rule_ = new EditLeaveRule(this);
    for (QLineEdit* edit : {oldEdit_, newEdit_})
        rule_->add(edit, [this, edit] { return passwordLength == 0 || HasHexLength(edit->text(), passwordLength); });
    connect(display_, &QCheckBox::clicked, this, [this] { TogglePasswordDisplay(); });
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { OnTabChanged(index); });
    // Every change of scroll position reaches the virtual hook, which does nothing in this base.
    connect(optionList_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { OnListEndScroll(); });
    ApplyDialogFont();
}

void CMcuSettingDlg::OnInitDialog() {
    oldEdit_->setText(oldPassword);
    newEdit_->setText(newPassword);
    // Runs after the texts are set, so the echo mode follows the check box as it stands when the
    // page opens.
    TogglePasswordDisplay();
}

void CMcuSettingDlg::FitComboFonts() {}

int CMcuSettingDlg::OnListEndScroll() { return 0; }

void CMcuSettingDlg::OnTabChanged(int) {}

void CMcuSettingDlg::OnEnableFields(bool enable) {
    optionList_->setEnabled(enable);
    oldEdit_->setEnabled(enable);
    newEdit_->setEnabled(enable);
    tabs_->setEnabled(enable);
}

void CMcuSettingDlg::TogglePasswordDisplay() {
    const QLineEdit::EchoMode mode = display_->isChecked() ? QLineEdit::Normal : QLineEdit::Password;
    oldEdit_->setEchoMode(mode);
    newEdit_->setEchoMode(mode);
}

bool CMcuSettingDlg::FilterHexInput(int control) {
    // Looks up the child whose object name is the control number's decimal text; a number with no
    // such edit yields false.
    auto* edit = findChild<QLineEdit*>(QString::number(control));
    return edit && quenlor::FilterHexInput(edit);
}

bool CMcuSettingDlg::validate() {
    // The first edit failing the length rule is reported and the stored passwords stay untouched,
    // so a refused OK leaves the page values as they were.
    if (QLineEdit* wrong = rule_->firstFailing()) {
        RefuseHexLength(this, wrong, passwordLength);
        return false;
    }
    oldPassword = oldEdit_->text();
    newPassword = newEdit_->text();
    return true;
}

}  // namespace quenlor
