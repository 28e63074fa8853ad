/*
 * Converts between the device file, the option block and the burner's chip configuration on one
 * side and the plain values the Flash settings pages edit on the other. Per-series tables map each
 * protection row to one bit of the option block; LoadProtectionTicks reads ticks through them, and
 * SaveProtectionTicks writes them back and then recomputes the series-0 complement bytes. The
 * option list reads OPTIONn sections and picks the choice matching each field, and
 * StoreFlashOptions writes the choices back. The basic, advanced and burn pages each have a
 * Load/Store pair over the same records, meant to run in that order.
 */
#include "programmer/settings/flash_settings_model.h"

#include <algorithm>

#include "programmer/core/custom_ini_file.h"
#include "programmer/core/shared_texts.h"
#include "programmer/settings/hex_text.h"

namespace quenlor {

namespace {

// Only `bit` changes, so the byte's other bits keep their value; `bit` is expected in 0 to 7.
void setBit(uint8_t& byte, int bit, bool on) {
    if (on) byte = static_cast<uint8_t>(byte | (1u << bit));
    else byte = static_cast<uint8_t>(byte & ~(1u << bit));
}

// A zero source gives a zero complement rather than 0xFF; e.g. 0x0F gives 0xF0 and 0x00 gives
// 0x00.
uint8_t complementOf(uint8_t value) { return value ? static_cast<uint8_t>(~value) : 0; }

// Rows in groups of `perGroup`: group g covers rows g * perGroup + 1 on, in
// byte `places[g].first` from bit `places[g].second` up. Only shown rows.
void mapRows(ProtectionTab& tab, const std::vector<std::pair<int, int>>& places, int perGroup) {
    const int rows = tab.RowCount();
    for (size_t g = 0; g < places.size(); ++g)
        for (int j = 0; j < perGroup; ++j) {
            const int row = static_cast<int>(g) * perGroup + j + 1;
            // Rows past RowCount have no bit, so mapping stops at the first of them, and a 0-row
            // tab gets nothing. Example: places {{128,0},{130,0}} with 8 per group on a 12-row tab
            // put rows 1 to 8 in bits 0 to 7 of byte 128 and rows 9 to 12 in bits 0 to 3 of byte
            // 130.
            if (row > rows) return;
            tab.bits.push_back({row, static_cast<uint8_t>(places[g].first), static_cast<uint8_t>(places[g].second + j)});
        }
}

// Byte `first` + `stride` * a for the 8-row groups a of a 64-row page.
std::vector<std::pair<int, int>> strided(int first, int stride) {
    std::vector<std::pair<int, int>> places;
    // E.g. first 144 and stride 2 give bytes 144, 146, … 158, each from bit 0; with 8 rows a group
    // they cover 64 rows.
    for (int a = 0; a < 8; ++a) places.push_back({first + stride * a, 0});
    return places;
}

// Series 0 protects each byte with the one after it.
void addComplements(ProtectionTab& tab) {
    // Reads the bits already mapped, so it must run after mapRows. Each distinct source byte b
    // adds the pair (b + 1, b) once; e.g. bits in 128 and 130 give complements 129 and 131.
    for (const ProtectionBit& b : tab.bits) {
        const auto pair = std::make_pair(static_cast<uint8_t>(b.byte + 1), b.byte);
        if (std::find(tab.complements.begin(), tab.complements.end(), pair) == tab.complements.end())
            tab.complements.push_back(pair);
    }
}

// The bit table of one four-tab slot (0 IAP_RP, 1 IAP_EWP, 2 ICP_RP, 3 ICP_EWP).
ProtectionTab fourTabSlot(const FlashProtectionInputs& in, int slot) {
    ProtectionTab tab;
    tab.name = std::string(g_strProtectOption[static_cast<size_t>(slot)]);
    tab.areaSize = in.codeSize;
    tab.sectorSize = in.sectorSize;
    // Four sectors to a row by default; series 0 slots 1 to 3 switch to one sector a row.
    tab.unit = 4;
    switch (in.series) {
    case 0:
        if (slot == 0) {
            mapRows(tab, {{128, 0}, {130, 0}}, 8);
        } else {
            tab.unit = 1;
            // kFirst[0] is never read, since slot 0 takes the branch above.
            static constexpr int kFirst[] = {0, 144, 160, 176};
            mapRows(tab, strided(kFirst[slot], 2), 8);
        }
        addComplements(tab);
        break;
    case 1: {
        // Four rows to a nibble: RP low, EWP high; IAP in 136/140, ICP in 137/141.
        const int low = slot < 2 ? 136 : 137;
        // Example slot 3 (ICP_EWP): low 137 and bit 4, so rows 1 to 4 sit in bits 4 to 7 of byte
        // 137 and rows 5 to 8 in bits 4 to 7 of byte 141.
        const int bit = slot % 2 == 0 ? 0 : 4;
        mapRows(tab, {{low, bit}, {low + 4, bit}}, 4);
        break;
    }
    case 2:
        // Named models: slot s uses byte kLow[s] and the byte after it, 16 rows. Other models use
        // the single byte 128 + s, 8 rows.
        if (in.namedModel) {
            static constexpr int kLow[] = {128, 132, 136, 140};
            mapRows(tab, {{kLow[slot], 0}, {kLow[slot] + 1, 0}}, 8);
        } else {
            mapRows(tab, {{128 + slot, 0}}, 8);
        }
        break;
    case 4:
        // Slot s uses bytes 128 + s and 132 + s, rows 1 to 8 and 9 to 16.
        mapRows(tab, {{128 + slot, 0}, {132 + slot, 0}}, 8);
        break;
    default:
        // Series 3 without Special602 and unknown series keep no bits here.
        break;
    }
    return tab;
}

std::vector<ProtectionTab> sevenTabs(const FlashProtectionInputs& in) {
    std::vector<ProtectionTab> tabs;
    for (size_t i = 0; i < g_strProtectOptionEx.size(); ++i) {
        ProtectionTab tab;
        tab.name = std::string(g_strProtectOptionEx[i]);
        tab.areaSize = in.codeSize;
        // The first three tabs keep the 1024-byte default sector and four sectors a row. maxRows
        // caps RowCount so that no row without a bit is shown.
        if (i < 3) {
            tab.unit = 4;
            // IAP_RP has the eight bits of byte 17; the ICP tabs share byte 16.
            tab.maxRows = i == 0 ? 8 : 4;
            // Tab 0 takes all of byte 17; tab 1 takes bits 0 to 3 of byte 16 and tab 2 bits 4 to
            // 7.
            mapRows(tab, {{i == 0 ? 17 : 16, i == 2 ? 4 : 0}}, tab.maxRows);
        } else {
            tab.eeprom = true;
            // Tabs 3 to 6 are four-row EEPROM tabs: bits 0 to 3 and then bits 4 to 7 of byte 19,
            // then the same of byte 18.
            static constexpr int kByte[] = {19, 19, 18, 18};
            mapRows(tab, {{kByte[i - 3], (i - 3) % 2 == 1 ? 4 : 0}}, 4);
        }
        tabs.push_back(std::move(tab));
    }
    return tabs;
}

}  // namespace

int ProtectionTab::RowCount() const {
    if (eeprom) return 4;
    if (sectorSize == 0 || unit <= 0) return 0;
    // Integer division drops a partial row; e.g. a 64 KB area with 1024-byte sectors and unit 4
    // gives 16 rows. The cap keeps the result within the tick array.
    const uint64_t rows = areaSize / sectorSize / static_cast<uint32_t>(unit);
    return static_cast<int>(std::min<uint64_t>(rows, static_cast<uint64_t>(std::min(maxRows, kMaxProtectionRows))));
}

std::vector<ProtectionTab> FlashProtectionTabs(const FlashProtectionInputs& in) {
    if (in.series == 3 && in.special602) return sevenTabs(in);
    std::vector<ProtectionTab> tabs;
    for (int slot = 0; slot < 4; ++slot) {
        // Slot 1 always shows. Slot 0 is hidden only in mode 2 with iapRpTabAlways false, and the
        // ICP slots show only in mode 0. E.g. production mode -1 gives IAP_RP and IAP_EWP.
        const bool present = slot == 1 || (slot == 0 && (in.iapRpTabAlways || in.mode != 2)) ||
                             (slot >= 2 && in.mode == 0);
        if (present) tabs.push_back(fourTabSlot(in, slot));
    }
    return tabs;
}

std::vector<ProtectionTab> FlashIapProtectionTabs(const IapTab* iap, size_t count, uint32_t codeSize) {
    std::vector<ProtectionTab> tabs;
    // A null descriptor gives no tabs, and a count beyond kMaxIapTabs is cut.
    for (size_t t = 0; iap && t < std::min(count, kMaxIapTabs); ++t) {
        ProtectionTab tab;
        tab.name = iap[t].Name;
        tab.areaSize = codeSize;
        // A BitSize of 0 makes RowCount 0, so the tab is still added but has no bits.
        tab.sectorSize = iap[t].BitSize * 1024u;
        tab.unit = 1;
        const int rows = tab.RowCount();
        for (size_t k = 0; k < std::min<size_t>(iap[t].Count, kMaxIapEntries); ++k)
            for (int j = 0; j < 8; ++j) {
                const int row = static_cast<int>(k) * 8 + j + 1;
                // Flag bit 0x80 >> j puts row 8k + j + 1 in bit j of byte Arr[k]; e.g. flag 0xC0
                // on entry 1 maps rows 9 and 10 to bits 0 and 1. Rows past RowCount are skipped.
                if (row <= rows && (iap[t].BitFlag[k] & (0x80u >> j)))
                    tab.bits.push_back({row, iap[t].Arr[k], static_cast<uint8_t>(j)});
            }
        tabs.push_back(std::move(tab));
    }
    return tabs;
}

ProtectionTicks LoadProtectionTicks(const ProtectionTab& tab, const FlashOptionBlock& options) {
    ProtectionTicks ticks{};
    // Rows with no bit stay unticked. Every mapped row is at most RowCount, so it falls within the
    // 65 ticks.
    for (const ProtectionBit& b : tab.bits) ticks[static_cast<size_t>(b.row)] = (options[b.byte] >> b.bit) & 1;
    const int rows = tab.RowCount();
    // Row 0 is ticked only when rows 1 to RowCount all are; with no shown rows the range is empty
    // and all_of gives true.
    ticks[0] = std::all_of(ticks.begin() + 1, ticks.begin() + 1 + rows, [](bool t) { return t; });
    return ticks;
}

void SaveProtectionTicks(const ProtectionTab& tab, const ProtectionTicks& ticks, FlashOptionBlock& options) {
    for (const ProtectionBit& b : tab.bits) setBit(options[b.byte], b.bit, ticks[static_cast<size_t>(b.row)]);
    // Complements go after the bits, so each complement byte is computed from its source as just
    // written.
    for (const auto& [byte, source] : tab.complements) options[byte] = complementOf(options[source]);
}

// ---------------------------------------------------------------- option list

std::vector<FlashOptionItem> ReadFlashOptionList(const CCustomIniFile& device, const FlashOptionBlock& options,
                                                 bool ispMode, bool borvsRule) {
    std::vector<FlashOptionItem> items;
    const bool speical = device.GetInt("RVCFG", "Speical", 0) != 0;
    const auto inByte = [](int v) { return v >= 0 && v <= 255; };
    for (size_t n = 0; n < kMaxFlashOptionItems; ++n) {
        std::string section = "OPTION" + std::to_string(n);
        FlashOptionItem item;
        item.entry = static_cast<int>(n);
        item.name = device.GetString(section, "EN_NAME", "");
        // The list ends at the first section without EN_NAME.
        if (item.name.empty()) break;
        // In ISP mode on a chip with the RVCFG Speical flag, the RVCFG entry keeps its name and
        // entry number but reads everything else from OPTION99.
        if (item.name == "RVCFG" && speical && ispMode) section = "OPTION99";
        const int addr = device.GetInt(section, "ADDR", 0);
        item.complement = device.GetInt(section, "COMPLEMENT", 0) != 0;
        // A bad address or bit range skips only that entry; later sections are still read.
        if (!inByte(addr)) continue;
        item.addr = static_cast<uint8_t>(addr);
        if (item.complement) {
            const int source = device.GetInt(section, "COMPLEMENT_ADDR", 0);
            if (!inByte(source)) continue;
            item.complementAddr = static_cast<uint8_t>(source);
            // Complement entries carry no choices; StoreFlashOptions derives their byte.
            items.push_back(std::move(item));
            continue;
        }
        const int start = device.GetInt(section, "BIT_START", 0);
        const int end = device.GetInt(section, "BIT_END", 0);
        if (start < 0 || end > 7 || end < start) continue;
        item.bitStart = static_cast<uint8_t>(start);
        item.bitEnd = static_cast<uint8_t>(end);
        // current is the field shifted down; e.g. bitStart 2 and bitEnd 3 give Mask 3, and an
        // option byte of 0x0C gives current 3.
        const uint8_t current = static_cast<uint8_t>((options[item.addr] >> item.bitStart) & item.Mask());
        const bool borvs = borvsRule && item.name == "BORVS";
        for (int m = 0; m < 256; ++m) {
            const std::string key = "ITEM" + std::to_string(m);
            std::string text = device.GetString(section, key + "_NAME", "");
            if (text.empty()) break;
            const auto value = static_cast<uint8_t>(device.GetInt(section, key + "_VALUE", 0));
            // Under the BORVS rule, 2.6V is dropped unless the field already holds 3. Selection
            // indexes count only the choices kept.
            if (borvs && text == "2.6V" && current != 3) continue;
            item.itemNames.push_back(std::move(text));
            item.itemValues.push_back(value);
            // A value wider than the field never matches. Among duplicates the later choice wins,
            // and no match leaves -1.
            if ((value & item.Mask()) == current && value <= item.Mask())
                item.selected = static_cast<int>(item.itemValues.size()) - 1;
        }
        items.push_back(std::move(item));
    }
    return items;
}

void StoreFlashOptions(const std::vector<FlashOptionItem>& items, FlashOptionBlock& options) {
    for (const FlashOptionItem& item : items) {
        if (item.complement) {
            // This is plain NOT, so a zero source gives 0xFF. Entries run in list order, so the
            // source is read as already stored only if its own entry comes earlier.
            options[item.addr] = static_cast<uint8_t>(~options[item.complementAddr]);
            continue;
        }
        // Without a valid choice the byte is left unchanged.
        if (item.selected < 0 || static_cast<size_t>(item.selected) >= item.itemValues.size()) continue;
        const uint8_t field = static_cast<uint8_t>(item.Mask() << item.bitStart);
        const uint8_t value = static_cast<uint8_t>((item.itemValues[static_cast<size_t>(item.selected)] & item.Mask())
                                                   << item.bitStart);
        // E.g. bitStart 2, Mask 3 and choice value 1: field 0x0C is cleared, then 0x04 is set, and
        // the other bits are kept.
        options[item.addr] = static_cast<uint8_t>((options[item.addr] & ~field) | value);
    }
}

// ---------------------------------------------------------------- basic page

std::vector<FlashCommItem> ReadFlashCommList(const CCustomIniFile& device) {
    std::vector<FlashCommItem> list;
    // Reads COMMU_TYPE ITEM0 onward, ending at the first empty name or after 260 entries.
    for (int n = 0; n < 260; ++n) {
        const std::string key = "ITEM" + std::to_string(n);
        std::string name = device.GetString("COMMU_TYPE", key + "_NAME", "");
        if (name.empty()) break;
        list.push_back({std::move(name), static_cast<uint8_t>(device.GetInt("COMMU_TYPE", key + "_VALUE", 0))});
    }
    return list;
}

std::vector<int> FlashPowerModeRows(bool link, int series) {
    if (!link) return {0, 1};
    // With a link, series 0 offers all thirteen modes and other series skip modes 3 to 7. Without
    // a link only modes 0 and 1 are offered.
    if (series == 0) return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    return {0, 1, 2, 8, 9, 10, 11, 12};
}

FlashBasicValues LoadFlashBasic(const FlashChipConfig& c, const std::vector<FlashCommItem>& comm,
                                const std::vector<int>& powerRows) {
    FlashBasicValues v;
    for (size_t i = 0; i < comm.size(); ++i)
        if (comm[i].value == c.commType) v.commIndex = static_cast<int>(i);
    for (size_t i = 0; i < powerRows.size(); ++i)
        if (powerRows[i] + 1 == c.powerMode) v.powerRow = static_cast<int>(i);
    for (size_t i = 0; i < kResetDurations.size(); ++i)
        if (kResetDurations[i] / 25 == c.resetDuration) {
            v.durationIndex = static_cast<int>(i);
            break;
        }
    // Download modes from 2 upward index the ISP baud list. Modes 0 and 1, or a mode out of range,
    // keep index 0.
    if (c.downloadMode >= 2 && c.downloadMode < 2 + g_strCommLineEn.size()) v.ispBaudIndex = c.downloadMode - 2;
    v.offline = c.runFlags & 0x02;
    v.vref = c.calibrateEnable & 0x01;
    v.irc = c.calibrateEnable & 0x02;
    // The OS check is read through kStepOsEnable, but StoreFlashBasic writes bit 7 of stepMask.
    v.os = c.stepMask & kStepOsEnable;
    return v;
}

void StoreFlashBasic(const FlashBasicValues& v, const std::vector<FlashCommItem>& comm,
                     const std::vector<int>& powerRows, const FlashBasicContext& context, FlashChipConfig& c) {
    // An index out of range keeps the stored value.
    if (v.powerRow >= 0 && static_cast<size_t>(v.powerRow) < powerRows.size())
        c.powerMode = static_cast<uint8_t>(powerRows[static_cast<size_t>(v.powerRow)] + 1);
    if (v.durationIndex >= 0 && static_cast<size_t>(v.durationIndex) < kResetDurations.size())
        c.resetDuration = static_cast<uint8_t>(kResetDurations[static_cast<size_t>(v.durationIndex)] / 25);
    // Mode 0 writes 0; any other mode writes the baud index plus 2, the inverse of the read in
    // LoadFlashBasic.
    c.downloadMode = context.mode != 0 ? static_cast<uint8_t>(v.ispBaudIndex + 2) : 0;
    setBit(c.runFlags, 1, v.offline);
    // Without a communication entry the line and its timing stay.
    if (v.commIndex >= 0 && static_cast<size_t>(v.commIndex) < comm.size()) {
        c.commType = comm[static_cast<size_t>(v.commIndex)].value;
        // commType 1 takes the SWD clock, and any other value takes the JTAG clock.
        c.tckTime = c.commType == 1 ? context.swdTckTime : context.jtagTckTime;
    }
    uint32_t sum = 0;
    // The sum over bytes 446 to 453 is taken after the fields above are written and before the
    // calibration and OS bits are.
    for (size_t i = 446; i < 454; ++i) sum += c.bytes()[i];
    c.infoSum.set(sum);
    setBit(c.calibrateEnable, 0, v.vref);
    setBit(c.calibrateEnable, 1, v.irc);
    setBit(c.stepMask, 7, v.os);
}

// ---------------------------------------------------------------- advanced page

namespace {

std::string hexMsbFirst(const uint8_t* bytes) {
    std::array<uint8_t, 8> reversed{};
    // Reversed, so the last stored byte is printed first.
    std::reverse_copy(bytes, bytes + 8, reversed.begin());
    return HexPairsText(reversed.data(), reversed.size());
}

void readMsbFirst(const std::string& text, uint8_t* bytes) {
    std::array<uint8_t, 8> read{};
    ReadHexPairs(text, read.data(), read.size());
    // The inverse of hexMsbFirst: the first hex pair typed lands in the last byte.
    std::reverse_copy(read.begin(), read.end(), bytes);
}

int signedStep(uint16_t magnitude, bool enabled, bool up) {
    if (!enabled) return 0;
    return up ? magnitude : -static_cast<int>(magnitude);
}

void storeStep(int step, Le16& magnitude, uint8_t& flags, int enableBit) {
    constexpr int kLimit = 65535;
    // A step beyond 16 bits becomes 0, which clears the enable bit.
    if (step < -kLimit || step > kLimit) step = 0;
    magnitude.set(static_cast<uint32_t>(step < 0 ? -step : step));
    setBit(flags, enableBit, step != 0);
    // The up bit is written only for a non-zero step; for 0 it keeps its old value. E.g. -5 gives
    // magnitude 5, enable set and up cleared.
    if (step != 0) setBit(flags, enableBit + 1, step > 0);
}

}  // namespace

FlashSeniorValues LoadFlashSenior(const FlashChipConfig& c, const FlashSeniorBlock& senior, bool ispMode) {
    FlashSeniorValues v;
    v.sn = hexMsbFirst(c.snInitial);
    v.id = hexMsbFirst(c.idInitial);
    // The SN step uses flag bits 0 and 1 and the ID step bits 2 and 3, matching enableBit 0 and 2
    // in StoreFlashSenior.
    v.snStep = signedStep(c.snStep.get(), c.modeFlags & 0x01, c.modeFlags & 0x02);
    v.idStep = signedStep(c.idStep.get(), c.modeFlags & 0x04, c.modeFlags & 0x08);
    if (!ispMode) {
        v.address = HexPairsText(senior.bytes + FlashSeniorBlock::kAddressHigh, 2);
        v.size = HexPairsText(senior.bytes + FlashSeniorBlock::kSize, 1);
    }
    return v;
}

void StoreFlashSenior(const FlashSeniorValues& v, bool ispMode, FlashChipConfig& c, FlashSeniorBlock& senior) {
    readMsbFirst(v.sn, c.snInitial);
    readMsbFirst(v.id, c.idInitial);
    storeStep(v.snStep, c.snStep, c.modeFlags, 0);
    storeStep(v.idStep, c.idStep, c.modeFlags, 2);
    if (ispMode) return;
    std::string address = v.address.substr(0, 4);
    // Left-pads to four hex digits; e.g. "1A" becomes "001A", giving the bytes 0x00 and 0x1A.
    address.insert(0, 4 - address.size(), '0');
    ReadHexPairs(address, senior.bytes + FlashSeniorBlock::kAddressHigh, 2);
    ReadHexPairs(v.size.substr(0, 2), senior.bytes + FlashSeniorBlock::kSize, 1);
}

// ---------------------------------------------------------------- burn page

int FlashErasePageCount(uint32_t codeSize) { return static_cast<int>(FlashErasePages(codeSize)); }

std::vector<bool> LoadEraseTicks(const FlashChipConfig& c) {
    const size_t pages = FlashErasePages(c.romSize.get());
    std::vector<bool> ticks(pages);
    // Page p sits in mask byte p / 8, bit p % 8; e.g. page 10 is bit 2 of byte 1.
    for (size_t p = 0; p < pages; ++p) ticks[p] = (c.pageMask[p / 8] >> (p % 8)) & 1;
    return ticks;
}

void StoreEraseTicks(const std::vector<bool>& pages, FlashChipConfig& c) {
    const size_t count = FlashErasePages(c.romSize.get());
    // Whole mask bytes are written, so bits for pages past the chip's count, or past the end of
    // the given list, are cleared.
    for (size_t group = 0; group < count; group += 8)
        for (size_t i = 0; i < 8; ++i) {
            const size_t p = group + i;
            setBit(c.pageMask[group / 8], static_cast<int>(i), p < count && p < pages.size() && pages[p]);
        }
}

// ---------------------------------------------------------------- restriction page

std::optional<std::vector<std::array<uint8_t, kUidSize>>> ParseUidRows(const std::vector<std::string>& rows) {
    std::vector<std::array<uint8_t, kUidSize>> uids;
    for (const std::string& row : rows) {
        std::array<uint8_t, kUidSize> uid{};
        const UidRowKind kind = ReadUidRow(row, uid);
        if (kind == UidRowKind::Empty) continue;
        // The limit is checked before a row is added, so a non-empty row beyond kMaxBoundUids
        // fails the whole list.
        if (kind == UidRowKind::Bad || uids.size() == kMaxBoundUids) return std::nullopt;
        uids.push_back(uid);
    }
    return uids;
}

}  // namespace quenlor
