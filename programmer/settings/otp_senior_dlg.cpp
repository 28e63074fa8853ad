/*
 * Builds and runs the OTP advanced page: a rolling-code group with up to four address/data pairs,
 * and eight calibration rows with a 5V/3V choice each. The sheet supplies roll, the calibration
 * pointers and burnMode before OnInitDialog. The enable and length handlers first copy the edits
 * into roll and then redraw from it. validate builds a new code from the controls, rejects
 * duplicate addresses, gathers the calibration masks and only then replaces roll. commit writes
 * just those masks to calibrationTarget, and the rolling code stays in roll for the sheet.
 */
#include "programmer/settings/otp_senior_dlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>
#include <initializer_list>

#include "platform/message_box_styles.h"
#include "platform/qt/ui_services.h"
#include "programmer/burners/otp/otp_records.h"
#include "programmer/core/burner.h"
#include "programmer/settings/hex_entry.h"
#include "programmer/settings/page_controls.h"

namespace quenlor {

namespace {

// The burnMode under which the IRC calibration row may be changed.
constexpr int kServiceMode = 3;
constexpr const char* kIrcCalibration = "IRC校准";

// An empty text gives 0, and so does text that QString::toUInt cannot parse as hex; for example,
// "1A" gives 26.
uint32_t hexValue(const QString& text) { return text.isEmpty() ? 0 : text.toUInt(nullptr, 16); }

}  // namespace

bool IsOtpCalibrationName(const std::string& name) {
    for (const char* known : {"IRC校准", "1.7M校准", "2.4M校准", "3.0M校准", "3.3M校准"})
        if (name == known) return true;
    return false;
}

COtpSeniorDlg::COtpSeniorDlg(const SettingsContext& context, QWidget* parent) : SettingsPage(context, true, parent) {
    setObjectName("196");
    auto* group = Numbered(new QGroupBox(TemplateText("滚码", "RollCode"), this), IDC_ROLL_GROUP);
    auto* grid = new QGridLayout(group);
    grid->addWidget(Numbered(new QCheckBox(TemplateText("使能", "Enable"), group), IDC_ROLL_ENABLE), 0, 0);
    auto* kinds = new QButtonGroup(group);
    auto* movlw = Numbered(new QRadioButton(QStringLiteral("MOVLW"), group), IDC_MOVLW);
    auto* retlw = Numbered(new QRadioButton(QStringLiteral("RETLW"), group), IDC_RETLW);
    kinds->addButton(movlw);
    kinds->addButton(retlw);
    grid->addWidget(movlw, 0, 1);
    grid->addWidget(retlw, 0, 2);
    grid->addWidget(Numbered(new QLabel(TemplateText("长度：", "Length:"), group), IDC_LENGTH_LABEL), 1, 0);
    length_ = Numbered(new QComboBox(group), IDC_LENGTH);
    grid->addWidget(length_, 1, 1);
    grid->addWidget(Numbered(new QLabel(TemplateText("跨度：", "Span:"), group), IDC_SPAN_LABEL), 1, 2);
    grid->addWidget(Numbered(new QLineEdit(group), IDC_SPAN), 1, 3);
    // Columns BYTE3 to BYTE0, left to right.
    for (int i = 0; i < 4; ++i) {
        // BYTE0 lands in column 4 and BYTE3 in column 1; column 0 holds the row labels.
        const int column = 4 - i;
        grid->addWidget(Numbered(new QLabel(QStringLiteral("BYTE%1").arg(i), group), kByteLabels[i]), 2, column);
        grid->addWidget(Numbered(new QLineEdit(group), kAddressEdits[i]), 3, column);
        grid->addWidget(Numbered(new QLineEdit(group), kDataEdits[i]), 4, column);
    }
    grid->addWidget(Numbered(new QLabel(TemplateText("地址：", "Address:"), group), IDC_ADDRESS_LABEL), 3, 0);
    grid->addWidget(Numbered(new QLabel(TemplateText("数据：", "Data:"), group), IDC_DATA_LABEL), 4, 0);

    auto* calibration =
        Numbered(new QGroupBox(TemplateText("校准设置", "Calibration Setting"), this), IDC_CALIBRATION_GROUP);
    auto* caliGrid = new QGridLayout(calibration);
    for (int i = 0; i < 8; ++i) {
        caliGrid->addWidget(Numbered(new QCheckBox(calibration), IDC_CALI1 + i), i, 0);
        // One button group per row keeps each row's 5V/3V choice exclusive without affecting the
        // other rows.
        auto* pair = new QButtonGroup(calibration);
        auto* five = Numbered(new QRadioButton(QStringLiteral("5V"), calibration), kFiveVolt[static_cast<size_t>(i)]);
        auto* three =
            Numbered(new QRadioButton(QStringLiteral("3V"), calibration), kThreeVolt[static_cast<size_t>(i)]);
        pair->addButton(five);
        pair->addButton(three);
        caliGrid->addWidget(five, i, 1);
        caliGrid->addWidget(three, i, 2);
    }
    auto* layout = new QGridLayout(this);
    layout->addWidget(group, 0, 0);
    layout->addWidget(calibration, 0, 1);
    layout->setRowStretch(1, 1);

    // The typing limits match two hex digits for a byte and four for a word address.
    new TypingLimit(Edit(IDC_SPAN), 2);
    for (int id : kAddressEdits) new TypingLimit(Edit(id), 4);
    for (int id : kDataEdits) new TypingLimit(Edit(id), 2);
    for (int id : {IDC_BYTE3_ADDRESS, IDC_BYTE2_ADDRESS, IDC_BYTE1_ADDRESS, IDC_BYTE0_ADDRESS, IDC_BYTE3_DATA,
                   IDC_BYTE2_DATA, IDC_BYTE1_DATA, IDC_BYTE0_DATA, IDC_SPAN})
        InstallHexFilter(Edit(id));
    // Item index = length - 1, which OnInitDialog and the length handler both rely on.
    for (int n = 1; n <= kOtpRollMaxLength; ++n) length_->addItem(QString::number(n));
    connect(Check(IDC_ROLL_ENABLE), &QCheckBox::clicked, this, [this] {
        // The edits are copied first because RefreshRollCodeControls rewrites every edit from
        // roll, and would otherwise drop typed values.
        takeRollEdits();
        roll.enabled = Check(IDC_ROLL_ENABLE)->isChecked();
        RefreshRollCodeControls();
    });
    // activated fires only on a user choice, so setCurrentIndex in OnInitDialog does not run this
    // handler.
    connect(length_, &QComboBox::activated, this, [this](int index) {
        takeRollEdits();
        roll.length = index + 1;
        RefreshRollCodeControls();
    });
    ApplyDialogFont();
}

QLineEdit* COtpSeniorDlg::Edit(int id) const { return FindNumbered<QLineEdit>(this, id); }
QCheckBox* COtpSeniorDlg::Check(int id) const { return FindNumbered<QCheckBox>(this, id); }
QRadioButton* COtpSeniorDlg::Radio(int id) const { return FindNumbered<QRadioButton>(this, id); }
// at() throws for a row outside 0 to 7.
QRadioButton* COtpSeniorDlg::FiveVolt(int row) const { return Radio(kFiveVolt.at(static_cast<size_t>(row))); }
QRadioButton* COtpSeniorDlg::ThreeVolt(int row) const { return Radio(kThreeVolt.at(static_cast<size_t>(row))); }

bool COtpSeniorDlg::FilterHexInput(int control) {
    QLineEdit* edit = Edit(control);
    // A control that is not a line edit gives false.
    return edit && quenlor::FilterHexInput(edit);
}

void COtpSeniorDlg::OnInitDialog() {
    // The clamp keeps setCurrentIndex and the enabled edits within four rows.
    roll.length = std::clamp(roll.length, 1, kOtpRollMaxLength);
    Check(IDC_ROLL_ENABLE)->setChecked(roll.enabled);
    RefreshRollCodeControls();
    // A kind that is neither MOVLW nor RETLW leaves both buttons unchecked, and validate then
    // stores MOVLW.
    Radio(IDC_MOVLW)->setChecked(roll.kind == kRollKindMovlw);
    Radio(IDC_RETLW)->setChecked(roll.kind == kRollKindRetlw);
    length_->setCurrentIndex(roll.length - 1);
    Edit(IDC_SPAN)->setText(QString::asprintf("%02X", roll.span));

    // Every calibration row starts disabled, so rows that the loop below skips stay disabled and
    // unlabelled.
    for (int i = 0; i < 8; ++i) {
        Check(IDC_CALI1 + i)->setEnabled(false);
        FiveVolt(i)->setEnabled(false);
        ThreeVolt(i)->setEnabled(false);
    }
    // Without both pointers, the calibration group stays entirely disabled.
    if (!calibrationSelection || !calibrationEntries) return;
    const CaliBrate& sel = *calibrationSelection;
    // At most eight rows exist, however large the count.
    for (int i = 0; i < std::min<int>(sel.count, 8); ++i) {
        const CalibrateInfo& entry = calibrationEntries[i];
        if (!entry.calibreEnable || !IsOtpCalibrationName(entry.name)) continue;
        // The IRC row is still shown and checked outside service mode, but it cannot be changed
        // there.
        const bool enabled = entry.name != kIrcCalibration || burnMode == kServiceMode;
        QCheckBox* check = Check(IDC_CALI1 + i);
        check->setText(QString::fromStdString(entry.name));
        check->setChecked(CaliBrate::Bit(sel.enableMask, static_cast<size_t>(i)));
        check->setEnabled(enabled);
        // A set voltage bit means 3V, and a clear bit means 5V.
        const bool three = CaliBrate::Bit(sel.voltageMask, static_cast<size_t>(i));
        FiveVolt(i)->setChecked(!three);
        ThreeVolt(i)->setChecked(three);
        FiveVolt(i)->setEnabled(enabled);
        ThreeVolt(i)->setEnabled(enabled);
    }
}

void COtpSeniorDlg::takeRollEdits() {
    for (size_t k = 0; k < kAddressEdits.size(); ++k) {
        QLineEdit* address = Edit(kAddressEdits[k]);
        // Only rows enabled below the current length are copied; disabled rows are blank and would
        // read as 0.
        if (!address->isEnabled()) continue;
        roll.addresses[k] = static_cast<uint16_t>(hexValue(address->text()));
        roll.data[k] = static_cast<uint8_t>(hexValue(Edit(kDataEdits[k])->text()));
    }
}

void COtpSeniorDlg::RefreshRollCodeControls() {
    for (QWidget* w : std::initializer_list<QWidget*>{Radio(IDC_MOVLW), Radio(IDC_RETLW), length_, Edit(IDC_SPAN)})
        w->setEnabled(roll.enabled);
    for (int i = 0; i < kOtpRollMaxLength; ++i) {
        const auto k = static_cast<size_t>(i);
        QLineEdit* address = Edit(kAddressEdits[k]);
        QLineEdit* data = Edit(kDataEdits[k]);
        const bool on = roll.enabled && i < roll.length;
        address->setEnabled(on);
        data->setEnabled(on);
        // Disabled rows are blanked, and enabled ones are refilled from roll in fixed-width hex.
        address->setText(on ? QString::asprintf("%04X", roll.addresses[k]) : QString());
        data->setText(on ? QString::asprintf("%02X", roll.data[k]) : QString());
    }
}

bool COtpSeniorDlg::validate() {
    // The code is built in a copy so that a rejected page leaves roll unchanged.
    OtpRollingCode next = roll;
    next.kind = Radio(IDC_RETLW)->isChecked() ? kRollKindRetlw : kRollKindMovlw;
    next.span = static_cast<uint8_t>(hexValue(Edit(IDC_SPAN)->text()));
    for (int i = 0; i < kOtpRollMaxLength; ++i) {
        const auto k = static_cast<size_t>(i);
        // All four rows are read, and blank disabled ones give 0; only the first length addresses
        // are checked for duplicates and later written.
        next.addresses[k] = static_cast<uint16_t>(hexValue(Edit(kAddressEdits[k])->text()));
        next.data[k] = static_cast<uint8_t>(hexValue(Edit(kDataEdits[k])->text()));
    }
    next.enabled = Check(IDC_ROLL_ENABLE)->isChecked();
    // For example, length 2 with both addresses 0x0100 reports indexes 0 and 1 and the address
    // 0x0100.
    if (const auto same = FindDuplicateRollAddress(next)) {
        // The same text in both languages.
        const QString text = QString::fromUtf8("滚码地址%1和滚码地址%2相同，都是0x%3！")
                                 .arg(same->first)
                                 .arg(same->second)
                                 .arg(QString::asprintf("%04X", same->address));
        uiServices().messageBox(this, text, {}, MB_OK | MB_ICONWARNING);
        // Returning false keeps the page open with the user's edits intact.
        return false;
    }
    // Starting from the current masks keeps the bits of entries that are not enabled and of rows
    // beyond the count.
    selected_ = calibrationSelection ? calibrationSelection->enableMask : 0;
    voltage_ = calibrationSelection ? calibrationSelection->voltageMask : 0;
    if (calibrationSelection && calibrationEntries) {
        for (int i = 0; i < std::min<int>(calibrationSelection->count, 8); ++i) {
            // Entries with calibreEnable off keep their bits from the selection.
            if (!calibrationEntries[i].calibreEnable) continue;
            CaliBrate::SetBit(selected_, static_cast<size_t>(i), Check(IDC_CALI1 + i)->isChecked());
            CaliBrate::SetBit(voltage_, static_cast<size_t>(i), ThreeVolt(i)->isChecked());
        }
    }
    // roll is replaced only after every check passes.
    roll = next;
    return true;
}

void COtpSeniorDlg::commit() {
    // Without a target, the masks that validate gathered are not written anywhere.
    if (!calibrationTarget) return;
    calibrationTarget->enableMask = selected_;
    calibrationTarget->voltageMask = voltage_;
}

}  // namespace quenlor
