#pragma once
// Paths: '/' separated; a path is absolute when it begins with '/'. The
// install folder is the executable's folder, injectable for tests.
#include <string>
#include <string_view>
#include <vector>

namespace quenlor {

// Folder of the running executable (no trailing '/'); overridden by
// setExecutableDirForTesting.
std::string executableDir();
std::string executablePath();
// Base name of the executable without its extension: the profile's
// application name.
std::string executableBaseName();
void setExecutableDirForTesting(const std::string& dir);

// Joins with exactly one '/' between the parts. A Windows-style relative
// part such as "DEV\\Mcu.ini" has its backslashes turned into '/'.
std::string joinPath(std::string_view base, std::string_view relative);
std::string parentPath(std::string_view path);
std::string fileName(std::string_view path);
// Extension of the file name with its dot (".hex"), or empty.
std::string fileExtension(std::string_view path);
bool hasExtension(std::string_view path, std::string_view extensionWithDot);  // case-insensitive
std::string toForwardSlashes(std::string_view path);
// A name that can only name an entry inside the folder it is joined to:
// not empty, no '/', '\\' or NUL, and no "..".
bool isPlainFileName(std::string_view name);

// Finds `relative` below `base` matching each component case-insensitively,
// as Windows would. Returns the existing path, or empty when none matches.
std::string findPathCaseInsensitive(std::string_view base, std::string_view relative);

// Names in a folder sorted case-insensitively, so order never depends on the
// file system. Only regular files when `filesOnly`.
std::vector<std::string> listDirectorySorted(const std::string& dir, bool filesOnly = true);

bool makeDirectories(const std::string& dir, unsigned mode = 0755);

// The per-user data folder: $XDG_DATA_HOME/Quenlor, else
// $HOME/.local/share/Quenlor; empty when neither names an absolute folder.
std::string userDataDir();

}  // namespace quenlor
