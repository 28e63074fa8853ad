#include "programmer/ui/file_choice.h"

#include "platform/string_util.h"
#include "programmer/core/burner.h"

namespace quenlor {

bool HasSuffix(const std::string& path, const std::string& suffix) {
    return !suffix.empty() && endsWithIgnoreCase(path, "." + suffix);
}

std::string ProjectSuffix(ProjectFileKind kind, const SettingsRecord& s) {
    switch (kind) {
    case ProjectFileKind::kFlash: return s.suffixFlash;
    case ProjectFileKind::kOtp: return s.suffixOtp;
    case ProjectFileKind::kArm: return s.suffixArm;
    case ProjectFileKind::kMtp: return s.suffixMtp;
    case ProjectFileKind::kRsicv: return s.suffixRsicv;
    case ProjectFileKind::kNone: break;
    }
    return {};
}

std::vector<std::string> OpenSuffixes(const BurnerCapabilities& caps, const SettingsRecord& s) {
    std::vector<std::string> list{"bin"};
    if (caps.hexImages) list.push_back("hex");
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

std::vector<std::string> SaveSuffixes(const BurnerCapabilities& caps, const SettingsRecord& s) {
    // A family without files of its own saves binary images only.
    if (caps.projectFile == ProjectFileKind::kNone) return {"bin"};
    std::vector<std::string> list{ProjectSuffix(caps.projectFile, s)};
    if (caps.hexImages) list.push_back("hex");
    list.push_back("bin");
    return list;
}

SaveRoute ChooseSaveRoute(const std::string& path, const BurnerCapabilities& caps) {
    if (HasSuffix(path, "hex")) return SaveRoute::kCode;
    if (HasSuffix(path, "bin")) return caps.binarySavesReadBack ? SaveRoute::kRawWords : SaveRoute::kCode;
    return SaveRoute::kProject;
}

}  // namespace quenlor
