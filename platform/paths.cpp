/*
 * Path helpers over '/'-separated strings, the executable's location with a test override, folder
 * listing and creation, and a case-insensitive lookup. joinPath and parentPath underlie the
 * others, and the lookups ask the live file system through stat, opendir and readdir.
 */
#include "paths.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "profile_store.h"
#include "string_util.h"

namespace quenlor {

namespace {
// Guards the override, which tests may set while other threads read it; empty means no override.
std::mutex g_exeMutex;
std::string g_exeDirOverride;
}  // namespace

std::string executablePath() {
    char buf[PATH_MAX + 1];
    // readlink ends its text with no NUL, so its count gives the length; a failure yields an empty
    // path.
    const ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

std::string executableDir() {
    {
        std::lock_guard lock(g_exeMutex);
        if (!g_exeDirOverride.empty()) return g_exeDirOverride;
    }
    return parentPath(executablePath());
}

std::string executableBaseName() {
    std::string name = fileName(executablePath());
    const auto dot = name.rfind('.');
    // dot > 0 keeps a name that only begins with a dot, such as ".tool", whole.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

void setExecutableDirForTesting(const std::string& dir) {
    std::lock_guard lock(g_exeMutex);
    g_exeDirOverride = dir;
}

std::string toForwardSlashes(std::string_view path) {
    std::string s(path);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

bool isPlainFileName(std::string_view name) {
    // Any "..", even inside a name such as "a..b", is refused.
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
    // The three-character view includes the NUL, which a plain C string would have ended at.
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::string joinPath(std::string_view base, std::string_view relative) {
    std::string rel = toForwardSlashes(relative);
    // An absolute relative part replaces the base entirely.
    if (!rel.empty() && rel.front() == '/') return rel;
    std::string out(base);
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    // Trailing slashes of the base go but a lone "/" stays: "/" with "x" gives "/x", "/a//" with
    // "b\\c" gives "/a/b/c", and an empty relative part returns the base.
    size_t start = 0;
    while (start < rel.size() && rel[start] == '/') ++start;
    if (out.empty()) return rel.substr(start);
    if (start == rel.size()) return out;
    if (out != "/") out += '/';
    out += rel.substr(start);
    return out;
}

std::string parentPath(std::string_view path) {
    std::string s(path);
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    const auto slash = s.rfind('/');
    if (slash == std::string::npos) return {};
    // Trailing slashes are ignored first: "/a/b/" gives "/a", "/a" gives "/", and "a" gives empty.
    if (slash == 0) return "/";
    return s.substr(0, slash);
}

std::string fileName(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string fileExtension(std::string_view path) {
    const std::string name = fileName(path);
    const auto dot = name.rfind('.');
    // Only the last dot counts and a leading dot is none: "a.tar.gz" gives ".gz", ".profile" gives
    // empty.
    if (dot == std::string::npos || dot == 0) return {};
    return name.substr(dot);
}

bool hasExtension(std::string_view path, std::string_view ext) {
    return equalsIgnoreCase(fileExtension(path), ext);
}

std::vector<std::string> listDirectorySorted(const std::string& dir, bool filesOnly) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (filesOnly) {
            struct stat st {};
            // stat follows symbolic links, so a link to a regular file is listed as a file.
            if (::stat(joinPath(dir, name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        }
        names.push_back(std::move(name));
    }
    ::closedir(d);
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const int c = compareIgnoreCase(a, b);
        // Names equal but for case fall back to byte order, so "A" and "a" always sort the same
        // way.
        return c != 0 ? c < 0 : a < b;
    });
    return names;
}

std::string findPathCaseInsensitive(std::string_view base, std::string_view relative) {
    std::string current(base.empty() ? "." : base);
    const std::string rel = toForwardSlashes(relative);
    size_t pos = 0;
    while (pos <= rel.size()) {
        const size_t next = rel.find('/', pos);
        const std::string part = rel.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        // Setting pos past the end after the last part ends the loop; empty and "." parts are
        // skipped, so a leading '/' still looks below base.
        pos = next == std::string::npos ? rel.size() + 1 : next + 1;
        if (part.empty() || part == ".") continue;
        const std::string exact = joinPath(current, part);
        struct stat st {};
        // An exact match wins; otherwise the first case-insensitive match in the sorted listing is
        // taken.
        if (::stat(exact.c_str(), &st) == 0) {
            current = exact;
            continue;
        }
        std::string found;
        for (const auto& name : listDirectorySorted(current, false)) {
            if (equalsIgnoreCase(name, part)) {
                found = name;
                break;
            }
        }
        if (found.empty()) return {};
        current = joinPath(current, found);
    }
    return current;
}

bool makeDirectories(const std::string& dir, unsigned mode) {
    if (dir.empty()) return false;
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const std::string parent = parentPath(dir);
    if (!parent.empty() && parent != dir && !makeDirectories(parent, mode)) return false;
    // EEXIST accepts a folder created by someone else between the stat and the mkdir.
    return ::mkdir(dir.c_str(), mode) == 0 || errno == EEXIST;
}

std::string userDataDir() {
    std::string base;
    // Only an absolute value is taken; a relative XDG_DATA_HOME falls through to HOME.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
        base = joinPath(home, ".local/share");
    } else {
        return {};
    }
    return joinPath(base, kCompanyKey);
}

}  // namespace quenlor
