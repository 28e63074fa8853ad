#pragma once
// Enciphered device files. A sealed file is the plain INI text under
// AES-256-GCM (layout in docs/device-file-cipher.md); the key is a setting,
// never built into the program.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlor::encryption {

// Environment variable naming the key file; overrides the installed one.
inline constexpr const char* kKeyFileVariable = "QUENLOR_DEVICE_KEY_FILE";
// The installed key file, beside the program's DEV folder.
inline constexpr const char* kKeyFileName = "DEV.key";

using CipherKey = std::array<uint8_t, 32>;

// Key bytes of any length, wiped when they go (each copy wipes its own).
class KeyBytes {
public:
    KeyBytes() = default;
    explicit KeyBytes(size_t size) : bytes_(size, 0) {}
    KeyBytes(const uint8_t* data, size_t size) : bytes_(data, data + size) {}
    KeyBytes(const KeyBytes& other) = default;
    KeyBytes(KeyBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {}
    KeyBytes& operator=(const KeyBytes& other);
    KeyBytes& operator=(KeyBytes&& other) noexcept;
    ~KeyBytes() { wipe(); }

    uint8_t* data() { return bytes_.data(); }
    const uint8_t* data() const { return bytes_.data(); }
    size_t size() const { return bytes_.size(); }
    uint8_t& operator[](size_t i) { return bytes_[i]; }
    uint8_t operator[](size_t i) const { return bytes_[i]; }

private:
    void wipe();
    std::vector<uint8_t> bytes_;
};

// A key file holds `length` bytes as 2 * `length` hexadecimal digits; blanks
// and line ends around them are allowed. nullopt for anything else.
std::optional<KeyBytes> parseKeyText(std::string_view text, size_t length);
// The device key: 64 digits.
std::optional<CipherKey> parseKeyText(std::string_view text);

// The key file in use: $QUENLOR_DEVICE_KEY_FILE when set and not empty,
// else "<program folder>/DEV.key".
std::string deviceKeyPath();
// Reads a key of `length` bytes; `error` names the file and says what is
// wrong with it, never its content. The text read is wiped.
std::optional<KeyBytes> loadKeyFile(const std::string& path, size_t length, std::string* error = nullptr);
std::optional<CipherKey> loadKeyFile(const std::string& path, std::string* error = nullptr);
std::optional<CipherKey> loadDeviceKey(std::string* error = nullptr);

// Seals plain bytes with a fresh random nonce. nullopt only when the cipher
// library fails.
std::optional<std::string> encipher(std::string_view plain, const CipherKey& key, std::string* error = nullptr);
// Opens a sealed file's bytes; nullopt (with `error`) when the file is not a
// sealed device file, is cut short, or fails authentication (tampered or
// sealed with another key).
std::optional<std::string> decipher(std::string_view sealed, const CipherKey& key, std::string* error = nullptr);

// Deciphers `sourcePath` with the device key and writes the plain text to
// `destPath`, without following a link there; the destination may already
// exist (an empty private temporary file) and is then overwritten. Nothing is
// written unless the whole file authenticated. Returns false on any failure.
bool PDecryptFile(const std::string& sourcePath, const std::string& destPath, std::string* error = nullptr);

}  // namespace quenlor::encryption
