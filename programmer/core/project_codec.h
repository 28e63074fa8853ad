#pragma once
// Scrambling of ARM and RISC-V project files: a fresh 16-byte key per saved
// file, kept in disguised form as a header in front of the data, and the
// data XORed with it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quenlor {

class CProjectCodec {
public:
    static constexpr size_t kHeaderSize = 16;
    using Block = std::array<uint8_t, kHeaderSize>;
    using KeySource = std::function<Block()>;

    // Format constants: header bytes 1-7 carry key + kAddOffset, bytes 8-15
    // key - kSubOffset; byte 0 is never below kMinFirstByte (a smaller key
    // byte is replaced by kFirstByteReplacement).
    static constexpr uint8_t kAddOffset = 0x37;
    static constexpr uint8_t kSubOffset = 0x5B;
    static constexpr uint8_t kMinFirstByte = 0x21;
    static constexpr uint8_t kFirstByteReplacement = 0x6D;

    // Keys come from `keys`; by default from a generator seeded with the
    // process clock's seconds.
    explicit CProjectCodec(KeySource keys = {});

    // The header followed by the scrambled data (plain size + 16 bytes).
    std::vector<uint8_t> Encode(std::span<const uint8_t> plain) const;
    // The plain data; nullopt (with `error`) for input shorter than the
    // header or a header the encoder cannot have written.
    std::optional<std::vector<uint8_t>> Decode(std::span<const uint8_t> encoded, std::string* error = nullptr) const;
    // Writes `header` and then `plain` XORed with the key the header
    // carries into `out`; false when `out` is shorter than plain + 16.
    static bool Scramble(std::span<const uint8_t> plain, const Block& header, std::span<uint8_t> out);

    // The default key source: a generator seeded with the process clock's
    // seconds.
    static Block ClockSeededKey();
    // out[n] = in[n] ^ key[n % 16]; `out` holds at least in.size() bytes.
    static void XorWithKey(std::span<const uint8_t> in, const Block& key, uint8_t* out);

private:
    KeySource keys_;
};

}  // namespace quenlor
