#pragma once
// Whole-file reads and atomic saves. Every file the programs write goes to a
// temp file in the same folder and is renamed over the target, so a reader
// never sees half a file and a failed write leaves the old file in place.
#include <optional>
#include <string>
#include <string_view>

namespace quenlor {

// Reads the whole file; nullopt when it is missing or unreadable (`error`
// then holds the reason).
std::optional<std::string> readFile(const std::string& path, std::string* error = nullptr);

// Writes `bytes` to `path` atomically. Returns false (with `error`) when any
// step fails; the target is then untouched.
bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error = nullptr);

// The same, for a file that must not exist yet: the finished temp file is
// moved into place without replacing, so an existing file is never touched.
// False with `exists` set when the target is there, before or at the move.
bool writeNewFileAtomically(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                            bool* exists = nullptr);

bool fileExists(const std::string& path);
bool isDirectory(const std::string& path);

}  // namespace quenlor
