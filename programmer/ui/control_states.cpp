#include "programmer/ui/control_states.h"

namespace quenlor {

namespace {
constexpr int kFamilyOtp = 1;
constexpr int kFamilyRsicv = 4;
constexpr int kModeService = 3;
constexpr int kModeProduction = -1;
}  // namespace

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
    const bool work = files && !in.bootloaderPort;
    const bool link = in.device == "LINK";
    s.operations = work;
    s.settings = work && in.mode != kModeProduction;
    s.download = work && !(in.family == kFamilyRsicv && link);
    // The automatic operation runs on the LINK probe; a TQ burns from its own job.
    s.program = work && link;
    s.read = work && (in.family != kFamilyOtp || in.mode == kModeService);
    return s;
}

}  // namespace quenlor
