/*
 * Edits the operation bits of head byte 0 for the OTP burn page, and the MTP subclass adds the
 * emulator-run switch. OnInitDialog hides or disables the controls these chips lack and checks
 * boxes from headFlags. validate only gathers the checks into pendingFlags_. commit then merges
 * the page's own bits into headFlags, so the head byte changes only after validation succeeds. The
 * MTP overrides call the base first or last, so the base's flag handling always runs.
 */
#include "programmer/settings/otp_program_setting_dlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QTableWidget>

#include "platform/profile_store.h"
#include "programmer/settings/page_controls.h"

namespace quenlor {

namespace {

// A check box's control id paired with its bit in the head byte.
struct FlagCheck {
    int id;
    uint8_t bit;
};
// OnInitDialog, validate and commit all walk this one table, so an entry added here is loaded,
// gathered and merged alike.
constexpr FlagCheck kFlagChecks[] = {{CProgramSettingDlg::IDC_BLANK, 0x04},
                                     {CProgramSettingDlg::IDC_PROGRAM, 0x02},
                                     {CProgramSettingDlg::IDC_VERIFY, 0x01},
                                     {CProgramSettingDlg::IDC_OFFLINE_BURNING, 0x10}};

}  // namespace

COtpProgramSettingDlg::COtpProgramSettingDlg(const SettingsContext& context, QWidget* parent)
    : CProgramSettingDlg(context, parent) {}

void COtpProgramSettingDlg::OnInitDialog() {
    Check(IDC_ERASE)->setEnabled(false);
    for (int id : {IDC_EEPROM, IDC_OPTION, IDC_RUN_AFTER_BURN}) Check(id)->hide();
    EraseList()->hide();
    FindNumbered<QGroupBox>(this, IDC_ERASE_GROUP)->hide();
    Check(IDC_EMULATOR_RUN)->hide();
    Check(IDC_OFFLINE_BURNING)->setVisible(!isLink);
    // Without a head byte, every check starts cleared.
    const uint8_t flags = headFlags ? *headFlags : 0;
    for (const FlagCheck& f : kFlagChecks) Check(f.id)->setChecked(flags & f.bit);
}

bool COtpProgramSettingDlg::validate() {
    // Starting from the current head byte keeps the bits that do not belong to the page in
    // pendingFlags_.
    uint8_t flags = headFlags ? *headFlags : 0;
    for (const FlagCheck& f : kFlagChecks)
        flags = static_cast<uint8_t>(Check(f.id)->isChecked() ? flags | f.bit : flags & ~f.bit);
    pendingFlags_ = flags;
    return true;
}

void COtpProgramSettingDlg::commit() {
    // Without a head byte nothing is written, although validate still returned true.
    if (!headFlags) return;
    // Only the page's own bits; the sheet writes the rolling-code bit after.
    uint8_t mask = 0;
    // The mask is 0x04 | 0x02 | 0x01 | 0x10 = 0x17, so bits 3, 5, 6 and 7 of the head keep their
    // values.
    for (const FlagCheck& f : kFlagChecks) mask |= f.bit;
    *headFlags = static_cast<uint8_t>((*headFlags & ~mask) | (pendingFlags_ & mask));
}

void CMtpProgramSettingDlg::OnInitDialog() {
    COtpProgramSettingDlg::OnInitDialog();
    Check(IDC_BLANK)->setText(QStringLiteral("EEPROM"));
    Check(IDC_EMULATOR_RUN)->setVisible(isLink);
    // A null emulatorRun shows the switch unchecked.
    Check(IDC_EMULATOR_RUN)->setChecked(emulatorRun && *emulatorRun);
}

bool CMtpProgramSettingDlg::validate() {
    // Read before the base's validate, which always returns true.
    pendingRun_ = Check(IDC_EMULATOR_RUN)->isChecked();
    return COtpProgramSettingDlg::validate();
}

void CMtpProgramSettingDlg::commit() {
    COtpProgramSettingDlg::commit();
    if (emulatorRun) *emulatorRun = pendingRun_;
    // The profile is written even when emulatorRun is null.
    Context().profile.writeInt("Settings", "emulatorRunAfterProgram", pendingRun_ ? 1 : 0);
}

}  // namespace quenlor
