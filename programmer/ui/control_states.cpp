#include "programmer/ui/control_states.h"

#include "programmer/core/resource_texts.h"

namespace quenlor {

ControlStates ComputeControlStates(const ControlInputs& in) {
    ControlStates s;
    const bool idle = !in.busy;
    s.deviceCombo = idle;
    s.portCombo = idle;
    // Choosing another chip is how the user leaves a family without a burner.
    s.chipChoice = idle;
    const bool files = idle && in.hasBurner;
    s.open = files;
    s.save = files;
    s.pinAssignment = files;

    // A programmer in its boot loader takes only the firmware update.
    // Nor a chip whose device file did not load: its geometry would be a guess.
    const bool work = files && !in.bootloaderPort && in.facts.deviceReady;
    const bool link = in.device == "LINK";
    const int f = in.hasBurner ? in.family : -1;
    const int mode = in.mode;
    const bool production = mode == kModeProduction;
    s.operations = work;
    s.settings = work && !production;
    s.download = work && !(f == kBurnerRsicv && link);
    // The automatic operation needs the LINK probe in every mode, production
    // included: a TQ burns from its own job.
    s.program = work && link;
    s.read = work && (f != kBurnerOtp || mode == kModeService);

    // ---- menus: nothing that reaches the burner while anything runs.
    auto& c = s.commands;
    auto set = [&](int id, bool enabled, bool checked = false, int textId = 0) {
        c[id] = {enabled && files, checked && files, textId};
    };
    const bool flash = f == kBurnerFlash;
    const bool otpOrMtp = f == kBurnerOtp || f == kBurnerMtp;
    const BurnerMenuFacts& facts = in.facts;
    const bool onLink = work && link;

    set(ID_OPEN_FILE, true);
    set(ID_SAVE_FILE, true);
    set(ID_MODE_RND, true, mode == kModeRnd);
    set(ID_MODE_ISP, flash && facts.ispAllowed, flash && mode == kModeIsp);
    set(ID_MODE_PRODUCTION, true, production);
    set(ID_MODE_SERVICE, otpOrMtp, otpOrMtp && mode == kModeService);
    set(ID_AUTO_MASS_MODE, true, in.autoMassMode);

    bool eraseBlank = false;
    if (flash) eraseBlank = onLink && (production || (mode == kModeRnd && facts.chipSeries != 3));
    else if (f == kBurnerArm) eraseBlank = onLink;
    set(ID_ERASE, eraseBlank);
    set(ID_BLANK, eraseBlank);
    const bool flashLinkModes = flash && onLink && (production || mode == kModeRnd);
    set(ID_PROGRAM, flashLinkModes || (f == kBurnerArm && onLink), false,
        f == kBurnerArm ? IDS_MENU_PROGRAM_VERIFY : 0);
    set(ID_VERIFY, flashLinkModes);
    int optionText = 0;
    if (flash) optionText = IDS_MENU_AUTO;
    else if (f == kBurnerRsicv) optionText = IDS_MENU_OTP_TEST;
    set(ID_OPTION_BYTES, !otpOrMtp && onLink, false, optionText);

    const bool rsicv = f == kBurnerRsicv;
    set(ID_RESET_CONFIG, f == kBurnerArm || rsicv || !production);
    set(ID_EDIT_CODE, facts.deviceReady && !rsicv && !production);
    set(ID_EDIT_EEPROM, facts.deviceReady && (flash || f == kBurnerMtp) && facts.hasDataEeprom);
    set(ID_OFFLINE_ISP_FIRMWARE, flash && !facts.clearIspMarked, flash && facts.offlineIspMarked);
    if (flash) set(ID_CLEAR_PASSWORD, !production && facts.clearPasswordAllowed, facts.clearState == 1);
    else set(ID_CLEAR_PASSWORD, f == kBurnerMtp, f == kBurnerMtp && facts.clearPasswordMarked);
    set(ID_CLEAR_ISP, flash && !facts.offlineIspMarked, flash && facts.clearState == 2);
    set(ID_GET_DEVICE_UID, work);
    set(ID_QUALITY, false);
    // The update runs on the programmer in its boot loader too.
    set(ID_UPDATE_FIRMWARE, true);
    return s;
}

}  // namespace quenlor
