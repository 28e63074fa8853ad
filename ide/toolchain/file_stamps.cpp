/*
 * Records stamps of regular files with POSIX calls: modification and change times in nanoseconds,
 * size and inode. A stamp is taken either for one path or for a whole folder tree, which is walked
 * through directory descriptors. A later stamp is compared with an earlier one to tell whether a
 * file was created or changed. The file also splits setting text into blank-separated words and
 * tests whether a path is a regular file the user may run.
 */
#include "ide/toolchain/file_stamps.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace quenlor::ide {

namespace {

FileStamp stampFrom(const struct stat& st) {
    // Seconds and nanoseconds are combined into one count, and the inode is kept. A file replaced
    // by another with the same times and size still gets a different stamp.
    return FileStamp{int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                     int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec, uint64_t(st.st_size),
                     uint64_t(st.st_ino)};
}

// Walks the folder open as `fd` (taken over), known as `path`. Entries are
// looked up from the folder itself, not by their whole path again; links
// are neither stamped nor followed, and a folder that cannot be read is
// left out.
void stampTree(int fd, const std::string& path, const std::function<bool(std::string_view)>& wanted,
               FolderStamps& stamps) {
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        unsigned char type = entry->d_type;
        struct stat st {};
        bool statted = false;
        // Some file systems report no type. The entry is then stamped once here, and `statted`
        // lets the regular-file branch reuse that result. Links and other kinds stay DT_UNKNOWN
        // and are skipped.
        if (type == DT_UNKNOWN) {
            if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            statted = true;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        // The path is built only for entries that are kept. A root of "/" gives "/name", not
        // "//name".
        const auto child = [&] { return path == "/" ? path + name : path + "/" + name; };
        if (type == DT_DIR) {
            // O_NOFOLLOW makes opening a link to a folder fail, so such links are not descended.
            // The descriptor passes to the recursive call, which closes it in every case.
            const int sub = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) stampTree(sub, child(), wanted, stamps);
        } else if (type == DT_REG && (!wanted || wanted(name))) {
            if (!statted && ::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            // Tested again because the entry may have changed since readdir. A link, seen
            // unfollowed, is not recorded.
            if (S_ISREG(st.st_mode)) stamps[child()] = stampFrom(st);
        }
    }
    ::closedir(dir);
}

}  // namespace

std::optional<FileStamp> StampOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return stampFrom(st);
}

FolderStamps StampFolder(const std::string& folder, const std::function<bool(std::string_view)>& wanted) {
    FolderStamps stamps;
    std::string root = folder;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened gives an empty map, so every file found later counts as new.
    if (fd >= 0) stampTree(fd, root, wanted, stamps);
    return stamps;
}

bool ChangedSince(const std::string& path, const std::optional<FileStamp>& before) {
    const std::optional<FileStamp> now = StampOf(path);
    // A file that is gone now is never counted, even if it had a stamp before. A file without an
    // earlier stamp counts as new.
    return now && (!before || !(*before == *now));
}

bool ChangedSince(const FolderStamps& before, const std::string& path) {
    const auto then = before.find(path);
    return ChangedSince(path, then == before.end() ? std::nullopt : std::optional<FileStamp>(then->second));
}

// Blanks and tabs separate words. For example, " a\tb " gives "a" and "b", and empty or all-blank
// text gives no words.
std::vector<std::string> SplitBlanks(const std::string& text) {
    std::vector<std::string> tokens;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = text.find_first_not_of(" \t", pos);
        if (start == std::string::npos) break;
        const size_t end = text.find_first_of(" \t", start);
        tokens.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        pos = end == std::string::npos ? text.size() : end;
    }
    return tokens;
}

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    // Unlike StampOf, stat follows links here, so a link to a runnable file counts.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace quenlor::ide
