#pragma once
// Private temporary files: a per-user folder of mode 0700 under TMP, else
// TMPDIR, else the system temp folder; files created with O_EXCL and without
// following links; a ScopedTempFile deletes its file on every path.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenlor {

// "<tmp>/<prefix>-<uid>", created 0700 when missing. Refuses a folder that is
// a link, is not owned by the user or is open to others (nullopt).
std::optional<std::string> privateTempFolder(std::string_view prefix = "Quenlor");

class ScopedTempFile {
public:
    // Creates a new empty file in the private folder; check valid().
    explicit ScopedTempFile(std::string_view suffix = {}, std::string_view prefix = "Quenlor");
    ~ScopedTempFile();
    ScopedTempFile(ScopedTempFile&& other) noexcept;
    ScopedTempFile& operator=(ScopedTempFile&&) = delete;
    ScopedTempFile(const ScopedTempFile&) = delete;
    ScopedTempFile& operator=(const ScopedTempFile&) = delete;

    bool valid() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    // Writes the whole content through the descriptor it was created with.
    bool write(std::string_view bytes);
    void remove();

private:
    std::string path_;
    int fd_ = -1;
};

// A private folder that is removed with its content at scope end.
class ScopedTempDir {
public:
    explicit ScopedTempDir(std::string_view prefix = "Quenlor");
    ~ScopedTempDir();
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;
    bool valid() const { return !path_.empty(); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

bool removeTree(const std::string& path);

// A random number for the part of a temporary file's name that others
// cannot guess; cheap after a thread's first call.
uint64_t tempNameNumber();

}  // namespace quenlor
