/*
 * Turns the linker's map text into the build page's two size lines and the runtime-routine
 * addresses. PrintMemorySummary reads and decodes the map and walks it line by line up to the
 * code-size line. It hands each earlier line to ParseMapLine for the start routine and helper
 * addresses, and adds up idata and udata section sizes through sectionSize. The RuntimeRoutines it
 * fills belongs to the caller: the helper list is emptied at the start of each summary, while the
 * start address carries over. Chip sizes come only from the device's bank bounds and ROM size.
 */
#include "ide/toolchain/map_summary.h"

#include <cstdio>
#include <optional>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/string_util.h"
#include "platform/text_encoding.h"

namespace quenlor::ide {
namespace {

// Map symbols of the compiler's multiply and divide helpers. A map line holding any of them yields
// one helper address; they are tried in this order and the first hit wins.
constexpr std::string_view kRuntimeHelperNames[] = {
    "S__mulchar___mulchar", "S__divuchar___divuchar", "S__mulint___mulint",   "S__divsint___divsint",
    "S__divuint___divuint", "S__mullong___mullong",   "S__divulong___divulong", "S__divslong___divslong",
    "S_fsmul____fsmul",     "S_fsdiv____fsdiv",
};

// A decimal number at the start of `text` as atoi reads it.
int64_t readDecimal(std::string_view text) {
    text = trimView(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) negative = text[0] == '-', text.remove_prefix(1);
    int64_t value = 0;
    for (char c : text) {
        // Digits stop at the first non-digit, so "  42 words" gives 42. Once the value passes
        // 0x7FFFFFFF the remaining digits are dropped, which keeps the result well inside int64_t.
        if (c < '0' || c > '9' || value > 0x7FFFFFFF) break;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// Copy of `text` with every non-overlapping occurrence of `what` cut out, scanning left to right.
// For example, "x code y" without "code" becomes "x  y", with the spaces kept for the caller to
// trim.
std::string removeAll(std::string_view text, std::string_view what) {
    std::string result;
    size_t pos = 0;
    for (size_t hit; (hit = text.find(what, pos)) != std::string_view::npos; pos = hit + what.size())
        result.append(text.substr(pos, hit - pos));
    result.append(text.substr(pos));
    return result;
}

// The section address of an "idata"/"udata" map line, and its size when the
// address lies in BANK0 or BANK1.
std::optional<uint32_t> sectionSize(std::string_view line, std::string_view name, const CDeviceInfo& device) {
    // The hex address lies between the end of the section name and the data column found after it;
    // a line lacking either is skipped.
    const size_t at = line.find(name);
    const size_t dataColumn = line.find("       data", at);
    if (at == std::string_view::npos || dataColumn == std::string_view::npos) return std::nullopt;
    const uint32_t address = scanHexValue(line.substr(at + name.size(), dataColumn - at - name.size()));
    // With no BANK1 (equal bounds), a zero address counts as no section at all and adds nothing.
    const bool bank1Empty = device.bankStart[1] == device.bankEnd[1];
    if (address == 0 && bank1Empty) return std::nullopt;
    const auto inBank = [&](int b) { return address >= device.bankStart[b] && address <= device.bankEnd[b]; };
    if (!inBank(0) && !inBank(1)) return std::nullopt;
    constexpr std::string_view kSize = "   data   ";
    // The size column is searched from the line's start and read as hex after it. With bank bounds
    // 0x20..0x7F, an address of 0x20 lies in BANK0 and its size is counted.
    const size_t size = line.find(kSize);
    if (size == std::string_view::npos) return std::nullopt;
    return scanHexValue(line.substr(size + kSize.size()));
}

}  // namespace

// In projects with C files, a __main line sets the start address from the first "0x" and the six
// characters after it, and no helper is looked for on that line.
void ParseMapLine(std::string_view line, bool hasCFiles, RuntimeRoutines& routines) {
    if (hasCFiles && line.find("__main       code") != std::string_view::npos) {
        const size_t hex = line.find("0x");
        if (hex != std::string_view::npos) routines.startAddress = scanHexValue(line.substr(hex, 8));
        return;
    }
    for (std::string_view name : kRuntimeHelperNames) {
        if (line.find(name) == std::string_view::npos) continue;
        // Cutting out the helper's name and the word "code" leaves only the address after
        // trimming; its first eight characters are read as hex and cut to 16 bits.
        const std::string rest = removeAll(removeAll(line, name), "code");
        const std::string_view address = trimView(rest);
        // Once kMaxRuntimeHelpers addresses are held, further helpers are dropped, but the line
        // still counts as matched and the search ends.
        if (routines.helpers.size() < kMaxRuntimeHelpers)
            routines.helpers.push_back(static_cast<uint16_t>(scanHexValue(address.substr(0, 8))));
        return;
    }
}

void PrintMemorySummary(const std::string& projectFolder, const std::string& projectName, const CDeviceInfo& device,
                        uint16_t codeCrc, RuntimeRoutines& routines, BuildOutput& out) {
    // The runtime-routine list only: the start routine's address stays.
    routines.helpers.clear();
    // An unreadable map leaves the helper list empty and prints neither size line.
    const std::optional<std::string> bytes = readFile(joinPath(projectFolder, projectName + ".map"));
    if (!bytes) return;
    const std::string text = decodeText(*bytes).utf8;

    uint32_t idata = 0, udata = 0;
    int64_t codeSize = 0;
    constexpr std::string_view kCodeLine = "program addresses used";
    size_t pos = 0;
    std::string_view line;
    while (nextLine(text, pos, line)) {
        if (line.find(kCodeLine) != std::string_view::npos) {
            // The code size is the decimal left once the phrase is cut out. Nothing after this
            // line is read, so sections or helpers listed below it never count.
            codeSize = readDecimal(removeAll(line, kCodeLine));
            break;
        }
        // Every line before the code-size line is offered to all three parsers, so one line can
        // count both as a helper and as a section.
        ParseMapLine(line, device.hasCFiles, routines);
        if (line.find("idata   0x") != std::string_view::npos) {
            if (auto size = sectionSize(line, "idata   ", device)) idata += *size;
        }
        if (line.find("udata   0x") != std::string_view::npos) {
            if (auto size = sectionSize(line, "udata   ", device)) udata += *size;
        }
    }

    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "Program Size: data = %u(idata:%u udata:%u) code = %lld CODE_CRC: 0x%04X",
                  idata + udata, idata, udata, static_cast<long long>(codeSize), codeCrc);
    out.PrintBuildLine(buffer);
    // Bank bounds are inclusive: BANK0 0x20..0x7F gives 0x5F + 1 = 96. BANK1 prints 0 when its
    // start equals its end. BANK2 and BANK3 print the bare span, without the added one.
    const auto span = [&](int b) { return int64_t(device.bankEnd[b]) - int64_t(device.bankStart[b]); };
    const int64_t bank1 = device.bankStart[1] == device.bankEnd[1] ? 0 : span(1) + 1;
    std::snprintf(buffer, sizeof buffer, "MCU Size: BANK0 = %lld BANK1 = %lld BANK2 = %lld BANK3 = %lld ROM = %u",
                  static_cast<long long>(span(0) + 1), static_cast<long long>(bank1),
                  static_cast<long long>(span(2)), static_cast<long long>(span(3)), device.romSize);
    out.PrintBuildLine(buffer);
}

}  // namespace quenlor::ide
