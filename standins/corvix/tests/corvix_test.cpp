/*
 * Checks that only QUENLOR_SIMULATE=1 selects the simulator, that a replaced backend survives
 * while held, and what devices the simulated bus offers. It also covers the raw HID report rules,
 * the command layout and piecewise transfers, failure on faulty replies, and USB path formatting
 * and parsing. LibraryTest installs a simulated TQ programmer on a manual clock through
 * ScopedBackend. Its time-outs therefore pass in virtual time, and the requests each test sends
 * can be read back from the simulator's journal.
 */
#include "standins/corvix/corvix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/clock.h"
#include "platform/testing/scoped_env.h"
#include "protocol/corvix_protocol.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"
#include "standins/corvix/usb_paths.h"

namespace corvix {
namespace {

using quenlor::ManualClock;
using quenlor::sim::FaultKind;
using quenlor::sim::ProgrammerKind;
using quenlor::sim::SimulatedProgrammer;
using Bytes = std::vector<uint8_t>;

TEST(BackendChoice, OnlyQuenlorSimulateOneSelectsTheSimulator) {
    struct Case {
        const char* value;
        bool simulated;
    };
    // A nullptr value unsets the variable for that iteration, and ScopedEnv restores it
    // afterwards.
    for (const Case c : {Case{"1", true}, Case{"0", false}, Case{nullptr, false}, Case{"yes", false}, Case{"", false}}) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        quenlor::ScopedEnv env("QUENLOR_SIMULATE", c.value);
        EXPECT_EQ(simulationRequested(), c.simulated);
        EXPECT_EQ(makeBackendFromEnvironment()->simulated(), c.simulated);
    }
}

// A call that holds the backend keeps it while another one is installed.
TEST(BackendChoice, AReplacedBackendLivesWhileACallHoldsIt) {
    auto first = std::make_shared<SimulatedProgrammer>(ProgrammerKind::Link, "FIRST");
    ScopedBackend scoped{makeSimulatedBackend(first)};
    const std::shared_ptr<Backend> held = backend();
    // The returned previous backend is dropped here, but held still owns it.
    installBackend(makeSimulatedBackend());  // the one replaced is let go at once
    EXPECT_NE(backend(), held);
    EXPECT_TRUE(held->simulated());
    // The held backend still enumerates its one device even though installBackend has closed it.
    EXPECT_EQ(held->enumerate(protocol::kLinkVendorId, protocol::kProductId).size(), 1u);
}

TEST(BackendChoice, TheSimulatedBusHasALinkProbeAndATqProgrammer) {
    ScopedBackend scoped{makeSimulatedBackend()};
    EXPECT_TRUE(isSimulated());
    EXPECT_NE(backendDescription().find("Simulated"), std::string::npos);
    PortPaths paths;
    // Prefilled so the checks prove GetPortInfo clears every entry past the devices found.
    paths.fill("stale");
    GetPortInfo(protocol::kLinkVendorId, protocol::kProductId, paths);
    EXPECT_FALSE(paths[0].empty());
    for (size_t i = 1; i < paths.size(); ++i) EXPECT_TRUE(paths[i].empty());
    GetPortInfo(protocol::kTqVendorId, protocol::kProductId, paths);
    EXPECT_FALSE(paths[0].empty());
    EXPECT_TRUE(paths[1].empty());
    GetPortInfo(0x1234, protocol::kProductId, paths);
    EXPECT_TRUE(paths[0].empty());
}

TEST(BackendChoice, TheSimulatedBusKeepsProjectMemoryAndTheTqConnectsItsChip) {
    ScopedBackend scoped{makeSimulatedBackend()};
    // Sends raw words right after report id 0. It empties the reply on any failure, so .at(0)
    // throws and the test fails instead of reading a missing byte.
    const auto exchange = [](std::initializer_list<uint8_t> words) {
        Bytes report(65, 0);
        std::copy(words.begin(), words.end(), report.begin() + 1);
        Bytes reply(64, 0);
        if (HidWrite(report.data(), 65, 1000) != 1 || HidRead(reply.data(), 64, 1000) != 1) reply.clear();
        return reply;
    };
    // Both device kinds keep project memory across a block write and a read-back.
    for (const uint16_t vendor : {protocol::kLinkVendorId, protocol::kTqVendorId}) {
        SCOPED_TRACE(vendor);
        ASSERT_EQ(Open(vendor, protocol::kProductId, "", 1000), 1);
        // Block write of two bytes at 0x018000, then read back.
        EXPECT_EQ(exchange({0x12, 0x00, 0x80, 0x01, 2, 0xA5, 0x5A}).at(0), 3);
        const Bytes back = exchange({0x13, 0x00, 0x80, 0x01, 2});
        ASSERT_GE(back.size(), 2u);
        EXPECT_EQ(back[0], 0xA5);
        EXPECT_EQ(back[1], 0x5A);
        Close();
    }
    ASSERT_EQ(Open(protocol::kTqVendorId, protocol::kProductId, "", 1000), 1);
    // The TQ device also answers these two raw commands with first byte 3.
    EXPECT_EQ(exchange({0x22, 1, 1, 0, 0, 1}).at(0), 3);
    EXPECT_EQ(exchange({0x24}).at(0), 3);
    Close();
}

// Member order matters: clock is built before sim, which takes its address, and sim before scoped,
// which installs it. Destruction runs in reverse, so the previous backend is restored while sim
// still lives. keepJournal runs after Open, so the journal holds only the test's own reports.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(Open(protocol::kTqVendorId, protocol::kProductId, "", 1000), 1);
        sim->keepJournal();
    }
    ManualClock clock;
    std::shared_ptr<SimulatedProgrammer> sim = std::make_shared<SimulatedProgrammer>(ProgrammerKind::Tq, "T1", &clock);
    ScopedBackend scoped{makeSimulatedBackend(sim)};
};

