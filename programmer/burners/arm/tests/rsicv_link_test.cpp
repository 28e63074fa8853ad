/*
 * Tests the RISC-V USB pack against a simulated LINK programmer whose bridge handler passes the
 * chip's UART reports to a simulated loader, plus one test of serial port choice without any
 * programmer. The fixture installs a manual clock so retry pauses pass without real waiting,
 * registers the bridge, keeps journals on both the programmer and the loader, selects the RISC-V
 * family and opens the link. Each test drives the link's calls and then checks the loader's
 * journal of frames, the programmer's list of request reports or the simulated memories to see
 * what reached each side.
 */
#include <gtest/gtest.h>

#include <memory>
#include <numeric>

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "programmer/burners/arm/rsicv_usb_pack.h"
#include "programmer/core/device_selection.h"
#include "sim/programmer/rsicv_bridge_handler.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"

namespace quenlor {
namespace {

using rsicv::Command;
using sim::RsicvBridgeHandler;
using sim::SimulatedProgrammer;
using Bytes = std::vector<uint8_t>;

// Counts up from seed and wraps past 0xFF, so pattern(40, 0x80) holds 0x80 through 0xA7.
Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), seed);
    return b;
}

class RsicvHidTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Connect's pauses between attempts read this clock, so it must be in place before any
        // call; TearDown clears it while the fixture's clock still exists.
        setProcessClockForTesting(&clock);
        sim->addHandler(bridge);
        sim->keepJournal();
        loader().keepJournal();
        // With any other family the bridge keeps reports away from the loader, as
        // OtherFamiliesKeepTheirReports checks.
        sim->setFamily(sim::kRsicvFamily);
        ASSERT_TRUE(link.Open(kLinkVendorId, kProgrammerProductId, "", 1000));
    }
    void TearDown() override { setProcessClockForTesting(nullptr); }

    sim::RsicvLoader& loader() { return bridge->loader(); }
    std::vector<Command> commandsSeen() {
        std::vector<Command> out;
        for (const auto& f : loader().journal()) out.push_back(f.frame.command);
        return out;
    }
    size_t handshakesSeen() {
        const auto c = commandsSeen();
        return static_cast<size_t>(std::count(c.begin(), c.end(), Command::Handshake));
    }

    ManualClock clock;
    std::shared_ptr<SimulatedProgrammer> sim =
        std::make_shared<SimulatedProgrammer>(sim::ProgrammerKind::Link, "SIMLINK01", &clock);
    std::shared_ptr<RsicvBridgeHandler> bridge = std::make_shared<RsicvBridgeHandler>();
    // Members are built in declaration order, so sim already exists when the backend is made from
    // it.
    corvix::ScopedBackend backend{corvix::makeSimulatedBackend(sim)};
    CRsicvUsbPack link;
};

