/*
 * Checks crc16Xmodem against known check values. It also checks that passing an earlier result as
 * the second argument continues the checksum over a later piece.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "platform/crc16.h"

using namespace quenlor;

namespace {

std::span<const uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace

TEST(Crc16Xmodem, MatchesTheCatalogueCheckValues) {
    EXPECT_EQ(crc16Xmodem(bytes("123456789")), 0x31C3);
    EXPECT_EQ(crc16Xmodem({}), 0x0000);
    EXPECT_EQ(crc16Xmodem(bytes("A")), 0x58E5);
    const std::vector<uint8_t> zeros(128, 0);
    EXPECT_EQ(crc16Xmodem(zeros), 0x0000) << "zero data leaves a zero CRC";
}

TEST(Crc16Xmodem, ContinuesAcrossPieces) {
    // The CRC of "12345" carried into "6789" must equal the check value of "123456789".
    EXPECT_EQ(crc16Xmodem(bytes("6789"), crc16Xmodem(bytes("12345"))), 0x31C3);
}
