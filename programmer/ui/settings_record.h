#pragma once
// The installation-wide settings of the programmer, read once at start-up
// from "<program folder>/DEV/setting.ini", section SET. Nothing writes them.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/string_util.h"

namespace quenlor {

struct SettingsRecord {
    std::string name;                       // Name: product name, window title
    std::string version;                    // Version: this program's version
    // Suffix_<family>: the suffixes of the families' own files, by key (in
    // any case, as INI keys are), as the file gives them; Suffix() fills in a
    // family's default.
    std::map<std::string, std::string, LessIgnoreCase> suffixes;
    bool checkFmVer = true;                 // CheckFmVer: compare the programmer's firmware version
    std::vector<std::string> fmVer;         // FmVer: versions accepted from a TQ programmer
    std::vector<std::string> linkVer;       // LinkVer: versions accepted from a LINK probe
    std::string initMcu;                    // InitMcyu: chip of a first start
    std::string officialWebsiteAddress;     // OfficialWebsiteAddress: host of the version page
    std::string ckUrl;                      // CK_URL: path of the version page
    std::string dlUrl;                      // DL_URL: path of the download page
    bool checkSoftwareVer = true;           // CheckSoftwareVer: run the version check at start-up
    int versionLength = 7;                  // VersionLength: characters of the published version

    // The suffix of a family's project or burn files, without the dot; empty
    // for a family without files of its own.
    std::string Suffix(int familyCode) const;
};

// The executable's folder, without a trailing separator.
std::string GetExeDirectory();

// Splits a version list at commas; every piece counts, empty ones included,
// so an empty text gives one empty entry.
std::vector<std::string> SplitVersionList(const std::string& text);

// Reads "<devFolder>/setting.ini" into `record`. A missing file or key keeps
// the defaults; the file is never created. Returns true.
bool LoadSettings(const std::string& devFolder, SettingsRecord& record);

}  // namespace quenlor
