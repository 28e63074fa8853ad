/*
 * Drives the flat tamsel functions against a simulated emulator over two transports. One is a
 * pseudo-terminal served by `PtyEmulatorServer` as COM port `kCom`; the other is the simulated
 * driver device as port 0. A shared command table pairs each call with the exact frames the
 * emulator must journal on each transport and the result expected there; driver rows also carry
 * the status polls that follow. Every fixture extends `SimLinkTest`, applies `setLinkEnvironment`
 * again after changing paths or timings, and selects a port with `_SetUsb` then `_SetIcePort`
 * before any command. Fault injection on the simulator then checks result codes, retries, poll
 * limits, handle closing and message boxes.
 */
#include <functional>
#include <thread>

#include "emulink/ice_port_link.h"
#include "link_fixture.h"
#include "platform/com_port.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/terminal_input.h"
#include "sim/emulator/pty_emulator_server.h"

namespace quenlor::emulink::testing {
namespace {

using sim::EmuFault;
using sim::FaultSpec;
using Journal = std::vector<Bytes>;

// The only COM number the resolvers send to the pty. `PtyLinkTest` maps every other number to a
// path that does not exist.
constexpr int kCom = 3;

// Keeps only each journal entry's bytes, so comparisons ignore every other field of
// `JournalEntry`.
Journal frames(const std::vector<sim::JournalEntry>& j) {
    Journal out;
    for (const auto& e : j) out.push_back(e.bytes);
    return out;
}

struct CommandRow {
    const char* name;
    std::function<int()> call;
    Journal com;     // frames on the COM port
    Journal driver;  // frames on the driver device, status polls included
    // Return value expected over the COM port; `driverResult` is the one expected over the driver
    // device.
    int result;
    int driverResult;
};

// These live at namespace scope so the captureless lambdas can use them, and so `gVersion` still
// holds the version after the table loop for the check that follows it.
const Bytes kTwo{0xAA, 0xBB};
uint8_t gBuf[64];
uint32_t gVersion[4];

// The frames encode addresses low byte first, and some requests send one less than the address
// given. MemoryWrite at 0x8000 sends 0xFF,0x7F (0x7FFF), WriteRam at 0 wraps to 0xFF,0xFF, and
// EEPROMWrite at 0x10 sends 0x0F, while the reads send their address as given. On the driver
// device, VppOff, SetMcuPower and PowerDown journal nothing. SendCif, Hand and WriteWaitAck send
// nothing on either transport.
std::vector<CommandRow> commandTable() {
    // The status poll is the same one-byte request that GetStatus sends.
    const Bytes poll{4};
    return {
        {"GetICEStatus", [] { return _GetICEStatus(gBuf); }, {{4}}, {{4}}, 1, 1},
        {"GetStatus", [] { return _ICE_GetStatus(0); }, {{4}}, {{4}}, 0, 0},
        {"GetVersion", [] { return _ICE_GetVersion(gVersion); }, {{0x17}}, {{0x17}}, 0, 0},
        {"MemoryWrite", [] { return _ICE_MemoryWrite(kTwo.data(), 0x8000, 2, 0); },
         {{2, 0xFF, 0x7F, 2, 0xAA, 0xBB}}, {{2, 0xFF, 0x7F, 2, 0xAA, 0xBB}, poll}, 0, 0},
        {"WriteRam", [] { return _ICE_WriteRam(kTwo.data(), 0, 1, 0); }, {{2, 0xFF, 0xFF, 1, 0xAA}},
         {{2, 0xFF, 0xFF, 1, 0xAA}, poll}, 0, 0},
        {"MemoryRead 5", [] { return _ICE_MemoryRead(gBuf, 0x1234, 5, 0); }, {{3, 0x34, 0x12, 5}},
         {{3, 0x34, 0x12, 5}, poll, poll}, 0, 0},
        {"MemoryRead 6", [] { return _ICE_MemoryRead(gBuf, 0x1234, 6, 0); }, {{3, 0x34, 0x12, 6}},
         {{3, 0x34, 0x12, 6}, poll, poll}, 0, 0},
        {"EEPROMWrite", [] { return _ICE_EEPROMWrite(kTwo.data(), 0x10, 2, 0); }, {{0x27, 0x0F, 0, 2, 0xAA, 0xBB}},
         {{0x27, 0x0F, 0, 2, 0xAA, 0xBB}, poll}, 0, 0},
        {"EEPROMRead", [] { return _ICE_EEPROMRead(gBuf, 0x10, 2, 0); }, {{0x26, 0x10, 0, 2}},
         {{0x26, 0x10, 0, 2}, poll, poll}, 0, 0},
        {"OTPWrite", [] { return _ICE_OTPWrite(kTwo.data(), 0x20, 1); }, {{12, 0x20, 0, 1, 0xAA}},
         {{12, 0x20, 0, 1, 0xAA}, poll}, 0, 0},
        {"OTPRead", [] { return _ICE_OTPRead(gBuf, 0x20, 1); }, {{13, 0x20, 0, 1}}, {{13, 0x20, 0, 1}, poll}, 0, 0},
        {"SetBreakpoint", [] { return _ICE_SetBreakpoint(0x0123, 16); }, {{5, 0x23, 0x01, 16}},
         {{5, 0x23, 0x01, 16}, poll}, 0, 0},
        {"ClearBreakpoint", [] { return _ICE_ClearBreakpoint(0x0123, 16); }, {{6, 0x23, 0x01, 16}},
         {{6, 0x23, 0x01, 16}, poll}, 0, 0},
        {"Run", [] { return _ICE_Run(); }, {{7}}, {{7}}, 0, 0},
        {"Halt", [] { return _ICE_Halt(); }, {{8}}, {{8}}, 0, 0},
        {"StepInto", [] { return _ICE_StepInto(); }, {{9}}, {{9}, poll}, 0, 0},
        {"Reset", [] { return _ICE_Reset(); }, {{10}}, {{10}}, 0, 0},
        {"SetVer", [] { return _ICE_SetVer(1); }, {{0x18, 1, 0, 0, 0, 0, 0, 0}},
         {{0x18, 1, 0, 0, 0, 0, 0, 0}, poll}, 0, 0},
        {"SetVer_MTP", [] { return _ICE_SetVer_MTP(1, 14, 1, 5); }, {{0x18, 1, 0, 0, 0, 0, 14, 1}},
         {{0x18, 1, 0, 0, 0, 0, 14, 1}, poll}, 0, 0},
        {"VppOff", [] { return _ICE_VppOff(0); }, {{0xEF, 0}}, {}, 0, 0},
        {"SetMcuPower", [] { return _ICE_SetMcuPower(2); }, {{0x70, 2}}, {}, 0, 0},
        {"PowerDown", [] { return _ICE_PowerDown(); }, {{0x21}}, {}, 0, ICE_NOT_SENT},
        {"OTPPowerOn", [] { return _ICE_OTPPowerOn(); }, {{14}, {16}}, {{14}, {16}}, 0, 0},
        {"OTPPowerOff", [] { return _ICE_OTPPowerOff(); }, {{15}, {17}}, {{15}, {17}}, 0, 0},
        {"SendCif", [] { return _ICE_SendCif(kTwo.data(), 0, 2, 0); }, {}, {}, 0, 0},
        {"Hand", [] { return _Hand(1); }, {}, {}, 0, 0},
        {"WriteWaitAck", [] { return _WriteWaitAck(gBuf, 64, 1000); }, {}, {}, 0, 0},
    };
}

// The pseudo-terminal's replies come in real time, as late as a busy machine
// makes them: a reply gets a second, which the silent ones sit out.
constexpr std::chrono::milliseconds kPtyReadConstant{1000};

class PtyLinkTest : public SimLinkTest {
protected:
    void SetUp() override {
        SimLinkTest::SetUp();
        // The base `SetUp` has already installed `env`, so the path and timing changes below need
        // a second `setLinkEnvironment`.
        ASSERT_TRUE(server.start());
        const std::string slave = server.slavePath();
        env.comPath = [slave](int n) { return n == kCom ? slave : std::string("/nonexistent/com") + std::to_string(n); };
        env.portTimings.readConstant = kPtyReadConstant;
        env.portTimings.write = std::chrono::seconds(30);
        setLinkEnvironment(env);
        ASSERT_NE(_SetUsb(kCom), nullptr);
        _SetIcePort(kCom);
    }
    void TearDown() override {
        // The link is dropped in the base `TearDown` while the pty is still served; the server
        // stops after.
        SimLinkTest::TearDown();
        server.stop();
    }
    // Declared in the derived class, so it is built after the base's `sim` it refers to.
    sim::PtyEmulatorServer server{*sim};
};

// No path of its own: COM n comes from the resolver, pointed at the pty.
class ResolvedPtyLinkTest : public SimLinkTest {
protected:
    void SetUp() override {
        SimLinkTest::SetUp();
        ASSERT_TRUE(server.start());
        env.portTimings.readConstant = kPtyReadConstant;
        env.portTimings.write = std::chrono::seconds(30);
        setLinkEnvironment(env);
        // The override is set after the environment, and the two assertions prove the default
        // resolver now yields the pty for `kCom`. Its own pattern holds for other numbers: COM 4
        // gives `/dev/ttyACM3`.
        setComPortOverride(kCom, server.slavePath());
        ASSERT_EQ(currentLinkEnvironment().comPath(kCom), server.slavePath());
        ASSERT_EQ(currentLinkEnvironment().comPath(kCom + 1), "/dev/ttyACM" + std::to_string(kCom));
        ASSERT_NE(_SetUsb(kCom), nullptr);
        _SetIcePort(kCom);
    }
    void TearDown() override {
        SimLinkTest::TearDown();
        // Clearing the override keeps it from reaching later tests.
        clearComPortOverride(kCom);
        server.stop();
    }
    sim::PtyEmulatorServer server{*sim};
};

TEST_F(ResolvedPtyLinkTest, ComSessionReachesTheEmulatorThroughTheResolver) {
    sim->poke(0x300, {0x11, 0x22});
    uint8_t data[2] = {0};
    EXPECT_EQ(_ICE_MemoryRead(data, 0x300, 2, 0), ICE_OK);
    EXPECT_EQ(Bytes(data, data + 2), (Bytes{0x11, 0x22}));
    EXPECT_EQ(_ICE_Run(), ICE_OK);
    EXPECT_TRUE(messages.empty());
}

TEST_F(PtyLinkTest, EveryCommandSendsItsExactFrame) {
    for (const CommandRow& row : commandTable()) {
        sim->clearJournal();
        EXPECT_EQ(row.call(), row.result) << row.name;
        EXPECT_EQ(frames(sim->journal()), row.com) << row.name;
    }
    // The four `uint32_t` words are compared as their 16 raw bytes with the simulator's version.
    const auto* v = reinterpret_cast<const uint8_t*>(gVersion);
    EXPECT_EQ(Bytes(v, v + 16), sim->version());
    // With password "12AB" and this flag set, bytes 2–3 carry 0xAB then 0x12, and byte 4 repeats
    // the first argument (1, then 0). The last SetVer_MTP argument, 5, appears in no frame.
    _SetPassword("12AB");
    _setSETICEVERFlag(1);
    sim->clearJournal();
    EXPECT_EQ(_ICE_SetVer_MTP(1, 14, 1, 5), ICE_OK);
    EXPECT_EQ(_ICE_SetVer(0), ICE_OK);
    EXPECT_EQ(frames(sim->journal()),
              (Journal{{0x18, 1, 0xAB, 0x12, 1, 0, 14, 1}, {0x18, 0, 0xAB, 0x12, 0, 0, 0, 0}}));
}

TEST_F(PtyLinkTest, FaultKnobsEndInTheirResultCodes) {
    // Static storage lets the captureless row lambdas reach these buffers.
    static const uint8_t data[2] = {1, 2};
    static uint8_t out[8];
    struct Row {
        const char* name;
        FaultSpec fault;
        bool mtp;
        std::function<int()> call;
        int result;
    } rows[] = {
        {"silent read", {EmuFault::NoReply}, false, [] { return _ICE_MemoryRead(out, 0, 2, 0); }, ICE_NO_REPLY},
        {"silent version handshake", {EmuFault::NoReply}, false, [] { return _ICE_SetVer(1); }, ICE_NO_REPLY},
        {"silent status poll", {EmuFault::NoReply}, false, [] { return _GetICEStatus(out); }, 0},
        {"silent status", {EmuFault::NoReply}, false, [] { return _ICE_GetStatus(0); }, ICE_STATUS_NO_REPLY},
        {"short version", {EmuFault::ShortReply}, false,
         [] { return _ICE_GetVersion(reinterpret_cast<uint32_t*>(out)); }, 1},
        {"short status", {EmuFault::ShortReply}, false, [] { return _GetICEStatus(out); }, 0},
        {"refused write, MTP", {EmuFault::RefuseWrite}, true, [] { return _ICE_MemoryWrite(data, 0x10, 2, 0); },
         ICE_WRITE_REFUSED},
        {"refused write, not MTP", {EmuFault::RefuseWrite}, false,
         [] { return _ICE_MemoryWrite(data, 0x10, 2, 0); }, ICE_OK},
        {"refused breakpoint, MTP", {EmuFault::RefuseBreakpoint}, true, [] { return _ICE_SetBreakpoint(0x40, 16); },
         ICE_BREAKPOINT_REFUSED},
        {"silent OTP power step", {EmuFault::NoReply, sim::op::OtpPowerOnC125V}, false, [] { return _ICE_OTPPowerOn(); },
         ICE_NO_REPLY},
    };
    // Faults are cleared per row, so each call meets only its own fault. The MTP flag decides
    // whether a refused write surfaces as `ICE_WRITE_REFUSED` or still returns `ICE_OK`.
    for (const Row& row : rows) {
        sim->clearFaults();
        sim->addFault(row.fault);
        _setMTPFlag(row.mtp ? 1 : 0);
        EXPECT_EQ(row.call(), row.result) << row.name;
    }
}

TEST_F(PtyLinkTest, LateReplyIsPurgedBeforeTheNextRequest) {
    sim->poke(0x300, {0x11, 0x22});
    // Well after the one-byte reply's deadline, however late the read begins.
    sim->addFault({EmuFault::LateReply, sim::op::Run, 1, kPtyReadConstant + std::chrono::seconds(2)});
    EXPECT_EQ(_ICE_Run(), ICE_NO_REPLY);
    ASSERT_TRUE(waitForTerminalInput(server.slavePath(), 1));  // the stale byte is waiting now
    uint8_t data[2] = {0};
    // This read succeeds with the poked data only if the link discards the stale Run byte before
    // sending its request.
    EXPECT_EQ(_ICE_MemoryRead(data, 0x300, 2, 0), ICE_OK);
    EXPECT_EQ(Bytes(data, data + 2), (Bytes{0x11, 0x22}));
}

TEST_F(PtyLinkTest, PortThatDoesNotOpenReportsOnceThenStaysSilent) {
    _SetIcePort(4);  // no such device
    const auto before = clock.monotonic();
    EXPECT_EQ(_ICE_Run(), ICE_PORT_NOT_OPENED);
    // Five attempts fail within 400 ms of virtual time, which is four pauses of 100 ms between
    // them.
    EXPECT_EQ(clock.monotonic() - before, std::chrono::milliseconds(400));  // five attempts, four pauses
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "仿真器(/nonexistent/com4)连接失败!");
    EXPECT_EQ(messages[0].second, kMbIconError);
    // After the one message box, a port that failed to open yields no handle and shows nothing
    // more. Any handle, invalid or never issued, gets `ICE_PORT_NOT_OPENED`.
    EXPECT_EQ(_ICE_Open(), ICE_INVALID_HANDLE);
    EXPECT_EQ(_GetICEStatus(gBuf), 0);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_EQ(_ICE_MemoryWrite(kTwo.data(), 0, 2, ICE_INVALID_HANDLE), ICE_PORT_NOT_OPENED);
    EXPECT_EQ(_ICE_GetStatus(ICE_INVALID_HANDLE), ICE_PORT_NOT_OPENED);
    EXPECT_EQ(_ICE_MemoryRead(gBuf, 0, 2, 12345), ICE_PORT_NOT_OPENED);  // never handed out
    _SetIcePort(kCom);
    // Pointing back at `kCom` recovers without any reset.
    EXPECT_EQ(_ICE_Run(), ICE_OK);
}

class DriverLinkTest : public SimLinkTest {
protected:
    void SetUp() override {
        SimLinkTest::SetUp();
        ASSERT_NE(_SetUsb(0), nullptr);
        _SetIcePort(0);
    }
    // The cast presumes the installed link object is an `IcePortLink`.
    IcePortLink& link() { return static_cast<IcePortLink&>(*theUsbApp.link()); }
};

TEST_F(DriverLinkTest, EveryCommandSendsItsExactFrameAndPolls) {
    for (const CommandRow& row : commandTable()) {
        sim->clearJournal();
        EXPECT_EQ(row.call(), row.driverResult) << row.name;
        EXPECT_EQ(frames(sim->journal()), row.driver) << row.name;
    }
    // Every command in the table releases the driver handles it opened.
    EXPECT_EQ(link().openHandles(), 0u);
}

TEST_F(DriverLinkTest, StatusPollingIsBounded) {
    sim->addFault({EmuFault::Busy, sim::op::Status, 3});
    EXPECT_EQ(_ICE_MemoryWrite(kTwo.data(), 0x10, 2, 0), ICE_OK);
    // Three busy replies then a ready one: the write frame plus four polls.
    EXPECT_EQ(sim->journal().size(), 1u + 4u);

    sim->clearFaults();
    sim->addFault({EmuFault::Busy, sim::op::Status});  // busy for good
    sim->clearJournal();
    EXPECT_EQ(_ICE_StepInto(), ICE_NO_REPLY);
    // With the device busy for good, StepInto gives up with `ICE_NO_REPLY` after at most 5002
    // frames.
    EXPECT_LE(sim->journal().size(), 5002u);
    sim->clearJournal();
    // The breakpoint stops after 100 polls yet still returns `ICE_OK`.
    EXPECT_EQ(_ICE_SetBreakpoint(0x10, 16), ICE_OK);  // breakpoints give up after 100 polls
    EXPECT_EQ(sim->journal().size(), 1u + 100u);

    sim->clearFaults();
    sim->addFault({EmuFault::NoReply, sim::op::Status});
    EXPECT_EQ(_ICE_EEPROMWrite(kTwo.data(), 0x10, 2, 0), ICE_NO_REPLY);
}

TEST_F(DriverLinkTest, FailedStatusRequestClosesEvenTheCallersHandle) {
    const IceHandle h = _ICE_Open();
    ASSERT_NE(h, ICE_INVALID_HANDLE);
    EXPECT_EQ(_ICE_MemoryWrite(kTwo.data(), 0x10, 2, h), ICE_OK);
    EXPECT_EQ(link().openHandles(), 1u);
    sim->addFault({EmuFault::NoReply, sim::op::Status, 1});
    // A status request that gets no reply closes the handle the caller passed in, so the next
    // write with it is refused.
    EXPECT_EQ(_ICE_GetStatus(h), ICE_STATUS_NO_REPLY);
    EXPECT_EQ(link().openHandles(), 0u);
    EXPECT_EQ(_ICE_MemoryWrite(kTwo.data(), 0x10, 2, h), ICE_PORT_NOT_OPENED);
    _ICE_Close(h);  // closing again is harmless
}

TEST_F(DriverLinkTest, DeviceNobodyServesIsNotAvailable) {
    sim->setDriverAttached(false);
    EXPECT_EQ(_ICE_Reset(), ICE_PORT_NOT_OPENED);
    EXPECT_EQ(_ICE_VppOff(0), ICE_OK);  // opens nothing on the driver device
    IceHandle h = 0;
    // With no device served, opening it by name fails with 0.
    EXPECT_EQ(_bOpenDriver(&h, "vxusb-0"), 0);
    messages.clear();
    _SetIcePort(0);
    // `_SendOp` reports the open failure as a message box and returns 0.
    EXPECT_EQ(_SendOp(5, gBuf, 0, 16), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "Error Open USB device!");
}

// With no host for the driver device (real hardware, no simulation) port 0
// can never open: the first command says why at once, without the attempts,
// and later ones stay silent.
TEST_F(DriverLinkTest, WithoutAHostPortZeroSaysWhyAtOnce) {
    // Clearing `QUENLOR_SIMULATE` and dropping the driver host makes port 0 fail before any
    // attempt, so no virtual time passes.
    ScopedEnv real{"QUENLOR_SIMULATE", nullptr};
    env.driver = nullptr;
    setLinkEnvironment(env);
    ASSERT_NE(_SetUsb(0), nullptr);
    _SetIcePort(0);
    messages.clear();
    const auto before = clock.monotonic();
    EXPECT_EQ(_ICE_Run(), ICE_PORT_NOT_OPENED);
    EXPECT_EQ(clock.monotonic() - before, std::chrono::milliseconds(0));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, std::string("仿真器(vxusb-0)连接失败!\n") + kNoDriverHostReason);
    EXPECT_EQ(messages[0].second, kMbIconError);
    EXPECT_EQ(_ICE_Reset(), ICE_PORT_NOT_OPENED);
    EXPECT_EQ(_ICE_Open(), ICE_INVALID_HANDLE);
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(DriverLinkTest, FirmwareAndResetRequests) {
    Bytes firmware(100, 0x5A);
    // A load at 0x2000 still returns 1, though nothing reaches the firmware.
    EXPECT_EQ(_SendOp(5, firmware.data(), 0x2000, 100), 1);  // beyond the code space: nothing sent
    EXPECT_EQ(sim->firmwareBytesLoaded(), 0u);
    EXPECT_EQ(_SendOp(5, firmware.data(), 0x100, 100), 1);
    EXPECT_EQ(sim->firmwareBytesLoaded(), 100u);
    // Op 10 holds the CPU in reset and op 11 releases it, each returning 1.
    EXPECT_EQ(_SendOp(10, nullptr, 0, 0), 1);
    EXPECT_EQ(sim->cpuResetHeld(), 1);
    EXPECT_EQ(frames(sim->journal()).back(), (Bytes{0xA0, 0, 0x00, 0xE6, 0, 0, 1, 0, 0, 1}));
    EXPECT_EQ(_SendOp(11, nullptr, 0, 0), 1);
    EXPECT_EQ(sim->cpuResetHeld(), 0);
    // An unknown op number also returns 1, and it shows "Error OpNum!".
    EXPECT_EQ(_SendOp(99, nullptr, 0, 0), 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "Error OpNum!");

    IceHandle h = 0;
    // Only the name "vxusb-0" opens, and its handle is counted until `_ICE_Close`.
    EXPECT_EQ(_bOpenDriver(&h, "vxusb-0"), 1);
    EXPECT_EQ(link().openHandles(), 1u);
    _ICE_Close(h);
    EXPECT_EQ(link().openHandles(), 0u);
    EXPECT_EQ(_bOpenDriver(&h, "other"), 0);
}

TEST_F(DriverLinkTest, WriteBlocksSplitsIntoThirtyTwoByteWrites) {
    Bytes image(70);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i);
    sim->setLocationWidth(2);
    sim->clearJournal();
    // With two bytes per location, 70 bytes go out as writes of 32, 32 and 6 bytes. Each address
    // field is the starting location minus one: location 0 gives 0xFFFF, location 16 gives 15, and
    // location 32 gives 31.
    EXPECT_EQ(link().WriteBlocks(image.data(), 70, 2), 0);
    const Journal j = frames(sim->journal());
    ASSERT_EQ(j.size(), 6u);  // three writes, each with its poll
    EXPECT_EQ(Bytes(j[0].begin(), j[0].begin() + 4), (Bytes{2, 0xFF, 0xFF, 32}));
    EXPECT_EQ(Bytes(j[2].begin(), j[2].begin() + 4), (Bytes{2, 15, 0, 32}));
    EXPECT_EQ(Bytes(j[4].begin(), j[4].begin() + 4), (Bytes{2, 31, 0, 6}));
    EXPECT_EQ(sim->memory(0, 70), image);
    sim->addFault({EmuFault::NoReply, sim::op::MemoryWrite, 1});
    // A lost reply on the first block makes `WriteBlocks` return 1, and the handle it opened is
    // still closed.
    EXPECT_EQ(link().WriteBlocks(image.data(), 70, 2), 1);
    EXPECT_EQ(link().openHandles(), 0u);
}

}  // namespace
}  // namespace quenlor::emulink::testing
