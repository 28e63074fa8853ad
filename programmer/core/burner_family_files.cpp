#include "programmer/core/burner_family_files.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/paths.h"

namespace quenlor {

namespace {

struct FilesRegistry {
    std::mutex mutex;
    std::map<int, BurnerFamilyFiles> families;
};

FilesRegistry& filesRegistry() {
    static FilesRegistry r;
    return r;
}

}  // namespace

void RegisterFamilyFiles(int familyCode, const BurnerFamilyFiles& files) {
    FilesRegistry& r = filesRegistry();
    std::lock_guard lock(r.mutex);
    r.families[familyCode] = files;
}

void UnregisterFamilyFiles(int familyCode) {
    FilesRegistry& r = filesRegistry();
    std::lock_guard lock(r.mutex);
    r.families.erase(familyCode);
}

std::optional<BurnerFamilyFiles> FamilyFiles(int familyCode) {
    FilesRegistry& r = filesRegistry();
    std::lock_guard lock(r.mutex);
    if (const auto it = r.families.find(familyCode); it != r.families.end()) return it->second;
    return std::nullopt;
}

std::vector<int> FamiliesInOpenOrder() {
    std::vector<std::pair<int, int>> order;  // (open order, family)
    {
        FilesRegistry& r = filesRegistry();
        std::lock_guard lock(r.mutex);
        for (const auto& [family, files] : r.families)
            if (!files.suffixKey.empty()) order.emplace_back(files.openOrder, family);
    }
    std::sort(order.begin(), order.end());
    std::vector<int> families;
    for (const auto& entry : order) families.push_back(entry.second);
    return families;
}

std::string FamilyDeviceFilePath(int familyCode, const std::string& devFolder, const std::string& chip) {
    const std::optional<BurnerFamilyFiles> files = FamilyFiles(familyCode);
    if (!files || files->deviceFile.empty()) return {};
    std::string relative(files->deviceFile);
    if (const auto at = relative.find("%s"); at != std::string::npos) relative.replace(at, 2, chip);
    return joinPath(devFolder, relative);
}

}  // namespace quenlor