// A 7-byte write must reach the simulator zero-padded to 65 bytes. The three rejected writes send
// nothing, which leaves exactly one request recorded.
TEST_F(LibraryTest, ReportsAreSixtyFiveBytesWithReportIdZero) {
    const uint8_t word[] = {0, 'O', 'n', 'L', 'i', 'n', 'e'};
    ASSERT_EQ(HidWrite(word, sizeof word, 1000), 1);
    Bytes expected(65, 0);
    std::copy(std::begin(word), std::end(word), expected.begin());
    EXPECT_EQ(sim->requests().back(), expected);

    uint8_t reply[64];
    EXPECT_EQ(HidRead(reply, 64, 1000), 1);
    EXPECT_EQ(reply[0], 3);

    const Bytes tooLong(66, 0);
    EXPECT_EQ(HidWrite(tooLong.data(), 66, 1000), 0);
    const uint8_t numbered[] = {1, 'O'};
    EXPECT_EQ(HidWrite(numbered, 2, 1000), 0);
    EXPECT_EQ(HidWrite(nullptr, 65, 1000), 0);
    EXPECT_EQ(sim->requests().size(), 1u);
}

// With a short-reply fault scripted, a 64-byte read fails and leaves the buffer unchanged, while a
// 2-byte read of the same short reply succeeds.
TEST_F(LibraryTest, AShortInputReportIsNoReport) {
    const uint8_t word[] = {0, 'O', 'n', 'L', 'i', 'n', 'e'};
    uint8_t reply[64] = {};
    sim->scriptFault({FaultKind::ShortReply, 1, {}, 2});
    ASSERT_EQ(HidWrite(word, sizeof word, 1000), 1);
    EXPECT_EQ(HidRead(reply, 64, 1000), 0);
    EXPECT_EQ(reply[0], 0);  // the buffer is left alone

    sim->scriptFault({FaultKind::ShortReply, 1, {}, 2});
    ASSERT_EQ(HidWrite(word, sizeof word, 1000), 1);
    EXPECT_EQ(HidRead(reply, 2, 1000), 1);  // two bytes were asked for and came
    EXPECT_EQ(reply[0], 3);
}

// Nothing is pending, so HidRead waits out its whole time-out; the manual clock advances exactly
// 2500 ms without real waiting.
TEST_F(LibraryTest, ReadTimeOutsRunOnVirtualTime) {
    uint8_t reply[64];
    const auto start = clock.monotonic();
    EXPECT_EQ(HidRead(reply, 64, 2500), 0);
    EXPECT_EQ(clock.monotonic() - start, std::chrono::milliseconds(2500));
}

