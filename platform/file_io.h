#pragma once
// Whole-file reads and atomic saves. Every file the programs write goes to a
// temp file in the same folder and is renamed over the target, so a reader
// never sees half a file and a failed write leaves the old file in place.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quenlor {

// Reads the whole file; nullopt when it is missing or unreadable (`error`
// then holds the reason, and `missing` tells whether the file is simply not
// there: only then may a save start from nothing).
std::optional<std::string> readFile(const std::string& path, std::string* error = nullptr,
                                    bool* missing = nullptr);

// Reads the file in pieces that end at a line end ('\n'; only the file's
// last piece may end without one), each about `pieceSize` bytes or, for a
// longer line, as long as that line. One buffer serves the whole read, so a
// large file never sits in memory at once. `onPiece` returning false stops
// the read, which still counts as done. False (with `error`) when the file
// cannot be opened or read.
bool readFileInPieces(const std::string& path, const std::function<bool(std::string_view)>& onPiece,
                      std::string* error = nullptr, size_t pieceSize = size_t{1} << 20);

// How a save reaches the disk. A user's file is flushed to disk before it
// replaces the old one. An intermediate file of the tool chain (a build
// script, a deciphered library, a listing container: whatever the next build
// makes again) takes the old file's place atomically as well, still whole or
// not at all for a reader, and reaches the disk with the system's own
// write-back.
enum class WriteMode { Durable, Intermediate };

// A file written piece by piece into a temp file beside `path` and moved
// into place by commit(); until then the target is untouched, and a writer
// that is dropped uncommitted removes its temp file. The first failure is
// kept: later calls do nothing and return false. Temp files of this target
// left behind by a writer of ours that died (a crash, a kill) are removed
// when the next writer starts. A target that is a symbolic link stays one:
// the file it points to is replaced.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::string path, WriteMode mode = WriteMode::Durable);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool write(std::string_view bytes);
    // Flushes the data to disk (a durable writer), then renames the temp
    // file over the target.
    bool commit();
    // The same for a target that must not exist yet; `exists` tells whether
    // that is why it failed.
    bool commitNew(bool* exists = nullptr);
    const std::string& error() const { return error_; }

private:
    // Keeps the first failure (an id of platform/own_texts.h) and drops the temp file.
    bool fail(int textId, const std::string& path);
    bool flushAndClose();

    std::string path_;
    WriteMode mode_;
    std::string tmp_;
    int fd_ = -1;
    size_t written_ = 0;
    size_t flushedUpTo_ = 0;
    bool viaLink_ = false;
    std::string error_;
};

// Writes `bytes` to `path` atomically. Returns false (with `error`) when any
// step fails; the target is then untouched.
bool writeFileAtomically(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                         WriteMode mode = WriteMode::Durable);

// The same, for a file that must not exist yet: the finished temp file is
// moved into place without replacing, so an existing file is never touched.
// False with `exists` set when the target is there, before or at the move.
bool writeNewFileAtomically(const std::string& path, std::string_view bytes, std::string* error = nullptr,
                            bool* exists = nullptr, WriteMode mode = WriteMode::Durable);

// A write beyond the file-size limit then fails with EFBIG, which the
// writers report, instead of killing the program halfway through a save.
// Called once by each program at start-up.
void ignoreFileSizeLimitSignal();

// Removes the file's name at once and returns whether it did; the release
// of a large file's blocks, which can wait for the disk, happens on another
// thread. A link is removed, never followed.
bool removeFile(const std::string& path);

bool fileExists(const std::string& path);
bool isDirectory(const std::string& path);

}  // namespace quenlor
