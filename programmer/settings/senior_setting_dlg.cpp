/*
 * Builds the "Advanced Setting" page: roll-code, scanner and file groups stacked in the left
 * column, the calibration group filling the right, every control found later by its number. Typing
 * limits and hex filters shape what the edits accept, and a leave rule checks the SN, ID, address
 * and size when focus goes. OnInitDialog copies the page's fields into the edits; validate copies
 * them back only once every check has passed, so a refusal leaves the fields as they were.
 */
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

// Both ends of the range each step is read against in validate, negated for the lower one.
constexpr long long kStepLimit = 65535;

// A labelled edit on one line of a grid.
QLineEdit* addEdit(QGridLayout* grid, QWidget* group, const ControlText& label, int editId, int line) {
    // The label and the edit each carry their own number and are children of the group, so
    // FindNumbered on the page reaches both; the edit is returned so a caller can adjust it, as
    // the file name does with centring.
    grid->addWidget(Numbered(new QLabel(TemplateText(label), group), label.id), line, 0);
    auto* edit = Numbered(new QLineEdit(group), editId);
    grid->addWidget(edit, line, 1);
    return edit;
}

}  // namespace

CSeniorSettingDlg::CSeniorSettingDlg(const SettingsContext& context, QWidget* parent)
    : SettingsPage(context, true, parent) {
    setObjectName("193");
    auto* roll = Numbered(new QGroupBox(TemplateText("滚码", "RollCode"), this), IDC_ROLL_GROUP);
    auto* rollGrid = new QGridLayout(roll);
    addEdit(rollGrid, roll, {IDC_SN_LABEL, "初值[SN]:", "InitialValue[SN]:"}, IDC_SN, 0);
    addEdit(rollGrid, roll, {IDC_SN_STEP_LABEL, "步长:", "Step:"}, IDC_SN_STEP, 1);
    rollGrid->addWidget(Numbered(new QCheckBox(TemplateText("启用滚码", "Enable RollCode"), roll), IDC_ROLL_ENABLE), 2,
                        0, 1, 2);

    auto* scanner = Numbered(new QGroupBox(TemplateText("扫码枪", "Barcode Scanner"), this), IDC_SCANNER_GROUP);
    auto* scanGrid = new QGridLayout(scanner);
    addEdit(scanGrid, scanner, {IDC_ID_LABEL, "初值[ID]:", "InitialValue[ID]:"}, IDC_ID, 0);
    addEdit(scanGrid, scanner, {IDC_ID_STEP_LABEL, "步长:", "Step:"}, IDC_ID_STEP, 1);
    addEdit(scanGrid, scanner, {IDC_ADDRESS_LABEL, "地址：", "Address:"}, IDC_ADDRESS, 2);
    addEdit(scanGrid, scanner, {IDC_SIZE_LABEL, "大小：", "Size:"}, IDC_SIZE, 3);

    auto* file = Numbered(new QGroupBox(TemplateText("文件", "File"), this), IDC_FILE_GROUP);
    auto* fileGrid = new QGridLayout(file);
    addEdit(fileGrid, file, {IDC_FILE_NAME_LABEL, "文件名:", "File Name:"}, IDC_FILE_NAME, 0)
        ->setAlignment(Qt::AlignCenter);

    auto* calibration =
        Numbered(new QGroupBox(TemplateText("校准设置", "Calibration Setting"), this), IDC_CALIBRATION_GROUP);
    auto* caliGrid = new QGridLayout(calibration);
    // One row per calibration check, with its own button group for the 5V/3V pair: radios sharing
    // the group box as parent would otherwise all be exclusive together, leaving one choice for
    // all eight rows.
    for (int i = 0; i < 8; ++i) {
        // The family names the checks.
        caliGrid->addWidget(Numbered(new QCheckBox(calibration), IDC_CALI1 + i), i, 0);
        auto* pair = new QButtonGroup(calibration);
        for (int k = 0; k < 2; ++k) {
            auto* radio = Numbered(new QRadioButton(k == 0 ? QStringLiteral("5V") : QStringLiteral("3V"), calibration),
                                   kCalibrationRadios[i][k]);
            pair->addButton(radio);
            caliGrid->addWidget(radio, i, 1 + k);
        }
    }
    // Row 8, under the eight calibration rows, with the combo spanning both radio columns.
    caliGrid->addWidget(
        Numbered(new QLabel(TemplateText("电压选择:", "Voltage selection:"), calibration), IDC_VOLTAGE_LABEL), 8, 0);
    voltage_ = Numbered(new QComboBox(calibration), IDC_VOLTAGE);
    caliGrid->addWidget(voltage_, 8, 1, 1, 2);

    auto* layout = new QGridLayout(this);
    layout->addWidget(roll, 0, 0);
    layout->addWidget(scanner, 1, 0);
    layout->addWidget(file, 2, 0);
    // The calibration group spans rows 0 to 2 so it stands beside all three left-hand groups.
    layout->addWidget(calibration, 0, 1, 3, 1);

    // The steps take typed digits only; a negative step comes from the record.
    // The SN and its step take 16 characters.
    new TypingLimit(Edit(IDC_SN), 16);
    new TypingLimit(Edit(IDC_SN_STEP), 16, true);
    new TypingLimit(Edit(IDC_ID_STEP), 0, true);
    for (int id : {IDC_ADDRESS, IDC_SIZE, IDC_SN, IDC_ID}) InstallHexFilter(Edit(id));
    rule_ = new EditLeaveRule(this);
    // With snLength 8, the SN must hold exactly 8 hex digits; snLength 0 turns the check off.
    rule_->add(Edit(IDC_SN), [this] { return snLength == 0 || HasHexLength(Edit(IDC_SN)->text(), snLength); });
    // Goes through the virtual OnIdKillFocus so a family's override decides the ID rule.
    rule_->add(Edit(IDC_ID), [this] { return OnIdKillFocus(); });
    for (int id : {IDC_ADDRESS, IDC_SIZE})
        rule_->add(Edit(id), [this, id] { return CheckHexField(id, Edit(id)->text()); });
    connect(Check(IDC_ROLL_ENABLE), &QCheckBox::clicked, this, [this] { OnEnableRollCodeClicked(); });
    ApplyDialogFont();
}

