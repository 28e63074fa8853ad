/*
 * Enciphers and deciphers AES in CBC mode through OpenSSL's EVP interface. Init keeps the key only
 * when its length selects one of the three CBC ciphers. Each call builds and frees its own context
 * from the stored key, reading padding and mode afresh, so the object can be reused with no state
 * left between calls.
 */
#include "ide/toolchain/aes_cipher.h"

#include <openssl/evp.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace quenlor::ide {
namespace {

// Lets unique_ptr free the context on every early return.
struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

// Also serves as Init's check of the key length.
const EVP_CIPHER* cbcFor(size_t keyLength) {
    switch (keyLength) {
    case 16: return EVP_aes_128_cbc();
    case 24: return EVP_aes_192_cbc();
    case 32: return EVP_aes_256_cbc();
    default: return nullptr;
    }
}

constexpr uint8_t kZeroIv[CAesCipher::kBlockSize] = {};

}  // namespace

void CAesCipher::Init(const uint8_t* key, size_t keyLength, int padding, int mode) {
    key_ = cbcFor(keyLength) && key ? encryption::KeyBytes(key, keyLength) : encryption::KeyBytes();
    padding_ = padding;
    mode_ = mode;
}

std::optional<size_t> CAesCipher::EncryptCbc(const uint8_t* input, uint8_t* output, size_t length,
                                             const uint8_t* iv) const {
    if (!keyed()) return std::nullopt;
    if (mode_ != kModeCbc) return length;
    // The int casts below need the length, plus up to two blocks the cipher may add, to fit in an
    // int.
    if (length > size_t(INT_MAX) - 2 * kBlockSize) return std::nullopt;
    // For example, 37 bytes without padding: the whole 32 go through directly, and the remaining 5
    // go in a zero-filled 16-byte tail, giving 48 bytes out.
    const size_t whole = length / kBlockSize * kBlockSize;
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    int written = 0, last = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), cbcFor(key_.size()), nullptr, key_.data(), iv ? iv : kZeroIv) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), padding_ == 1 ? 1 : 0) != 1)
        return std::nullopt;
    // With padding, 37 bytes give 48, and 32 bytes also give 48 because a full block of padding is
    // added.
    if (padding_ == 1) {
        if (EVP_EncryptUpdate(ctx.get(), output, &written, input, int(length)) != 1 ||
            EVP_EncryptFinal_ex(ctx.get(), output + written, &last) != 1)
            return std::nullopt;
        return size_t(written) + size_t(last);
    }
    // Without padding a part block goes in zero-filled.
    uint8_t tail[kBlockSize] = {};
    const size_t rest = length - whole;
    if (rest) std::memcpy(tail, input + whole, rest);
    int tailWritten = 0;
    if (EVP_EncryptUpdate(ctx.get(), output, &written, input, int(whole)) != 1 ||
        (rest && EVP_EncryptUpdate(ctx.get(), output + written, &tailWritten, tail, int(kBlockSize)) != 1) ||
        EVP_EncryptFinal_ex(ctx.get(), output + written + tailWritten, &last) != 1)
        return std::nullopt;
    return size_t(written) + size_t(tailWritten) + size_t(last);
}

std::optional<size_t> CAesCipher::DecryptCbc(const uint8_t* input, uint8_t* output, size_t length,
                                             const uint8_t* iv) const {
    if (!keyed()) return std::nullopt;
    if (mode_ != kModeCbc) return length;
    // Without padding, the input must be whole blocks too.
    if (length % kBlockSize != 0 || length > size_t(INT_MAX)) return std::nullopt;
    CtxPtr ctx(EVP_CIPHER_CTX_new());
    int written = 0, last = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), cbcFor(key_.size()), nullptr, key_.data(), iv ? iv : kZeroIv) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), padding_ == 1 ? 1 : 0) != 1)
        return std::nullopt;
    // Without padding no block is held back, so the output goes straight into the caller's buffer.
    if (padding_ != 1) {
        if (EVP_DecryptUpdate(ctx.get(), output, &written, input, int(length)) != 1 ||
            EVP_DecryptFinal_ex(ctx.get(), output + written, &last) != 1)
            return std::nullopt;
        return size_t(written) + size_t(last);
    }
    // With padding libcrypto holds the last block back and may write up to a
    // block more than it returns; decipher into room of our own.
    std::vector<uint8_t> plain(length + kBlockSize);
    const bool ok = EVP_DecryptUpdate(ctx.get(), plain.data(), &written, input, int(length)) == 1 &&
                    EVP_DecryptFinal_ex(ctx.get(), plain.data() + written, &last) == 1;
    const size_t size = ok ? size_t(written) + size_t(last) : 0;
    if (ok) std::memcpy(output, plain.data(), size);
    // The scratch plain text is wiped on success and on failure alike.
    OPENSSL_cleanse(plain.data(), plain.size());
    if (!ok) return std::nullopt;
    return size;
}

}  // namespace quenlor::ide
