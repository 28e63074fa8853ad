/*
 * Derives 8-digit time-based access codes from a 32-byte installation key, and keeps that key as
 * one line of hex in a file of its own. Hotp computes an HMAC-SHA256 over a counter and truncates
 * the result to decimal digits. Totp turns a time into that counter. Accepts checks a typed code
 * against the current step and the step before. LoadOrCreateKey reads and parses the key file, or
 * makes a random key and publishes it atomically with createKeyFile. Every buffer that held key
 * text, a MAC or a code is cleansed after use.
 */
#include "programmer/core/service_access_code.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/string_util.h"

namespace quenlor::service_code {

namespace {

// Indexed by digit count: entry 9 is 10^9, which still fits in uint32_t, so Hotp can allow up to 9
// digits.
constexpr uint32_t kPowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// Lowercase, high nibble first, with a trailing newline (hence the +1); for example, byte 0x3A
// becomes "3a".
std::string hexText(const Key& key) {
    static constexpr char kDigitsHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * key.size() + 1);
    for (uint8_t b : key) {
        text += kDigitsHex[b >> 4];
        text += kDigitsHex[b & 0x0F];
    }
    text += '\n';
    return text;
}

// Strips "\n", then "\r", so LF, CRLF and a bare trailing CR are all accepted; exactly 64 hex
// digits must remain. For example, "3a" yields (3 << 4) | 10 = 0x3A.
std::optional<Key> parseKey(std::string_view text) {
    if (text.ends_with('\n')) text.remove_suffix(1);
    if (text.ends_with('\r')) text.remove_suffix(1);
    if (text.size() != 2 * kKeySize) return std::nullopt;
    Key key{};
    for (size_t i = 0; i < kKeySize; ++i) {
        const int high = hexDigitValue(text[2 * i]);
        const int low = hexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        key[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return key;
}

void set(KeyProblem* problem, KeyProblem value) {
    if (problem) *problem = value;
}

// Writes the key into a private temp file beside `path` and links it into
// place: the name appears whole or not at all, and never over another file.
// False with `exists` set when a file is there already.
bool createKeyFile(const std::string& path, const Key& key, bool& exists) {
    // Reset first so that the caller sees only this call's outcome.
    exists = false;
    std::string tmp = path + ".XXXXXX";
    // The XXXXXX suffix is replaced to make a new, uniquely named file, so no existing file is
    // ever opened.
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0) return false;
    std::string text = hexText(key);
    bool ok = ::fchmod(fd, 0600) == 0;
    // Writes in a loop to handle partial writes; EINTR retries, and a zero-byte write counts as
    // failure so the loop cannot spin.
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    OPENSSL_cleanse(text.data(), text.size());
    // The fsync happens before the link, so the visible name never shows an empty file; close is
    // evaluated first on the next line, so it runs even after a failure.
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    // Unlike rename, link fails with EEXIST rather than replacing a key another process already
    // placed.
    if (ok && ::link(tmp.c_str(), path.c_str()) != 0) {
        exists = errno == EEXIST;
        ok = false;
    }
    ::unlink(tmp.c_str());
    return ok;
}

}  // namespace

std::string Hotp(std::span<const uint8_t> key, uint64_t counter, int digits) {
    // More than 9 digits would exceed both kPowersOfTen and the 31-bit truncated value.
    if (digits < 1 || digits > 9) return {};
    uint8_t message[8];
    // Big-endian order: counter 2 becomes bytes 00 00 00 00 00 00 00 02.
    for (int i = 7; i >= 0; --i) {
        message[i] = static_cast<uint8_t>(counter);
        counter >>= 8;
    }
    uint8_t mac[EVP_MAX_MD_SIZE];
    unsigned macLength = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), message, sizeof message, mac, &macLength) ||
        macLength < 20)
        return {};
    // The low nibble of the last byte gives an offset from 0 to 15; the check for at least 20
    // bytes keeps offset+3 inside the MAC.
    const unsigned offset = mac[macLength - 1] & 0x0F;
    const uint32_t binary = (uint32_t{mac[offset]} & 0x7F) << 24 | uint32_t{mac[offset + 1]} << 16 |
                            uint32_t{mac[offset + 2]} << 8 | uint32_t{mac[offset + 3]};
    OPENSSL_cleanse(mac, sizeof mac);
    char text[16];
    // Zero-padded to `digits` places; for example, 1234567 with 8 digits gives "01234567".
    std::snprintf(text, sizeof text, "%0*u", digits, binary % kPowersOfTen[digits]);
    return text;
}

