#pragma once
// What the window needs of a chip family before any burner of it exists:
// where a chip's device file lies, what the status pane says, and which files
// the Open command hands to the family. Each family registers its own beside
// its burner maker, so the window keeps no table by family code.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlor {

// Views of texts that live as long as the program (the families' constants).
struct BurnerFamilyFiles {
    // A chip's device file below the DEV folder; "%s" stands for the chip.
    std::string_view deviceFile{};
    // Status pane 1, Chinese and English.
    std::string_view paneZh{};
    std::string_view paneEn{};
    // False: the pane stays blank when a chip choice switches to the family.
    bool paneOnChipChoice = true;
    // The setting.ini key (section SET) that names the suffix of the
    // family's own files, and the suffix without the key; an empty key: the
    // family has no files of its own.
    std::string_view suffixKey{};
    std::string_view suffixDefault{};
    // Its files name their chip, and so their family, in their head: OTP and
    // MTP burn files may share one suffix.
    bool filesNameTheirChip = false;
    // Open tests the families' suffixes in ascending order; the first match wins.
    int openOrder = 0;
};

// Plugs a family's files in, replacing earlier ones.
void RegisterFamilyFiles(int familyCode, const BurnerFamilyFiles& files);
void UnregisterFamilyFiles(int familyCode);
std::optional<BurnerFamilyFiles> FamilyFiles(int familyCode);
// The families with files of their own (a suffix key), in Open's order.
std::vector<int> FamiliesInOpenOrder();

// The family's device file of `chip` below `devFolder`; empty when the family
// registered none.
std::string FamilyDeviceFilePath(int familyCode, const std::string& devFolder, const std::string& chip);

}  // namespace quenlor
