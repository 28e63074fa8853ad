/*
 * A modal password prompt whose variants plug in through three virtual hooks. OnEditChange runs on
 * every text change. OnInitDialog, which the constructor does not call, prepares the edit. OnOK
 * runs from accept after the text is copied into password. The hex variant decodes into the
 * caller's byte buffer on OK; the OTP variant sets only the caption and a length limit.
 */
#include "programmer/settings/input_password_dlg.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "programmer/settings/hex_entry.h"
#include "programmer/settings/hex_text.h"
#include "programmer/settings/page_controls.h"

namespace quenlor {

CInputPasswordDlg::CInputPasswordDlg(const QFont& font, QWidget* parent) : QDialog(parent), font_(font) {
    setObjectName("164");
    setWindowTitle(TemplateText("请输入密码", "Please enter the password"));
    edit_ = Numbered(new QLineEdit(this), IDC_PASSWORD);
    edit_->setEchoMode(QLineEdit::Password);
    auto* ok = Numbered(new QPushButton(TemplateText("确定", "OK"), this), 1);
    ok->setDefault(true);
    auto* cancel = Numbered(new QPushButton(TemplateText("取消", "Cancel"), this), 2);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The lambda calls the virtual hook when the signal fires, so a variant's override is the one
    // that runs.
    connect(edit_, &QLineEdit::textChanged, this, [this] { OnEditChange(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edit_);
    layout->addLayout(buttons);
}

void CInputPasswordDlg::OnInitDialog() { edit_->setFont(font_); }

// The limit is a child of the edit, so the edit owns it.
void CInputPasswordDlg::LimitTyping(int maxLength) { new TypingLimit(edit_, maxLength); }

void CInputPasswordDlg::OnEditChange() {}

void CInputPasswordDlg::OnOK() {}

void CInputPasswordDlg::accept() {
    // Copied first because OnOK reads password.
    password = edit_->text();
    OnOK();
    QDialog::accept();
}

CHexPasswordDlg::CHexPasswordDlg(uint8_t* bytes, int count, const QFont& font, QWidget* parent)
    : CInputPasswordDlg(font, parent), bytes_(bytes), count_(count) {}

void CHexPasswordDlg::OnInitDialog() {
    CInputPasswordDlg::OnInitDialog();
    // Two digits per byte: 6 for three bytes, 8 for four.
    LimitTyping(2 * count_);
    // Program-set text bypasses the typing limit, and the hex filter leaves it unchanged because
    // the pairs are already upper-case hex, so the focus does not move.
    Edit()->setText(QString::fromStdString(HexPairsText(bytes_, static_cast<size_t>(count_))));
}

void CHexPasswordDlg::OnEditChange() { FilterHexInput(Edit()); }

void CHexPasswordDlg::OnOK() {
    // With count 3, "1A2" stores 0x1A, 0x02 and 0x00.
    ReadHexPairs(password.toStdString(), bytes_, static_cast<size_t>(count_));
}

COtpInputPasswordDlg::COtpInputPasswordDlg(QString prompt, int maxLength, const QFont& font, QWidget* parent)
    : CInputPasswordDlg(font, parent), prompt_(std::move(prompt)), maxLength_(maxLength) {}

void COtpInputPasswordDlg::OnInitDialog() {
    CInputPasswordDlg::OnInitDialog();
    LimitTyping(maxLength_);
    setWindowTitle(prompt_);
}

}  // namespace quenlor
