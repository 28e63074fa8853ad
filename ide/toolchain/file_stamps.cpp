#include "ide/toolchain/file_stamps.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace quenlor::ide {

std::optional<FileStamp> StampOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileStamp{int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                     int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec, uint64_t(st.st_size),
                     uint64_t(st.st_ino)};
}

FolderStamps StampFolder(const std::string& folder) {
    FolderStamps stamps;
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec))
        if (const std::optional<FileStamp> stamp = StampOf(it->path().string())) stamps[it->path().string()] = *stamp;
    return stamps;
}

bool ChangedSince(const std::string& path, const std::optional<FileStamp>& before) {
    const std::optional<FileStamp> now = StampOf(path);
    return now && (!before || !(*before == *now));
}

bool ChangedSince(const FolderStamps& before, const std::string& path) {
    const auto then = before.find(path);
    return ChangedSince(path, then == before.end() ? std::nullopt : std::optional<FileStamp>(then->second));
}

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
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace quenlor::ide
