/*
 * Seals and opens device files with AES-256-GCM through OpenSSL's EVP calls, and loads the 32-byte
 * key from a text file of hex digits. A sealed file is the 4-byte magic and a version byte, a
 * random 12-byte nonce, the ciphertext (as long as the plain text) and a 16-byte tag. The 5-byte
 * header is also fed in as additional authenticated data, so changing it makes authentication
 * fail. Key text goes from readFile through parseKeyText into KeyBytes, which overwrites its bytes
 * when it goes, and is then copied into a CipherKey. PDecryptFile chains loadDeviceKey, readFile
 * and decipher, and touches the destination only after decipher succeeds.
 */
#include "standins/encryption/device_cipher.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/string_util.h"

namespace quenlor::encryption {

namespace {

constexpr char kMagic[4] = {'Q', 'D', 'E', 'V'};
constexpr uint8_t kVersion = 1;
// 4 magic bytes plus 1 version byte, so 5.
constexpr size_t kHeaderSize = sizeof kMagic + 1;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// parseKeyText treats any negative result as a character that is not a digit.
int hexValue(char c) { return hexDigitValue(c); }

// Used both as the file prefix and as the additional authenticated data, so sealing and opening
// bind the same 5 bytes.
std::string header() {
    std::string h(kMagic, sizeof kMagic);
    h.push_back(static_cast<char>(kVersion));
    return h;
}

const unsigned char* bytesOf(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }
unsigned char* bytesOf(std::string& s) { return reinterpret_cast<unsigned char*>(s.data()); }

}  // namespace

// The old bytes are wiped before the copy replaces them.
KeyBytes& KeyBytes::operator=(const KeyBytes& other) {
    if (this != &other) {
        wipe();
        bytes_ = other.bytes_;
    }
    return *this;
}

KeyBytes& KeyBytes::operator=(KeyBytes&& other) noexcept {
    if (this != &other) {
        wipe();
        bytes_ = std::move(other.bytes_);
    }
    return *this;
}

void KeyBytes::wipe() {
    if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

// Builds each byte from two digits, high nibble first, shifting into the zero-filled key: "a5"
// gives 0x0a, then (0x0a << 4) | 5 = 0xa5. Blanks are allowed only before the first digit or after
// the last. For length 2, "00 11" fails at the blank because digits is 2, not 0 or 4. An extra
// digit fails as soon as it appears, and too few fail after the loop. Length 0 is refused.
std::optional<KeyBytes> parseKeyText(std::string_view text, size_t length) {
    if (length == 0) return std::nullopt;
    KeyBytes key(length);
    size_t digits = 0;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            // Blanks only around the digits, never inside them.
            if (digits != 0 && digits != length * 2) return std::nullopt;
            continue;
        }
        const int v = hexValue(c);
        if (v < 0 || digits == length * 2) return std::nullopt;
        key[digits / 2] = static_cast<uint8_t>((key[digits / 2] << 4) | v);
        ++digits;
    }
    if (digits != length * 2) return std::nullopt;
    return key;
}

// The intermediate KeyBytes wipes itself when it goes; only the CipherKey copy survives.
std::optional<CipherKey> parseKeyText(std::string_view text) {
    const std::optional<KeyBytes> bytes = parseKeyText(text, CipherKey().size());
    if (!bytes) return std::nullopt;
    CipherKey key{};
    std::memcpy(key.data(), bytes->data(), key.size());
    return key;
}

std::string deviceKeyPath() {
    if (const char* v = std::getenv(kKeyFileVariable); v && *v) return v;
    return joinPath(executableDir(), kKeyFileName);
}

std::optional<KeyBytes> loadKeyFile(const std::string& path, size_t length, std::string* error) {
    std::string readError;
    auto text = readFile(path, &readError);
    if (!text) {
        setError(error, "key file " + path + " unreadable: " + readError);
        return std::nullopt;
    }
    auto key = parseKeyText(*text, length);
    // The read text is overwritten whether or not it parsed, and no message quotes it.
    OPENSSL_cleanse(text->data(), text->size());
    if (!key)
        setError(error, "key file " + path + " does not hold " + std::to_string(length * 2) + " hexadecimal digits");
    return key;
}

std::optional<CipherKey> loadKeyFile(const std::string& path, std::string* error) {
    const std::optional<KeyBytes> bytes = loadKeyFile(path, CipherKey().size(), error);
    if (!bytes) {
        // Turns "key file X ..." from the general loader into "device key file X ...".
        if (error) *error = "device " + *error;
        return std::nullopt;
    }
    CipherKey key{};
    std::memcpy(key.data(), bytes->data(), key.size());
    return key;
}

std::optional<CipherKey> loadDeviceKey(std::string* error) { return loadKeyFile(deviceKeyPath(), error); }

