#include "programmer/settings/senior_setting_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "programmer/settings/hex_entry.h"
#include "programmer/settings/page_controls.h"

namespace quenlor {

namespace {

constexpr long long kStepLimit = 65535;

// A labelled edit on one line of a grid.
QLineEdit* addEdit(QGridLayout* grid, QWidget* group, const ControlText& label, int editId, int line) {
    grid->addWidget(Numbered(new QLabel(TemplateText(label), group), label.id), line, 0);
    auto* edit = Numbered(new QLineEdit(group), editId);
    grid->addWidget(edit, line, 1);
    return edit;
}

}  // namespace

CSeniorSettingDlg::CSeniorSettingDlg(const SettingsContext& context, QWidget* parent)
    : SettingsPage(context, true, parent) {
    setObjectName("193");
    auto* roll = Numbered(new QGroupBox(TemplateText("滚码", "RollCode"), this), 1197);
    auto* rollGrid = new QGridLayout(roll);
    addEdit(rollGrid, roll, {1203, "初值[SN]:", "InitialValue[SN]:"}, 1156, 0);
    addEdit(rollGrid, roll, {1202, "步长:", "Step:"}, 1157, 1);
    rollGrid->addWidget(Numbered(new QCheckBox(TemplateText("启用滚码", "Enable RollCode"), roll), 1080), 2, 0, 1, 2);

    auto* scanner = Numbered(new QGroupBox(TemplateText("扫码枪", "Barcode Scanner"), this), 1158);
    auto* scanGrid = new QGridLayout(scanner);
    addEdit(scanGrid, scanner, {1179, "初值[ID]:", "InitialValue[ID]:"}, 1159, 0);
    addEdit(scanGrid, scanner, {1180, "步长:", "Step:"}, 1160, 1);
    addEdit(scanGrid, scanner, {1188, "地址：", "Address:"}, 1187, 2);
    addEdit(scanGrid, scanner, {1189, "大小：", "Size:"}, 1077, 3);

    auto* file = Numbered(new QGroupBox(TemplateText("文件", "File"), this), 1220);
    auto* fileGrid = new QGridLayout(file);
    addEdit(fileGrid, file, {1219, "文件名:", "File Name:"}, 1006, 0)->setAlignment(Qt::AlignCenter);

    auto* calibration = Numbered(new QGroupBox(TemplateText("校准设置", "Calibration Setting"), this), 1236);
    auto* caliGrid = new QGridLayout(calibration);
    static constexpr int kRadioPairs[8][2] = {{1221, 1222}, {1223, 1224}, {1225, 1226}, {1227, 1228},
                                             {1229, 1230}, {1231, 1232}, {1233, 1234}, {1183, 1184}};
    for (int i = 0; i < 8; ++i) {
        // The family names the checks.
        caliGrid->addWidget(Numbered(new QCheckBox(calibration), 1088 + i), i, 0);
        auto* pair = new QButtonGroup(calibration);
        for (int k = 0; k < 2; ++k) {
            auto* radio = Numbered(new QRadioButton(k == 0 ? QStringLiteral("5V") : QStringLiteral("3V"), calibration),
                                   kRadioPairs[i][k]);
            pair->addButton(radio);
            caliGrid->addWidget(radio, i, 1 + k);
        }
    }
    caliGrid->addWidget(Numbered(new QLabel(TemplateText("电压选择:", "Voltage selection:"), calibration), 1244), 8, 0);
    voltage_ = Numbered(new QComboBox(calibration), 1243);
    caliGrid->addWidget(voltage_, 8, 1, 1, 2);

    auto* layout = new QGridLayout(this);
    layout->addWidget(roll, 0, 0);
    layout->addWidget(scanner, 1, 0);
    layout->addWidget(file, 2, 0);
    layout->addWidget(calibration, 0, 1, 3, 1);

    // The steps take typed digits only; a negative step comes from the record.
    // The SN and its step take 16 characters.
    new TypingLimit(Edit(1156), 16);
    new TypingLimit(Edit(1157), 16, true);
    new TypingLimit(Edit(1160), 0, true);
    for (int id : {1187, 1077, 1156, 1159}) InstallHexFilter(Edit(id));
    rule_ = new EditLeaveRule(this);
    rule_->add(Edit(1156), [this] { return snLength == 0 || HasHexLength(Edit(1156)->text(), snLength); });
    rule_->add(Edit(1159), [this] { return OnIdKillFocus(); });
    for (int id : {1187, 1077}) rule_->add(Edit(id), [this, id] { return CheckHexField(id, Edit(id)->text()); });
    connect(Check(1080), &QCheckBox::clicked, this, [this] { OnEnableRollCodeClicked(); });
    ApplyDialogFont();
}

QLineEdit* CSeniorSettingDlg::Edit(int id) const { return findChild<QLineEdit*>(QString::number(id)); }
QCheckBox* CSeniorSettingDlg::Check(int id) const { return findChild<QCheckBox*>(QString::number(id)); }
QRadioButton* CSeniorSettingDlg::Radio(int id) const { return findChild<QRadioButton*>(QString::number(id)); }

void CSeniorSettingDlg::OnInitDialog() {
    const QFont consolas(QStringLiteral("Consolas"), 12);
    for (int id : {1156, 1157}) Edit(id)->setFont(consolas);
    Edit(1156)->setText(snText);
    Edit(1157)->setText(QString::number(snStep));
    Edit(1159)->setText(idText);
    Edit(1160)->setText(QString::number(idStep));
    Edit(1187)->setText(addressText);
    Edit(1077)->setText(sizeText);
}

void CSeniorSettingDlg::OnEnableRollCodeClicked() {}

bool CSeniorSettingDlg::OnIdKillFocus() { return snLength == 0 || HasHexLength(Edit(1159)->text(), snLength); }

void CSeniorSettingDlg::OnEnableFields(bool enable) {
    for (int id : {1156, 1157, 1159, 1160}) Edit(id)->setEnabled(enable);
}

bool CSeniorSettingDlg::CheckHexField(int control, const QString& text) {
    return quenlor::CheckHexField(Edit(control), text);
}

bool CSeniorSettingDlg::validate() {
    // Address and size pass once filtered; what can fail is the SN or ID length.
    if (QLineEdit* wrong = rule_->firstFailing()) {
        RefuseHexLength(this, wrong, snLength);
        return false;
    }
    const auto sn = ExchangeInteger(this, Edit(1157), -kStepLimit, kStepLimit);
    if (!sn) return false;
    const auto id = ExchangeInteger(this, Edit(1160), -kStepLimit, kStepLimit);
    if (!id) return false;
    snText = Edit(1156)->text();
    snStep = static_cast<int>(*sn);
    idText = Edit(1159)->text();
    idStep = static_cast<int>(*id);
    addressText = Edit(1187)->text();
    sizeText = Edit(1077)->text();
    return true;
}

}  // namespace quenlor
