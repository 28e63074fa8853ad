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
    const BurnerCapabilities caps = in.hasBurner ? in.caps : BurnerCapabilities{};
    const int mode = in.mode;
    const bool production = mode == kModeProduction;
    s.operations = work;
    s.settings = work && !production;
    s.download = work && !(caps.downloadNeedsTq && link);
    // The automatic operation needs the LINK probe in every mode, production
    // included: a TQ burns from its own job.
    s.program = work && link;
    s.read = work && (!caps.readInServiceModeOnly || mode == kModeService);

    // ---- menus: nothing that reaches the burner while anything runs.
    auto& c = s.commands;
    auto set = [&](int id, bool enabled, bool checked = false, int textId = 0) {
        c[id] = {enabled && files, checked && files, textId};
    };
    const BurnerMenuFacts& facts = in.facts;
    const bool onLink = work && link;

    set(ID_OPEN_FILE, true);
    set(ID_SAVE_FILE, true);
    set(ID_MODE_RND, true, mode == kModeRnd);
    set(ID_MODE_ISP, caps.ispMode && facts.ispAllowed, caps.ispMode && mode == kModeIsp);
    set(ID_MODE_PRODUCTION, true, production);
    set(ID_MODE_SERVICE, caps.serviceMode, caps.serviceMode && mode == kModeService);
    set(ID_AUTO_MASS_MODE, true, in.autoMassMode);

    const bool stepMode = !caps.stepsByMode || production || mode == kModeRnd;
    const bool series3 = caps.stepsByMode && mode == kModeRnd && facts.chipSeries == 3;
    const bool eraseBlank = caps.eraseBlank && onLink && stepMode && !series3;
    set(ID_ERASE, eraseBlank);
    set(ID_BLANK, eraseBlank);
    set(ID_PROGRAM, caps.programStep && onLink && stepMode, false, caps.programStepText);
    set(ID_VERIFY, caps.verifyStep && onLink && stepMode);
    set(ID_OPTION_BYTES, caps.optionBytes.has_value() && onLink, false, caps.optionBytesText);

    set(ID_RESET_CONFIG, caps.resetConfigInProduction || !production);
    set(ID_EDIT_CODE, facts.deviceReady && caps.editCode && !production);
    set(ID_EDIT_EEPROM, facts.deviceReady && caps.editEeprom && facts.hasDataEeprom);
    const bool isp = caps.ispFirmwareToggles;
    set(ID_OFFLINE_ISP_FIRMWARE, isp && !facts.clearIspMarked, isp && facts.offlineIspMarked);
    switch (caps.clearPassword) {
    case ClearPasswordKind::kChipOptions:
        set(ID_CLEAR_PASSWORD, !production && facts.clearPasswordAllowed, facts.clearState == 1);
        break;
    case ClearPasswordKind::kBurnFileFlag: set(ID_CLEAR_PASSWORD, true, facts.clearPasswordMarked); break;
    case ClearPasswordKind::kNone: set(ID_CLEAR_PASSWORD, false); break;
    }
    set(ID_CLEAR_ISP, isp && !facts.offlineIspMarked, isp && facts.clearState == 2);
    set(ID_GET_DEVICE_UID, work);
    set(ID_QUALITY, false);
    // The update runs on the programmer in its boot loader too.
    set(ID_UPDATE_FIRMWARE, true);
    return s;
}

}  // namespace quenlor
