#include "sim/programmer/mtp_firmware.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/clock.h"
#include "sim/programmer/otp_packet_handler.h"

namespace quenlor::sim {
namespace {

using Bytes = std::vector<uint8_t>;

class MtpFirmwareTest : public ::testing::Test {
protected:
    void SetUp() override {
        programmer.addHandler(handler);
        ASSERT_TRUE(programmer.open());
        programmer.setFamily(3);
    }
    // The replies to one request, each cut to `bytes`.
    std::vector<Bytes> send(const Bytes& message, size_t bytes = 4) {
        Bytes report(65, 0);
        std::copy(message.begin(), message.end(), report.begin() + 1);
        EXPECT_TRUE(programmer.write(report.data(), report.size(), std::chrono::milliseconds(1000)));
        std::vector<Bytes> replies;
        for (;;) {
            Bytes reply(64, 0);
            if (programmer.read(reply.data(), reply.size(), std::chrono::milliseconds(0)) <= 0) break;
            reply.resize(bytes);
            replies.push_back(reply);
        }
        return replies;
    }

    ManualClock clock;
    SimulatedProgrammer programmer{ProgrammerKind::Link, "SIMLINK01", &clock};
    std::shared_ptr<OtpPacketHandler> handler = std::make_shared<OtpPacketHandler>();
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
