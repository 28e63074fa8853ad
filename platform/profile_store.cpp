#include "profile_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <mutex>

#include "file_io.h"
#include "ini_document.h"
#include "paths.h"
#include "string_util.h"

namespace quenlor {

namespace {

std::mutex g_profileMutex;

// Holds an flock on "<profile>.lock" for the scope: serialises the
// read-modify-write of separate processes on one profile.
class FileLock {
public:
    explicit FileLock(const std::string& path) {
        fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~FileLock() {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
            ::close(fd_);
        }
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

IniDocument loadProfile(const std::string& path) {
    auto doc = IniDocument::load(path);
    return doc ? std::move(*doc) : IniDocument();
}

enum class Change { None, Done, Refused };

bool modifyProfile(const std::string& path, const std::function<Change(IniDocument&)>& change) {
    std::lock_guard guard(g_profileMutex);
    if (!makeDirectories(parentPath(path), 0700)) return false;
    FileLock lock(path);
    // Only a missing profile starts empty: one that is there but cannot be
    // read is never replaced by the new keys alone.
    auto doc = IniDocument::loadForUpdate(path);
    if (!doc) return false;
    const std::string before = doc->toBytes();
    switch (change(*doc)) {
    case Change::None:
        return true;
    case Change::Refused:
        return false;
    case Change::Done:
        break;
    }
    // A value written again as it stands costs no save: programs rewrite
    // their choices at every start.
    if (fileExists(path) && doc->toBytes() == before) return true;
    return doc->save(path);
}

Change doneIf(bool changed) { return changed ? Change::Done : Change::None; }

}  // namespace

std::string ProfileStore::defaultConfigRoot() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return xdg;
    if (const char* home = std::getenv("HOME"); home && *home) return joinPath(home, ".config");
    return "/tmp";
}

ProfileStore::ProfileStore(std::string company, std::string application, std::string configRoot)
    : application_(std::move(application)) {
    if (configRoot.empty()) configRoot = defaultConfigRoot();
    path_ = joinPath(joinPath(configRoot, company), application_ + ".ini");
}

int ProfileStore::getInt(std::string_view section, std::string_view key, int defaultValue) const {
    return static_cast<int>(loadProfile(path_).integer(section, key, static_cast<uint32_t>(defaultValue)));
}

std::string ProfileStore::getString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    return loadProfile(path_).string(section, key, defaultValue);
}

std::vector<uint8_t> ProfileStore::getBinary(std::string_view section, std::string_view key) const {
    std::vector<uint8_t> out;
    auto v = loadProfile(path_).value(section, key);
    if (!v || v->size() % 2 != 0) return out;
    for (size_t i = 0; i < v->size(); i += 2) {
        const int hi = hexDigitValue((*v)[i]);
        const int lo = hexDigitValue((*v)[i + 1]);
        if (hi < 0 || lo < 0) return {};
        out.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return out;
}

std::vector<std::string> ProfileStore::keyNames(std::string_view section) const {
    return loadProfile(path_).keyNames(section);
}

bool ProfileStore::writeInt(std::string_view section, std::string_view key, int value) {
    return writeString(section, key, std::to_string(value));
}

bool ProfileStore::writeString(std::string_view section, std::string_view key, std::string_view value) {
    return modifyProfile(path_, [&](IniDocument& d) {
        return d.setValue(section, key, value) ? Change::Done : Change::Refused;
    });
}

bool ProfileStore::writeBinary(std::string_view section, std::string_view key, const std::vector<uint8_t>& value) {
    static const char* digits = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : value) {
        text.push_back(digits[b >> 4]);
        text.push_back(digits[b & 0xF]);
    }
    return writeString(section, key, text);
}

bool ProfileStore::deleteKey(std::string_view section, std::string_view key) {
    return modifyProfile(path_, [&](IniDocument& d) { return doneIf(d.removeKey(section, key)); });
}

bool ProfileStore::deleteSection(std::string_view section) {
    return modifyProfile(path_, [&](IniDocument& d) { return doneIf(d.removeSection(section)); });
}

}  // namespace quenlor
