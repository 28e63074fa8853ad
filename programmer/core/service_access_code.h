#pragma once
// The access code of the OTP and MTP service mode: an 8-digit time-based
// one-time code (HMAC-SHA256, a one-hour step counted from the Unix epoch)
// over a random key of this installation. The key lives in a file of its
// own beside the profile, created on the program's first start (or by the
// service tool, whichever comes first) with mode 0600; nothing is built in.
// The service staff's tool prints the code of the current hour; the program
// takes that one and the one of the hour before.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quenlor::service_code {

inline constexpr size_t kKeySize = 32;
inline constexpr int kDigits = 8;
inline constexpr int64_t kStepSeconds = 3600;
inline constexpr const char* kKeyFileName = "service-access.key";

using Key = std::array<uint8_t, kKeySize>;

// HOTP with HMAC-SHA256: the counter as 8 big-endian bytes, dynamic
// truncation, `digits` decimal digits with leading zeros.
std::string Hotp(std::span<const uint8_t> key, uint64_t counter, int digits = kDigits);
// TOTP: the HOTP of floor(unixSeconds / stepSeconds).
std::string Totp(std::span<const uint8_t> key, int64_t unixSeconds, int64_t stepSeconds = kStepSeconds,
                 int digits = kDigits);

// The code of the hour that holds `now`.
std::string CurrentCode(const Key& key, std::chrono::system_clock::time_point now);
// True when `typed` is the code of this hour or of the one before; both are
// compared in constant time, whatever the first gives.
bool Accepts(const Key& key, std::string_view typed, std::chrono::system_clock::time_point now);

// Overwrites a typed code or a key before its memory goes.
void Wipe(std::string& text);
void Wipe(Key& key);

// The key file in a configuration folder (the profile's folder).
std::string KeyFilePath(const std::string& configFolder);
// $XDG_CONFIG_HOME/Quenlor (else ~/.config/Quenlor), as the programs' profiles use it.
std::string DefaultConfigFolder();

enum class KeyProblem { None, Unreadable, Malformed, NotCreated };

// Reads the key: 64 hexadecimal digits, one line. Nothing, with the
// problem, when the file is missing, unreadable or malformed.
std::optional<Key> LoadKey(const std::string& path, KeyProblem* problem = nullptr);
// The key, made first when the file is missing: 32 random bytes, the file
// created exclusively with mode 0600 (the folder with 0700 when missing).
// A file another process created meanwhile is taken as it is.
std::optional<Key> LoadOrCreateKey(const std::string& path, KeyProblem* problem = nullptr);

}  // namespace quenlor::service_code
