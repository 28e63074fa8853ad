#include "programmer/ui/file_choice.h"

#include "platform/string_util.h"
#include "programmer/core/burner.h"

namespace quenlor {

bool HasSuffix(const std::string& path, const std::string& suffix) {
    return !suffix.empty() && endsWithIgnoreCase(path, "." + suffix);
}

std::vector<std::string> OpenSuffixes(int family, const SettingsRecord& s) {
    std::vector<std::string> list{"bin"};
    if (family != kBurnerRsicv) list.push_back("hex");
    // Every family's files can be opened from any burner: opening one
    // switches the family.
    for (const std::string* suffix : {&s.suffixMtp, &s.suffixOtp, &s.suffixRsicv, &s.suffixFlash, &s.suffixArm})
        list.push_back(*suffix);
    return list;
}

OpenRoute ChooseOpenRoute(const std::string& path, const SettingsRecord& s) {
    if (HasSuffix(path, "hex") || HasSuffix(path, "bin")) return {OpenRoute::kImage, -1};
    if (HasSuffix(path, s.suffixFlash)) return {OpenRoute::kProject, kBurnerFlash};
    if (HasSuffix(path, s.suffixArm)) return {OpenRoute::kProject, kBurnerArm};
    // OTP and MTP burn files usually share a suffix; the head tells them apart.
    if (HasSuffix(path, s.suffixOtp)) return {OpenRoute::kBurnFile, -1};
    if (HasSuffix(path, s.suffixRsicv)) return {OpenRoute::kProject, kBurnerRsicv};
    if (HasSuffix(path, s.suffixMtp)) return {OpenRoute::kProject, kBurnerMtp};
    return {OpenRoute::kProject, -1};
}

std::vector<std::string> SaveSuffixes(int family, const SettingsRecord& s) {
    switch (family) {
    case kBurnerFlash: return {s.suffixFlash, "hex", "bin"};
    case kBurnerOtp: return {s.suffixOtp, "hex", "bin"};
    case kBurnerArm: return {s.suffixArm, "hex", "bin"};
    case kBurnerMtp: return {s.suffixMtp, "hex", "bin"};
    case kBurnerRsicv: return {s.suffixRsicv, "bin"};
    default: return {"bin"};
    }
}

SaveRoute ChooseSaveRoute(const std::string& path, int family) {
    if (HasSuffix(path, "hex")) return SaveRoute::kCode;
    if (HasSuffix(path, "bin"))
        return family == kBurnerOtp || family == kBurnerMtp ? SaveRoute::kRawWords : SaveRoute::kCode;
    return SaveRoute::kProject;
}

}  // namespace quenlor
