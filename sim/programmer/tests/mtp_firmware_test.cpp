#include "sim/programmer/mtp_firmware.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/clock.h"
#include "sim/programmer/otp_packet_handler.h"
#include "sim/programmer/tests/otp_handler_fixture.h"

namespace quenlor::sim {
namespace {

using Bytes = OtpHandlerFixture::Bytes;

class MtpFirmwareTest : public OtpHandlerFixture {
protected:
    MtpFirmwareTest() : OtpHandlerFixture(ProgrammerKind::Link, "SIMLINK01", 3) {}
};

TEST_F(MtpFirmwareTest, ChipIdRunCommandAndEepromAddressing) {
    // The chip is whichever the feature record announced, unless it has an id.
    EXPECT_EQ(send({0x20, 1, 2, 3, 4, 5, 0, 0x62, 9}).size(), 1u);
    EXPECT_EQ(send({0xEE}, 1), (std::vector<Bytes>{{0x62}}));
    OtpBurnBehaviour other;
    other.chipId = 0x17;
    handler->setBurnBehaviour(other);
    EXPECT_EQ(send({0xEE}, 1), (std::vector<Bytes>{{0x17}}));

    EXPECT_EQ(send({0x70, 5}, 1).size(), 1u);
    EXPECT_EQ(handler->runArguments(), Bytes{5});

    const Bytes eeprom = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15};
    programmer.chip().memory.write(kMtpEepromBase, eeprom);
    EXPECT_EQ(send({0x26, 2, 0, 0, 2}, 2), (std::vector<Bytes>{{0x12, 0x13}}));
    programmer.setFamily(5);
    EXPECT_EQ(send({0x26, 2, 0, 0, 2}, 2), (std::vector<Bytes>{{0x14, 0x15}}));
    // Not for the OTP family: its block read reaches the project memory.
    programmer.setFamily(1);
    EXPECT_TRUE(send({0xEE}).empty());
    EXPECT_EQ(send({0x26, 2, 0, 0, 2}, 2).back(), (Bytes{0xFF, 0xFF}));
}

}  // namespace
}  // namespace quenlor::sim
