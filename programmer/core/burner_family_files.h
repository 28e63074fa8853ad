#pragma once
// What the program needs of a chip family before any burner of it exists:
// where a chip's device file lies, what the status pane says, which files
// the Open command hands to the family, the captions of its checksum list and
// the name its stored test inputs know it by. Each family registers its own
// beside its burner maker, so nobody keeps a table by family code.
#include <array>
#include <optional>
#include <span>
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
    // MTP burn files may share one suffix. Open has a burner of this family
    // make the file readable (its BurnFileAccess) and looks for the chip among
    // the catalogue's chips of `chipFamilies`, in that order; none: the
    // family's own.
    bool filesNameTheirChip = false;
    std::span<const int> chipFamilies{};
    // Open tests the families' suffixes in ascending order of this rank (a
    // tie goes to the lower family code); the first match wins.
    int openOrder = 0;
    // The four captions of the checksum list, one of the shared tables
    // (shared_texts.h): row 2 names the family's own file.
    std::array<std::string_view, 4> checksumCaptions{};
    // The family's name in the operation fuzz seeds ("otp"): the seeds keep
    // it, so it never changes once given.
    std::string_view fuzzName{};
};

// Plugs a family's files in, replacing earlier ones.
void RegisterFamilyFiles(int familyCode, const BurnerFamilyFiles& files);
void UnregisterFamilyFiles(int familyCode);
std::optional<BurnerFamilyFiles> FamilyFiles(int familyCode);
// The family registered under `fuzzName`.
std::optional<int> FamilyByFuzzName(std::string_view fuzzName);
// The families with files of their own (a suffix key), in Open's order.
std::vector<int> FamiliesInOpenOrder();

// The family's device file of `chip` below `devFolder`; empty when the family
// registered none.
std::string FamilyDeviceFilePath(int familyCode, const std::string& devFolder, const std::string& chip);

}  // namespace quenlor
