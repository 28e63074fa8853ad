#pragma once
// What a build wrote: the project folder's files are stamped before the tools
// run, and a file counts as written when it is there afterwards and is new or
// has another stamp.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlor::ide {

struct FileStamp {
    int64_t mtime = 0, ctime = 0;
    uint64_t size = 0, inode = 0;
    bool operator==(const FileStamp&) const = default;
};
using FolderStamps = std::map<std::string, FileStamp>;

// The stamp of a regular file (links not followed); nullopt for anything else.
std::optional<FileStamp> StampOf(const std::string& path);
// Every regular file under `folder` whose name `wanted` accepts (without it:
// every one), by path. Names are sorted out before anything is stamped, so
// the walk costs one stat per wanted file, not one per file.
FolderStamps StampFolder(const std::string& folder, const std::function<bool(std::string_view)>& wanted = {});
// Whether the file is there and was created or changed since `before`.
bool ChangedSince(const std::string& path, const std::optional<FileStamp>& before);
// Whether the file is there now and is new since `before` or has another stamp.
bool ChangedSince(const FolderStamps& before, const std::string& path);

// The words of a setting split at blanks and tabs.
std::vector<std::string> SplitBlanks(const std::string& text);
// A regular file this user may run.
bool IsExecutableFile(const std::string& path);

}  // namespace quenlor::ide
