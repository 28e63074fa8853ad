#include "file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "own_texts.h"
#include "paths.h"
#include "temp_files.h"

namespace quenlor {

namespace {
// The failure `textId` (platform/own_texts.h) on `path`, with the system's
// reason for it.
void setError(std::string* error, int textId, const std::string& path) {
    const int code = errno;
    if (error) *error = ownText(textId, {path, std::strerror(code)});
}
}  // namespace

std::optional<std::string> readFile(const std::string& path, std::string* error, bool* missing) {
    if (missing) *missing = false;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (missing) *missing = errno == ENOENT;
        setError(error, IDS_FILE_CANNOT_OPEN, path);
        return std::nullopt;
    }
    // Read straight into the string, sized from the file's length, so a
    // large file is neither copied nor grown step by step.
    struct stat st {};
    const size_t expected = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    std::string data(expected + 1, '\0');
    size_t used = 0;
    for (;;) {
        if (used == data.size()) data.resize(data.size() * 2 + 65536);
        const ssize_t n = ::read(fd, data.data() + used, data.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            setError(error, IDS_FILE_CANNOT_READ, path);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    data.resize(used);
    ::close(fd);
    return data;
}

namespace {

// Moves `tmp` to `path` unless something is there already; a file system
// without the no-replace rename gets a hard link, which refuses as well.
bool moveIntoPlaceNoReplace(const std::string& tmp, const std::string& path) {
    if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(tmp.c_str(), path.c_str()) != 0) return false;
    ::unlink(tmp.c_str());
    return true;
}

// A save through a symbolic link replaces the file the link points to and
// keeps the link; renaming over the link itself would turn it into a plain
// file and leave the linked file as it was. Follows chains of links (relative
// ones from their own folder); a dangling link names the file to create.
bool resolveLinks(std::string& path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0) return false;
        if (static_cast<size_t>(n) == target.size()) {  // grew since the lstat
            errno = ENAMETOOLONG;
            return false;
        }
        target.resize(static_cast<size_t>(n));
        if (target.empty()) {
            errno = ENOENT;
            return false;
        }
        const std::string dir = parentPath(path);
        path = target.front() == '/' || dir.empty() ? target : joinPath(dir, target);
    }
    errno = ELOOP;
    return false;
}

// Large files start going to disk while later pieces are still being
// written, so the final flush waits for less.
constexpr size_t kEarlyFlush = size_t{8} << 20;
// Below this size the replaced file is released on the spot.
constexpr off_t kLateRelease = off_t{4} << 20;

}  // namespace

bool readFileInPieces(const std::string& path, const std::function<bool(std::string_view)>& onPiece,
                      std::string* error, size_t pieceSize) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, IDS_FILE_CANNOT_OPEN, path);
        return false;
    }
    // A small file needs no more than its own size (plus one byte to see its end).
    struct stat st {};
    size_t size = std::max<size_t>(pieceSize, 1);
    if (::fstat(fd, &st) == 0 && st.st_size >= 0) size = std::min(size, static_cast<size_t>(st.st_size) + 1);
    std::string buffer(size, '\0');
    size_t used = 0;  // bytes in the buffer, after a carried line start
    bool going = true;
    while (going) {
        if (used == buffer.size()) buffer.resize(buffer.size() * 2);
        const ssize_t n = ::read(fd, buffer.data() + used, buffer.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            setError(error, IDS_FILE_CANNOT_READ, path);
            ::close(fd);
            return false;
        }
        if (n == 0) {
            if (used > 0) onPiece(std::string_view(buffer.data(), used));
            break;
        }
        const size_t scanFrom = used;
        used += static_cast<size_t>(n);
        const std::string_view fresh(buffer.data() + scanFrom, used - scanFrom);
        const size_t lastEnd = fresh.rfind('\n');
        if (lastEnd == std::string_view::npos) continue;  // the line goes on
        const size_t pieceEnd = scanFrom + lastEnd + 1;
        going = onPiece(std::string_view(buffer.data(), pieceEnd));
        std::memmove(buffer.data(), buffer.data() + pieceEnd, used - pieceEnd);
        used -= pieceEnd;
    }
    ::close(fd);
    return true;
}

namespace {

// Temp files are named ".<target>.tmp<pid>.<random>", so a later writer can
// tell whether the process that made one is still running.
std::string tempPrefix(const std::string& base) { return "." + base + ".tmp"; }

void removeStaleTempFiles(const std::string& dir, const std::string& base) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    const std::string prefix = tempPrefix(base);
    const uid_t uid = ::getuid();
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name(e->d_name);
        if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
        const std::string_view rest = name.substr(prefix.size());
        const size_t dot = rest.find('.');
        if (dot == 0 || dot == std::string_view::npos || dot + 1 == rest.size()) continue;
        long pid = 0;
        bool digits = dot <= 9;
        for (const char c : rest.substr(0, dot)) {
            digits = digits && c >= '0' && c <= '9';
            if (digits) pid = pid * 10 + (c - '0');
        }
        for (const char c : rest.substr(dot + 1)) digits = digits && c >= '0' && c <= '9';
        if (!digits || pid <= 0) continue;
        // Only a file of this user whose writer is gone: a running writer,
        // here or in another process, keeps its own.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        struct stat st {};
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != uid) continue;
        ::unlinkat(::dirfd(d), e->d_name, 0);
    }
    ::closedir(d);
}

// Drops the last reference to a file whose name is gone on another thread:
// freeing its pages and blocks can wait for the disk.
void releaseLater(int fd) {
    if (fd >= 0) std::thread([fd] { ::close(fd); }).detach();
}

