/*
 * Builds the burn-restriction page and moves its values between public fields and edits. The
 * constructor lays out the three limit rows from a table, then the U_ID group and list, then
 * attaches the input rules: digits-only typing for both limits, the hex filter on the password,
 * and an EditLeaveRule for the password's length. OnInitDialog pushes the fields into the edits.
 * validate writes them back only after the password rule and both range checks pass, so a refusal
 * leaves every field as it was.
 */
#include "programmer/settings/limit_setting_dlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <limits>

#include "programmer/settings/hex_entry.h"
#include "programmer/settings/page_controls.h"
#include "programmer/settings/uid_list_ctrl.h"

namespace quenlor {

namespace {
constexpr int kUidRows = 100;
}  // namespace

CLimitSettingDlg::CLimitSettingDlg(const SettingsContext& context, QWidget* parent)
    : SettingsPage(context, true, parent) {
    setObjectName("191");
    auto* limits =
        Numbered(new QGroupBox(TemplateText("烧录密码限制", "Burn password Setting"), this), IDC_PASSWORD_GROUP);
    auto* grid = new QGridLayout(limits);
    // Each row gives its label, the edit's number and the member that receives the new edit.
    const struct {
        ControlText label;
        int editId;
        QLineEdit** edit;
    } rows[] = {
        {{IDC_PASSWORD_LABEL, "烧录文件密码：", "Password of burning file"}, IDC_PASSWORD, &password_},
        {{IDC_BURN_LIMIT_LABEL, "芯片烧录限制次数：", "Limit of chip burn"}, IDC_BURN_LIMIT, &burnLimit_},
        {{IDC_DOWNLOAD_LIMIT_LABEL, "文件下载次数限制：", "Limit of file download"},
         IDC_DOWNLOAD_LIMIT,
         &downloadLimit_},
    };
    int line = 0;
    for (const auto& r : rows) {
        grid->addWidget(Numbered(new QLabel(TemplateText(r.label), limits), r.label.id), line, 0);
        *r.edit = Numbered(new QLineEdit(limits), r.editId);
        grid->addWidget(*r.edit, line++, 1);
    }
    auto* bind = Numbered(new QGroupBox(TemplateText("绑定UID", "Bind UID"), this), IDC_UID_GROUP);
    auto* bindLayout = new QGridLayout(bind);
    empty_ = Numbered(new QPushButton(TemplateText("清空", "Empty"), bind), IDC_EMPTY);
    bindLayout->addWidget(empty_, 0, 0);
    // Kept hidden; they would empty the list as well.
    static constexpr ControlText kHidden[] = {{IDC_LOAD_SETTINGS, "加载配置", "Load settings"},
                                              {IDC_SAVE_SETTINGS, "保存配置", "Save settings"}};
    for (const ControlText& c : kHidden) {
        auto* hidden = Numbered(new QPushButton(TemplateText(c), bind), c.id);
        hidden->hide();
        connect(hidden, &QPushButton::clicked, this, &CLimitSettingDlg::OnEmpty);
    }
    list_ = Numbered(new CUIDListCtrl(bind), IDC_UID_LIST);
    bindLayout->addWidget(list_, 1, 0, 1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(limits);
    layout->addWidget(bind, 1);

    // 0 means no length limit; only digits can be typed, so a minus sign cannot get in by typing.
    new TypingLimit(burnLimit_, 0, true);
    new TypingLimit(downloadLimit_, 0, true);
    InstallHexFilter(password_);
    rule_ = new EditLeaveRule(this);
    // The lambda reads passwordLength when it runs, so a length set after construction applies.
    // With passwordLength 8, "1234ABCD" passes and "1234" fails; with 0, any text passes.
    rule_->add(password_, [this] { return passwordLength == 0 || HasHexLength(password_->text(), passwordLength); });
    connect(empty_, &QPushButton::clicked, this, &CLimitSettingDlg::OnEmpty);
    ApplyDialogFont();
}

void CLimitSettingDlg::OnInitDialog() {
    // Program-set text does not mark the password as touched; a stored password with lower-case or
    // non-hex characters is rewritten by the hex filter at once, and the edit takes the focus.
    password_->setText(passwordText);
    burnLimit_->setText(QString::number(burnLimit));
    downloadLimit_->setText(QString::number(downloadLimit));
}

void CLimitSettingDlg::OnEmpty() {
    list_->EndEdit();
    list_->setRowCount(0);
    // Clearing to zero rows first drops every old row and item; then each cell of the 100 new rows
    // gets an empty item.
    list_->setRowCount(kUidRows);
    for (int row = 0; row < kUidRows; ++row)
        for (int column = 0; column < list_->columnCount(); ++column)
            list_->setItem(row, column, new QTableWidgetItem(QString()));
}

void CLimitSettingDlg::wheelEvent(QWheelEvent* event) {
    list_->EndEdit();
    SettingsPage::wheelEvent(event);
}

bool CLimitSettingDlg::validate() {
    list_->EndEdit();
    // Only the password edit is registered, so wrong is always the password edit.
    if (QLineEdit* wrong = rule_->firstFailing()) {
        RefuseHexLength(this, wrong, passwordLength);
        return false;
    }
    const auto burn = ExchangeUnsigned(this, burnLimit_, std::numeric_limits<uint64_t>::max());
    if (!burn) return false;
    // The download limit must fit in a byte: "300" is refused with the range 0 to 255.
    const auto download = ExchangeUnsigned(this, downloadLimit_, std::numeric_limits<uint8_t>::max());
    if (!download) return false;
    passwordText = password_->text();
    burnLimit = *burn;
    downloadLimit = static_cast<uint8_t>(*download);
    return true;
}

}  // namespace quenlor
