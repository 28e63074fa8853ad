/*
 * Keeps one registry of chip-family file descriptions, keyed by family code. RegisterFamilyFiles
 * and UnregisterFamilyFiles change it. The lookups copy an entry out, find a family by fuzz name,
 * or list the families that have a suffix key in open rank. FamilyDeviceFilePath fills the
 * registered device-file pattern with a chip name.
 */
#include "programmer/core/burner_family_files.h"

#include <algorithm>

#include "platform/keyed_registry.h"
#include "platform/paths.h"

namespace quenlor {

namespace {

// A function-local static is built on first use, so registrations work whatever order they run in.
KeyedRegistry<int, BurnerFamilyFiles>& families() {
    static KeyedRegistry<int, BurnerFamilyFiles> r;
    return r;
}

}  // namespace

void RegisterFamilyFiles(int familyCode, const BurnerFamilyFiles& files) { families().set(familyCode, files); }

void UnregisterFamilyFiles(int familyCode) { families().erase(familyCode); }

std::optional<BurnerFamilyFiles> FamilyFiles(int familyCode) { return families().find(familyCode); }

std::optional<int> FamilyByFuzzName(std::string_view fuzzName) {
    // An empty name never matches, not even a family that registered no fuzz name.
    if (fuzzName.empty()) return std::nullopt;
    for (const auto& [family, files] : families().entries())
        if (files.fuzzName == fuzzName) return family;
    return std::nullopt;
}

std::vector<int> FamiliesInOpenOrder() {
    std::vector<std::pair<int, int>> order;  // (open order, family)
    for (const auto& [family, files] : families().entries())
        if (!files.suffixKey.empty()) order.emplace_back(files.openOrder, family);
    // Pairs sort by rank first and family code second, so ties go to the lower code: ranks (1, 7)
    // and (1, 3) list family 3 first.
    std::sort(order.begin(), order.end());
    std::vector<int> codes;
    for (const auto& entry : order) codes.push_back(entry.second);
    return codes;
}

std::string FamilyDeviceFilePath(int familyCode, const std::string& devFolder, const std::string& chip) {
    const std::optional<BurnerFamilyFiles> files = FamilyFiles(familyCode);
    if (!files || files->deviceFile.empty()) return {};
    std::string relative(files->deviceFile);
    // Only the first "%s" is replaced: "x/%s.dev" with chip "AB" becomes "x/AB.dev".
    if (const auto at = relative.find("%s"); at != std::string::npos) relative.replace(at, 2, chip);
    return joinPath(devFolder, relative);
}

}  // namespace quenlor