// Data bytes 1..100 are written at 0x1F800. The first request carries the prefix, service, count
// 48, the little-endian address at bytes 5 onward and data from byte 17. The third carries count
// 4, address 0x1F860 and first byte 97, then zeros.
TEST_F(LibraryTest, LibraryCommandLayout) {
    Bytes data(100);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 1);
    ASSERT_EQ(WriteFlash(0x0001F800, data.data(), 100, 5000), 1);
    const auto requests = sim->requests();
    ASSERT_EQ(requests.size(), 3u);  // 48 + 48 + 4 bytes
    Bytes first(65, 0);
    first[1] = protocol::kServicePrefix;
    first[2] = static_cast<uint8_t>(protocol::Service::WriteFlash);
    first[4] = 48;
    first[5] = 0x00, first[6] = 0xF8, first[7] = 0x01;  // address, little-endian u64
    std::copy_n(data.begin(), 48, first.begin() + 17);
    EXPECT_EQ(requests[0], first);
    EXPECT_EQ(requests[2][4], 4);
    EXPECT_EQ(requests[2][5], 0x60);  // 0x1F800 + 96
    EXPECT_EQ(requests[2][6], 0xF8);
    EXPECT_EQ(requests[2][17], 97);
    EXPECT_EQ(requests[2][21], 0);  // nothing past the caller's data

    Bytes back(100);
    ASSERT_EQ(ReadFlash(0x0001F800, back.data(), 100, 1000), 1);
    EXPECT_EQ(back, data);
}

// For each fault kind, a single command returns 0, and a two-piece write returns 0 when only its
// second piece meets the fault. With the faults cleared, the supply reaches the chip, and a null
// supply pointer is rejected.
TEST_F(LibraryTest, LibraryCommandsFailOnFaultyReplies) {
    const uint8_t supply = 33;
    for (FaultKind f : {FaultKind::NoReply, FaultKind::WrongAck, FaultKind::Garbage, FaultKind::ShortReply,
                        FaultKind::WriteFails}) {
        SCOPED_TRACE(static_cast<int>(f));
        sim->scriptFault({f, 1, {}, 1});
        EXPECT_EQ(ConfigureVdd(&supply), 0);
        sim->clearFaults();
        // The second of two pieces fails: the whole write fails.
        Bytes data(64, 0x5A);
        // The mutable counter lives in this lambda, so the fault hits only the second message
        // sent.
        sim->scriptFault({f, 1, [n = 0](const quenlor::sim::Message&) mutable { return ++n == 2; }, 1});
        EXPECT_EQ(WriteFlash(0, data.data(), 64, 1000), 0);
        sim->clearFaults();
    }
    EXPECT_EQ(ConfigureVdd(&supply), 1);
    EXPECT_EQ(sim->chip().supply, 33);
    EXPECT_EQ(ConfigureVdd(nullptr), 0);
}

// InitMCU's result follows whether the simulated chip is present. OtherCmd sends the code, and the
// simulator records it.
TEST_F(LibraryTest, InitMcuReportsWhetherAChipAnswers) {
    sim->chip().present = false;
    EXPECT_EQ(InitMCU(), 0);
    sim->chip().present = true;
    EXPECT_NE(InitMCU(), 0);
    uint8_t zeros[65] = {};
    EXPECT_EQ(OtherCmd(232, zeros), 1);
    EXPECT_EQ(sim->chip().lastOtherCommand, 232u);
}

// An application device gets a long path built from hex ids, bus and port (bus0-port0 when the
// port is empty), the serial with '#' and '/' removed, and the node. A boot device gets a path
// under 32 characters. hidrawNodeOf returns a node only from a well-formed path and gives "" for
// every malformed one listed.
TEST(UsbPaths, OnlyBootLoadersGetShortPaths) {
    UsbDeviceFacts app{"/dev/hidraw0", 0x0D29, 0x0204, "", "", "LINK"};
    EXPECT_EQ(usbDevicePath(app), "hid#vid_0D29&pid_0204#bus0-port0#sn_#/dev/hidraw0");
    EXPECT_GE(usbDevicePath(app).size(), 32u);

    UsbDeviceFacts tq{"/dev/hidraw12", 0x0D28, 0x0204, "3-1.4.2", "AB#12/x", "TQ Programmer"};
    EXPECT_EQ(usbDevicePath(tq), "hid#vid_0D28&pid_0204#bus3-port1.4.2#sn_AB12x#/dev/hidraw12");

    UsbDeviceFacts boot{"/dev/hidraw123", 0x0D28, 0x0204, "1-2", "SN", "TQ_IAP Boot"};
    EXPECT_EQ(usbDevicePath(boot), "hid#boot#/dev/hidraw123");
    EXPECT_LT(usbDevicePath(boot).size(), 32u);

    EXPECT_EQ(hidrawNodeOf(usbDevicePath(tq)), "/dev/hidraw12");
    EXPECT_EQ(hidrawNodeOf(usbDevicePath(boot)), "/dev/hidraw123");
    for (const char* bad : {"/dev/hidraw0", "hid#/dev/sda", "hid#/dev/hidraw", "hid#/dev/hidraw1/../sda", "x#../hidraw1"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(hidrawNodeOf(bad), "");
    }
}

}  // namespace
}  // namespace corvix
