#pragma once
// Library containers: one plain file (a library source or a compiler listing)
// behind a 16-byte header, enciphered as a whole with AES-128-CBC, a zero
// vector and no padding (layout in docs/library-containers.md). Users ship
// libraries as ".vxlib"; the C build keeps its listing as ".aslib" for the
// debugger.
//
// Every operation fails with a plain message in `error` when the container
// key is missing or malformed, and writes nothing then. Files are written
// through a temp file and a rename.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "ide/toolchain/aes_cipher.h"
#include "platform/file_io.h"
#include "standins/encryption/device_cipher.h"

namespace quenlor::ide {

// Environment variable naming the container key file; overrides the
// installed one.
inline constexpr const char* kLibraryKeyFileVariable = "QUENLOR_LIBRARY_KEY_FILE";
// The installed key file, beside the program: 32 hexadecimal digits.
inline constexpr const char* kLibraryKeyFileName = "LIB.key";
inline constexpr size_t kLibraryKeySize = 16;

// $QUENLOR_LIBRARY_KEY_FILE when set and not empty, else
// "<program folder>/LIB.key".
std::string libraryKeyPath();

// The container key, read once when the service is made and never changed.
class LibraryKeyService {
public:
    // Reads the key file at `path`.
    explicit LibraryKeyService(const std::string& path);
    // The key setting (libraryKeyPath()).
    static LibraryKeyService FromSetting() { return LibraryKeyService(libraryKeyPath()); }

    bool ok() const { return key_.has_value(); }
    // Why there is no key; never holds the key itself.
    const std::string& error() const { return error_; }
    // Keys `cipher` for containers (AES-128-CBC, no padding); false without a key.
    bool KeyCipher(CAesCipher& cipher) const;

private:
    std::optional<encryption::KeyBytes> key_;
    std::string error_;
};

// The program's key service, read from the setting on first use.
const LibraryKeyService& libraryKeys();
// Tests give the program a service of their own; null restores the setting's.
void setLibraryKeysForTesting(const LibraryKeyService* keys);

// The whole file into `buffer`; returns its size plus one (a container's
// filler byte), 0 when it cannot be read.
size_t ReadWholeFile(const std::string& path, std::string& buffer);

// Writes `data` to `path` with the file name's extension replaced by
// `extension` (appended to a name without one); the folder part is never
// changed. `path` names the written file afterwards. False when the write
// fails; the old file then stays as it was.
bool WriteWholeFile(std::string_view data, std::string& path, std::string_view extension,
                    std::string* error = nullptr, WriteMode mode = WriteMode::Durable);

// Wraps the listing as "<base>.aslib" next to it, a build product written as
// an intermediate file. False when the listing is
// missing or its name does not end in ".lst".
bool EncipherListing(const std::string& listingPath, std::string* error = nullptr,
                     const LibraryKeyService& keys = libraryKeys());

// Wraps the source as "<base>.vxlib" next to it: a library of kind "c" when
// the file name ends in ".c" (exactly), else "asm". False when it is missing.
bool GenerateLibrary(const std::string& sourcePath, std::string* error = nullptr,
                     const LibraryKeyService& keys = libraryKeys());

// A container's content deciphered in memory; wiped when it goes.
struct PlainContainer {
    std::string kind;      // the extension its header names: "c", "asm" or "lst"
    std::string payload;   // the wrapped file's bytes

    PlainContainer() = default;
    PlainContainer(PlainContainer&&) = default;
    PlainContainer& operator=(PlainContainer&&) = default;
    PlainContainer(const PlainContainer&) = delete;
    PlainContainer& operator=(const PlainContainer&) = delete;
    ~PlainContainer();
};

// Deciphers the container at `path` in memory. A container that is missing,
// cut short, damaged or made with another key is refused: nullopt.
std::optional<PlainContainer> ReadContainer(const std::string& path, std::string* error = nullptr,
                                            const LibraryKeyService& keys = libraryKeys());

// Deciphers the container at `path` and writes its payload next to it with
// the extension its header names, which it returns; `path` names the written
// file afterwards, an intermediate file its user deletes again. A container that is missing, cut short, damaged or made
// with another key is refused before anything is written: nullopt.
std::optional<std::string> DecipherLibrary(std::string& path, std::string* error = nullptr,
                                           const LibraryKeyService& keys = libraryKeys());

// The debugger's reader of the C build's listing container.
class CLibraryContainer {
public:
    explicit CLibraryContainer(const LibraryKeyService& keys = libraryKeys()) : keys_(keys) {}
    std::optional<std::string> Decipher(std::string& path) { return DecipherLibrary(path, &error_, keys_); }
    const std::string& error() const { return error_; }

private:
    const LibraryKeyService& keys_;
    std::string error_;
};

}  // namespace quenlor::ide
