#include "sim/programmer/otp_packet_handler.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "platform/clock.h"
#include "platform/crc16.h"
#include "sim/programmer/tests/otp_handler_fixture.h"

namespace quenlor::sim {
namespace {

using Bytes = OtpHandlerFixture::Bytes;

class OtpPacketTest : public OtpHandlerFixture {
protected:
    OtpPacketTest() : OtpHandlerFixture(ProgrammerKind::Tq, "SIMTQ01", 1) {}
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

// The chip in the socket powers up only with its bytes, and its status turns
// ready after the set number of queries, counted again at each power-on.
TEST_F(OtpPacketTest, TheSocketChipPowersWithItsBytesAndTurnsReady) {
    handler->setSocketChip(std::array<uint8_t, 5>{1, 2, 3, 4, 5}, 2);
    EXPECT_EQ(send({0x04, 0x02}), (std::vector<Bytes>{{1, 1, 0, 0}})) << "no chip powered";
    EXPECT_EQ(send({0x20, 1, 2, 3, 4, 6}), (std::vector<Bytes>{{0, 0, 0, 0}}));
    EXPECT_FALSE(handler->powered());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(send({0x20, 1, 2, 3, 4, 5}), (std::vector<Bytes>{{1, 0, 0, 0}}));
        EXPECT_TRUE(handler->powered());
        for (uint8_t want : {0, 0, 1, 1}) EXPECT_EQ(send({0x04, 0x02})[0][1], want);
        send({0x21});
    }
    // A status set for the programmer holds once the chip is up.
    handler->setStatus(0);
    send({0x20, 1, 2, 3, 4, 5});
    for (int i = 0; i < 4; ++i) EXPECT_EQ(send({0x04, 0x02})[0][1], 0);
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

namespace quenlor::sim {
namespace {

// A job of four code words, one calibration item and no rolling code, with
// both CRCs right, written straight into the programmer's memory.
void writeJob(SimulatedProgrammer& p, const std::vector<uint16_t>& code, uint32_t burnLimit, uint8_t chipId) {
    std::vector<uint8_t> job(32, 0);
    job[2] = static_cast<uint8_t>(code.size());
    for (int i = 0; i < 4; ++i) job[4 + i] = static_cast<uint8_t>(burnLimit >> (8 * i));
    for (size_t n = 0; n < 8; ++n) job[16 + 2 * n] = static_cast<uint8_t>(0x10 + n), job[17 + 2 * n] = 0x3F;
    for (uint16_t w : code) job.push_back(static_cast<uint8_t>(w)), job.push_back(static_cast<uint8_t>(w >> 8));
    uint16_t crc = crc16Xmodem(std::span(job).subspan(16));
    job.push_back(static_cast<uint8_t>(crc)), job.push_back(static_cast<uint8_t>(crc >> 8));
    job.insert(job.end(), {1, 1, 0, 0});       // one calibration item
    job.insert(job.end(), 12 + 10, uint8_t{0});  // its data, open/short
    crc = crc16Xmodem(job);
    job.push_back(static_cast<uint8_t>(crc)), job.push_back(static_cast<uint8_t>(crc >> 8));
    p.projectMemory().write(0, job);
    std::vector<uint8_t> trailer(32, 0xFF);
    trailer[29] = chipId;
    p.projectMemory().write(0x4FDE, trailer);
}

uint16_t chipWord(SimulatedProgrammer& p, uint32_t word) {
    return static_cast<uint16_t>(p.chip().memory.at(word * 2) | p.chip().memory.at(word * 2 + 1) << 8);
}

// The start key burns what the job holds once the programmer's own checks
// pass; a bit burned once stays 0.
TEST_F(OtpPacketTest, TheStartKeyBurnsAJobThatPassesTheFirmwaresChecks) {
    const std::vector<uint16_t> code = {0x3F0F, 0x1234, 0x0000, 0x3FFF};
    struct Case {
        const char* what;
        std::function<void()> spoil;
        uint8_t verdict;
    };
    const Case cases[] = {
        {"good", [] {}, kOtpBurned},
        {"code CRC", [&] { programmer.projectMemory().write(33, Bytes{0x00}); }, kOtpJobNotLoaded},
        {"file CRC", [&] { programmer.projectMemory().write(45, Bytes{0x07}); }, kOtpJobNotLoaded},
        {"code size", [&] { programmer.projectMemory().write(2, Bytes{0x01, 0x20}); }, kOtpJobNotLoaded},
        {"chip id", [&] { programmer.projectMemory().write(0x4FDE + 29, Bytes{0x42}); }, kOtpWrongChipId},
        {"burn limit", [&] { handler->setBurnCounts(5, 2); }, kOtpBurnLimit},
        {"empty socket", [&] { programmer.chip().present = false; }, kOtpNoChip},
    };
    // The error table's codes: what the window shows for each.
    static_assert(kOtpNoChip == 1 && kOtpJobNotLoaded == 9 && kOtpWrongChipId == 0x0C && kOtpBurnLimit == 0x0F);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        programmer.chip().present = true;
        programmer.chip().memory.eraseAll();
        programmer.chip().memory.write(0, Bytes{0xF0, 0x00});  // word 0 burned before: 0x00F0
        handler->setBurnCounts(0, 0);
        OtpBurnBehaviour b;
        b.chipId = 0x21;
        handler->setBurnBehaviour(b);
        writeJob(programmer, code, 2, 0x21);
        c.spoil();
        EXPECT_FALSE(handler->pressStartKey(programmer)) << "not armed";
        send({53});
        EXPECT_EQ(handler->pressStartKey(programmer), std::optional<uint8_t>(c.verdict));
        if (c.verdict == 0) {
            EXPECT_EQ(chipWord(programmer, 0), 0x0000);
            EXPECT_EQ(chipWord(programmer, 1), 0x1234);
            EXPECT_EQ(chipWord(programmer, 3), 0x3FFF);
            EXPECT_EQ(chipWord(programmer, 0x2003), 0x3F13);
            EXPECT_EQ(handler->burnCounts(), (std::pair<uint32_t, uint32_t>{1, 1}));
        } else {
            EXPECT_EQ(chipWord(programmer, 1), 0xFFFF);
        }
    }
}

// Only the option words the trailer's masks mark are burned.
TEST_F(OtpPacketTest, TheBurnTakesTheOptionWordsTheMasksMark) {
    writeJob(programmer, {0x0001, 0x0002}, 0, 0x21);
    Bytes trailer(32, 0xFF);
    trailer[0] = 0x34;  // 0x2008
    trailer[1] = 0x12;
    trailer[16] = 0x08;  // 0x2003 of the head
    trailer[17] = 0x01;  // 0x2008
    programmer.projectMemory().write(0x4FDE, trailer);
    send({53});
    ASSERT_EQ(handler->pressStartKey(programmer), std::optional<uint8_t>(0));
    for (uint32_t a = 0x2000; a < 0x2010; ++a) {
        const uint16_t want = a == 0x2003 ? 0x3F13 : a == 0x2008 ? 0x1234 : 0xFFFF;
        EXPECT_EQ(chipWord(programmer, a), want) << std::hex << a;
    }
}

}  // namespace
}  // namespace quenlor::sim
