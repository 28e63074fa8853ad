/*
 * Drives the USB HID link against the simulated emulator and compares the simulator's journal of
 * reports with the exact bytes each export should send. Fault knobs on the simulator turn replies
 * into silence, lateness, short replies, refusals or wrong data, and each test checks the result
 * code the caller sees. A counting wrapper around the HID backend proves that reopening, closing
 * and replacing the link release each device exactly once. The final test checks the simulated
 * backend's device count and change notices without any link.
 */
#include <atomic>
#include <functional>

#include "emulink/ice_hid_link.h"
#include "link_fixture.h"
#include "platform/device_watcher.h"

namespace quenlor::emulink::testing {
namespace {

using sim::EmuFault;
using sim::FaultSpec;

// Each test starts with an open USB link and an empty journal, so the journal holds only that
// test's own requests.
class HidLinkTest : public SimLinkTest {
protected:
    void SetUp() override {
        SimLinkTest::SetUp();
        ASSERT_NE(_SetUsb(ICE_PORT_USB), nullptr);
        ASSERT_EQ(_Open(ICE_PORT_USB), 1);
        sim->clearJournal();
    }
};

// Writes send the address minus one while reads send it unchanged. MemoryWrite at 0xEFF0 goes out
// as 0xEFEF, low byte first, and WriteRam at 0 wraps to 0xFFFF. The same status request returns 1
// from `_GetICEStatus` but 0 from `_ICE_GetStatus`.
TEST_F(HidLinkTest, EveryCommandSendsItsExactReport) {
    const Bytes two{0xAA, 0xBB};
    Bytes cif(32);
    for (size_t i = 0; i < cif.size(); ++i) cif[i] = static_cast<uint8_t>(0x40 + i);
    uint8_t buf[64] = {0};
    struct Row {
        const char* name;
        std::function<int()> call;
        Bytes request;
        int result;
    } rows[] = {
        {"GetICEStatus", [&] { return _GetICEStatus(buf); }, {4}, 1},
        {"GetStatus", [&] { return _ICE_GetStatus(0); }, {4}, 0},
        {"MemoryWrite", [&] { return _ICE_MemoryWrite(two.data(), 0xEFF0, 2, 0); }, {2, 0xEF, 0xEF, 2, 0xAA, 0xBB}, 0},
        {"WriteRam at 0", [&] { return _ICE_WriteRam(two.data(), 0, 1, 0); }, {0x43, 0xFF, 0xFF, 1, 0xAA}, 0},
        {"MemoryRead", [&] { return _ICE_MemoryRead(buf, 0x1234, 3, 0); }, {3, 0x34, 0x12, 3}, 0},
        {"EEPROMWrite", [&] { return _ICE_EEPROMWrite(two.data(), 0x10, 2, 0); }, {0x27, 0x0F, 0, 2, 0xAA, 0xBB}, 0},
        {"EEPROMRead", [&] { return _ICE_EEPROMRead(buf, 0x10, 2, 0); }, {0x26, 0x10, 0, 2}, 0},
        {"OTPWrite", [&] { return _ICE_OTPWrite(two.data(), 0x20, 1); }, {12, 0x20, 0, 1, 0xAA}, 0},
        {"OTPRead", [&] { return _ICE_OTPRead(buf, 0x20, 1); }, {13, 0x20, 0, 1}, 0},
        {"SetBreakpoint", [&] { return _ICE_SetBreakpoint(0x0123, 16); }, {5, 0x23, 0x01, 16}, 0},
        {"ClearBreakpoint", [&] { return _ICE_ClearBreakpoint(0x0123, 16); }, {6, 0x23, 0x01, 16}, 0},
        {"Run", [&] { return _ICE_Run(); }, {7}, 0},
        {"Halt", [&] { return _ICE_Halt(); }, {8}, 0},
        {"StepInto", [&] { return _ICE_StepInto(); }, {9}, 0},
        {"Reset", [&] { return _ICE_Reset(); }, {10}, 0},
        {"SetVer without password", [&] { return _ICE_SetVer(1); }, {0x18, 1, 0, 0}, 0},
        {"VppOff", [&] { return _ICE_VppOff(0); }, {0xEF, 0}, 0},
        {"SetMcuPower", [&] { return _ICE_SetMcuPower(2); }, {0x70, 2}, 0},
        {"PowerDown", [&] { return _ICE_PowerDown(); }, {0x21}, 0},
        {"SendCif", [&] { return _ICE_SendCif(cif.data(), 0, 32, 0); }, [&] {
             // This lambda is invoked on the spot to build the expected request, opcode 1 followed
             // by the 32 CIF bytes.
             Bytes r{1};
             r.insert(r.end(), cif.begin(), cif.end());
             return r;
         }(), 1},
        {"Hand", [&] { return _Hand(1); }, {'C', 'h', 'o', 'i', 'c', 'e', 1}, 1},
    };
    // Each row must produce exactly one report, and `report()` pads the expected bytes to the full
    // report for the comparison.
    for (const Row& row : rows) {
        sim->clearJournal();
        EXPECT_EQ(row.call(), row.result) << row.name;
        ASSERT_EQ(sim->journal().size(), 1u) << row.name;
        EXPECT_EQ(lastRequest(), report(row.request)) << row.name;
    }
    // The simulator kept what the commands carried: the handshake mode, the MCU power, and the CIF
    // bytes at the start of its chip information.
    EXPECT_EQ(sim->handshakeMode(), 1);
    EXPECT_EQ(sim->mcuPower(), 2);
    const Bytes stored = sim->chipInformation();
    ASSERT_GE(stored.size(), 32u);
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 32), cif);
}

