/*
 * Seals source files and listings into AES-CBC containers and opens them again. A container's
 * plain text is a 16-byte header, then the file's bytes, zero-padded to whole cipher blocks. The
 * header holds the kind in a 4-byte NUL-padded field and the decimal length in a 12-byte one.
 * writeContainer builds and enciphers that text. ReadContainer deciphers it and checks the header
 * before DecipherLibrary writes the payload beside the container, using the kind as its extension.
 * Buffers holding plain text are wiped with OPENSSL_cleanse when they leave scope.
 */
#include "ide/toolchain/library_container.h"

#include <openssl/crypto.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/file_io.h"
#include "platform/paths.h"

namespace quenlor::ide {
namespace {

constexpr size_t kHeaderSize = 16;
// Both the width of the kind field and the offset of the length field. 4 + 12 fills the 16-byte
// header.
constexpr size_t kExtensionField = 4;
constexpr size_t kLengthField = 12;

// Atomic because libraryKeys may read it on the build worker while a test sets it.
std::atomic<const LibraryKeyService*> testKeys{nullptr};

// `error` may be null, and the message is then dropped.
void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Plain container text is wiped once it has been written out.
struct WipedOnExit {
    // A reference: the string must outlive this guard. Each guard is declared after its string, so
    // it is destroyed first.
    std::string& text;
    ~WipedOnExit() { OPENSSL_cleanse(text.data(), text.size()); }
};

// Rounds up to the 16-byte cipher block: 27 gives 32, 32 stays 32.
size_t roundUpToBlock(size_t n) { return (n + CAesCipher::kBlockSize - 1) / CAesCipher::kBlockSize * CAesCipher::kBlockSize; }

// A NUL-padded text field: the text before the first NUL, and nothing but
// NULs after it. nullopt for a field without a NUL or with bytes after it.
std::optional<std::string_view> paddedField(std::string_view field) {
    // For example, "c\0\0\0" gives "c", while "c\0x\0" and "abcd" give nullopt. So a kind has at
    // most 3 characters and a length at most 11 digits.
    const size_t end = field.find('\0');
    if (end == std::string_view::npos) return std::nullopt;
    if (field.find_first_not_of('\0', end) != std::string_view::npos) return std::nullopt;
    return field.substr(0, end);
}

bool writeContainer(const std::string& sourcePath, std::string_view kind, std::string_view containerExtension,
                    std::string* error, const LibraryKeyService& keys, WriteMode mode) {
    CAesCipher cipher;
    if (!keys.KeyCipher(cipher)) {
        setError(error, keys.error());
        return false;
    }
    std::string source;
    const size_t length = ReadWholeFile(sourcePath, source);   // the file's bytes and the filler byte
    // ReadWholeFile returns 0 only on failure; an empty file gives 1 and is sealed with an empty
    // payload.
    if (length == 0) {
        setError(error, sourcePath + " cannot be read");
        return false;
    }
    // With this bound, the container, roundUpToBlock(16 + length), stays below the INT_MAX limit
    // that ReadContainer enforces.
    if (length > size_t(INT_MAX) / 2) {
        setError(error, sourcePath + " is too large for a library container");
        return false;
    }
    // The recorded length counts one zero filler byte after the file. A 10-byte file records "11"
    // and fills 16 + 11 = 27 bytes, rounded to 32.
    std::string plain(roundUpToBlock(kHeaderSize + length), '\0');
    WipedOnExit wipePlain{plain};
    const std::string digits = std::to_string(length);
    std::memcpy(plain.data(), kind.data(), kind.size());
    std::memcpy(plain.data() + kExtensionField, digits.data(), digits.size());
    std::memcpy(plain.data() + kHeaderSize, source.data(), source.size());
    // Once copied, the source is wiped, so only the guarded buffer still holds the plain text.
    OPENSSL_cleanse(source.data(), source.size());

    // Enciphered in place: a listing can be large, and a second buffer of
    // its size costs more to fault in than to encipher.
    uint8_t* const bytes = reinterpret_cast<uint8_t*>(plain.data());
    // The buffer is a whole number of blocks by construction, as CBC here needs.
    if (!cipher.EncryptCbc(bytes, bytes, plain.size())) {
        setError(error, "enciphering " + sourcePath + " failed");
        return false;
    }
    // WriteWholeFile swaps the extension: "lib/main.c" becomes "lib/main.vxlib".
    std::string target = sourcePath;
    return WriteWholeFile(plain, target, containerExtension, error, mode);
}

}  // namespace

std::string libraryKeyPath() {
    // A non-empty environment setting wins; otherwise the key file is looked for next to the
    // executable.
    if (const char* v = std::getenv(kLibraryKeyFileVariable); v && *v) return v;
    return joinPath(executableDir(), kLibraryKeyFileName);
}

LibraryKeyService::LibraryKeyService(const std::string& path) {
    std::string reason;
    key_ = encryption::loadKeyFile(path, kLibraryKeySize, &reason);
    // A failed load leaves `key_` empty, so KeyCipher returns false and error() carries the
    // reason.
    if (!key_) error_ = "No library key: " + reason;
}

bool LibraryKeyService::KeyCipher(CAesCipher& cipher) const {
    if (!key_) return false;
    cipher.Init(key_->data(), key_->size(), 0, CAesCipher::kModeCbc);
    return cipher.keyed();
}

const LibraryKeyService& libraryKeys() {
    // A test override wins. Otherwise the service is loaded once, on first use, as a
    // function-local static.
    if (const LibraryKeyService* keys = testKeys.load()) return *keys;
    static const LibraryKeyService keys = LibraryKeyService::FromSetting();
    return keys;
}

void setLibraryKeysForTesting(const LibraryKeyService* keys) { testKeys.store(keys); }

size_t ReadWholeFile(const std::string& path, std::string& buffer) {
    std::optional<std::string> bytes = readFile(path);
    if (!bytes) return 0;
    buffer = std::move(*bytes);
    // The +1 keeps an empty file distinct from a read failure, which alone returns 0.
    return buffer.size() + 1;
}

bool WriteWholeFile(std::string_view data, std::string& path, std::string_view extension, std::string* error,
                    WriteMode mode) {
    // The old extension, dot included, is replaced: "a/x.vxlib" with "c" becomes "a/x.c".
    const std::string target =
        path.substr(0, path.size() - fileExtension(path).size()) + "." + std::string(extension);
    std::string reason;
    if (!writeFileAtomically(target, data, &reason, mode)) {
        setError(error, "cannot write " + target + ": " + reason);
        return false;
    }
    // `path` changes only after a successful write.
    path = target;
    return true;
}

bool EncipherListing(const std::string& listingPath, std::string* error, const LibraryKeyService& keys) {
    if (fileExtension(listingPath) != ".lst") {
        setError(error, listingPath + " is not a listing (.lst)");
        return false;
    }
    // Listings are written in Intermediate mode, and libraries in Durable mode.
    return writeContainer(listingPath, "lst", "aslib", error, keys, WriteMode::Intermediate);
}

bool GenerateLibrary(const std::string& sourcePath, std::string* error, const LibraryKeyService& keys) {
    // Only a name ending in ".c" exactly makes a C library: "Main.C" is an assembler one.
    return writeContainer(sourcePath, fileExtension(sourcePath) == ".c" ? "c" : "asm", "vxlib", error, keys,
                          WriteMode::Durable);
}

// The payload is wiped on destruction, so every PlainContainer copy clears its own text.
PlainContainer::~PlainContainer() { OPENSSL_cleanse(payload.data(), payload.size()); }

std::optional<PlainContainer> ReadContainer(const std::string& path, std::string* error, const LibraryKeyService& keys) {
    CAesCipher cipher;
    if (!keys.KeyCipher(cipher)) {
        setError(error, keys.error());
        return std::nullopt;
    }
    std::string sealed;
    if (ReadWholeFile(path, sealed) == 0) {
        setError(error, path + " cannot be read");
        return std::nullopt;
    }
    const std::string refused = path + " is not a library container made with this key";
    const size_t size = sealed.size();
    // A valid container has at least a header block and one payload block, and a whole number of
    // blocks.
    if (size < 2 * kHeaderSize || size % CAesCipher::kBlockSize != 0 || size > size_t(INT_MAX)) {
        setError(error, refused);
        return std::nullopt;
    }
    std::string plain(size, '\0');
    WipedOnExit wipePlain{plain};
    // A failed decipher and a header that does not check out both give the same `refused` message.
    if (!cipher.DecryptCbc(reinterpret_cast<const uint8_t*>(sealed.data()), reinterpret_cast<uint8_t*>(plain.data()),
                           size)) {
        setError(error, refused);
        return std::nullopt;
    }

    // Nothing is written unless the header holds up: an extension the
    // container's kind allows and a length that fits.
    const std::optional<std::string_view> extension = paddedField(std::string_view(plain).substr(0, kExtensionField));
    // Whether the kinds for a listing or for a library are allowed follows the container's own
    // extension, not the header.
    const bool listing = hasExtension(path, ".aslib");
    const bool extensionOk =
        extension && (listing ? *extension == "lst" : (*extension == "c" || *extension == "asm"));
    const std::optional<std::string_view> digits =
        paddedField(std::string_view(plain).substr(kExtensionField, kLengthField));
    size_t length = 0;
    bool lengthOk = digits && !digits->empty();
    // value_or lets the loop run over nothing when there is no length field; `lengthOk` is already
    // false then.
    for (char c : digits.value_or(std::string_view())) {
        if (c < '0' || c > '9') {
            lengthOk = false;
            break;
        }
        length = length * 10 + size_t(c - '0');
    }
    // The length must count at least the filler byte and must fit in the deciphered text after the
    // header. A 32-byte container allows up to 16.
    lengthOk = lengthOk && length >= 1 && length <= size - kHeaderSize;
    if (!extensionOk || !lengthOk) {
        setError(error, refused);
        return std::nullopt;
    }

    PlainContainer content;
    content.kind = std::string(*extension);
    // The filler byte is dropped: a recorded length of 11 yields 10 payload bytes.
    content.payload = plain.substr(kHeaderSize, length - 1);
    return content;
}

// `path` is in and out: on success it names the plain file written, and on failure it is left as
// given.
std::optional<std::string> DecipherLibrary(std::string& path, std::string* error, const LibraryKeyService& keys) {
    const std::optional<PlainContainer> content = ReadContainer(path, error, keys);
    if (!content) return std::nullopt;
    std::string target = path;
    // The kind becomes the extension, so "x.aslib" becomes "x.lst".
    if (!WriteWholeFile(content->payload, target, content->kind, error, WriteMode::Intermediate)) return std::nullopt;
    path = target;
    return content->kind;
}

}  // namespace quenlor::ide
