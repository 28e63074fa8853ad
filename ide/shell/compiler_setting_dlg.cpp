/*
 * Builds the Compiler Setting dialog from a copy of Values: two check boxes show the init and
 * clear switches, each enabled only where the matching permission in Values allows it. OK writes
 * both ticks back into that copy and accepts, so values() holds the user's choice only after OK;
 * Cancel rejects and leaves the copy as it was given.
 */
#include "ide/shell/compiler_setting_dlg.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace quenlor::ide {

CCompilerSettingDlg::CCompilerSettingDlg(const Values& values, QWidget* parent) : QDialog(parent), values_(values) {
    setObjectName("203");
    setWindowTitle("Compiler Setting");
    init_ = new QCheckBox("Initial(变量初始化)", this);
    init_->setObjectName("1053");
    clear_ = new QCheckBox("Clear(未初始化变量清零)", this);
    clear_->setObjectName("1054");
    auto* buttons = new QDialogButtonBox(this);
    ok_ = buttons->addButton("&OK", QDialogButtonBox::AcceptRole);
    ok_->setObjectName("1");
    ok_->setDefault(true);
    cancel_ = buttons->addButton("&Cancel", QDialogButtonBox::RejectRole);
    cancel_->setObjectName("2");
    connect(ok_, &QPushButton::clicked, this, &CCompilerSettingDlg::OnOK);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(init_);
    layout->addWidget(clear_);
    layout->addWidget(buttons);

    init_->setChecked(values_.init);
    clear_->setChecked(values_.clear);
    // A disabled box still shows its tick, and OnOK reads isChecked whether or not the box is
    // enabled.
    init_->setEnabled(values_.initEnable);
    clear_->setEnabled(values_.clearEnable);
}

void CCompilerSettingDlg::OnOK() {
    // A box the device keeps off still hands back its tick.
    values_.init = init_->isChecked();
    values_.clear = clear_->isChecked();
    accept();
}

}  // namespace quenlor::ide
