/*
 * Creates per-user temporary files and folders. privateTempFolder makes or checks
 * "<root>/<prefix>-<uid>", and ScopedTempFile and ScopedTempDir each create a randomly named entry
 * inside it, retrying when the name is taken. Names come from a per-thread 64-bit generator.
 * ScopedTempFile keeps the descriptor it created the file with, writes through it, and closes and
 * unlinks the file on remove() or destruction. ScopedTempDir deletes its whole tree with
 * removeTree when it is destroyed.
 */
#include "temp_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>

#include "paths.h"

namespace quenlor {

namespace {

bool isDirectoryPath(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string systemTempRoot() {
    // TMP is tried before TMPDIR. A value is used only if it is absolute and names an existing
    // directory; otherwise the root is /tmp.
    for (const char* var : {"TMP", "TMPDIR"}) {
        if (const char* v = std::getenv(var); v && *v == '/' && isDirectoryPath(v)) return v;
    }
    return "/tmp";
}

std::string randomName() {
    static const char* alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string s;
    // Twelve characters drawn from an alphabet of 36 give about 4.7e18 possible names.
    for (int i = 0; i < 12; ++i) s.push_back(alphabet[tempNameNumber() % 36]);
    return s;
}

}  // namespace

uint64_t tempNameNumber() {
    // Seeded once per thread: the seed asks the processor, which costs tens
    // of microseconds under a hypervisor, too much for every save.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    return rng();
}

std::optional<std::string> privateTempFolder(std::string_view prefix) {
    const std::string dir = joinPath(systemTempRoot(), std::string(prefix) + "-" + std::to_string(::getuid()));
    // EEXIST is accepted here because the checks below decide whether an existing folder can be
    // used.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    struct stat st {};
    // lstat rather than stat, so a link standing in place of the folder shows up as a link and
    // fails the S_ISDIR test.
    if (::lstat(dir.c_str(), &st) != 0) return std::nullopt;
    // Any group or other permission bit refuses the folder: mode 0755 gives 0755 & 077 = 055,
    // which is not zero.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) return std::nullopt;
    return dir;
}

ScopedTempFile::ScopedTempFile(std::string_view suffix, std::string_view prefix) {
    auto dir = privateTempFolder(prefix);
    if (!dir) return;
    for (int attempt = 0; attempt < 32; ++attempt) {
        const std::string candidate = joinPath(*dir, randomName() + std::string(suffix));
        // O_EXCL fails with EEXIST on a taken name, O_NOFOLLOW refuses to open a link at that
        // name, and mode 0600 keeps the file to its owner.
        fd_ = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            path_ = candidate;
            return;
        }
        // Only a name clash tries again. Any other error, or 32 clashes in a row, leaves the
        // object invalid.
        if (errno != EEXIST) return;
    }
}

// The moved-from object is emptied so that its destructor removes nothing.
ScopedTempFile::ScopedTempFile(ScopedTempFile&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) {
    other.path_.clear();
    other.fd_ = -1;
}

ScopedTempFile::~ScopedTempFile() { remove(); }

bool ScopedTempFile::write(std::string_view bytes) {
    if (fd_ < 0) return false;
    // Each call replaces the whole content: the file is truncated to zero and rewound, so a
    // shorter second write leaves no tail from the first.
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            // An interrupted write is retried, and a short write loops until the rest is written.
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Both fields are cleared, so a second call, or the destructor after a call, does nothing.
void ScopedTempFile::remove() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        path_.clear();
    }
}

ScopedTempDir::ScopedTempDir(std::string_view prefix) {
    auto dir = privateTempFolder(prefix);
    if (!dir) return;
    for (int attempt = 0; attempt < 32; ++attempt) {
        const std::string candidate = joinPath(*dir, "d" + randomName());
        if (::mkdir(candidate.c_str(), 0700) == 0) {
            path_ = candidate;
            return;
        }
        if (errno != EEXIST) return;
    }
}

ScopedTempDir::~ScopedTempDir() {
    if (!path_.empty()) removeTree(path_);
}

bool removeTree(const std::string& path) {
    struct stat st {};
    // A path that is already gone counts as removed; any other lstat failure counts as a failure.
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    // Files and links are unlinked, never followed, so a link to a folder removes only the link.
    if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0;
    bool ok = true;
    if (DIR* d = ::opendir(path.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            // Every entry is attempted even after a failure; ok records whether all of them went.
            ok = removeTree(joinPath(path, name)) && ok;
        }
        ::closedir(d);
    }
    // rmdir is tried even after a failed entry, and it then normally fails because entries are
    // left.
    return ::rmdir(path.c_str()) == 0 && ok;
}

}  // namespace quenlor
