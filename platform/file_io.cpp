#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "paths.h"

namespace quenlor {

namespace {
void setError(std::string* error, const std::string& what, const std::string& path) {
    if (error) *error = what + " " + path + ": " + std::strerror(errno);
}
}  // namespace

std::optional<std::string> readFile(const std::string& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        setError(error, "cannot open", path);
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
            setError(error, "cannot read", path);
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

bool writeThroughTemp(const std::string& path, std::string_view bytes, std::string* error, bool replace,
                      bool* exists) {
    if (exists) *exists = false;
    const std::string dir = parentPath(path);
    const std::string base = fileName(path);
    std::random_device rd;
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        tmp = joinPath(dir.empty() ? "." : dir, "." + base + ".tmp" + std::to_string(rd() % 1000000));
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        setError(error, "cannot create a temporary file beside", path);
        return false;
    }
    // Keep the target's permissions where it already exists.
    struct stat st {};
    if (replace && ::stat(path.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            setError(error, "cannot write", tmp);
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) {
        setError(error, "cannot flush", tmp);
        ::close(fd);
        ::unlink(tmp.c_str());
        return false;
    }
    if (::close(fd) != 0) {
        setError(error, "cannot close", tmp);
        ::unlink(tmp.c_str());
        return false;
    }
    if (!replace) {
        if (moveIntoPlaceNoReplace(tmp, path)) return true;
        if (exists) *exists = errno == EEXIST;
        setError(error, "cannot create", path);
        ::unlink(tmp.c_str());
        return false;
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        setError(error, "cannot replace", path);
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error) {
    return writeThroughTemp(path, bytes, error, true, nullptr);
}

bool writeNewFileAtomically(const std::string& path, std::string_view bytes, std::string* error, bool* exists) {
    return writeThroughTemp(path, bytes, error, false, exists);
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
