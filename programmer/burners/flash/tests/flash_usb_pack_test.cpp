/*
 * Checks that the Flash USB link refuses a run command and sends the simulated programmer no
 * request at all.
 */
#include "programmer/burners/flash/flash_usb_pack.h"

#include <gtest/gtest.h>

#include "programmer/core/testing/simulated_link_test.h"

namespace quenlor {
namespace {

class FlashLinkTest : public SimulatedLinkTest<CFlashUsbPack> {};

TEST_F(FlashLinkTest, SendsNoRunCommand) {
    EXPECT_FALSE(link.SendRunCommand(1));
    EXPECT_TRUE(sim->requests().empty());
}

}  // namespace
}  // namespace quenlor
