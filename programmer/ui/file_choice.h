#pragma once
// Which files the Open and Save commands offer, and what they do with the
// chosen name. Only the file name's ending decides (either case); a folder
// name never does.
#include <string>
#include <vector>

#include "programmer/core/burner.h"
#include "programmer/ui/settings_record.h"

namespace quenlor {

struct OpenRoute {
    enum Kind {
        kImage,     // a HEX or binary image: the current burner's LoadCode
        kProject,   // a project file: the burner of `family` opens it
        kBurnFile,  // a file whose head names its chip: the burner of `family` reads it
    };
    Kind kind = kProject;
    // kProject: the family to switch to, -1 for the current burner; kBurnFile:
    // the family whose suffix the file has.
    int family = -1;
};

// True when `path` ends with "." + suffix; an empty suffix matches nothing.
bool HasSuffix(const std::string& path, const std::string& suffix);

// The suffixes the open dialog offers with a burner of these capabilities.
std::vector<std::string> OpenSuffixes(const BurnerCapabilities& caps, const SettingsRecord& settings);
// First match wins: an image, then the families' suffixes in their open
// order (a family whose files name their chip gives a burn file), else the
// current burner's project.
OpenRoute ChooseOpenRoute(const std::string& path, const SettingsRecord& settings);

// The suffixes the save dialog offers with a burner of this family and
// these capabilities.
std::vector<std::string> SaveSuffixes(int familyCode, const BurnerCapabilities& caps, const SettingsRecord& settings);

enum class SaveRoute {
    kCode,      // SaveCode of the code image
    kRawWords,  // the OTP and MTP burners' raw words
    kProject,   // SaveProject
};
SaveRoute ChooseSaveRoute(const std::string& path, const BurnerCapabilities& caps);

}  // namespace quenlor
