#include "programmer/ui/version_check.h"

#include <cstdio>
#include <vector>

#include "platform/text_encoding.h"
#include "programmer/core/resource_texts.h"

namespace quenlor {

namespace {

constexpr std::string_view kDownloadHeading = "上位机软件下载";
constexpr std::string_view kCellStart = "<td";
constexpr std::string_view kCellEnd = "</td>";

// Bytes of the character at `pos` of valid UTF-8 text, never past `end`.
size_t characterBytes(std::string_view text, size_t pos, size_t end) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    size_t len = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    size_t n = 1;
    while (n < len && pos + n < end && (static_cast<unsigned char>(text[pos + n]) & 0xC0) == 0x80) ++n;
    return n;
}

}  // namespace

std::optional<std::string> ExtractPublishedVersion(std::string_view body, std::string_view productName,
                                                   int versionLength) {
    // Counted in characters only once every byte belongs to one: a stray
    // byte would otherwise pass for the lead of a longer character and take
    // its neighbours with it into the version.
    const std::string text = decodeAs(body, TextEncoding::Utf8);
    const std::string_view page = text;
    const size_t heading = page.find(kDownloadHeading);
    if (heading == std::string_view::npos) return std::nullopt;
    const size_t cellStart = page.find(kCellStart, heading);
    if (cellStart == std::string_view::npos) return std::nullopt;
    const size_t cellEnd = page.find(kCellEnd, cellStart);
    if (cellEnd == std::string_view::npos) return std::nullopt;
    const std::string_view cell = page.substr(cellStart, cellEnd - cellStart);

    // Without the name and its space there is no place to cut from: a version
    // taken from elsewhere would announce a new version that does not exist.
    if (productName.empty()) return std::nullopt;
    std::string marker(productName);
    marker += ' ';
    const size_t at = cell.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    size_t pos = at + marker.size();
    if (pos >= cell.size()) return std::nullopt;
    pos += characterBytes(cell, pos, cell.size());  // the "V" before the number

    const size_t first = pos;
    for (int taken = 0; taken < versionLength && pos < cell.size(); ++taken)
        pos += characterBytes(cell, pos, cell.size());
    if (pos == first) return std::nullopt;
    return std::string(cell.substr(first, pos - first));
}

VersionOutcome DecideVersionOutcome(const std::string& ownVersion, const std::optional<std::string>& published) {
    if (!published || published->empty()) return VersionOutcome::Failed;
    return *published == ownVersion ? VersionOutcome::Same : VersionOutcome::Differs;
}

std::string VersionPromptText(int langId, const std::string& ownVersion, const std::string& publishedVersion) {
    const std::string format = programmerTexts().text(IDS_NEW_VERSION_PROMPT, langId);
    const int needed = std::snprintf(nullptr, 0, format.c_str(), ownVersion.c_str(), publishedVersion.c_str());
    if (needed <= 0) return {};
    std::vector<char> buf(static_cast<size_t>(needed) + 1);
    std::snprintf(buf.data(), buf.size(), format.c_str(), ownVersion.c_str(), publishedVersion.c_str());
    return std::string(buf.data(), static_cast<size_t>(needed));
}

std::string DownloadPageUrl(const std::string& host, const std::string& downloadPath) {
    return "https://" + host + downloadPath;
}

}  // namespace quenlor
