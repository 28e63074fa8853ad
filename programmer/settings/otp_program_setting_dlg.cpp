#include "programmer/settings/otp_program_setting_dlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QTableWidget>

#include "platform/profile_store.h"
#include "programmer/settings/page_controls.h"

namespace quenlor {

namespace {

struct FlagCheck {
    int id;
    uint8_t bit;
};
constexpr FlagCheck kFlagChecks[] = {{1081, 0x04}, {1082, 0x02}, {1083, 0x01}, {1084, 0x10}};

}  // namespace

COtpProgramSettingDlg::COtpProgramSettingDlg(const SettingsContext& context, QWidget* parent)
    : CProgramSettingDlg(context, parent) {}

void COtpProgramSettingDlg::OnInitDialog() {
    Check(1080)->setEnabled(false);
    for (int id : {1085, 1160, 1086}) Check(id)->hide();
    EraseList()->hide();
    findChild<QGroupBox*>("1043")->hide();
    Check(1237)->hide();
    Check(1084)->setVisible(!isLink);
    const uint8_t flags = headFlags ? *headFlags : 0;
    for (const FlagCheck& f : kFlagChecks) Check(f.id)->setChecked(flags & f.bit);
}

bool COtpProgramSettingDlg::validate() {
    uint8_t flags = headFlags ? *headFlags : 0;
    for (const FlagCheck& f : kFlagChecks)
        flags = static_cast<uint8_t>(Check(f.id)->isChecked() ? flags | f.bit : flags & ~f.bit);
    pendingFlags_ = flags;
    return true;
}

void COtpProgramSettingDlg::commit() {
    if (!headFlags) return;
    // Only the page's own bits; the sheet writes the rolling-code bit after.
    uint8_t mask = 0;
    for (const FlagCheck& f : kFlagChecks) mask |= f.bit;
    *headFlags = static_cast<uint8_t>((*headFlags & ~mask) | (pendingFlags_ & mask));
}

void CMtpProgramSettingDlg::OnInitDialog() {
    COtpProgramSettingDlg::OnInitDialog();
    Check(1081)->setText(QStringLiteral("EEPROM"));
    Check(1237)->setVisible(isLink);
    Check(1237)->setChecked(emulatorRun && *emulatorRun);
}

bool CMtpProgramSettingDlg::validate() {
    pendingRun_ = Check(1237)->isChecked();
    return COtpProgramSettingDlg::validate();
}

void CMtpProgramSettingDlg::commit() {
    COtpProgramSettingDlg::commit();
    if (emulatorRun) *emulatorRun = pendingRun_;
    Context().profile.writeInt("Settings", "emulatorRunAfterProgram", pendingRun_ ? 1 : 0);
}

}  // namespace quenlor
