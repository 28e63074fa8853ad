#pragma once
// The start-up check for a newer published version of the program: what is
// cut out of the version page, what the outcome is, and the small interface
// of the page getter (the window's is Qt Network; tests use a fake).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quenlor {

// The one line every failure of the check leaves in the log pane, in both
// languages.
inline constexpr const char* kVersionCheckFailedLine = "获取官网版本号失败，请检查网络连接";

// The published version from the version page: the first table cell after
// the download heading, then the product name and one space, one character
// skipped, and at most `versionLength` characters, never past the cell's
// end. The page is UTF-8 text: a byte that starts no character is one
// character, U+FFFD. Nothing when the heading, the cell or the name with its
// space is missing, or when no character is left to take.
std::optional<std::string> ExtractPublishedVersion(std::string_view body, std::string_view productName,
                                                   int versionLength);

enum class VersionOutcome {
    Failed,    // nothing published could be read
    Same,      // exactly the own version
    Differs,   // any other text, an older one or one in other letter case included
};
VersionOutcome DecideVersionOutcome(const std::string& ownVersion, const std::optional<std::string>& published);

// The question shown when the versions differ: the own version first.
std::string VersionPromptText(int langId, const std::string& ownVersion, const std::string& publishedVersion);

// The download page the browser is given: always https on the configured host.
std::string DownloadPageUrl(const std::string& host, const std::string& downloadPath);

struct VersionPageRequest {
    std::string host;
    uint16_t port = 443;
    std::string path;
    // No byte from the server for this long ends the request ...
    std::chrono::milliseconds idleTimeout{15000};
    // ... and so does this much time in all.
    std::chrono::milliseconds totalTimeout{35000};
    // A larger body ends the request instead of being buffered.
    size_t maxBodySize = 2 * 1024 * 1024;
};

struct VersionPageReply {
    bool ok = false;
    std::string body;   // the page as sent (UTF-8)
    std::string error;  // what went wrong, for the diagnostics
};

// The library that makes the real getter, beside the program's libraries, and
// its entry point: VersionPageGetter* CreateVersionPageGetter().
inline constexpr const char* kVersionCheckLibrary = "libvx_version_check.so";
inline constexpr const char* kCreateVersionPageGetter = "CreateVersionPageGetter";

// Fetches the version page without blocking its caller.
class VersionPageGetter {
public:
    using Done = std::function<void(const VersionPageReply&)>;
    virtual ~VersionPageGetter() = default;
    // Starts one request; `done` runs once, later, on the calling thread's
    // event loop. A request still running is dropped first.
    virtual void Get(const VersionPageRequest& request, Done done) = 0;
    // Ends the running request, if any; its `done` never runs.
    virtual void Abort() = 0;
};

}  // namespace quenlor
