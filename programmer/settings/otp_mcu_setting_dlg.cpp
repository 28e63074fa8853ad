/*
 * Fills the OTP chip page's option table from the device file's option model and the option words
 * the sheet points at, and on commit turns each row's chosen value back into bits of its option
 * word. The MTP page adds the chip's old and new password: it formats them before the base
 * initialisation so the base puts them in the edits, and it checks and stores them only after the
 * base page has checked and written the options.
 */
#include "programmer/settings/otp_mcu_setting_dlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include "platform/language.h"
#include "platform/message_box_styles.h"
#include "platform/profile_store.h"
#include "platform/qt/table_columns.h"
#include "platform/qt/ui_services.h"
#include "programmer/burners/otp/otp_records.h"
#include "programmer/settings/custom_combo_box.h"
#include "programmer/settings/otp_rolling_code.h"
#include "programmer/settings/page_controls.h"

namespace quenlor {

namespace {

// The mode value in which the MTP password display check is disabled.
constexpr int kProductionMode = -1;
constexpr uint16_t kChipPasswordMax = 0x1FFF;

// Copies the little-endian cells into plain words, one per cell, in order.
std::vector<uint16_t> wordsOf(std::span<const Le16> cells) {
    std::vector<uint16_t> words;
    words.reserve(cells.size());
    for (const Le16& c : cells) words.push_back(c.get());
    return words;
}

}  // namespace

COtpMcuSettingDlg::COtpMcuSettingDlg(const SettingsContext& context, QWidget* parent)
    : CMcuSettingDlg(context, parent) {}

void COtpMcuSettingDlg::OnInitDialog() {
    // The base's password and IAP controls are not used here.
    FindNumbered<QGroupBox>(this, IDC_PASSWORD_GROUP)->hide();
    FindNumbered<QGroupBox>(this, IDC_IAP_GROUP)->hide();
    // The model is loaded for as many words as the page holds, with maxCodeSize as the word
    // address of option word 0.
    model_ = OtpOptionModel::Load(devicePath, maxCodeSize, optionWords.size());
    QTableWidget* list = OptionList();
    list->setFont(Context().dialogFont);
    const std::vector<uint16_t> words = wordsOf(optionWords);
    std::array<uint8_t, 8> chip{};
    // Without package bytes the chip's package is eight zero bytes, which the list then looks up
    // among the model's packages.
    if (packageBytes) std::copy(std::begin(packageBytes->values), std::end(packageBytes->values), chip.begin());
    // The package row's name follows the stored language, Chinese when none is stored.
    const int langId = Context().profile.getInt("Settings", "LANGID", kLangChinese);
    // Messages raised while filling, such as the unknown-package warning, are owned by the sheet's
    // parent when there is one.
    list_.Fill(list, model_, words, wordMask, chip, langId, Context().parent ? Context().parent : this);
    if (CCustomComboBox* reset = list_.ResetTimeBox()) reset->setEnabled(list_.ResetTimeEditable());
    list->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // Four tenths for the item, six for its value.
    shareColumns(*list, {4, 6});
    CMcuSettingDlg::OnInitDialog();
}

bool COtpMcuSettingDlg::validate() { return CMcuSettingDlg::validate(); }

void COtpMcuSettingDlg::commit() {
    std::vector<uint16_t> words = wordsOf(optionWords);
    const auto& boxes = list_.Boxes();
    // Fill made one box per model row in order, so index r pairs each box with its row; rows with
    // no selection or a word index past the words are left as read.
    for (size_t r = 0; r < model_.rows.size() && r < boxes.size(); ++r) {
        const OtpOptionRow& row = model_.rows[r];
        const int selected = boxes[r]->currentIndex();
        if (selected < 0 || row.wordIndex >= words.size()) continue;
        words[row.wordIndex] = row.Apply(words[row.wordIndex], static_cast<size_t>(selected));
    }
    // Complement items are applied after all rows so they see the final words.
    model_.ApplyComplements(words);
    for (size_t i = 0; i < words.size(); ++i) optionWords[i].set(words[i]);
    // The package is written only when the list has a package row; the pin count comes from the
    // model even when no package entry is chosen.
    if (packageBytes && list_.HasPackageRow()) {
        packageBytes->pins.set(model_.openShortPins);
        if (const auto chosen = list_.SelectedPackage())
            std::copy(chosen->begin(), chosen->end(), std::begin(packageBytes->values));
    }
}

void CMtpMcuSettingDlg::OnInitDialog() {
    passwordLength = 4;
    // Stored passwords become four upper-case hex digits, 0x1A2 giving "01A2", before the base
    // initialisation copies them into the edits.
    if (oldChipPassword) oldPassword = QString::asprintf("%04X", oldChipPassword->get());
    if (newChipPassword) newPassword = QString::asprintf("%04X", newChipPassword->get());
    COtpMcuSettingDlg::OnInitDialog();
    auto* group = FindNumbered<QGroupBox>(this, IDC_PASSWORD_GROUP);
    // Runs after the base, which hides the password group, so a chip with a password shows it
    // again.
    group->setVisible(hasChipPassword);
    FindNumbered<QLabel>(this, IDC_PASSWORD_RANGE)
        ->setText(QString::fromUtf8(pickText(langId, "范围：0x0000-0x1FFF", "Range：0x0000-0x1FFF")));
    // In production mode the display check cannot be ticked; the toggle then reapplies the echo
    // mode to both edits.
    PasswordDisplay()->setEnabled(mode != kProductionMode);
    TogglePasswordDisplay();
}

bool CMtpMcuSettingDlg::validate() {
    if (!COtpMcuSettingDlg::validate()) return false;
    // The base has already refused any edit not of exactly four hex digits; here each must also be
    // at most 0x1FFF, so "2000" is refused.
    if (!hasChipPassword) return true;
    const auto refuse = [this](const char* text) {
        // The same text in both languages.
        uiServices().messageBox(this, QString::fromUtf8(text), {}, MB_OK);
        return false;
    };
    const auto next = ParseChipPassword(newPassword.toStdString());
    const auto old = ParseChipPassword(oldPassword.toStdString());
    if (!next || !old) return refuse("格式错误，请输入十六进制");
    if (*next > kChipPasswordMax) return refuse("请确保新密码在范围 0 ~ 1FFF内");
    if (*old > kChipPasswordMax) return refuse("请确保旧密码在范围 0 ~ 1FFF内");
    old_ = *old;
    new_ = *next;
    return true;
}

void CMtpMcuSettingDlg::commit() {
    COtpMcuSettingDlg::commit();
    // The options are written first; the passwords only on chips that have one.
    if (!hasChipPassword) return;
    if (oldChipPassword) oldChipPassword->set(old_);
    if (newChipPassword) newChipPassword->set(new_);
}

}  // namespace quenlor