// A reference to hand to releaseLater: only a large regular file is worth a
// thread, a small one's blocks go at once. -1 for anything else.
int holdIfLarge(const std::string& path, const struct stat& st) {
    if (!S_ISREG(st.st_mode) || st.st_size < kLateRelease) return -1;
    return ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace

void ignoreFileSizeLimitSignal() { ::signal(SIGXFSZ, SIG_IGN); }

AtomicFileWriter::AtomicFileWriter(std::string path, WriteMode mode) : path_(std::move(path)), mode_(mode) {
    const std::string requested = path_;
    if (!resolveLinks(path_)) {
        fail(IDS_FILE_CANNOT_FOLLOW_LINK, requested);
        return;
    }
    viaLink_ = path_ != requested;
    const std::string dir = parentPath(path_).empty() ? std::string(".") : parentPath(path_);
    const std::string base = fileName(path_);
    removeStaleTempFiles(dir, base);
    const std::string pid = std::to_string(::getpid());
    for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
        tmp_ = joinPath(dir, tempPrefix(base) + pid + "." + std::to_string(tempNameNumber() % 1000000));
        fd_ = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        tmp_.clear();
        fail(IDS_FILE_CANNOT_CREATE_TEMP, path_);
        return;
    }
    // Keep the target's permissions where it already exists. A target this
    // user may not write is refused: renaming over it would bypass that.
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0) {
        if (::access(path_.c_str(), W_OK) != 0) {
            fail(IDS_FILE_CANNOT_REPLACE, path_);
            ::unlink(tmp_.c_str());
            tmp_.clear();
            return;
        }
        ::fchmod(fd_, st.st_mode & 07777);
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    if (fd_ >= 0) ::close(fd_);
    if (!tmp_.empty()) ::unlink(tmp_.c_str());
}

bool AtomicFileWriter::fail(int textId, const std::string& path) {
    if (error_.empty()) setError(&error_, textId, path);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return false;
}

bool AtomicFileWriter::write(std::string_view bytes) {
    if (fd_ < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(IDS_FILE_CANNOT_WRITE, tmp_);
        }
        done += static_cast<size_t>(n);
    }
    written_ += bytes.size();
    if (mode_ == WriteMode::Durable && written_ - flushedUpTo_ >= kEarlyFlush) {
        // Only a hint to start write-back; the flush in commit() still waits
        // for every byte and reports any failure.
        ::sync_file_range(fd_, static_cast<off_t>(flushedUpTo_), static_cast<off_t>(written_ - flushedUpTo_),
                          SYNC_FILE_RANGE_WRITE);
        flushedUpTo_ = written_;
    }
    return true;
}

bool AtomicFileWriter::flushAndClose() {
    if (fd_ < 0) return false;
    if (mode_ == WriteMode::Durable && ::fsync(fd_) != 0) return fail(IDS_FILE_CANNOT_FLUSH, tmp_);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) return fail(IDS_FILE_CANNOT_CLOSE, tmp_);
    return true;
}

bool AtomicFileWriter::commit() {
    if (!flushAndClose()) return false;
    // The replaced file's pages and blocks are freed when its last reference
    // goes. Holding one across the rename and dropping it on another thread
    // keeps that work (tens of milliseconds for a large image) off the save.
    struct stat st {};
    const bool regular = ::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    const int replaced = regular ? holdIfLarge(path_, st) : -1;
    // Renaming over a file makes ext4 start writing the new one to disk at
    // once: the wait an intermediate file goes without. It swaps places with
    // the old file instead, just as atomically, and the old one goes under
    // the temp name.
    const bool swapped = mode_ == WriteMode::Intermediate && regular &&
                         ::renameat2(AT_FDCWD, tmp_.c_str(), AT_FDCWD, path_.c_str(), RENAME_EXCHANGE) == 0;
    if (!swapped && ::rename(tmp_.c_str(), path_.c_str()) != 0) {
        if (replaced >= 0) ::close(replaced);
        return fail(IDS_FILE_CANNOT_REPLACE, path_);
    }
    if (swapped) ::unlink(tmp_.c_str());
    tmp_.clear();
    releaseLater(replaced);
    return true;
}

bool AtomicFileWriter::commitNew(bool* exists) {
    if (exists) *exists = false;
    if (!flushAndClose()) return false;
    if (viaLink_) {  // the name is taken, by the link
        errno = EEXIST;
        if (exists) *exists = true;
        return fail(IDS_FILE_CANNOT_CREATE, path_);
    }
    if (!moveIntoPlaceNoReplace(tmp_, path_)) {
        if (exists) *exists = errno == EEXIST;
        return fail(IDS_FILE_CANNOT_CREATE, path_);
    }
    tmp_.clear();
    return true;
}

bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error, WriteMode mode) {
    AtomicFileWriter writer(path, mode);
    if (writer.write(bytes) && writer.commit()) return true;
    if (error) *error = writer.error();
    return false;
}

bool writeNewFileAtomically(const std::string& path, std::string_view bytes, std::string* error, bool* exists,
                            WriteMode mode) {
    if (exists) *exists = false;
    AtomicFileWriter writer(path, mode);
    if (writer.write(bytes) && writer.commitNew(exists)) return true;
    if (error) *error = writer.error();
    return false;
}

bool removeFile(const std::string& path) {
    struct stat st {};
    const int held = ::lstat(path.c_str(), &st) == 0 ? holdIfLarge(path, st) : -1;
    const bool removed = ::unlink(path.c_str()) == 0;
    if (removed) releaseLater(held);
    else if (held >= 0) ::close(held);
    return removed;
}

bool fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace quenlor
