/*
 * Checks over the simulated link that ReadCode64 widens the 32-bit address 0x80000000 without
 * sign, so request bytes 5 to 12 carry it little-endian with zero upper bytes.
 */
#include "programmer/burners/arm/arm_usb_pack.h"

#include <gtest/gtest.h>

#include "programmer/core/testing/simulated_link_test.h"

namespace quenlor {
namespace {

class ArmLinkTest : public SimulatedLinkTest<CArmUsbPack> {};

TEST_F(ArmLinkTest, TheThirtyTwoBitReadAddressIsWidenedWithoutSign) {
    ASSERT_TRUE(link.InitMCU());
    Bytes back(64);
    sim->clearJournal();
    link.ReadCode64(0x80000000u, back.data(), 16, 2000);
    const auto request = onlyRequest();
    EXPECT_EQ(Bytes(request.begin() + 5, request.begin() + 13), (Bytes{0x00, 0x00, 0x00, 0x80, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace quenlor
