#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "sim/programmer/simulated_programmer.h"

namespace quenlor::sim {
namespace {

using Bytes = std::vector<uint8_t>;

// The chip's memory is kept in 1 KB pages made on first write; ranges that
// cross pages, and pages never written, read as one memory.
TEST(SparseMemoryTest, RangesAcrossPagesReadWriteAndEraseAsOneMemory) {
    SparseMemory m;
    Bytes data(40);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 1);
    m.write(0x3FF0, data);  // ends 0x18 bytes into the next page
    m.write(0x5000, Bytes{0x00});

    Bytes out(0x1020, 0);
    m.read(0x3FE0, out);  // written, unwritten, a page never made, another written
    for (size_t i = 0; i < out.size(); ++i) {
        const uint64_t a = 0x3FE0 + i;
        const uint8_t want = a >= 0x3FF0 && a < 0x3FF0 + data.size() ? data[a - 0x3FF0] : 0xFF;
        ASSERT_EQ(out[i], want) << "at 0x" << std::hex << a;
    }
    EXPECT_EQ(m.at(0x5000), 0x00);

    m.erase(0x3FF8, 0x10);  // the last 8 bytes of one page, the first 8 of the next
    for (uint64_t a = 0x3FF0; a < 0x3FF0 + data.size(); ++a) {
        const bool erased = a >= 0x3FF8 && a < 0x4008;
        EXPECT_EQ(m.at(a), erased ? 0xFF : data[a - 0x3FF0]) << "at 0x" << std::hex << a;
    }
    m.erase(0x4FFF, 2);
    EXPECT_EQ(m.at(0x5000), 0xFF);
    m.erase(0xFFFFFFFFFFFFFF00, 0x1000);  // a range running past the top ends there
    EXPECT_EQ(m.at(0x4010), data[0x20]);
}

TEST(ByteMemoryTest, BytesPastTheEndReadErasedAndAreNeitherWrittenNorErased) {
    ByteMemory m(16);
    EXPECT_TRUE(m.write(12, Bytes{1, 2, 3, 4}));
    EXPECT_FALSE(m.write(14, Bytes{5, 6, 7}));
    Bytes out(8, 0);
    EXPECT_TRUE(m.read(10, out));
    EXPECT_EQ(out, (Bytes{0xFF, 0xFF, 1, 2, 3, 4, 0xFF, 0xFF}));
    EXPECT_FALSE(m.read(16, out));
    m.erase(14, 100);
    EXPECT_TRUE(m.read(12, std::span(out).first(4)));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), (Bytes{1, 2, 0xFF, 0xFF}));
}

}  // namespace
}  // namespace quenlor::sim
