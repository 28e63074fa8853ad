/*
 * Range-checked lookups into the fixed text tables; an out-of-range code yields an empty view.
 * Alongside these, it converts between chip names and the chip codes of OTP and MTP burn files,
 * using the series prefix and brand-word tables.
 */
#include "programmer/core/shared_texts.h"

#include "platform/language.h"

namespace quenlor {

using namespace std::string_view_literals;

std::string_view BurnerErrorText(unsigned code) {
    return code < g_strBurnerError.size() ? g_strBurnerError[code] : ""sv;
}

std::string_view ResultText(unsigned code) { return code < g_strResultText.size() ? g_strResultText[code] : ""sv; }

const std::array<std::string_view, 13>& PowerModeTexts(int langId) {
    return isChinese(langId) ? g_strPowerModeCn : g_strPowerModeEn;
}

std::string_view PowerModeText(unsigned code, int langId) {
    const auto& texts = PowerModeTexts(langId);
    // Power codes are 1-based: code 1 gives texts[0], while 0 and 14 give nothing.
    return code >= 1 && code <= texts.size() ? texts[code - 1] : ""sv;
}

const std::array<std::string_view, 6>& CommLineTexts(int langId) {
    return isChinese(langId) ? g_strCommLineCn : g_strCommLineEn;
}

std::string_view CommLineText(unsigned code, int langId) {
    const auto& texts = CommLineTexts(langId);
    // The code >= 2 test runs first, so the unsigned subtraction cannot wrap; line code 7 gives
    // index 5.
    return code >= 2 && code - 2 < texts.size() ? texts[code - 2] : ""sv;
}

std::string_view MemoryTypeText(unsigned code) { return code < g_strMemoryType.size() ? g_strMemoryType[code] : ""sv; }

std::string_view RiscvAreaAddrText(unsigned code) {
    return code < g_strRiscvAreaAddr.size() ? g_strRiscvAreaAddr[code] : ""sv;
}

// Words are applied in table order, each to the result of the previous removal; for example,
// "VX1234" becomes "1234", and the repeated "VX" entries then find nothing.
std::string RemoveBrandWords(std::string_view chipName) {
    std::string name(chipName);
    for (const std::string_view word : g_strChipSeriesBrand) {
        if (word.empty()) continue;  // an empty word would match everywhere, forever
        std::string out;
        size_t from = 0;
        for (size_t at; (at = name.find(word, from)) != std::string::npos; from = at + word.size())
            out.append(name, from, at - from);
        out.append(name, from, std::string::npos);
        name = std::move(out);
    }
    return name;
}

// All exact matches are tried before any substring match, so an exact match under a later prefix
// wins over a substring match under an earlier one; the empty last prefix tries the bare code.
std::string FindChipByCode(std::string_view chipCode, const std::vector<std::string>& catalogueChips) {
    for (const std::string_view prefix : g_strChipSeries) {
        const std::string candidate = std::string(prefix) + std::string(chipCode);
        for (const auto& chip : catalogueChips)
            if (chip == candidate) return chip;
    }
    for (const std::string_view prefix : g_strChipSeries) {
        const std::string candidate = std::string(prefix) + std::string(chipCode);
        // An empty candidate would be found at position 0 of every chip and return the first one.
        if (candidate.empty()) continue;
        for (const auto& chip : catalogueChips)
            if (chip.find(candidate) != std::string::npos) return chip;
    }
    return std::string(chipCode);
}

}  // namespace quenlor
