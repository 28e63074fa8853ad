/*
 * Reads the SET section of a DEV folder's setting.ini into a `SettingsRecord`. It keeps every
 * Suffix_ key the file has, whatever the family, and splits the two version lists at commas.
 * `Suffix` later pairs those keys with a family's registered files and default.
 */
#include "programmer/ui/settings_record.h"

#include "platform/paths.h"
#include "programmer/core/burner_family_files.h"
#include "programmer/core/ini_file.h"

namespace quenlor {

namespace {
constexpr const char* kSection = "SET";
// Keys are matched against this prefix ignoring case, as INI keys are.
constexpr std::string_view kSuffixKeyPrefix = "Suffix_";
}  // namespace

std::string SettingsRecord::Suffix(int familyCode) const {
    const std::optional<BurnerFamilyFiles> files = FamilyFiles(familyCode);
    // An unregistered family, or one whose files have no suffix key, gets an empty suffix.
    if (!files || files->suffixKey.empty()) return {};
    // A suffix the file names wins; otherwise the family's default is used.
    if (const auto it = suffixes.find(files->suffixKey); it != suffixes.end()) return it->second;
    return std::string(files->suffixDefault);
}

std::string GetExeDirectory() { return executableDir(); }

std::vector<std::string> SplitVersionList(const std::string& text) {
    std::vector<std::string> pieces;
    size_t from = 0;
    // "A,,B" gives "A", "", "B", and "A," gives "A", "".
    for (size_t comma; (comma = text.find(',', from)) != std::string::npos; from = comma + 1)
        pieces.push_back(text.substr(from, comma - from));
    pieces.push_back(text.substr(from));
    return pieces;
}

bool LoadSettings(const std::string& devFolder, SettingsRecord& record) {
    CIniFile ini;
    // Whether or not the file opens, each read below falls back to its default.
    ini.OpenFile(joinPath(devFolder, "setting.ini"));
    record.name = ini.GetString(kSection, "Name", "");
    record.version = ini.GetString(kSection, "Version", "");
    record.initMcu = ini.GetString(kSection, "InitMcyu", "");
    // Every family's key, whichever families this build registers.
    record.suffixes.clear();
    for (const std::string& key : ini.ReadKeyNameList(kSection))
        if (startsWithIgnoreCase(key, kSuffixKeyPrefix)) record.suffixes[key] = ini.GetString(kSection, key, "");
    // Any nonzero value turns the check on; an absent key reads as 1.
    record.checkFmVer = ini.GetInt(kSection, "CheckFmVer", 1) != 0;
    record.checkSoftwareVer = ini.GetInt(kSection, "CheckSoftwareVer", 1) != 0;
    record.ckUrl = ini.GetString(kSection, "CK_URL", "");
    record.dlUrl = ini.GetString(kSection, "DL_URL", "");
    record.officialWebsiteAddress = ini.GetString(kSection, "OfficialWebsiteAddress", "");
    record.versionLength = ini.GetInt(kSection, "VersionLength", 7);
    // Read once per start; a second load replaces the lists rather than
    // doubling them.
    record.fmVer = SplitVersionList(ini.GetString(kSection, "FmVer", ""));
    record.linkVer = SplitVersionList(ini.GetString(kSection, "LinkVer", ""));
    return true;
}

}  // namespace quenlor