// The USB link answers these calls locally and sends no report. Note that `_ICE_Open` gives 0
// here, not the invalid handle it returns when no link exists.
TEST_F(HidLinkTest, CommandsTheUsbEmulatorDoesNotTakeSendNothing) {
    uint32_t version[4];
    EXPECT_EQ(_ICE_GetVersion(version), 1);
    for (auto f : {_ICE_OTPPowerOn, _ICE_OTPPowerOff, _ICE_OTPPowerOnC65V, _ICE_OTPPowerOnC125V,
                   _ICE_OTPPowerOffC65V, _ICE_OTPPowerOffC125V})
        EXPECT_EQ(f(), 0);
    EXPECT_EQ(_ICE_Open(), 0);
    EXPECT_EQ(_SendOp(5, nullptr, 0, 0), 0);
    IceHandle h = 7;
    EXPECT_EQ(_bOpenDriver(&h, "vxusb-0"), 0);
    EXPECT_TRUE(sim->journal().empty());
}

// The password "12AB" becomes high byte 0x12 and low byte 0xAB, and the request carries the low
// byte first. With no password, both bytes are zero.
TEST_F(HidLinkTest, PasswordTravelsWithTheSetVersionRequests) {
    _SetPassword("12AB");
    EXPECT_EQ(_ICE_SetVer(0), ICE_OK);
    EXPECT_EQ(lastRequest(), report({0x18, 0, 0xAB, 0x12}));
    _setSETICEVERFlag(0x100);  // only the low byte counts
    EXPECT_EQ(_ICE_SetVer_MTP(1, 14, 1, 5), ICE_NO_REPLY);  // not an MTP-mode emulator: status 1
    // The frame carries a, then both password bytes, then the low byte of the SETICEVER flag, a
    // zero byte, and then b, c and d.
    EXPECT_EQ(lastRequest(), report({0x18, 1, 0xAB, 0x12, 0, 0, 14, 1, 5}));
    _setSETICEVERFlag(1);
    ASSERT_EQ(_Hand(3), 1);  // MTP mode
    // After `_Hand(3)` the same request succeeds, and the flag byte now reads 1.
    EXPECT_EQ(_ICE_SetVer_MTP(1, 14, 1, 5), ICE_OK);
    EXPECT_EQ(lastRequest(), report({0x18, 1, 0xAB, 0x12, 1, 0, 14, 1, 5}));
    _SetPassword("7");
    ASSERT_EQ(_Hand(1), 1);
    EXPECT_EQ(_ICE_SetVer(1), ICE_OK);
    // A one-digit password puts 0x07 into both password bytes.
    EXPECT_EQ(lastRequest(), report({0x18, 1, 0x07, 0x07}));
}

// One fault case: the fault the simulator injects, whether the MTP flag is set, the call to make
// and the result it must give.
struct FaultRow {
    const char* name;
    FaultSpec fault;
    bool mtp;
    std::function<int()> call;
    int result;
};

