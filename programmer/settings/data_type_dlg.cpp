/*
 * Asks which image, CODE or EEPROM, a file is loaded into. The constructor builds two radio
 * buttons in a group box, plus OK and Cancel wired to `accept` and `reject`. `OnInitDialog` resets
 * the choice to CODE and sets the caption. `accept` stores the choice in `dataType`, and `reject`
 * stores `kDataTypeNone`, so the caller reads `dataType` after the dialog closes.
 */
#include "programmer/settings/data_type_dlg.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/language.h"

namespace quenlor {

CDataTypeDlg::CDataTypeDlg(int langId_, QWidget* parent) : QDialog(parent), langId(langId_) {
    // The dialog and its controls carry numeric object names: the template number, the control
    // ids, and "1" and "2" for OK and Cancel.
    setObjectName("208");
    group_ = new QGroupBox(this);
    code_ = new QRadioButton(QStringLiteral("CODE"), group_);
    code_->setObjectName(QString::number(IDC_CODE));
    eeprom_ = new QRadioButton(QStringLiteral("EEPROM"), group_);
    eeprom_->setObjectName(QString::number(IDC_EEPROM));
    auto* choices = new QVBoxLayout(group_);
    choices->addWidget(code_);
    choices->addWidget(eeprom_);
    // Qt's own OK and Cancel, in the language of the loaded Qt translation.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group_);
    layout->addWidget(buttons);
}

void CDataTypeDlg::OnInitDialog() {
    // Both buttons are reset on every call, so a reused dialog starts again on CODE.
    code_->setChecked(true);
    eeprom_->setChecked(false);
    const QString caption = QString::fromUtf8(pickText(langId, "类型选择", "Type selection"));
    setWindowTitle(caption);
    group_->setTitle(caption);
}

void CDataTypeDlg::accept() {
    // Anything other than a checked EEPROM button counts as CODE, even when neither button is
    // checked.
    dataType = eeprom_->isChecked() ? kDataTypeEeprom : kDataTypeCode;
    QDialog::accept();
}

// Cancel, Escape and the close box all end here.
void CDataTypeDlg::reject() {
    dataType = kDataTypeNone;
    QDialog::reject();
}

}  // namespace quenlor
