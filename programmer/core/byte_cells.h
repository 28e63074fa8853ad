#pragma once
// Multi-byte cells of alignment 1 for records that go byte for byte into
// files and into the programmer: a packed record built of these has no
// padding, and each field keeps its own byte order.
#include <cstdint>

namespace quenlor {

struct Le16 {
    uint8_t b[2];
    uint16_t get() const { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }
    void set(uint32_t v) {
        b[0] = static_cast<uint8_t>(v);
        b[1] = static_cast<uint8_t>(v >> 8);
    }
};

struct Le32 {
    uint8_t b[4];
    uint32_t get() const {
        return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
               static_cast<uint32_t>(b[3]) << 24;
    }
    void set(uint32_t v) {
        for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    }
};

struct Le64 {
    uint8_t b[8];
    uint64_t get() const {
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = v << 8 | b[i];
        return v;
    }
    void set(uint64_t v) {
        for (int i = 0; i < 8; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    }
};

struct Be32 {
    uint8_t b[4];
    uint32_t get() const {
        return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
               static_cast<uint32_t>(b[2]) << 8 | static_cast<uint32_t>(b[3]);
    }
    void set(uint32_t v) {
        for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * (3 - i)));
    }
};

static_assert(sizeof(Le16) == 2 && alignof(Le16) == 1);
static_assert(sizeof(Le32) == 4 && alignof(Le32) == 1);
static_assert(sizeof(Le64) == 8 && alignof(Le64) == 1);
static_assert(sizeof(Be32) == 4 && alignof(Be32) == 1);

}  // namespace quenlor
