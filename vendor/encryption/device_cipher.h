#pragma once
// Enciphered device files. A sealed file is the plain INI text under
// AES-256-GCM (layout in docs/device-file-cipher.md); the key is a setting,
// never built into the program.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quenlor::encryption {

// Environment variable naming the key file; overrides the installed one.
inline constexpr const char* kKeyFileVariable = "QUENLOR_DEVICE_KEY_FILE";
// The installed key file, beside the program's DEV folder.
inline constexpr const char* kKeyFileName = "DEV.key";

using CipherKey = std::array<uint8_t, 32>;

// A key file holds 64 hexadecimal digits; blanks and line ends around them
// are allowed. nullopt for anything else.
std::optional<CipherKey> parseKeyText(std::string_view text);

// The key file in use: $QUENLOR_DEVICE_KEY_FILE when set and not empty,
// else "<program folder>/DEV.key".
std::string deviceKeyPath();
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
