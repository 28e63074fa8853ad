#pragma once
// What each family offers the window, by family code, as the families
// themselves say it: a fake burner of a family answers with these.
#include "programmer/burners/arm/rsicv_burner.h"
#include "programmer/burners/flash/flash_burner.h"
#include "programmer/burners/otp/mtp_burner.h"

namespace quenlor {

inline BurnerCapabilities FamilyCapabilities(int family) {
    switch (family) {
    case kBurnerFlash: return kFlashCapabilities;
    case kBurnerOtp: return kOtpCapabilities;
    case kBurnerArm: return kArmCapabilities;
    case kBurnerMtp: return kMtpCapabilities;
    case kBurnerRsicv: return kRsicvCapabilities;
    default: return {};
    }
}

// The shipped families' files, as each family's registration gives them: the
// window's tests plug in fake burners, never the families' makers.
inline void RegisterShippedFamilyFiles() {
    RegisterFamilyFiles(kBurnerFlash, kFlashFamilyFiles);
    RegisterFamilyFiles(kBurnerOtp, kOtpFamilyFiles);
    RegisterFamilyFiles(kBurnerArm, kArmFamilyFiles);
    RegisterFamilyFiles(kBurnerMtp, kMtpFamilyFiles);
    RegisterFamilyFiles(kBurnerRsicv, kRsicvFamilyFiles);
}

}  // namespace quenlor
