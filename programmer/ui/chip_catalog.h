#pragma once
// Every chip the programmer can program, grouped by family and series, as
// listed in "<program folder>/DEV/Mcu.ini". A chip's family code is the
// position of its family in the file: 0 Flash, 1 OTP, 2 ARM, 3 MTP, 4 RISC-V.
#include <cstdint>
#include <string>
#include <vector>

namespace quenlor {

inline constexpr uint8_t kNoChipFamily = 255;

struct ChipSeries {
    std::string name;  // the series' section name
    uint8_t code = 0;  // the section's TYPE, low 8 bits
    std::vector<std::string> chips;
};

struct ChipFamily {
    std::string name;  // the family's section name
    uint8_t code = 0;
    std::vector<ChipSeries> series;
};

class CChipCatalog {
public:
    // Appends a family unless one of that name (exact) exists. Returns true.
    bool AddType(const std::string& name, uint8_t code);
    // Appends a series to the first family with `familyCode`; false when there
    // is none. A series code already in the family changes nothing.
    bool AddSeries(uint8_t familyCode, const std::string& name, uint8_t seriesCode);
    // Appends a chip to the family's series with `seriesCode` unless that
    // series already lists it (exact); false when the series does not exist.
    bool AddChip(uint8_t familyCode, uint8_t seriesCode, const std::string& chip);

    // Family code of the first family holding exactly that chip name, else
    // kNoChipFamily.
    uint8_t FindType(const std::string& chip) const;
    // All chip names of the families with that code, series by series.
    std::vector<std::string> ListChips(uint8_t familyCode) const;

    const std::vector<ChipFamily>& Families() const { return m_families; }
    bool IsEmpty() const { return m_families.empty(); }

private:
    ChipSeries* findSeries(uint8_t familyCode, uint8_t seriesCode);

    std::vector<ChipFamily> m_families;
};

// Fills `catalog` from Mcu.ini: section SERIES lists the family sections
// ("SERIES%d"), each family section its series sections ("SERIES%d"), each
// series section its TYPE and its chips ("MCU%d"). Each list ends at the
// first missing or empty key, and after index 255 at the latest. A missing
// file gives an empty catalogue.
void LoadChipCatalog(const std::string& mcuIniPath, CChipCatalog& catalog);

}  // namespace quenlor
