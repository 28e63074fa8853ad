/*
 * Checks the frame builder byte for byte, then the bridge reports, frame parsing with its header
 * and payload sums, reply judgement and CalcByteSum. FrameBuilder keeps state between calls: a
 * write changes a later handshake and an identify changes a later read. So each table case starts
 * from a fresh builder.
 */
#include "protocol/rsicv_frame.h"

#include <gtest/gtest.h>

#include <functional>

#include "programmer/core/usb_package.h"

namespace quenlor::rsicv {
namespace {

TEST(RsicvFrame, FramesAreByteExact) {
    const uint8_t four[] = {1, 2, 3, 4};
    const uint8_t two[] = {0xAA, 0xBB};
    struct Case {
        const char* name;
        std::function<Bytes(FrameBuilder&)> build;
        Bytes expected;
    };
    const Case cases[] = {
        {"fresh handshake", [](FrameBuilder& f) { return f.handshake(); },
         {0xD4, 0xC3, 0xB2, 0xA1, 0xEE, 0x00, 0x00, 0x00, 0x00, 0x00, 0xD8, 0x03}},
        {"handshake after a write frame keeps bytes 6 and 7",
         [&](FrameBuilder& f) {
             // After this write, the handshake differs from a fresh one at byte 7 (0x05) and at
             // byte 10, which rises by the same 5, from 0xD8 to 0xDD.
             f.write(0x20000000, four, 4, true, Memory::Flash);
             return f.handshake();
         },
         {0xD4, 0xC3, 0xB2, 0xA1, 0xEE, 0x00, 0x00, 0x05, 0x00, 0x00, 0xDD, 0x03}},
        {"erase", [](FrameBuilder& f) { return f.erase(0x08000000, 2); },
         {0xD4, 0xC3, 0xB2, 0xA1, 0xEE, 0x03, 0x00, 0x00, 0x0C, 0x00, 0xE7, 0x03,
          0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x02, 0x00, 0x00, 0x00}},
        {"identify", [](FrameBuilder& f) { return f.identify(); },
         {0xD4, 0xC3, 0xB2, 0xA1, 0xEE, 0x06, 0x00, 0x00, 0x0E, 0x00, 0xEC, 0x03, 0x74,
          0x01, 0x00, 0x00, 0x11, 0x11, 0x00, 0x41, 0x05, 0x00, 0x0D, 0xFF, 0x00, 0x00}},
        {"first write block", [&](FrameBuilder& f) { return f.write(0x20000000, four, 4, true, Memory::Flash); },
         {0xD4, 0xC3, 0xB2, 0xA1, 0xEE, 0x01, 0x00, 0x05, 0x0C, 0x00, 0xEA, 0x03,
          0x2A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x01, 0x02, 0x03, 0x04}},
        {"continuation write block has no address",
         [&](FrameBuilder& f) { return f.write(0x20000000, two, 2, false, Memory::Flash); },
         {0xD4, 0xC3, 0xB2, 0xA1, 0xEE, 0x01, 0x00, 0x01, 0x06, 0x00, 0xE0, 0x03, 0x65, 0x01, 0x00, 0x00, 0xAA, 0xBB}},
        {"read before identify", [](FrameBuilder& f) { return f.read(0x1000, 64); },
         {0xD4, 0xC3, 0xB2, 0xA1, 0xEE, 0x05, 0x10, 0x00, 0x0C, 0x00, 0xF9, 0x03,
          0x20, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00}},
        {"read after identify",
         [](FrameBuilder& f) {
             // The identify frame is thrown away. Only its effect on the builder matters, and it
             // shows in the read frame's bytes 12 and 13 and its last two bytes.
             f.identify();
             return f.read(0x1000, 64);
         },
         {0xD4, 0xC3, 0xB2, 0xA1, 0xEE, 0x05, 0x10, 0x00, 0x0C, 0x00, 0xF9, 0x03,
          0x2C, 0x01, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x10, 0x00, 0x0D, 0xFF}},
        {"start", [](FrameBuilder& f) { return f.start(0x20000000); },
         {0xD4, 0xC3, 0xB2, 0xA1, 0xEE, 0x04, 0x00, 0x00, 0x08, 0x00, 0xE4, 0x03,
          0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20}},
    };
    for (const auto& c : cases) {
        // A builder per case, so no state from an earlier case's calls leaks in.
        FrameBuilder f;
        EXPECT_EQ(c.build(f), c.expected) << c.name;
    }
}

TEST(RsicvFrame, BridgeReports) {
    const auto start = bridgeStart(256000);
    // 256000 is 0x0003E800, so bytes 1 to 4 hold it low byte first, after the leading '1'.
    EXPECT_EQ(Bytes(start.begin(), start.begin() + 6), (Bytes{'1', 0x00, 0xE8, 0x03, 0x00, 0x00}));
    const auto stop = bridgeStop();
    EXPECT_EQ(Bytes(stop.begin(), stop.begin() + 6), (Bytes{'2', 'S', 'T', 'O', 'P', 0}));
    const auto power = bridgePower(1);
    EXPECT_EQ(Bytes(power.begin(), power.begin() + 3), (Bytes{'p', 1, 0}));
    // Each report is at least 64 bytes long and has a zero at index 63.
    for (const auto& r : {start, stop, power}) EXPECT_EQ(r[63], 0);
}

TEST(RsicvFrame, ParsesWhatItBuildsAndCatchesBadSums) {
    const uint8_t data[40] = {9, 8, 7};
    FrameBuilder f;
    Bytes frame = f.write(0x08001000, data, sizeof data, true, Memory::Flash);
    // The 12 header bytes alone are enough for frameSize to give the whole frame's length; with 11
    // bytes it gives nothing.
    ASSERT_EQ(frameSize(frame.data(), 12), frame.size());
    Frame parsed = parseFrame(frame.data(), frame.size());
    EXPECT_EQ(parsed.command, Command::Write);
    EXPECT_EQ(parsed.byte7, 0x05);
    EXPECT_TRUE(parsed.headerSumOk);
    EXPECT_TRUE(parsed.payloadSumOk);
    EXPECT_EQ(parsed.payload.size(), 44u);

    EXPECT_FALSE(frameSize(frame.data(), 11));
    // A wrong first byte makes frameSize refuse the frame outright.
    frame[0] = 0;
    EXPECT_FALSE(frameSize(frame.data(), frame.size()));
    frame[0] = 0xD4;
    // Flipping the last bit spoils only the payload sum; flipping byte 10 next spoils the header
    // sum, so byte 10 is part of the header check.
    frame.back() ^= 1;
    EXPECT_FALSE(parseFrame(frame.data(), frame.size()).payloadSumOk);
    frame[10] ^= 1;
    EXPECT_FALSE(parseFrame(frame.data(), frame.size()).headerSumOk);
    // Cut short: the payload is not taken.
    EXPECT_FALSE(parseFrame(frame.data(), frame.size() - 1).payloadSumOk);

    // A handshake's size is just the 12 header bytes, and its empty payload still counts as a good
    // sum.
    const Bytes hs = f.handshake();
    EXPECT_EQ(frameSize(hs.data(), hs.size()), 12u);
    EXPECT_TRUE(parseFrame(hs.data(), hs.size()).payloadSumOk);
}

TEST(RsicvFrame, ReplyJudgement) {
    // With 0 as its second argument and 48 data bytes, the reply fills 64 bytes. replyGood refuses
    // it when cut to 5 bytes, when null, or when built with 1 instead of 0.
    const Bytes good = makeReply(Command::Read, 0, Bytes(48, 0x5A));
    EXPECT_EQ(good.size(), 64u);
    EXPECT_TRUE(replyGood(good.data(), good.size()));
    EXPECT_FALSE(replyGood(good.data(), 5));
    EXPECT_FALSE(replyGood(nullptr, 64));
    const Bytes bad = makeReply(Command::Read, 1, {});
    EXPECT_FALSE(replyGood(bad.data(), bad.size()));
}

TEST(CalcByteSum, KeepsAllBitsOverLongInput) {
    const Bytes ff(100000, 0xFF);
    // 100000 × 255 = 25,500,000, which is past 2^24, so the sum is only right if it is kept in at
    // least 25 bits.
    EXPECT_EQ(CalcByteSum(ff.data(), static_cast<int>(ff.size())), 25500000u);
}

}  // namespace
}  // namespace quenlor::rsicv
