/*
 * A small modal dialog for the test parameters, whose controls are named by their template
 * numbers. OnInitDialog fills in the defaults; accept parses the texts into the public fields and
 * closes with Accepted. Callers should read address, count and flag only after an accepted run.
 */
#include "programmer/settings/otp_test_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "platform/language.h"
#include "platform/string_util.h"

namespace quenlor {

COtpTest::COtpTest(int langId, QWidget* parent) : QDialog(parent) {
    setObjectName("234");
    // Picks the Chinese or English text by the language passed in, not by the thread's UI
    // language.
    const auto text = [langId](const char* chinese, const char* english) {
        return QString::fromUtf8(pickText(langId, chinese, english));
    };
    setWindowTitle(QStringLiteral("OTP TEST"));
    address_ = new QLineEdit(this);
    address_->setObjectName(QString::number(IDC_ADDRESS));
    // Eight hex digits are the most a uint32_t holds, and the validator lets through only hex
    // digits or empty text.
    address_->setMaxLength(8);
    address_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]*")), address_));
    count_ = new QLineEdit(this);
    count_->setObjectName(QString::number(IDC_COUNT));
    // Counts from 0 to 2^30 are accepted while typing.
    count_->setValidator(new QIntValidator(0, 1 << 30, count_));
    first_ = new QCheckBox(text("测试", "Test"), this);
    first_->setObjectName(QString::number(IDC_TEST));
    second_ = new QCheckBox(text("标志", "Flag"), this);
    second_->setObjectName(QString::number(IDC_FLAG));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    connect(buttons, &QDialogButtonBox::accepted, this, &COtpTest::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &COtpTest::reject);
    // The box names itself as the menu command that opens it.
    auto* group = new QGroupBox(QStringLiteral("OTP TEST"), this);
    auto* form = new QFormLayout(group);
    form->addRow(text("地址：", "Address:"), address_);
    form->addRow(text("数量：", "Count:"), count_);
    form->addRow(first_);
    form->addRow(second_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addWidget(buttons);
}

// Can be called again to reset the fields; the constructor leaves them empty.
void COtpTest::OnInitDialog() {
    address_->setText(QStringLiteral("1f800000"));
    count_->setText(QStringLiteral("1"));
    first_->setChecked(true);
    second_->setChecked(false);
}

void COtpTest::accept() {
    // At most eight digits, so the value always fits.
    uint32_t value = 0;
    // Digits are shifted in one nibble at a time, and reading stops at the first non-hex
    // character. For example, "1f8" gives 0x1, then 0x1F, then 0x1F8, while empty text gives 0.
    for (const char c : address_->text().toStdString()) {
        const int digit = hexDigitValue(c);
        if (digit < 0) break;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    address = value;
    // toInt yields 0 for empty or unparsable text.
    count = count_->text().toInt();
    flag = second_->isChecked() ? 1 : 0;
    QDialog::accept();
}

}  // namespace quenlor
