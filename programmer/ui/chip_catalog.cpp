/*
 * Keeps the family → series → chip-name tree in insertion order, and LoadChipCatalog fills it from
 * the ini file. A family is matched by name when it is added but by code everywhere else, a series
 * by its code within its family, and a chip by its exact name. Each lookup is a linear scan that
 * takes the first match.
 */
#include "programmer/ui/chip_catalog.h"

#include <algorithm>

#include "platform/ini_document.h"

namespace quenlor {

namespace {
// Indexes are 8-bit codes: a list never reads beyond this one.
constexpr unsigned kLastIndex = 255;
}  // namespace

bool CChipCatalog::AddType(const std::string& name, uint8_t code) {
    const bool known = std::any_of(m_families.begin(), m_families.end(),
                                   [&](const ChipFamily& f) { return f.name == name; });
    // Only the name is compared, so an existing name with a different code is ignored, and two
    // names may share one code; AddSeries and findSeries then use the first of them.
    if (!known) m_families.push_back(ChipFamily{name, code, {}});
    return true;
}

bool CChipCatalog::AddSeries(uint8_t familyCode, const std::string& name, uint8_t seriesCode) {
    const auto family = std::find_if(m_families.begin(), m_families.end(),
                                     [&](const ChipFamily& f) { return f.code == familyCode; });
    if (family == m_families.end()) return false;
    const bool known = std::any_of(family->series.begin(), family->series.end(),
                                   [&](const ChipSeries& s) { return s.code == seriesCode; });
    // A repeated series code keeps the series' first name and chips and still reports true.
    if (!known) family->series.push_back(ChipSeries{name, seriesCode, {}});
    return true;
}

ChipSeries* CChipCatalog::findSeries(uint8_t familyCode, uint8_t seriesCode) {
    const auto family = std::find_if(m_families.begin(), m_families.end(),
                                     [&](const ChipFamily& f) { return f.code == familyCode; });
    if (family == m_families.end()) return nullptr;
    const auto series = std::find_if(family->series.begin(), family->series.end(),
                                     [&](const ChipSeries& s) { return s.code == seriesCode; });
    // The pointer points into the family's series vector and is valid only until that vector
    // grows.
    return series == family->series.end() ? nullptr : &*series;
}

bool CChipCatalog::AddChip(uint8_t familyCode, uint8_t seriesCode, const std::string& chip) {
    ChipSeries* series = findSeries(familyCode, seriesCode);
    if (!series) return false;
    // A duplicate chip name is ignored, but the call still succeeds.
    if (std::find(series->chips.begin(), series->chips.end(), chip) == series->chips.end())
        series->chips.push_back(chip);
    return true;
}

uint8_t CChipCatalog::FindType(const std::string& chip) const {
    for (const auto& family : m_families)
        for (const auto& series : family.series)
            if (std::find(series.chips.begin(), series.chips.end(), chip) != series.chips.end()) return family.code;
    return kNoChipFamily;
}

std::vector<std::string> CChipCatalog::ListChips(uint8_t familyCode) const {
    std::vector<std::string> chips;
    for (const auto& family : m_families) {
        if (family.code != familyCode) continue;
        // Every family with the code contributes its chips in series order; an unknown code gives
        // an empty list.
        for (const auto& series : family.series) chips.insert(chips.end(), series.chips.begin(), series.chips.end());
    }
    return chips;
}

void LoadChipCatalog(const std::string& mcuIniPath, CChipCatalog& catalog) {
    const auto ini = IniDocument::load(mcuIniPath);
    // An unreadable file returns early and leaves the catalogue as it was.
    if (!ini) return;
    for (unsigned t = 0; t <= kLastIndex; ++t) {
        // Keys are "SERIES0", "SERIES1" and so on, each naming a family section; the first empty
        // value ends the list.
        const std::string familySection = ini->string("SERIES", "SERIES" + std::to_string(t), "");
        if (familySection.empty()) break;
        // The family's code is its position t in the list, not a value read from the file.
        const auto familyCode = static_cast<uint8_t>(t);
        catalog.AddType(familySection, familyCode);
        for (unsigned s = 0; s <= kLastIndex; ++s) {
            const std::string seriesSection = ini->string(familySection, "SERIES" + std::to_string(s), "");
            if (seriesSection.empty()) break;
            // TYPE defaults to 0 and is cut to its low byte: 0x103 gives 3. Two series sections
            // with the same TYPE in one family merge, because AddSeries keeps the first and
            // AddChip adds the second's chips to it.
            const auto seriesCode = static_cast<uint8_t>(ini->integer(seriesSection, "TYPE", 0) & 0xFF);
            catalog.AddSeries(familyCode, seriesSection, seriesCode);
            for (unsigned m = 0; m <= kLastIndex; ++m) {
                // Chip keys are "MCU0", "MCU1" and so on within the series section.
                const std::string chip = ini->string(seriesSection, "MCU" + std::to_string(m), "");
                if (chip.empty()) break;
                catalog.AddChip(familyCode, seriesCode, chip);
            }
        }
    }
}

}  // namespace quenlor
