#include <gtest/gtest.h>

#include <numeric>

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "programmer/burners/arm/rsicv_usb_pack.h"
#include "sim/programmer/rsicv_loader.h"
#include "sim/pty/pty_server.h"

namespace quenlor {
namespace {

using namespace std::chrono_literals;
using rsicv::Command;
using Bytes = std::vector<uint8_t>;

// The real serial code against the simulated loader on a pseudo-terminal.
// A reply may come as late as a busy machine makes it: the deadlines for
// replies are long. Those that run out in a test (the handshakes the loader
// keeps silent, the piece past a read's data) are a second at most, and the
// programmer's words, which nothing on a bare port answers, are cut short.
class RsicvSerialTest : public ::testing::Test {
protected:
    void SetUp() override {
        setProcessClockForTesting(&clock);  // the pauses between attempts
        loader.keepJournal();
        ASSERT_TRUE(server.start());
        link.SetSerialLink(true);
        ASSERT_TRUE(link.SetComPort("Simulated loader (" + server.slavePath() + ")"));
        link.SetSerialTimings(timings);
    }
    void TearDown() override {
        link.Close();
        server.stop();
        setProcessClockForTesting(nullptr);
    }
    std::vector<Command> commandsSeen() const {
        std::vector<Command> out;
        for (const auto& f : loader.journal()) out.push_back(f.frame.command);
        return out;
    }

    static RsicvSerialTimings longTimings() {
        RsicvSerialTimings t;
        t.handshake = 1s;
        t.erase = 30s;
        t.identify = 30s;
        t.write = 30s;
        t.readPiece = 1s;
        t.start = 30s;
        t.online = 50ms;
        t.quietGap = 50ms;
        return t;
    }

    RsicvSerialTimings timings = longTimings();
    ManualClock clock;
    sim::RsicvLoader loader;
    sim::PtyServer server{loader};
    CRsicvUsbPack link;
};

TEST_F(RsicvSerialTest, OperationsReachTheLoaderAsTheirFrames) {
    ASSERT_TRUE(link.Connect(115200, false));
    EXPECT_TRUE(link.serialPort().isOpen());
    const Bytes received = loader.received();
    EXPECT_EQ(received, rsicv::FrameBuilder().handshake());

    ASSERT_TRUE(link.ReadId());
    ASSERT_TRUE(link.SendCmd3(0x08000000, 2));
    Bytes first(1024);
    std::iota(first.begin(), first.end(), uint8_t{7});
    const Bytes rest{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_TRUE(link.WriteBlock(0x08000000, first.data(), 1024, true, 1));
    ASSERT_TRUE(link.WriteBlock(0, rest.data(), 12, false, 1));
    for (uint32_t count : {8u, 32u, 64u, 1024u}) {
        Bytes got(count + 4, 0xEE);
        ASSERT_TRUE(link.ReadBlock(0x08000000, got.data(), count)) << count;
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + count, first.begin())) << count;
        EXPECT_EQ(got[count], 0xEE) << count;
    }
    ASSERT_TRUE(link.SendCmd4(0x08000000));
    EXPECT_EQ(loader.startedAt(), 0x08000000u);
    EXPECT_EQ(commandsSeen(),
              (std::vector<Command>{Command::Handshake, Command::Identify, Command::Erase, Command::Write,
                                    Command::Write, Command::Read, Command::Read, Command::Read, Command::Read,
                                    Command::Start}));
    // The read after the identify carries its two trailing bytes.
    const auto journal = loader.journal();
    EXPECT_EQ(journal[5].frame.payload[6], 0x0D);

    link.Close();
    EXPECT_FALSE(link.serialPort().isOpen());
}

TEST_F(RsicvSerialTest, ConnectFindsTheLoaderThroughNoiseAndSilence) {
    loader.knobs.silentHandshakes = 2;
    // The power cycle's bridge commands reach the chip's UART as noise.
    ASSERT_TRUE(link.Connect(115200, true));
    const auto c = commandsSeen();
    EXPECT_EQ(std::count(c.begin(), c.end(), Command::Handshake), 3);
    EXPECT_GT(loader.received().size(), 3 * rsicv::kHandshakeSize);
}

TEST_F(RsicvSerialTest, RepliesCountOnlyWhenGoodInTimeAndForThisRequest) {
    ASSERT_TRUE(link.Connect(115200, false));
    ASSERT_TRUE(link.ReadId());
    // Every attempt stays silent: silence needs no long deadline.
    RsicvSerialTimings quick = timings;
    quick.handshake = 50ms;
    link.SetSerialTimings(quick);
    loader.knobs.silentHandshakes = 100;
    EXPECT_FALSE(link.Handshake());
    loader.knobs.silentHandshakes = 0;
    link.SetSerialTimings(timings);

    loader.knobs.failStatusAtFrame = static_cast<int>(loader.journal().size()) + 1;
    EXPECT_FALSE(link.SendCmd3(0, 1));
    loader.knobs.badSumFrames = 1;
    EXPECT_FALSE(link.SendCmd4(0));

    loader.knobs.lateReply = 300ms;  // later than the quiet gap, yet inside the deadline
    EXPECT_TRUE(link.ReadId());
    loader.knobs.lateReply = 0ms;

    Bytes got(1024);
    loader.knobs.readCutTo = 1000;
    EXPECT_FALSE(link.ReadBlock(0, got.data(), 1024));
    // Between two pieces the server takes, not while it may be answering.
    loader.adjustKnobs([](sim::RsicvLoaderKnobs& k) { k.readCutTo = 0; });
    EXPECT_TRUE(link.ReadBlock(0, got.data(), 1024));
}

}  // namespace
}  // namespace quenlor