// The same fault gives different codes depending on the call and the MTP flag. A silent emulator
// yields ICE_NO_REPLY for a command, ICE_STATUS_NO_REPLY for `_ICE_GetStatus` and 0 for
// `_GetICEStatus`. A refused memory write or breakpoint shows up only in MTP mode, while a refused
// EEPROM write gives ICE_NO_REPLY either way.
TEST_F(HidLinkTest, FaultKnobsEndInTheirResultCodes) {
    static const uint8_t data[2] = {1, 2};
    static uint8_t out[8];
    const FaultRow rows[] = {
        {"silent read", {EmuFault::NoReply}, false, [] { return _ICE_MemoryRead(out, 0, 2, 0); }, ICE_NO_REPLY},
        {"silent status", {EmuFault::NoReply}, false, [] { return _ICE_GetStatus(0); }, ICE_STATUS_NO_REPLY},
        {"silent status poll", {EmuFault::NoReply}, false, [] { return _GetICEStatus(out); }, 0},
        {"silent halt", {EmuFault::NoReply}, false, [] { return _ICE_Halt(); }, ICE_NO_REPLY},
        {"late run", {EmuFault::LateReply, -1, -1, std::chrono::milliseconds(1500)}, false, [] { return _ICE_Run(); },
         ICE_NO_REPLY},
        {"late write within time", {EmuFault::LateReply, -1, -1, std::chrono::milliseconds(4000)}, false,
         [] { return _ICE_MemoryWrite(data, 0x10, 2, 0); }, ICE_OK},
        {"short reply", {EmuFault::ShortReply}, false, [] { return _ICE_Reset(); }, ICE_NO_REPLY},
        {"refused write, MTP", {EmuFault::RefuseWrite}, true, [] { return _ICE_MemoryWrite(data, 0x10, 2, 0); },
         ICE_WRITE_REFUSED},
        {"refused write, not MTP", {EmuFault::RefuseWrite}, false,
         [] { return _ICE_MemoryWrite(data, 0x10, 2, 0); }, ICE_OK},
        {"refused EEPROM write", {EmuFault::RefuseWrite}, false, [] { return _ICE_EEPROMWrite(data, 0x10, 2, 0); },
         ICE_NO_REPLY},
        {"refused breakpoint, MTP", {EmuFault::RefuseBreakpoint}, true, [] { return _ICE_SetBreakpoint(0x40, 16); },
         ICE_BREAKPOINT_REFUSED},
        {"refused breakpoint, not MTP", {EmuFault::RefuseBreakpoint}, false,
         [] { return _ICE_SetBreakpoint(0x40, 16); }, ICE_OK},
    };
    for (const FaultRow& row : rows) {
        clock.advance(std::chrono::seconds(10));  // late replies of the row before have come and gone
        sim->clearFaults();
        sim->addFault(row.fault);
        // The flag is set for every row because the refusal codes depend on it.
        _setMTPFlag(row.mtp ? 1 : 0);
        EXPECT_EQ(row.call(), row.result) << row.name;
    }
    sim->clearFaults();
    sim->setUsbAttached(false);  // unplugged: nothing can be written
    // An unplugged device gives ICE_NOT_SENT from a command and ICE_STATUS_NOT_SENT from a status
    // request.
    EXPECT_EQ(_ICE_MemoryWrite(data, 0x10, 2, 0), ICE_NOT_SENT);
    EXPECT_EQ(_ICE_GetStatus(0), ICE_STATUS_NOT_SENT);
}

// The simulator alters one read-back byte (0x34 becomes 0x35), and the link passes the data
// through with ICE_OK without checking it against what was written.
TEST_F(HidLinkTest, WrongReadBackReachesTheCaller) {
    const uint8_t chip[2] = {0x34, 0x12};
    ASSERT_EQ(_ICE_MemoryWrite(chip, 0xEFF0, 2, 0), ICE_OK);
    sim->addFault({EmuFault::WrongReadBack, sim::op::MemoryRead, 1});
    uint8_t back[2] = {0};
    EXPECT_EQ(_ICE_MemoryRead(back, 0xEFF0, 2, 0), ICE_OK);
    EXPECT_EQ(Bytes(back, back + 2), (Bytes{0x35, 0x12}));
}

