#pragma once
// The Flash project file: the chip configuration, option bytes, code, data
// EEPROM and the user's restrictions in one image, stored scrambled with a
// fresh key per save (the project codec's header and XOR). A file whose
// first byte is 0 or 1 is an unscrambled image.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "programmer/burners/flash/flash_records.h"
#include "programmer/core/project_codec.h"

namespace quenlor {

inline constexpr size_t kFlashProjectHeadSize = 1024;  // configuration, senior bytes, option block
inline constexpr size_t kFlashProjectSeniorAt = 610;   // senior bytes 98, 99, 100
// The longest file the layout allows: header, head, code, EEPROM, limit
// header, every U_ID and the password.
inline constexpr size_t kFlashProjectMaxFileSize =
    16 + kFlashProjectHeadSize + kFlashCodeBufferSize + kFlashEepromSize + 6 + kMaxBoundUids * kUidSize + 4;

// What a project file carries.
struct FlashProjectContents {
    FlashChipConfig config{};
    FlashOptionBlock options{};
    std::array<uint8_t, 3> seniorBytes{};  // senior block bytes 98-100
    std::vector<uint8_t> code;             // romSize bytes
    bool hasEeprom = false;
    std::array<uint8_t, kFlashEepromSize> eeprom{};
    FlashLimitRecord limit;
    std::string chipName;
};

enum class FlashProjectError {
    kNone,
    kSize,    // a length or size field that does not fit the file
    kUid,     // more than 100 bound U_IDs
    kFormat,  // not a project of a catalogue chip
};

struct FlashProjectParse {
    FlashProjectError error = FlashProjectError::kNone;
    // The message for the last-error text ("File Size Error %d.", "U_ID
    // Error %d"); empty for kFormat, which the caller reports itself.
    std::string message;
};

// A chip name that may be used to find a device file: 1 to 32 printable
// ASCII characters, no path separator, no "..".
bool IsCatalogueChipName(const std::string& name);

// The plain image; `code` holds at least romSize bytes (of `config`).
std::vector<uint8_t> BuildFlashProjectImage(const FlashChipConfig& config, const FlashOptionBlock& options,
                                            const FlashSeniorBlock& senior, std::span<const uint8_t> code,
                                            std::span<const uint8_t, kFlashEepromSize> eeprom,
                                            const FlashLimitRecord& limit);
// The length the layout gives for these records.
size_t FlashProjectImageLength(const FlashChipConfig& config, const FlashLimitRecord& limit);

// Checks every length and count before it copies; `out` is complete only on
// success.
FlashProjectParse ParseFlashProjectImage(std::span<const uint8_t> plain, FlashProjectContents& out);

// Header + scrambled image.
std::vector<uint8_t> ScrambleFlashProject(std::span<const uint8_t> plain, const CProjectCodec& codec);
// The plain image of a stored file; false for a scrambled file shorter than
// its header.
bool UnscrambleFlashProject(std::span<const uint8_t> stored, std::vector<uint8_t>& plain);

}  // namespace quenlor
