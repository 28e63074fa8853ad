#pragma once
// AES block cipher in CBC mode over libcrypto, with the interface the library
// containers were written against.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "standins/encryption/device_cipher.h"

namespace quenlor::ide {

class CAesCipher {
public:
    static constexpr int kModeCbc = 1;
    static constexpr size_t kBlockSize = 16;

    // A key of 16, 24 or 32 bytes (AES-128, -192, -256); any other length
    // leaves the cipher unkeyed and every call fails. `padding` 1 adds a
    // PKCS#7 block when enciphering and strips it when deciphering; 0 works on
    // whole blocks. A `mode` other than kModeCbc makes the calls do nothing but
    // return the length they were given.
    void Init(const uint8_t* key, size_t keyLength, int padding, int mode);
    bool keyed() const { return key_.size() != 0; }

    // Enciphers `length` bytes into `output`, which holds the length rounded
    // up to a whole block (one block more with padding); without padding a
    // last part block is enciphered as if zero-filled. A null `iv` is 16 zero
    // bytes. `output` may be `input` itself. Returns the output length;
    // nullopt when unkeyed or on a failure.
    std::optional<size_t> EncryptCbc(const uint8_t* input, uint8_t* output, size_t length,
                                     const uint8_t* iv = nullptr) const;
    // The inverse: `length` is a multiple of 16; `output` holds `length`
    // bytes. Returns the plain length (less the padding with padding on);
    // nullopt when unkeyed, for a part block, or for bad padding.
    std::optional<size_t> DecryptCbc(const uint8_t* input, uint8_t* output, size_t length,
                                     const uint8_t* iv = nullptr) const;

private:
    encryption::KeyBytes key_;
    int padding_ = 0;
    int mode_ = kModeCbc;
};

}  // namespace quenlor::ide