TEST_F(RsicvHidTest, OperationsReachTheLoaderThroughTheBridge) {
    // Connecting with true turns the bridge on at the requested 115200 baud; the handshake then
    // moves it to 256000.
    ASSERT_TRUE(link.Connect(115200, true));
    EXPECT_TRUE(bridge->bridgeOn());
    EXPECT_EQ(bridge->bridgeBaud(), 115200u);
    ASSERT_TRUE(link.Handshake());
    EXPECT_EQ(bridge->bridgeBaud(), 256000u);
    ASSERT_TRUE(link.ReadId());
    ASSERT_TRUE(link.SendCmd3(0x08000000, 4));

    // A first block of 1024 and a continuation whose last piece is short.
    const Bytes first = pattern(1024, 0x10);
    const Bytes rest = pattern(40, 0x80);
    sim->clearJournal();
    ASSERT_TRUE(link.WriteBlock(0x08000000, first.data(), 1024, true, 1));
    const auto reports = sim->requests();
    // Byte 64 of each report holds its length: the header carries 20, and each of the 32 data
    // pieces carries 32 of the 1024 bytes.
    ASSERT_EQ(reports.size(), 33u);  // header with address, 32 data pieces
    EXPECT_EQ(reports[0][64], 20);
    EXPECT_EQ(reports[1][64], 32);
    sim->clearJournal();
    // A continuation sends no address: 40 bytes go as a 16-byte header report and pieces of 32 and
    // 8, the last zero-padded from byte 9 on.
    ASSERT_TRUE(link.WriteBlock(0, rest.data(), 40, false, 1));
    const auto more = sim->requests();
    ASSERT_EQ(more.size(), 3u);
    EXPECT_EQ(more[0][64], 16);
    EXPECT_EQ(more[2][64], 8);
    EXPECT_TRUE(std::all_of(more[2].begin() + 9, more[2].begin() + 64, [](uint8_t b) { return b == 0; }));

    // The 0xEE guard byte after each requested count must survive, proving a read writes exactly
    // count bytes.
    for (uint32_t count : {8u, 32u, 64u, 1024u}) {
        Bytes got(count + 8, 0xEE);
        ASSERT_TRUE(link.ReadBlock(0x08000000, got.data(), count)) << count;
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + count, first.begin())) << count;
        EXPECT_EQ(got[count], 0xEE) << "wrote past the requested bytes for " << count;
    }
    Bytes tail(40);
    // The continuation lands directly after the first block: 0x08000000 + 1024 = 0x08000400.
    ASSERT_TRUE(link.ReadBlock(0x08000400, tail.data(), 40));
    EXPECT_EQ(tail, rest);

    ASSERT_TRUE(link.SendCmd4(0x08000000));
    EXPECT_EQ(loader().startedAt(), 0x08000000u);
    for (const auto& f : loader().journal()) EXPECT_TRUE(f.answered && f.frame.payloadSumOk);
}

TEST_F(RsicvHidTest, ConnectTriesTwentyTimes) {
    loader().knobs.silentHandshakes = 4;
    EXPECT_TRUE(link.Connect(115200, false));
    EXPECT_EQ(handshakesSeen(), 5u);

    loader().clearJournal();
    loader().knobs.silentHandshakes = 100;
    const auto before = clock.monotonic();
    EXPECT_FALSE(link.Connect(115200, false));
    EXPECT_EQ(handshakesSeen(), 20u);
    // All 20 attempts failing must take at least 20 × 600 ms = 12 s on the manual clock.
    EXPECT_GE(clock.monotonic() - before, std::chrono::milliseconds(20 * 600));

    loader().clearJournal();
    loader().knobs.silentHandshakes = 0;
    // When the bridge is refused, Connect must fail before any handshake reaches the loader.
    bridge->refuseBridge = true;
    EXPECT_FALSE(link.Connect(115200, false));
    EXPECT_TRUE(loader().received().empty());
}

TEST_F(RsicvHidTest, RepliesCountOnlyWhenGoodAndForThisRequest) {
    ASSERT_TRUE(link.Connect(115200, false));
    // A good reply to an earlier request never answers a later one.
    ASSERT_TRUE(link.ReadId());
    // The silent loader must make Handshake fail, even though ReadId's good reply was received
    // before it.
    loader().knobs.silentHandshakes = 100;
    EXPECT_FALSE(link.Handshake());
    loader().knobs.silentHandshakes = 0;

    // Only the first reply has a bad sum, so the first SendCmd3 fails and the retry succeeds.
    loader().knobs.badSumFrames = 1;
    EXPECT_FALSE(link.SendCmd3(0, 1));
    EXPECT_TRUE(link.SendCmd3(0, 1));
    // No reply after a good one: the good one stays with its own request.
    sim->scriptFault({sim::FaultKind::NoReply, 1, {}, 1});
    EXPECT_FALSE(link.SendCmd4(0));
    sim->scriptFault({sim::FaultKind::ShortReply, 1, {}, 5});
    EXPECT_FALSE(link.SendCmd4(0));

    // Sets the failure to the very next frame: with six frames journaled, the seventh frame's
    // status fails.
    loader().knobs.failStatusAtFrame = static_cast<int>(loader().journal().size()) + 1;
    EXPECT_FALSE(link.SendCmd4(0));
}