std::string Totp(std::span<const uint8_t> key, int64_t unixSeconds, int64_t stepSeconds, int digits) {
    // A bad step or a pre-epoch time gives an empty code, which sameCode never accepts.
    if (stepSeconds <= 0 || unixSeconds < 0) return {};
    // Integer division floors the time for non-negative values: 7199 s gives counter 1, and 7200 s
    // gives counter 2.
    return Hotp(key, static_cast<uint64_t>(unixSeconds / stepSeconds), digits);
}

namespace {

int64_t unixSeconds(std::chrono::system_clock::time_point now) {
    return std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
}

// An empty expected code never matches, so a failed Totp cannot accept empty input.
bool sameCode(const std::string& code, std::string_view typed) {
    // The length of a code is no secret; its digits are.
    return code.size() == typed.size() && !code.empty() && CRYPTO_memcmp(code.data(), typed.data(), code.size()) == 0;
}

}  // namespace

std::string CurrentCode(const Key& key, std::chrono::system_clock::time_point now) {
    return Totp(key, unixSeconds(now));
}

bool Accepts(const Key& key, std::string_view typed, std::chrono::system_clock::time_point now) {
    const int64_t seconds = unixSeconds(now);
    std::string current = Totp(key, seconds);
    // Within the first step there is no earlier hour; the empty string then never matches.
    std::string previous = seconds >= kStepSeconds ? Totp(key, seconds - kStepSeconds) : std::string();
    const bool thisHour = sameCode(current, typed);
    const bool lastHour = sameCode(previous, typed);
    OPENSSL_cleanse(current.data(), current.size());
    OPENSSL_cleanse(previous.data(), previous.size());
    // Both comparisons have already run; the bitwise | combines them without a short-circuit
    // branch.
    return thisHour | lastHour;
}

void Wipe(std::string& text) { OPENSSL_cleanse(text.data(), text.size()); }

void Wipe(Key& key) { OPENSSL_cleanse(key.data(), key.size()); }

std::string KeyFilePath(const std::string& configFolder) { return joinPath(configFolder, kKeyFileName); }

std::string DefaultConfigFolder() { return joinPath(ProfileStore::defaultConfigRoot(), kCompanyKey); }

namespace {

// The file text is cleansed whether parsing succeeded or not.
std::optional<Key> takeKey(std::string& text, KeyProblem* problem) {
    std::optional<Key> key = parseKey(text);
    OPENSSL_cleanse(text.data(), text.size());
    set(problem, key ? KeyProblem::None : KeyProblem::Malformed);
    return key;
}

}  // namespace

std::optional<Key> LoadKey(const std::string& path, KeyProblem* problem) {
    std::optional<std::string> text = readFile(path);
    if (!text) {
        set(problem, KeyProblem::Unreadable);
        return std::nullopt;
    }
    return takeKey(*text, problem);
}

std::optional<Key> LoadOrCreateKey(const std::string& path, KeyProblem* problem) {
    bool missing = false;
    // Only a missing file leads to creation; any other read failure is reported as Unreadable, and
    // the file is left alone.
    if (std::optional<std::string> text = readFile(path, nullptr, &missing)) return takeKey(*text, problem);
    if (!missing) {
        set(problem, KeyProblem::Unreadable);
        return std::nullopt;
    }
    const std::string folder = parentPath(path);
    // The result is not checked; a folder that could not be made shows up as a createKeyFile
    // failure, and so as NotCreated.
    if (!folder.empty()) makeDirectories(folder, 0700);
    Key key{};
    bool exists = false;
    // RAND_bytes returns 1 only when it filled the buffer.
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) == 1 && createKeyFile(path, key, exists)) {
        set(problem, KeyProblem::None);
        return key;
    }
    // Wiped on every failure path. When another writer's file blocked the link, its key is read
    // back instead of this one.
    OPENSSL_cleanse(key.data(), key.size());
    // Another start or the service tool made it meanwhile.
    if (exists) return LoadKey(path, problem);
    set(problem, KeyProblem::NotCreated);
    return std::nullopt;
}

}  // namespace quenlor::service_code
