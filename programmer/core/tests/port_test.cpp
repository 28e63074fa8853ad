/*
 * Exercises the list of programmer ports. The naming rules for HID and serial entries are tested
 * as plain functions. The rest drives a CPort against a simulated backend holding one Link and two
 * TQ programmers, plus a serial port list the test can change. Each fixture test picks hardware
 * with SetDevice, calls Refresh (whose argument allows serial ports) and checks Entries, the
 * path-based selection and the global g_bSerialLink flag. Later tests read the selection from a
 * worker thread while refreshing, and check that plug, unplug and mode changes reach a device
 * change monitor until it is reset.
 */
#include "programmer/core/port.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "platform/clock.h"
#include "programmer/core/device_monitor.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"

namespace quenlor {
namespace {

using sim::ProgrammerKind;
using sim::SimulatedProgrammer;

// A path of `length` characters whose characters 8 on are all `c`.
std::string hidPath(size_t length, char c) { return std::string(8, 'h') + std::string(length - 8, c); }

// TQ names are the low byte, in hex, of a running sum over HID entries of up to 32 signed
// characters from character 8 of each path. Trace of the last case: 27 × 0x10 = 0x1B0 gives B0,
// the boot-loader entry adds nothing, then 28 × 1 takes 0x1B0 to 0x1CC, so CC.
TEST(PortNames, HidEntriesAreNamedByDeviceAndPath) {
    struct Case {
        const char* device;
        std::vector<std::string> paths;
        std::vector<std::string> names;
    };
    // In the 0xFF case each character counts as -1, so 32 of them sum to -32, whose low byte is
    // E0.
    const Case cases[] = {
        {"LINK", {hidPath(40, 'a')}, {"TZ-Debugger"}},
        // A path shorter than 32 characters is a device in its boot loader, whatever the device.
        {"LINK", {std::string(20, 'x')}, {"Bootloader Update"}},
        {"TQ", {std::string(20, 'x')}, {"Bootloader Update"}},
        {"TQ", {std::string(31, 'x'), hidPath(32, '\x02')}, {"Bootloader Update", "TZ-Programmer#30"}},
        // 32 characters of 1 from character 8 on: 0x20; the second starts from 0x20.
        {"TQ", {hidPath(40, '\x01'), hidPath(60, '\x01')}, {"TZ-Programmer#20", "TZ-Programmer#40"}},
        // Characters count as signed bytes; only 32 of them.
        {"TQ", {hidPath(50, '\xFF')}, {"TZ-Programmer#E0"}},
        // A path that ends before 32 characters are taken; a boot-loader entry between keeps the sum.
        {"TQ", {hidPath(35, '\x10'), std::string(10, 'b'), hidPath(36, '\x01')},
         {"TZ-Programmer#B0", "Bootloader Update", "TZ-Programmer#CC"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names.back());
        EXPECT_EQ(NameHidPorts(c.device, c.paths), c.names);
    }
}

// Ids alone do not decide the filter: /dev/ttyS1 has no ids (-1) yet is taken for its description,
// while /dev/ttyUSB3 has ids and is dropped.
TEST(PortNames, SerialPortsAreNamedAndFiltered) {
    struct Case {
        SerialPortInfo port;
        bool taken;
        std::string name;
    };
    const Case cases[] = {
        {{"/dev/ttyUSB0", "USB-SERIAL CH340", 0x1A86, 0x7523}, true, "USB-SERIAL CH340 (/dev/ttyUSB0)"},
        {{"/dev/ttyUSB1", "USB2.0-Serial", 0x1A86, 0x7523}, true, "USB2.0-Serial (/dev/ttyUSB1)"},
        {{"/dev/ttyUSB2", "FT232R USB UART", 0x0403, 0x6001}, true, "FT232R USB UART (/dev/ttyUSB2)"},
        {{"/dev/ttyACM0", "", 0x0483, 0x5740}, true, "ttyACM0 (/dev/ttyACM0)"},
        {{"/dev/ttyACM1", "TQ Serial", 0x0D28, 0x0205}, true, "TQ Serial (/dev/ttyACM1)"},
        {{"/dev/ttyUSB3", "CP2102 USB to UART Bridge Controller", 0x10C4, 0xEA60}, false, ""},
        {{"/dev/ttyS0", "", -1, -1}, false, ""},
        {{"/dev/ttyS1", "CKLink Serial Port", -1, -1}, true, "CKLink Serial Port (/dev/ttyS1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port.name);
        EXPECT_EQ(IsProgrammerSerialPort(c.port), c.taken);
        if (c.taken) {
            // A port with an empty description is named by the last part of its node, as ttyACM0
            // shows.
            EXPECT_EQ(SerialFriendlyName(c.port), c.name);
            // Each taken port's friendly name must parse back to its node, so an entry shown by
            // friendly name can be turned into a device node again.
            EXPECT_EQ(SerialNodeFromFriendlyName(SerialFriendlyName(c.port)), c.port.name);
        }
    }
    // A parenthesized COM7, text without parentheses and an empty string all give an empty node,
    // so callers must read empty as no node.
    EXPECT_EQ(SerialNodeFromFriendlyName("USB-SERIAL CH340 (COM7)"), "");
    EXPECT_EQ(SerialNodeFromFriendlyName("no parentheses"), "");
    EXPECT_EQ(SerialNodeFromFriendlyName(""), "");
}

class PortTest : public ::testing::Test {
protected:
    // Index 0 is the Link hardware. g_bSerialLink is a global, so it is reset here to keep one
    // test from seeing another's value.
    PortTest() {
        port.SetDevice(DeviceSelection::fromIndex(0));
        g_bSerialLink = false;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : port.Entries()) out.push_back(e.name);
        return out;
    }

    ManualClock clock;
    std::shared_ptr<SimulatedProgrammer> link = std::make_shared<SimulatedProgrammer>(ProgrammerKind::Link, "L1", &clock);
    std::shared_ptr<SimulatedProgrammer> tq1 = std::make_shared<SimulatedProgrammer>(ProgrammerKind::Tq, "T1", &clock);
    std::shared_ptr<SimulatedProgrammer> tq2 = std::make_shared<SimulatedProgrammer>(ProgrammerKind::Tq, "T2", &clock);
    // The simulated backend stays installed for the fixture's lifetime. port is declared after it
    // and after serialPorts, so it is built after them and destroyed before them.
    corvix::ScopedBackend backend{std::make_unique<corvix::SimulatedBackend>(
        std::vector<std::shared_ptr<SimulatedProgrammer>>{link, tq1, tq2})};
    std::vector<SerialPortInfo> serialPorts{
        {"/dev/ttyS0", "", -1, -1},
        {"/dev/ttyUSB0", "USB-SERIAL CH340", 0x1A86, 0x7523},
        {"/dev/ttyACM0", "STM32 Virtual ComPort", 0x0483, 0x5740},
    };
    // The lambda reads serialPorts on each call, so a test can change the list between refreshes.
    CPort port{[this] { return serialPorts; }};
};

TEST_F(PortTest, ListsTheDevicesOfTheChosenHardware) {
    port.Refresh(false);
    ASSERT_EQ(port.Entries().size(), 1u);
    EXPECT_EQ(port.Entries()[0].name, "TZ-Debugger");
    EXPECT_EQ(port.Entries()[0].path, link->path());
    EXPECT_FALSE(g_bSerialLink);

    // Index 1 is the TQ hardware: both TQ programmers are listed in backend order, named as
    // NameHidPorts names their paths.
    port.SetDevice(DeviceSelection::fromIndex(1));
    port.Refresh(true);
    const auto entries = port.Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path, tq1->path());
    EXPECT_EQ(entries[1].path, tq2->path());
    EXPECT_EQ(names(), NameHidPorts("TQ", {tq1->path(), tq2->path()}));
    EXPECT_NE(entries[0].name, entries[1].name);
    EXPECT_EQ(entries[1].index, 1);

    // A programmer switched to its boot loader keeps its entry but takes the boot-loader name.
    tq2->setMode(sim::FirmwareMode::BootLoader);
    port.Refresh(true);
    EXPECT_EQ(port.Entries()[1].name, "Bootloader Update");

    // A selection by the name "tq" yields no entries, even with serial ports not allowed and TQ
    // programmers plugged in.
    DeviceSelection other;
    other.name = "tq";
    port.SetDevice(other);
    port.Refresh(false);
    EXPECT_TRUE(port.Entries().empty());
}

TEST_F(PortTest, SelectionIsKeptByPathAcrossRefreshes) {
    port.SetDevice(DeviceSelection::fromIndex(1));
    port.Refresh(false);
    // A refresh alone selects nothing.
    EXPECT_EQ(port.GetSelectedPath(), "");
    EXPECT_EQ(port.GetSelectedName(), "");

    port.Select(0);
    port.Select(1);
    EXPECT_EQ(port.GetSelectedPath(), tq2->path());
    port.Select(2);  // the entry count: nothing changes
    EXPECT_EQ(port.GetSelectedPath(), tq2->path());

    // After tq1 goes, tq2 moves to index 0 but stays selected, because the selection follows the
    // path, not the index.
    tq1->unplug();
    port.Refresh(false);
    ASSERT_EQ(port.Entries().size(), 1u);
    EXPECT_EQ(port.GetSelectedPath(), tq2->path());
    EXPECT_EQ(port.GetSelectedName(), port.Entries()[0].name);

    // Once the selected path is gone the selection is cleared, even though another device now
    // fills the list.
    tq2->unplug();
    tq1->plug();
    port.Refresh(false);
    EXPECT_EQ(port.GetSelectedPath(), "");
}

TEST_F(PortTest, SerialPortsOnlyWhenAllowedAndNoHidDevice) {
    link->unplug();
    port.Refresh(false);
    EXPECT_TRUE(port.Entries().empty());
    EXPECT_FALSE(g_bSerialLink);

    // With serial ports allowed and no HID device, the filter keeps the CH340 and STM32 ports and
    // drops /dev/ttyS0. Each serial entry uses its friendly name as its path, which is why the
    // node is parsed back out below.
    port.Refresh(true);
    EXPECT_EQ(names(), (std::vector<std::string>{"USB-SERIAL CH340 (/dev/ttyUSB0)", "STM32 Virtual ComPort (/dev/ttyACM0)"}));
    for (const auto& e : port.Entries()) EXPECT_EQ(e.path, e.name);
    EXPECT_TRUE(g_bSerialLink);
    port.Select(1);
    EXPECT_EQ(SerialNodeFromFriendlyName(port.GetSelectedPath()), "/dev/ttyACM0");

    // The programmer comes back: HID wins and the flag is cleared.
    link->plug();
    port.Refresh(true);
    EXPECT_EQ(names(), (std::vector<std::string>{"TZ-Debugger"}));
    EXPECT_FALSE(g_bSerialLink);

    // Only a HID entry clears the flag: a list left empty, or one that
    // shows serial ports only when allowed, keeps it as it was.
    link->unplug();
    port.Refresh(true);
    EXPECT_TRUE(g_bSerialLink);
    // An empty serial list with serial ports allowed still leaves the flag set.
    serialPorts.clear();
    port.Refresh(true);
    EXPECT_TRUE(port.Entries().empty());
    EXPECT_TRUE(g_bSerialLink);
    port.Refresh(false);
    EXPECT_TRUE(g_bSerialLink);
    link->plug();
    port.Refresh(false);
    EXPECT_FALSE(g_bSerialLink);
}

TEST_F(PortTest, WorkersReadWhileTheUiRefreshes) {
    port.SetDevice(DeviceSelection::fromIndex(1));
    port.Refresh(false);
    port.Select(0);
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread worker([&] {
        while (!stop) {
            const auto path = port.GetSelectedPath();
            const auto name = port.GetSelectedName();
            // The worker only reads. Every path it sees must be empty or one of the two TQ paths,
            // whatever the main thread is doing.
            EXPECT_TRUE(path.empty() || path == tq1->path() || path == tq2->path());
            (void)name;
            ++reads;
        }
    });
    // Refresh until the worker has read many times in between, however busy the machine.
    for (int i = 0; (i < 300 || reads.load() < 100) && i < 1000000; ++i) {
        port.Refresh(i % 2 == 0);
        // Alternating 0 and 1 keeps the selection moving between both entries while the list is
        // rebuilt.
        port.Select(static_cast<uint8_t>(i % 2));
    }
    stop = true;
    worker.join();
    EXPECT_GT(reads.load(), 0);
}

TEST_F(PortTest, DeviceChangesOfTheSimulatedProgrammerAreReported) {
    std::atomic<int> changes{0};
    // The count is checked right after the three events, so reports must arrive before those calls
    // return. Resetting the returned object must stop any further report.
    auto monitor = startDeviceChangeMonitor([&] { ++changes; });
    tq1->unplug();
    tq1->plug();
    link->setMode(sim::FirmwareMode::BootLoader);
    EXPECT_GE(changes.load(), 3);
    monitor.reset();
    const int before = changes.load();
    tq1->unplug();
    EXPECT_EQ(changes.load(), before);
}

}  // namespace
}  // namespace quenlor
