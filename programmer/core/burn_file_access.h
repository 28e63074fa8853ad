#pragma once
// What the OTP and MTP burners offer beyond CBurner for their burn files, and
// the look at a burn file's head that finds the chip it was made for.
#include <cstddef>
#include <optional>
#include <string>

#include "platform/temp_files.h"

namespace quenlor {

inline constexpr size_t kBurnFileHeadSize = 32;
inline constexpr size_t kBurnFileTrailerSize = 32;

// A burn file ready to be read: the user's file itself when it is plain, or
// the plain copy of a scrambled one. The copy is this object's own and goes
// with it, on every path; the user's file is never deleted through it.
class PlainBurnFile {
public:
    static PlainBurnFile Original(std::string path) { return PlainBurnFile(std::move(path)); }
    // `copy` holds the plain bytes already.
    static PlainBurnFile Copy(ScopedTempFile copy) { return PlainBurnFile(std::move(copy)); }

    const std::string& path() const { return copy_ ? copy_->path() : path_; }
    bool isCopy() const { return copy_.has_value(); }

private:
    explicit PlainBurnFile(std::string path) : path_(std::move(path)) {}
    explicit PlainBurnFile(ScopedTempFile copy) { copy_.emplace(std::move(copy)); }

    std::string path_;
    std::optional<ScopedTempFile> copy_;
};

class BurnFileAccess {
public:
    virtual ~BurnFileAccess() = default;
    // Undoes a burn file's scrambling. Nullopt when the file cannot be read
    // or is no burn file (the burner has said why).
    virtual std::optional<PlainBurnFile> DescrambleBurnFile(const std::string& path) = 0;
    // The code image as raw words: what these families save under ".bin".
    virtual bool SaveRawWords(const std::string& path) = 0;
};

// The chip code of a plain burn file: head bytes 8 to 15 as text, up to the
// first zero byte (an old-layout file: the letters and digits at bytes 3 to
// 7). Nullopt when the head cannot be read, or when a current-layout file
// (high nibble of head byte 1 above 1) is too short to hold its trailer.
std::optional<std::string> ReadBurnFileChipCode(const std::string& path);

}  // namespace quenlor