// The run acknowledgement arrives after `_ICE_Run` has already given up. The next read must still
// return its own data, and the stale report is consumed (none left pending) rather than taken as
// the read's reply.
TEST_F(HidLinkTest, LateReplyIsNeverTakenForTheNextCommandsReply) {
    sim->poke(0x300, {0x11, 0x22, 0x33});
    sim->addFault({EmuFault::LateReply, sim::op::Run, 1, std::chrono::milliseconds(1500)});
    EXPECT_EQ(_ICE_Run(), ICE_NO_REPLY);
    clock.advance(std::chrono::milliseconds(1000));  // the run acknowledgement arrives meanwhile
    ASSERT_EQ(sim->pendingUsbReports(), 1u);
    uint8_t data[3] = {0};
    EXPECT_EQ(_ICE_MemoryRead(data, 0x300, 3, 0), ICE_OK);
    EXPECT_EQ(Bytes(data, data + 3), (Bytes{0x11, 0x22, 0x33}));
    EXPECT_EQ(sim->pendingUsbReports(), 0u);
}

// A report takes a four-byte header plus 60 data bytes, which is 30 two-byte locations. The second
// frame therefore starts 30 locations on, at 0x901E, and is sent as 0x901D by the minus-one rule
// for writes.
TEST_F(HidLinkTest, PayloadsLargerThanAReportAreSplitAtLocationBoundaries) {
    sim->setLocationWidth(2);
    ASSERT_EQ(_ICE_SetVer(1), ICE_OK);  // two-byte words
    sim->clearJournal();
    Bytes zeros(64, 0), pattern(64);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i + 1);
    // Clearing 32 two-byte locations needs 64 bytes.
    EXPECT_EQ(_ICE_MemoryWrite(pattern.data(), 0x9000, 64, 0), ICE_OK);
    const auto j = sim->journal();
    ASSERT_EQ(j.size(), 2u);
    Bytes first{2, 0xFF, 0x8F, 60};
    first.insert(first.end(), pattern.begin(), pattern.begin() + 60);
    Bytes second{2, 0x1D, 0x90, 4};
    second.insert(second.end(), pattern.begin() + 60, pattern.end());
    EXPECT_EQ(j[0].bytes, report(first));
    EXPECT_EQ(j[1].bytes, report(second));
    EXPECT_EQ(sim->memory(0x9000, 64), pattern);

    // The buffer is filled with 0xEE beyond the 64 requested bytes so that any overrun would show.
    Bytes back(100, 0xEE);
    EXPECT_EQ(_ICE_MemoryRead(back.data(), 0x9000, 64, 0), ICE_OK);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 64), pattern);
    EXPECT_EQ(back[64], 0xEE);  // nothing beyond the count

    sim->clearJournal();
    Bytes big(300, 0);
    // Requests that cannot be sent are refused before anything is written, so the journal stays
    // empty.
    EXPECT_EQ(_ICE_MemoryWrite(big.data(), 0, 300, 0), ICE_NOT_SENT);
    EXPECT_EQ(_ICE_SendCif(big.data(), 0, 64, 0), ICE_NOT_SENT);
    EXPECT_EQ(_ICE_MemoryRead(nullptr, 0, 4, 0), ICE_NOT_SENT);
    EXPECT_TRUE(sim->journal().empty());
    // A short caller buffer is not read past its length.
    uint8_t three[3] = {'C', 'h', 'o'};
    // The report holds only the three caller bytes, padded out by `report()`.
    EXPECT_EQ(_WriteWaitAck(three, 3, 1000), 0);
    EXPECT_EQ(lastRequest(), report({'C', 'h', 'o'}));
}

// Counts what the HID layer hands out, to show nothing leaks or closes twice.
class CountingBackend final : public HidBackend {
public:
    // Wraps another backend and counts init and exit calls, passing every call through to the
    // inner backend.
    explicit CountingBackend(std::shared_ptr<HidBackend> inner) : inner_(std::move(inner)) {}
    bool init() override {
        ++inits;
        return inner_->init();
    }
    void exit() override {
        ++exits;
        inner_->exit();
    }
    // Each opened device is wrapped so that `alive` counts how many devices are currently open.
    std::unique_ptr<HidDevice> open(uint16_t v, uint16_t p) override {
        auto d = inner_->open(v, p);
        if (!d) return nullptr;
        return std::make_unique<Device>(std::move(d), alive);
    }
    size_t count(uint16_t v, uint16_t p) override { return inner_->count(v, p); }
    int inits = 0, exits = 0;
    // The count is shared with every wrapped device, so a device can still decrement it if it
    // outlives the backend.
    std::shared_ptr<int> alive = std::make_shared<int>(0);

private:
    struct Device final : HidDevice {
        Device(std::unique_ptr<HidDevice> d, std::shared_ptr<int> n) : inner(std::move(d)), count(std::move(n)) {
            ++*count;
        }
        ~Device() override { --*count; }
        int write(const uint8_t* data, size_t size) override { return inner->write(data, size); }
        int readTimeout(uint8_t* data, size_t size, int ms) override { return inner->readTimeout(data, size, ms); }
        std::unique_ptr<HidDevice> inner;
        std::shared_ptr<int> count;
    };
    std::shared_ptr<HidBackend> inner_;
};

