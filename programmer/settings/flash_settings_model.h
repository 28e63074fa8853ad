#pragma once
// What the Flash settings pages show and write, without any widget: the
// protection bit tables, the option list of the device file, the basic,
// advanced, burn and restriction values. The pages hold these and hand them
// back on OK; nothing here keeps a pointer into the burner's records.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "programmer/burners/flash/flash_records.h"
#include "programmer/settings/hex_text.h"

namespace quenlor {

class CCustomIniFile;

// ---------------------------------------------------------------- protection

inline constexpr int kMaxProtectionRows = 64;
// Tick of row 0 (the whole area) and of rows 1 to 64.
using ProtectionTicks = std::array<bool, kMaxProtectionRows + 1>;

// One row's bit in the option block; rows count from 1.
struct ProtectionBit {
    int row;
    uint8_t byte;
    uint8_t bit;
};

// One sector page of the chip page's protection tabs.
struct ProtectionTab {
    std::string name;
    bool eeprom = false;  // four rows of 32 bytes
    int unit = 1;         // sectors per row
    uint32_t sectorSize = 1024;
    uint32_t areaSize = 0;
    int maxRows = kMaxProtectionRows;  // rows beyond have no bit to show
    std::vector<ProtectionBit> bits;
    // Series-0 complement bytes: `byte` = NOT `source`, or 0 when it is 0.
    std::vector<std::pair<uint8_t, uint8_t>> complements;

    // area / sector / unit, 0 for a sector size of 0, at most `maxRows`.
    int RowCount() const;
};

struct FlashProtectionInputs {
    int series = 0;
    int mode = 0;  // 0 JTAG/SWD, 2 ISP, -1 production
    uint32_t codeSize = 0;
    uint32_t sectorSize = 1024;  // [CodeProtect] SectorSize
    bool namedModel = false;     // series 2 chips with the alternative protection bytes
    bool iapRpTabAlways = true;
    bool special602 = false;
};

// The four-tab layout (the tabs the mode shows, in slot order) or, for
// series 3 with Special602, the seven tabs.
std::vector<ProtectionTab> FlashProtectionTabs(const FlashProtectionInputs& in);
// The tabs an IAP chip's device file describes; entry k of a tab holds rows
// 8k + 1 to 8k + 8, row 8k + 1 in bit 0 when bit 7 of its flag is set, and
// so on down to row 8k + 8 in bit 7 under flag bit 0.
std::vector<ProtectionTab> FlashIapProtectionTabs(const IapTab* tabs, size_t count, uint32_t codeSize);

// Rows ticked from their bits; row 0 when every shown row is (or none shows).
ProtectionTicks LoadProtectionTicks(const ProtectionTab& tab, const FlashOptionBlock& options);
// Each shown row's bit from its tick; the other bits of a byte stay.
void SaveProtectionTicks(const ProtectionTab& tab, const ProtectionTicks& ticks, FlashOptionBlock& options);

// ---------------------------------------------------------------- option list

inline constexpr size_t kMaxFlashOptionItems = 260;

struct FlashOptionItem {
    int entry = 0;  // n of section "OPTION%d"
    std::string name;
    uint8_t addr = 0;
    bool complement = false;
    uint8_t complementAddr = 0;
    uint8_t bitStart = 0;
    uint8_t bitEnd = 0;
    std::vector<std::string> itemNames;
    std::vector<uint8_t> itemValues;
    // The choice shown: the last whose value is the field's, -1 for none.
    int selected = -1;

    uint8_t Mask() const { return static_cast<uint8_t>((2u << (bitEnd - bitStart)) - 1); }
};

// The option entries of a device file with the choice each field shows.
// Entries with an option byte or bit outside the block are left out. With
// `borvsRule` (the ordinary chip page of an is3xxB chip) a "BORVS" entry
// offers "2.6V" only while its field is 3.
std::vector<FlashOptionItem> ReadFlashOptionList(const CCustomIniFile& device, const FlashOptionBlock& options,
                                                 bool ispMode, bool borvsRule);
// Entry by entry: a complement entry takes NOT its source byte; any other
// puts its selected choice into its field alone. No selection keeps it.
void StoreFlashOptions(const std::vector<FlashOptionItem>& items, FlashOptionBlock& options);

// ---------------------------------------------------------------- basic page

inline constexpr std::array<int, 12> kResetDurations = {50, 100, 200, 500, 1000, 1500,
                                                        2000, 2500, 3000, 4000, 5000, 6000};

struct FlashCommItem {
    std::string name;
    uint8_t value;
};
std::vector<FlashCommItem> ReadFlashCommList(const CCustomIniFile& device);

// The power and reset modes (0 to 12) a programmer offers for a series.
std::vector<int> FlashPowerModeRows(bool link, int series);

struct FlashBasicValues {
    int commIndex = -1;   // into the list; -1: none
    int powerRow = 0;     // into FlashPowerModeRows
    int durationIndex = 0;
    int ispBaudIndex = 0;
    bool offline = false;
    bool vref = false;
    bool irc = false;
    bool os = false;
};
FlashBasicValues LoadFlashBasic(const FlashChipConfig& config, const std::vector<FlashCommItem>& comm,
                                const std::vector<int>& powerRows);
struct FlashBasicContext {
    int mode = 0;
    uint8_t swdTckTime = 0;
    uint8_t jtagTckTime = 0;
    bool calibration = false;  // the checks are shown
};
void StoreFlashBasic(const FlashBasicValues& values, const std::vector<FlashCommItem>& comm,
                     const std::vector<int>& powerRows, const FlashBasicContext& context, FlashChipConfig& config);

// ---------------------------------------------------------------- advanced page

struct FlashSeniorValues {
    std::string sn;  // most significant byte first
    std::string id;
    int snStep = 0;
    int idStep = 0;
    std::string address;  // empty in ISP mode
    std::string size;
};
FlashSeniorValues LoadFlashSenior(const FlashChipConfig& config, const FlashSeniorBlock& senior, bool ispMode);
// Steps reach byte 59: non-zero sets the enable bit, the sign the "up" bit;
// 0 clears the enable bit. In ISP mode the barcode bytes stay.
void StoreFlashSenior(const FlashSeniorValues& values, bool ispMode, FlashChipConfig& config,
                      FlashSeniorBlock& senior);

// ---------------------------------------------------------------- burn page

// 1 KB page rows of the erase list, at most the 64 of the page mask.
int FlashErasePageCount(uint32_t codeSize);
// Tick of each page row, from the page mask.
std::vector<bool> LoadEraseTicks(const FlashChipConfig& config);
// The page mask from the rows; bits of pages the chip lacks are cleared.
void StoreEraseTicks(const std::vector<bool>& pages, FlashChipConfig& config);

// ---------------------------------------------------------------- restriction page

// Rows read as U_ID rows (hex_text.h): empty rows are skipped; a bad row, or
// more than the record holds, makes the list bad (empty result).
std::optional<std::vector<std::array<uint8_t, kUidSize>>> ParseUidRows(const std::vector<std::string>& rows);

}  // namespace quenlor
