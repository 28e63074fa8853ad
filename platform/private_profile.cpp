#include "private_profile.h"

#include <sys/stat.h>

#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "file_io.h"
#include "ini_document.h"

namespace quenlor::profile {

namespace {

// Read-modify-write of one file at a time inside the process.
std::mutex g_writeMutex;

void forget(const std::string& path);

// What a change did to the document.
enum class Change { None, Done, Refused };

bool modify(const std::string& path, const std::function<Change(IniDocument&)>& change) {
    std::lock_guard lock(g_writeMutex);
    // A file that is there but cannot be read is left alone.
    auto doc = IniDocument::loadForUpdate(path);
    if (!doc) return false;
    forget(path);
    switch (change(*doc)) {
    case Change::None:
        return true;  // nothing to change is not a failure
    case Change::Refused:
        return false;
    case Change::Done:
        break;
    }
    return doc->save(path);
}

Change doneIf(bool changed) { return changed ? Change::Done : Change::None; }

// A reader asks for one key at a time, often hundreds in a row from one
// device file; each file is parsed once and served from memory until it
// changes. A file whose inode last changed well before it was read, and
// whose identity still matches, is not read again: a file replaced since
// would carry a newer change time, which nobody can set back. A file that
// changed more recently than the file system's timestamps can tell apart is
// read and compared byte for byte.
struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};
    bool operator==(const FileIdentity& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

std::optional<FileIdentity> identityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileIdentity{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

struct CachedFile {
    FileIdentity identity;
    bool settled = false;
    std::string bytes;
    std::shared_ptr<const IniDocument> doc;
};

constexpr size_t kCachedFiles = 32;
constexpr time_t kSettleSeconds = 2;
std::mutex g_cacheMutex;
std::unordered_map<std::string, CachedFile> g_cache;

void forget(const std::string& path) {
    std::lock_guard lock(g_cacheMutex);
    g_cache.erase(path);
}

std::shared_ptr<const IniDocument> loaded(const std::string& path) {
    const auto before = identityOf(path);
    if (!before) {
        forget(path);
        return nullptr;
    }
    {
        std::lock_guard lock(g_cacheMutex);
        auto it = g_cache.find(path);
        if (it != g_cache.end() && it->second.settled && it->second.identity == *before) return it->second.doc;
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    auto bytes = readFile(path);
    if (!bytes) {
        forget(path);
        return nullptr;
    }
    const auto after = identityOf(path);
    std::lock_guard lock(g_cacheMutex);
    auto it = g_cache.find(path);
    if (it != g_cache.end() && it->second.bytes == *bytes) {
        if (after) {
            it->second.identity = *after;
            it->second.settled = *after == *before && after->ctime.tv_sec + kSettleSeconds < now.tv_sec;
        }
        return it->second.doc;
    }
    auto doc = std::make_shared<const IniDocument>(IniDocument::fromBytes(*bytes));
    if (g_cache.size() >= kCachedFiles) g_cache.clear();
    CachedFile& entry = g_cache[path];
    entry.identity = after.value_or(*before);
    entry.settled = after && *after == *before && after->ctime.tv_sec + kSettleSeconds < now.tv_sec;
    entry.bytes = std::move(*bytes);
    entry.doc = doc;
    return doc;
}

}  // namespace

uint32_t readInt(const std::string& path, std::string_view section, std::string_view key, uint32_t defaultValue) {
    const auto doc = loaded(path);
    return doc ? doc->integer(section, key, defaultValue) : defaultValue;
}

std::string readString(const std::string& path, std::string_view section, std::string_view key,
                       std::string_view defaultValue) {
    const auto doc = loaded(path);
    return doc ? doc->string(section, key, defaultValue) : std::string(defaultValue);
}

std::vector<std::string> sectionNames(const std::string& path) {
    const auto doc = loaded(path);
    return doc ? doc->sectionNames() : std::vector<std::string>{};
}

std::vector<std::string> keyNames(const std::string& path, std::string_view section) {
    const auto doc = loaded(path);
    return doc ? doc->keyNames(section) : std::vector<std::string>{};
}

bool writeString(const std::string& path, std::string_view section, std::string_view key, std::string_view value) {
    return modify(path, [&](IniDocument& d) { return d.setValue(section, key, value) ? Change::Done : Change::Refused; });
}

bool deleteKey(const std::string& path, std::string_view section, std::string_view key) {
    return modify(path, [&](IniDocument& d) { return doneIf(d.removeKey(section, key)); });
}

bool deleteSection(const std::string& path, std::string_view section) {
    return modify(path, [&](IniDocument& d) { return doneIf(d.removeSection(section)); });
}

bool clearSection(const std::string& path, std::string_view section) {
    return modify(path, [&](IniDocument& d) { return d.clearSection(section) ? Change::Done : Change::Refused; });
}

}  // namespace quenlor::profile
