#include "profile_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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

Change doneIf(bool changed) { return changed ? Change::Done : Change::None; }

// The system's reason out of a failed step's message ("cannot write <path>:
// <reason>"): the path is named by whoever tells the user.
std::string systemReason(const std::string& message) {
    const size_t colon = message.rfind(": ");
    return colon == std::string::npos ? message : message.substr(colon + 2);
}

}  // namespace

struct ProfileStore::Edit {
    enum class Kind { Set, RemoveKey, RemoveSection };
    Kind kind = Kind::Set;
    std::string section;
    std::string key;
    std::string value;

    Change apply(IniDocument& d) const {
        switch (kind) {
        case Kind::Set: return d.setValue(section, key, value) ? Change::Done : Change::Refused;
        case Kind::RemoveKey: return doneIf(d.removeKey(section, key));
        case Kind::RemoveSection: return doneIf(d.removeSection(section));
        }
        return Change::Refused;
    }
};

struct ProfileStore::Unsaved {
    std::mutex mutex;
    std::vector<Edit> edits;  // in the order made
    bool told = false;
    WriteFailureHandler handler;
};

std::string ProfileStore::defaultConfigRoot() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return xdg;
    if (const char* home = std::getenv("HOME"); home && *home) return joinPath(home, ".config");
    return "/tmp";
}

ProfileStore::ProfileStore(std::string company, std::string application, std::string configRoot)
    : application_(std::move(application)), unsaved_(std::make_shared<Unsaved>()) {
    if (configRoot.empty()) configRoot = defaultConfigRoot();
    path_ = joinPath(joinPath(configRoot, company), application_ + ".ini");
}

void ProfileStore::setWriteFailureHandler(WriteFailureHandler handler) {
    std::lock_guard lock(unsaved_->mutex);
    unsaved_->handler = std::move(handler);
}

IniDocument ProfileStore::load() const {
    IniDocument doc = loadProfile(path_);
    std::lock_guard lock(unsaved_->mutex);
    for (const Edit& e : unsaved_->edits) e.apply(doc);
    return doc;
}

bool ProfileStore::change(Edit edit) {
    std::string failure;
    {
        std::lock_guard guard(g_profileMutex);
        std::vector<Edit> edits;
        {
            std::lock_guard lock(unsaved_->mutex);
            edits = unsaved_->edits;
        }
        errno = 0;
        if (!makeDirectories(parentPath(path_), 0700)) {
            failure = errno ? std::strerror(errno) : "not a folder: " + parentPath(path_);
        } else {
            FileLock lock(path_);
            // Only a missing profile starts empty: one that is there but
            // cannot be read is never replaced by the new keys alone.
            std::string error;
            auto doc = IniDocument::loadForUpdate(path_, &error);
            if (!doc) {
                failure = systemReason(error);
            } else {
                const std::string before = doc->toBytes();
                // The changes this run could not save go along, before this one.
                for (const Edit& e : edits) e.apply(*doc);
                const Change result = edit.apply(*doc);
                if (result == Change::Refused) return false;
                // A value written again as it stands costs no save: programs
                // rewrite their choices at every start.
                const bool unchanged = edits.empty() && result == Change::None;
                // The file already says what this run holds: nothing is left
                // to save. Only a save that reached the disk shows the profile
                // writable again, so only it lets the next failure be told.
                const bool held = unchanged || (fileExists(path_) && doc->toBytes() == before);
                const bool saved = !held && doc->save(path_, &error);
                if (held || saved) {
                    std::lock_guard unsavedLock(unsaved_->mutex);
                    unsaved_->edits.clear();
                    if (saved) unsaved_->told = false;
                    return true;
                }
                failure = systemReason(error);
            }
        }
    }
    // Not saved: it holds for this run, and whoever asked is told once.
    WriteFailureHandler tell;
    {
        std::lock_guard lock(unsaved_->mutex);
        // One that cannot apply would not read back either.
        IniDocument probe;
        if (edit.kind == Edit::Kind::Set && edit.apply(probe) == Change::Refused) return false;
        unsaved_->edits.push_back(std::move(edit));
        if (!unsaved_->told) tell = unsaved_->handler;
        unsaved_->told = unsaved_->told || tell;
    }
    if (tell) tell(path_, failure);
    return false;
}

int ProfileStore::getInt(std::string_view section, std::string_view key, int defaultValue) const {
    return static_cast<int>(load().integer(section, key, static_cast<uint32_t>(defaultValue)));
}

std::string ProfileStore::getString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue) const {
    return load().string(section, key, defaultValue);
}

std::vector<uint8_t> ProfileStore::getBinary(std::string_view section, std::string_view key) const {
    std::vector<uint8_t> out;
    auto v = load().value(section, key);
    if (!v || v->size() % 2 != 0) return out;
    for (size_t i = 0; i < v->size(); i += 2) {
        const int hi = hexDigitValue((*v)[i]);
        const int lo = hexDigitValue((*v)[i + 1]);
        if (hi < 0 || lo < 0) return {};
        out.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return out;
}

std::vector<std::string> ProfileStore::keyNames(std::string_view section) const { return load().keyNames(section); }

bool ProfileStore::writeInt(std::string_view section, std::string_view key, int value) {
    return writeString(section, key, std::to_string(value));
}

bool ProfileStore::writeString(std::string_view section, std::string_view key, std::string_view value) {
    return change({Edit::Kind::Set, std::string(section), std::string(key), std::string(value)});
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
    return change({Edit::Kind::RemoveKey, std::string(section), std::string(key), {}});
}

bool ProfileStore::deleteSection(std::string_view section) {
    return change({Edit::Kind::RemoveSection, std::string(section), {}, {}});
}

}  // namespace quenlor