TEST_F(RsicvHidTest, AReadFailsOnlyWhenAPieceWithDataIsMissing) {
    ASSERT_TRUE(link.Connect(115200, false));
    Bytes got(1024);
    // The one further piece after a small read may be missing.
    EXPECT_TRUE(link.ReadBlock(0, got.data(), 8));
    EXPECT_TRUE(link.ReadBlock(0, got.data(), 32));
    // A cut at 40 bytes removes data a 64-byte read needs, and a cut at 1000 does the same for
    // 1024 bytes; 0 means no cut.
    loader().knobs.readCutTo = 40;
    EXPECT_FALSE(link.ReadBlock(0, got.data(), 64));
    loader().knobs.readCutTo = 1000;
    EXPECT_FALSE(link.ReadBlock(0, got.data(), 1024));
    loader().knobs.readCutTo = 0;
    EXPECT_TRUE(link.ReadBlock(0, got.data(), 1024));
}

TEST_F(RsicvHidTest, DownloadReportsWriteTheProgrammersMemories) {
    const Bytes data = pattern(32, 1);
    // These calls run without Connect: download reports go to the programmer's own memories, not
    // to the loader.
    EXPECT_TRUE(link.EraseFlash(nullptr, nullptr));
    EXPECT_EQ(link.WriteFlash(0x00012340, data.data(), 32, 0), 1);
    EXPECT_TRUE(link.WriteData32(0x00000100, data.data(), 20, 0));
    const auto reports = sim->requests();
    ASSERT_GE(reports.size(), 3u);
    // The second-to-last report is the 0xF6 write, with its big-endian address 00 01 23 40
    // followed by the length 32.
    const Bytes& f6 = reports[reports.size() - 2];
    EXPECT_EQ(Bytes(f6.begin() + 1, f6.begin() + 7), (Bytes{0xF6, 0x00, 0x01, 0x23, 0x40, 32}));
    Bytes back(32);
    sim->projectMemory().read(0x12340, back);
    EXPECT_EQ(back, data);
    sim->informationMemory().read(0x100, back);
    // pattern(32, 1)[19] is 20; byte 20 stays 0xFF, so only the 20 requested bytes were written.
    EXPECT_EQ(back[19], 20);
    EXPECT_EQ(back[20], 0xFF);
}

TEST_F(RsicvHidTest, OtherFamiliesKeepTheirReports) {
    sim->setFamily(1);
    rsicv::FrameBuilder frames;
    const Bytes hello = frames.handshake();
    std::array<uint8_t, 64> m{};
    std::copy(hello.begin(), hello.end(), m.begin());
    // A handshake frame built by hand, with its length in byte 63, must not reach the loader while
    // family 1 is set.
    m[63] = 12;
    link.SendReport(m.data(), 1000);
    EXPECT_TRUE(loader().received().empty());
    EXPECT_FALSE(link.Connect(115200, false));
    EXPECT_TRUE(loader().received().empty());
}

TEST(RsicvLink, PortChoiceAndAMissingNode) {
    CRsicvUsbPack link;
    link.SetSerialLink(true);
    EXPECT_FALSE(link.SetComPort(""));
    // A name without a node in parentheses is accepted but leaves the node empty, so Connect fails
    // without opening a port.
    EXPECT_TRUE(link.SetComPort("USB-SERIAL adapter"));
    EXPECT_TRUE(link.comNode().empty());
    EXPECT_FALSE(link.Connect(115200, false));
    EXPECT_FALSE(link.serialPort().isOpen());
    // The node is taken from the parentheses at the end of the name.
    EXPECT_TRUE(link.SetComPort("USB-SERIAL adapter (/dev/ttyUSB7)"));
    EXPECT_EQ(link.comNode(), "/dev/ttyUSB7");
    // An empty port list names none: the earlier port is not opened, and
    // with nothing sent no link is blamed.
    EXPECT_FALSE(link.SetComPort(""));
    EXPECT_TRUE(link.comNode().empty());
    EXPECT_FALSE(link.Connect(115200, false));
    EXPECT_EQ(link.Session().LastPort(), "");
    EXPECT_EQ(LinkCauseText(link.Session().LastCause(), 1033), "");
}

}  // namespace
}  // namespace quenlor