// Opening twice leaves one live device and one backend exit, and a repeated close changes nothing
// more. Replacing the link with `_SetUsb` closes its device, so exits end up equal to inits.
TEST_F(SimLinkTest, ReopenAndReplaceReleaseTheDeviceOnce) {
    auto counting = std::make_shared<CountingBackend>(env.hid);
    env.hid = counting;
    setLinkEnvironment(env);
    _SetUsb(ICE_PORT_USB);
    ASSERT_EQ(_Open(0), 1);
    ASSERT_EQ(_Open(0), 1);  // the first connection is closed, not leaked
    EXPECT_EQ(*counting->alive, 1);
    EXPECT_EQ(counting->exits, 1);
    EXPECT_EQ(_Close(), 1);
    EXPECT_EQ(_Close(), 1);  // a second close releases nothing more
    EXPECT_EQ(*counting->alive, 0);
    EXPECT_EQ(counting->exits, counting->inits);

    ASSERT_EQ(_Open(0), 1);
    IceLink* first = theUsbApp.link();
    EXPECT_NE(_SetUsb(ICE_PORT_USB), first == nullptr ? nullptr : static_cast<void*>(nullptr));
    EXPECT_EQ(*counting->alive, 0);  // replacing the link closed the device
    EXPECT_EQ(counting->exits, counting->inits);
}

// `_IceMessageBox` returns 0 and records nothing until an `_Open` has succeeded, and a failed open
// with the device unplugged keeps it silent. After a successful open it returns kIdOk and records
// the text and type.
TEST_F(SimLinkTest, MessageBoxStaysSilentUntilAnOpenSucceeds) {
    _SetUsb(ICE_PORT_USB);
    EXPECT_EQ(_IceMessageBox("never opened", 0), 0);
    sim->setUsbAttached(false);
    EXPECT_EQ(_Open(0), 0);
    EXPECT_EQ(_IceMessageBox("open failed", 0), 0);
    EXPECT_TRUE(messages.empty());
    sim->setUsbAttached(true);
    EXPECT_EQ(_Open(0), 1);
    EXPECT_EQ(_IceMessageBox("Read PC Error!", 0x40), kIdOk);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], std::make_pair(std::string("Read PC Error!"), 0x40u));
}

// Only the emulator's own vendor and product IDs are counted, and only while attached. The watcher
// is notified once per real change, so repeating the same attach state sends no notice.
TEST(SimulatedHidBackend, CountsTheEmulatorOnlyWhileAttachedAndReportsEachChangeOnce) {
    std::atomic<int> changes{0};
    auto watcher = startDeviceWatcher([&] { ++changes; });
    auto emulator = std::make_shared<sim::EmulatorSim>();
    auto hid = makeSimulatedHidBackend(emulator);
    EXPECT_EQ(hid->count(kEmulatorVendorId, kEmulatorProductId), 1u);
    EXPECT_EQ(hid->count(kEmulatorVendorId, kEmulatorProductId + 1), 0u);
    emulator->setUsbAttached(false);
    EXPECT_EQ(hid->count(kEmulatorVendorId, kEmulatorProductId), 0u);
    EXPECT_EQ(changes.load(), 1);
    emulator->setUsbAttached(false);
    EXPECT_EQ(changes.load(), 1) << "no change, no notice";
    emulator->setUsbAttached(true);
    EXPECT_EQ(hid->count(kEmulatorVendorId, kEmulatorProductId), 1u);
    EXPECT_EQ(changes.load(), 2);
}

}  // namespace
}  // namespace quenlor::emulink::testing