std::optional<std::string> encipher(std::string_view plain, const CipherKey& key, std::string* error) {
    // OpenSSL's update calls take int lengths, so the size is kept below INT_MAX.
    if (plain.size() > static_cast<size_t>(INT_MAX) - 64) {
        setError(error, "device file too large");
        return std::nullopt;
    }
    std::string out = header();
    std::string nonce(kNonceSize, '\0');
    // A fresh nonce for each sealing, so sealing the same text twice gives different bytes.
    if (RAND_bytes(bytesOf(nonce), static_cast<int>(nonce.size())) != 1) {
        setError(error, "no random nonce available");
        return std::nullopt;
    }
    out += nonce;
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    std::string body(plain.size(), '\0');
    int len = 0;
    int fin = 0;
    const std::string aad = header();
    // The order is required: pick the cipher without a key, set the IV length, supply the key and
    // nonce, pass the header as additional data (null output), then encrypt the body. The && chain
    // stops at the first failing step.
    const bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
                    EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), bytesOf(nonce)) == 1 &&
                    EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytesOf(aad), static_cast<int>(aad.size())) == 1 &&
                    EVP_EncryptUpdate(ctx.get(), bytesOf(body), &len, bytesOf(plain), static_cast<int>(plain.size())) == 1 &&
                    EVP_EncryptFinal_ex(ctx.get(), bytesOf(body) + len, &fin) == 1;
    std::string tag(kTagSize, '\0');
    // The tag exists only after the final step has run.
    if (!ok || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag.data()) != 1) {
        setError(error, "enciphering failed");
        return std::nullopt;
    }
    // GCM output is exactly as long as its input, so len + fin equals plain.size().
    body.resize(static_cast<size_t>(len + fin));
    out += body;
    out += tag;
    return out;
}

std::optional<std::string> decipher(std::string_view sealed, const CipherKey& key, std::string* error) {
    // The minimum is 5 + 12 + 16 = 33 bytes, exactly the size of a sealed empty text.
    if (sealed.size() < kHeaderSize + kNonceSize + kTagSize) {
        setError(error, "not an enciphered device file (too short)");
        return std::nullopt;
    }
    const std::string aad = header();
    if (sealed.substr(0, sizeof kMagic) != std::string_view(kMagic, sizeof kMagic)) {
        setError(error, "not an enciphered device file");
        return std::nullopt;
    }
    if (static_cast<uint8_t>(sealed[sizeof kMagic]) != kVersion) {
        setError(error, "enciphered device file of an unknown version");
        return std::nullopt;
    }
    if (sealed.size() > static_cast<size_t>(INT_MAX)) {
        setError(error, "enciphered device file too large");
        return std::nullopt;
    }
    const std::string_view nonce = sealed.substr(kHeaderSize, kNonceSize);
    // The body is everything between nonce and tag: a 40-byte file has a 7-byte body.
    const std::string_view body = sealed.substr(kHeaderSize + kNonceSize, sealed.size() - kHeaderSize - kNonceSize - kTagSize);
    std::string tag(sealed.substr(sealed.size() - kTagSize));
    std::string plain(body.size(), '\0');
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    int fin = 0;
    // The tag is set before the final step, which is where GCM checks it. Until that check passes,
    // the bytes in plain are not authenticated.
    const bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
                    EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), bytesOf(nonce)) == 1 &&
                    EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytesOf(aad), static_cast<int>(aad.size())) == 1 &&
                    EVP_DecryptUpdate(ctx.get(), bytesOf(plain), &len, bytesOf(body), static_cast<int>(body.size())) == 1 &&
                    EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1 &&
                    EVP_DecryptFinal_ex(ctx.get(), bytesOf(plain) + len, &fin) == 1;
    if (!ok) {
        // Never hand out text that did not authenticate.
        OPENSSL_cleanse(plain.data(), plain.size());
        setError(error, "enciphered device file failed authentication (damaged, or sealed with another key)");
        return std::nullopt;
    }
    plain.resize(static_cast<size_t>(len + fin));
    return plain;
}

bool PDecryptFile(const std::string& sourcePath, const std::string& destPath, std::string* error) {
    auto key = loadDeviceKey(error);
    if (!key) return false;
    std::string readError;
    auto sealed = readFile(sourcePath, &readError);
    if (!sealed) {
        setError(error, "enciphered device file unreadable: " + readError);
        return false;
    }
    auto plain = decipher(*sealed, *key, error);
    if (!plain) return false;
    // O_NOFOLLOW refuses a symbolic link as the last path component, and O_TRUNC clears an
    // existing file. Mode 0600 applies only when the file is created.
    const int fd = ::open(destPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        setError(error, "cannot write the deciphered copy " + destPath + ": " + std::strerror(errno));
        return false;
    }
    size_t done = 0;
    bool ok = true;
    // Loops over short writes and retries after EINTR.
    while (done < plain->size()) {
        const ssize_t n = ::write(fd, plain->data() + done, plain->size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // close runs even after a failed write, and a failing close also fails the call.
    ok = (::close(fd) == 0) && ok;
    // The plain text is overwritten on success and failure alike.
    OPENSSL_cleanse(plain->data(), plain->size());
    if (!ok) setError(error, "cannot write the deciphered copy " + destPath);
    return ok;
}

}  // namespace quenlor::encryption
