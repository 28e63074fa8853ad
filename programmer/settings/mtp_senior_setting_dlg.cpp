/*
 * Extends the advanced page for MTP chips with the rolling-code SN, step and start address, up to
 * eight calibration choices and an optional supply voltage. OnInitDialog reads through the
 * pointers the sheet set, validate checks the edits and keeps the results in private members, and
 * commit writes those members back through the same pointers, so commit relies on a validate that
 * returned true. A start address whose four code words are not blank turns the rolling code off
 * and refuses that OK.
 */
#include "programmer/settings/mtp_senior_setting_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <algorithm>

#include "platform/language.h"
#include "platform/message_box_styles.h"
#include "platform/qt/ui_services.h"
#include "programmer/burners/otp/mtp_records.h"
#include "programmer/burners/otp/otp_records.h"
#include "programmer/settings/hex_entry.h"
#include "programmer/settings/hex_text.h"
#include "programmer/settings/otp_rolling_code.h"
#include "programmer/settings/page_controls.h"

namespace quenlor {

CMtpSeniorSettingDlg::CMtpSeniorSettingDlg(const SettingsContext& context, QWidget* parent)
    : CSeniorSettingDlg(context, parent) {
    // The start address lives with the rolling code; the scanner's group goes.
    auto* roll = static_cast<QGridLayout*>(FindNumbered<QGroupBox>(this, IDC_ROLL_GROUP)->layout());
    // The ID label and edit move into row 3 of the rolling group's grid, below the rows already
    // there.
    roll->addWidget(FindNumbered<QLabel>(this, IDC_ID_LABEL), 3, 0);
    roll->addWidget(Edit(IDC_ID), 3, 1);
    for (int id : {IDC_SCANNER_GROUP, IDC_FILE_GROUP}) FindNumbered<QWidget>(this, id)->hide();
    // The step edit takes at most six characters and the address edit at most four.
    new TypingLimit(Edit(IDC_SN_STEP), 6, true);
    new TypingLimit(Edit(IDC_ID), 4);
}

void CMtpSeniorSettingDlg::OnInitDialog() {
    // Without a rolling block a default one supplies the SN length, SN text and step, so the page
    // still opens.
    const RolCode empty{};
    const RolCode& block = rolling ? *rolling : empty;
    snLength = static_cast<uint8_t>(MtpSnTextLength(block, wordWidth));
    new TypingLimit(Edit(IDC_SN), snLength);
    FindNumbered<QLabel>(this, IDC_ID_LABEL)
        ->setText(QString::fromUtf8(pickText(langId, "起始地址:", "Start Address:")));
    snText = QString::fromStdString(MtpSnText(block, wordWidth));
    // The two address bytes, high first, become four hex digits: bytes 0x01 and 0x2A give "012A".
    idText = startAddress ? QString::asprintf("%02X%02X", startAddress->rolCodeAddress[0],
                                              startAddress->rolCodeAddress[1])
                          : QString();
    snStep = MtpStep(block);
    // The rolling code counts as on only when the head flags exist and hold kOtpFlagRolCode; the
    // SN, step and address edits follow that state.
    const bool on = headFlags && (*headFlags & kOtpFlagRolCode);
    Check(IDC_ROLL_ENABLE)->setChecked(on);
    for (int id : {IDC_SN, IDC_SN_STEP, IDC_ID}) Edit(id)->setEnabled(on);

    // All eight calibration checks and radio pairs start disabled; only entries below the
    // selection's count, capped at 8, with calibreEnable set are enabled again below.
    for (int i = 0; i < 8; ++i) {
        Check(IDC_CALI1 + i)->setEnabled(false);
        for (int id : kCalibrationRadios[i]) Radio(id)->setEnabled(false);
    }
    if (calibrationSelection && calibrationEntries) {
        for (int i = 0; i < std::min<int>(calibrationSelection->count, 8); ++i) {
            const CalibrateInfo& entry = calibrationEntries[i];
            if (!entry.calibreEnable) continue;
            const auto k = static_cast<size_t>(i);
            QCheckBox* check = Check(IDC_CALI1 + i);
            check->setEnabled(true);
            check->setText(QString::fromStdString(entry.name));
            check->setChecked(CaliBrate::Bit(calibrationSelection->enableMask, k));
            // A set voltage-mask bit checks the second radio of the pair, a clear one the first.
            const bool three = CaliBrate::Bit(calibrationSelection->voltageMask, k);
            Radio(kCalibrationRadios[k][0])->setEnabled(true);
            Radio(kCalibrationRadios[k][1])->setEnabled(true);
            Radio(kCalibrationRadios[k][0])->setChecked(!three);
            Radio(kCalibrationRadios[k][1])->setChecked(three);
        }
    }
    if (hasSupplyChoice) {
        VoltageCombo()->clear();
        VoltageCombo()->addItems({QStringLiteral("3.3V"), QStringLiteral("5.0V")});
        // A missing stored index, or one of 2 or more, falls back to the first entry, 3.3V.
        VoltageCombo()->setCurrentIndex(supplyIndex && *supplyIndex < 2 ? *supplyIndex : 0);
    } else {
        VoltageCombo()->hide();
        FindNumbered<QLabel>(this, IDC_VOLTAGE_LABEL)->hide();
    }
    CSeniorSettingDlg::OnInitDialog();
}

void CMtpSeniorSettingDlg::OnEnableRollCodeClicked() {
    const bool on = Check(IDC_ROLL_ENABLE)->isChecked();
    for (int id : {IDC_SN, IDC_SN_STEP, IDC_ID}) Edit(id)->setEnabled(on);
}

bool CMtpSeniorSettingDlg::OnIdKillFocus() { return true; }

bool CMtpSeniorSettingDlg::validate() {
    // The base checks come first; a refusal there ends validation before any of this page's
    // checks.
    if (!CSeniorSettingDlg::validate()) return false;
    const bool on = Check(IDC_ROLL_ENABLE)->isChecked();
    const auto refuse = [this](const char* text) {
        // The same text in both languages.
        uiServices().messageBox(this, QString::fromUtf8(text), {}, MB_OK | MB_ICONWARNING);
        return false;
    };
    if (on && snStep == 0) return refuse("步长不能为0");
    // A short address is padded with leading zeros: "2A" becomes "002A", read as bytes 0x00 and
    // 0x2A, so start is 0x002A.
    const QString id = idText.rightJustified(4, QLatin1Char('0'));
    uint8_t address[2] = {};
    ReadHexPairs(id.toStdString(), address, 2);
    const auto start = static_cast<uint16_t>(address[0] << 8 | address[1]);
    // The blank check runs only when it was requested and the rolling code is on; with no code
    // words an empty span is passed.
    if (checkRollingArea && on &&
        !MtpRollingAreaBlank(codeWords ? std::span<const uint16_t>(*codeWords) : std::span<const uint16_t>(),
                             codeWordCount, start, wordWidth)) {
        // The next OK goes through with the rolling code off.
        Check(IDC_ROLL_ENABLE)->setChecked(false);
        OnEnableRollCodeClicked();
        // Lists the four word addresses from start as lowercase four-digit hex, for start 0x002A
        // from 0x002a through 0x002d.
        const QString text = QString::fromUtf8("滚码设置失败，请检查地址0x%1、0x%2、0x%3、0x%4")
                                 .arg(QString::asprintf("%04x", start))
                                 .arg(QString::asprintf("%04x", start + 1))
                                 .arg(QString::asprintf("%04x", start + 2))
                                 .arg(QString::asprintf("%04x", start + 3));
        uiServices().messageBox(this, text, {}, MB_OK | MB_ICONWARNING);
        return false;
    }
    rollingOn_ = on;
    start_ = start;
    // Both masks start from the stored ones, so bits of entries that are disabled or beyond the
    // count keep their stored values; only enabled entries take their check and second-radio
    // states.
    selected_ = calibrationSelection ? calibrationSelection->enableMask : 0;
    voltage_ = calibrationSelection ? calibrationSelection->voltageMask : 0;
    if (calibrationSelection && calibrationEntries) {
        for (int i = 0; i < std::min<int>(calibrationSelection->count, 8); ++i) {
            if (!calibrationEntries[i].calibreEnable) continue;
            const auto k = static_cast<size_t>(i);
            CaliBrate::SetBit(selected_, k, Check(IDC_CALI1 + i)->isChecked());
            CaliBrate::SetBit(voltage_, k, Radio(kCalibrationRadios[k][1])->isChecked());
        }
    }
    // With no supply choice the combo is hidden but still read; commit then ignores supply_.
    supply_ = VoltageCombo()->currentIndex();
    return true;
}

void CMtpSeniorSettingDlg::commit() {
    // The rolling-code flag is set or cleared while the other head flag bits are kept.
    if (headFlags)
        *headFlags = static_cast<uint8_t>(rollingOn_ ? *headFlags | kOtpFlagRolCode : *headFlags & ~kOtpFlagRolCode);
    if (rolling) WriteMtpRolling(*rolling, snText.toStdString(), snStep);
    if (startAddress) startAddress->SetRolCodeAddress(start_);
    if (calibrationSelection) {
        calibrationSelection->enableMask = selected_;
        calibrationSelection->voltageMask = voltage_;
    }
    // A combo with no current entry gives -1, which leaves the stored index as it was.
    if (hasSupplyChoice && supplyIndex && supply_ >= 0) *supplyIndex = static_cast<uint8_t>(supply_);
}

}  // namespace quenlor
