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

bool fileExists(const std::string& path);
bool isDirectory(const std::string& path);

}  // namespace quenlor
