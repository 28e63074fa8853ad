#include "ide/toolchain/build_log.h"

#include <charconv>
#include <cstdio>
#include <optional>

#include "platform/file_io.h"
#include "platform/string_util.h"
#include "platform/text_encoding.h"

namespace quenlor::ide {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The log's lines as UTF-8, or nullopt (after "Open ... fail!") when the file
// cannot be read.
std::optional<std::string> openLog(const std::string& path, BuildOutput& out) {
    std::optional<std::string> bytes = readFile(path);
    if (!bytes) {
        out.PrintBuildLine("Open " + path + " fail!");
        return std::nullopt;
    }
    return decodeText(*bytes).utf8;
}

// Calls `onLine` with each line of the log and its upper-case copy until it
// returns false; nothing when the log cannot be read.
template <class OnLine>
void scanLog(const std::string& path, BuildOutput& out, OnLine&& onLine) {
    const std::optional<std::string> text = openLog(path, out);
    if (!text) return;
    size_t pos = 0;
    std::string_view line;
    while (nextLine(*text, pos, line))
        if (!onLine(line, toUpperAscii(line))) return;
}

// Two figures of the compiler's "Data space" line are replaced where they
// stand; the same digits elsewhere in the line stay as they are.
std::string rewriteDataSpaceLine(std::string_view line, uint32_t ramDev) {
    const size_t open = line.find('(');
    const size_t close = line.find(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::string(line);
    size_t start = open + 1;
    while (start < close && isBlank(line[start])) ++start;
    size_t end = start;
    while (end < close && isDigit(line[end])) ++end;
    int64_t figure = 0;
    if (end == start || end - start > 12 ||
        std::from_chars(line.data() + start, line.data() + end, figure).ec != std::errc())
        return std::string(line);
    const std::string shown = std::to_string(figure - static_cast<int64_t>(ramDev));

    std::string result(line);
    result.replace(start, end - start, shown);
    // The figure after "used" precedes the parenthesis, so its place is still
    // that of the original line.
    const size_t used = line.find("used");
    if (used != std::string_view::npos && used + 4 <= open) {
        size_t first = used + 4;
        while (first < open && isBlank(line[first])) ++first;
        size_t last = first;
        while (last < open && !isBlank(line[last])) ++last;
        if (last > first) result.replace(first, last - first, shown);
    }
    return result;
}

}  // namespace

void ParseCompilerOutput(const std::string& path, bool verbose, uint32_t ramDev, BuildCounts& counts,
                         BuildOutput& out) {
    scanLog(path, out, [&](std::string_view line, const std::string& upper) {
        if (line.find("Memory Summary:") != std::string_view::npos && counts.errors > 0) return false;
        const std::string shown =
            line.find("Data space") != std::string_view::npos ? rewriteDataSpaceLine(line, ramDev) : std::string(line);
        if (upper.find("(ERROR)") != std::string::npos || upper.find("ERROR-") != std::string::npos) {
            ++counts.errors;
            out.PrintBuildLine(shown);
            return true;
        }
        if (upper.find("(WARNING)") != std::string::npos) ++counts.warnings;
        if (verbose) out.PrintBuildLine(shown);
        return true;
    });
}

void ParseToolOutput(const std::string& path, BuildCounts& counts, BuildOutput& out) {
    scanLog(path, out, [&](std::string_view line, const std::string& upper) {
        if (upper.find("ERROR") != std::string::npos) {
            out.PrintBuildLine(std::string(line));
            ++counts.errors;
        }
        if (upper.find("WARNING") != std::string::npos) {
            out.PrintBuildLine(std::string(line));
            ++counts.warnings;
        }
        return true;
    });
}

std::string CBuildSummary(const std::string& projectName, const BuildCounts& counts) {
    return "\"" + projectName + "\" - " + std::to_string(counts.errors) + " Error(s), " +
           std::to_string(counts.warnings) + " Warning(s).";
}

std::string AsmBuildSummary(const std::string& projectName, int32_t errors) {
    return "\"" + toUpperAscii(projectName) + "\" - " + std::to_string(errors) + " Error(s)";
}

}  // namespace quenlor::ide
