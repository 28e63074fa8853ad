#include "programmer/ui/file_choice.h"

#include "platform/string_util.h"
#include "programmer/core/burner.h"
#include "programmer/core/burner_family_files.h"

namespace quenlor {

bool HasSuffix(const std::string& path, const std::string& suffix) {
    return !suffix.empty() && endsWithIgnoreCase(path, "." + suffix);
}

std::vector<std::string> OpenSuffixes(const BurnerCapabilities& caps, const SettingsRecord& s) {
    std::vector<std::string> list{"bin"};
    if (caps.hexImages) list.push_back("hex");
    // Every family's files can be opened from any burner: opening one
    // switches the family.
    for (const int family : FamiliesInOpenOrder()) list.push_back(s.Suffix(family));
    return list;
}

OpenRoute ChooseOpenRoute(const std::string& path, const SettingsRecord& s) {
    if (HasSuffix(path, "hex") || HasSuffix(path, "bin")) return {OpenRoute::kImage, -1};
    // OTP and MTP burn files usually share a suffix; the head tells them apart.
    for (const int family : FamiliesInOpenOrder()) {
        if (!HasSuffix(path, s.Suffix(family))) continue;
        const std::optional<BurnerFamilyFiles> files = FamilyFiles(family);
        if (files && files->filesNameTheirChip) return {OpenRoute::kBurnFile, family};
        return {OpenRoute::kProject, family};
    }
    return {OpenRoute::kProject, -1};
}

std::vector<std::string> SaveSuffixes(int familyCode, const BurnerCapabilities& caps, const SettingsRecord& s) {
    // A family without files of its own saves binary images only.
    std::string own = s.Suffix(familyCode);
    if (own.empty()) return {"bin"};
    std::vector<std::string> list{std::move(own)};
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
