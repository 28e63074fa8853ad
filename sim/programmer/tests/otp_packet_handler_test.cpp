#include "sim/programmer/otp_packet_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/clock.h"

namespace quenlor::sim {
namespace {

using Bytes = std::vector<uint8_t>;

class OtpPacketTest : public ::testing::Test {
protected:
    void SetUp() override {
        programmer.addHandler(handler);
        ASSERT_TRUE(programmer.open());
        programmer.setFamily(1);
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
    SimulatedProgrammer programmer{ProgrammerKind::Tq, "SIMTQ01", &clock};
    std::shared_ptr<OtpPacketHandler> handler = std::make_shared<OtpPacketHandler>();
};

TEST_F(OtpPacketTest, AnswersOnlyForTheOtpFamilies) {
    for (uint8_t family : {0, 2, 4}) {
        programmer.setFamily(family);
        EXPECT_TRUE(send({0x21}).empty()) << int(family);
    }
    for (uint8_t family : {1, 3, 5}) {
        programmer.setFamily(family);
        EXPECT_EQ(send({0x21}), (std::vector<Bytes>{{1, 0, 0, 0}})) << int(family);
        // The block read with acknowledge: acknowledge and data for OTP,
        // the data alone for either MTP family.
        const Bytes data = {0xFF, 0xFF, 0xFF, 0xFF};
        EXPECT_EQ(send({0x26, 0x00, 0x03, 0x00, 4}),
                  family == 1 ? (std::vector<Bytes>{{1, 0, 0, 0}, data}) : (std::vector<Bytes>{data}))
            << int(family);
    }
}

TEST_F(OtpPacketTest, ChipWordsFeatureBlocksAndPower) {
    const Bytes words = {0x34, 0x12, 0xFF, 0x3F};
    programmer.chip().memory.write(0x2000 * 2, words);
    EXPECT_EQ(send({0x16, 0x00, 0x20, 0x00, 4}), (std::vector<Bytes>{words}));

    Bytes block(33, 0);
    block[0] = 0x01;
    for (size_t i = 1; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(send(block).size(), 1u);
    ASSERT_EQ(handler->blocks().size(), 1u);
    EXPECT_EQ(handler->blocks()[0][31], 32);

    EXPECT_EQ(send({0x20, 5, 4, 3, 2, 1}), (std::vector<Bytes>{{1, 0, 0, 0}}));
    EXPECT_TRUE(handler->powered());
    EXPECT_EQ(handler->lastPowerOn()[0], 5);
    send({0x21});
    EXPECT_FALSE(handler->powered());

    // A piece longer than 32 bytes is refused; a read of one goes unanswered.
    EXPECT_EQ(send({0x12, 0, 0, 0, 33}), (std::vector<Bytes>{{0, 0, 0, 0}}));
    EXPECT_TRUE(send({0x13, 0, 0, 0, 33}).empty());
}

TEST_F(OtpPacketTest, KnobsHitTheirCommandAfterTheSkippedOnes) {
    handler->addKnob({0x21, OtpKnob::Kind::WrongAck, 1, 1, 0, 3});
    handler->addKnob({0x04, OtpKnob::Kind::ShortReply, 0, 1, 0, 1});
    EXPECT_EQ(send({0x21})[0][0], 1);
    EXPECT_EQ(send({0x21})[0][0], 3);
    EXPECT_EQ(send({0x21})[0][0], 1);
    Bytes reply(64, 0);
    Bytes report(65, 0);
    report[1] = 0x04;
    report[2] = 0x02;
    ASSERT_TRUE(programmer.write(report.data(), report.size(), std::chrono::milliseconds(1000)));
    EXPECT_EQ(programmer.read(reply.data(), reply.size(), std::chrono::milliseconds(0)), 1);
}

}  // namespace
}  // namespace quenlor::sim