QLineEdit* CSeniorSettingDlg::Edit(int id) const { return FindNumbered<QLineEdit>(this, id); }
QCheckBox* CSeniorSettingDlg::Check(int id) const { return FindNumbered<QCheckBox>(this, id); }
QRadioButton* CSeniorSettingDlg::Radio(int id) const { return FindNumbered<QRadioButton>(this, id); }

void CSeniorSettingDlg::OnInitDialog() {
    const QFont consolas(QStringLiteral("Consolas"), 12);
    for (int id : {IDC_SN, IDC_SN_STEP}) Edit(id)->setFont(consolas);
    Edit(IDC_SN)->setText(snText);
    // The steps are shown as decimal text, which validate reads back.
    Edit(IDC_SN_STEP)->setText(QString::number(snStep));
    Edit(IDC_ID)->setText(idText);
    Edit(IDC_ID_STEP)->setText(QString::number(idStep));
    Edit(IDC_ADDRESS)->setText(addressText);
    Edit(IDC_SIZE)->setText(sizeText);
}

// Does nothing in the base; families override it.
void CSeniorSettingDlg::OnEnableRollCodeClicked() {}

bool CSeniorSettingDlg::OnIdKillFocus() { return snLength == 0 || HasHexLength(Edit(IDC_ID)->text(), snLength); }

void CSeniorSettingDlg::OnEnableFields(bool enable) {
    for (int id : {IDC_SN, IDC_SN_STEP, IDC_ID, IDC_ID_STEP}) Edit(id)->setEnabled(enable);
}

bool CSeniorSettingDlg::CheckHexField(int control, const QString& text) {
    return quenlor::CheckHexField(Edit(control), text);
}

bool CSeniorSettingDlg::validate() {
    // Address and size pass once filtered; what can fail is the SN or ID length.
    if (QLineEdit* wrong = rule_->firstFailing()) {
        // The first edit that fails its rule is refused with a message naming the length expected.
        RefuseHexLength(this, wrong, snLength);
        return false;
    }
    // Each step must read as an integer in -65535..65535; a failure returns before any field is
    // assigned.
    const auto sn = ExchangeInteger(this, Edit(IDC_SN_STEP), -kStepLimit, kStepLimit);
    if (!sn) return false;
    const auto id = ExchangeInteger(this, Edit(IDC_ID_STEP), -kStepLimit, kStepLimit);
    if (!id) return false;
    snText = Edit(IDC_SN)->text();
    // The range keeps the value within int.
    snStep = static_cast<int>(*sn);
    idText = Edit(IDC_ID)->text();
    idStep = static_cast<int>(*id);
    addressText = Edit(IDC_ADDRESS)->text();
    sizeText = Edit(IDC_SIZE)->text();
    return true;
}

}  // namespace quenlor
