// The debugger engine against the emulator link library and the simulated
// emulator: the requests of each download, its failures, and the chunked
// reads and writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "emulink/ice_link.h"
#include "sim/emulator/testing/scoped_simulated_emulator.h"
#include "ide/debug/ice_debugger.h"
#include "ide/debug/testing/breaking_api.h"
#include "ide/model/project.h"
#include "isa/opcode_table.h"
#include "platform/clock.h"
#include "sim/emulator/emulator_sim.h"

namespace quenlor::ide::test {
namespace {

namespace op = sim::op;
using Requests = std::vector<std::string>;

// Records every progress and pump call the engine makes. It answers with a fixed CRC, power
// selection 2 unless a test changes it, and the EEPROM bar hidden.
class RecordingHost final : public DebuggerHost {
public:
    void SetProgressRange(int max) override { ranges.push_back(max); }
    void SetProgressPos(int pos) override { positions.push_back(pos); }
    void PumpMessages() override { ++pumps; }
    void DeriveMtpOptionBits() override { ++derived; }
    bool EepromBarVisible() const override { return eepromVisible; }
    // The CRC 0xBEEF is what the download writes at crcAddress, low byte first.
    uint16_t CodeCrc() const override { return 0xBEEF; }
    int PowerSelection() const override { return power; }

    std::vector<int> ranges, positions;
    int pumps = 0, derived = 0, power = 2;
    bool eepromVisible = false;
};

// The device has two option words at 0x2007 and 0x2008, whose values the download writes as they
// are.
CDeviceInfo plainDevice() {
    CDeviceInfo d;
    d.byteWidth = 2;
    d.cpuBits = 14;
    d.model = 1;
    d.chipType = 0x1234;
    d.optionWordCount = 2;
    d.optionAddresses[0] = 0x2007, d.optionValues[0] = 0x3FFF;
    d.optionAddresses[1] = 0x2008, d.optionValues[1] = 0x3EFF;
    d.breakpointType = 16;
    return d;
}

class IceDebuggerTest : public ::testing::Test {
protected:
    // The manual clock is installed before the simulated link is opened. The link's message
    // callback records each text with its style and answers as if OK was pressed. The engine keeps
    // a pointer to the fixture's device, so tests that change `device` after SetUp are seen by it.
    void SetUp() override {
        setProcessClockForTesting(&clock);
        link.emplace(sim, [this](const std::string& text, unsigned style) {
            messages.emplace_back(text, style);
            return emulink::kIdOk;
        });
        sim->setLocationWidth(2);
        ASSERT_EQ(_SetUsb(ICE_PORT_USB) != nullptr, true);
        ASSERT_EQ(_Open(ICE_PORT_USB), 1);
        engine.Init(&host);
        engine.SetDevice(&device);
    }
    void TearDown() override {
        // The link is dropped before the clock it may use is removed.
        link.reset();
        setProcessClockForTesting(nullptr);
    }
    // Handshake as the session does it before a download.
    void hand() {
        _setMTPFlag(device.isMtp ? 1 : 0);
        _Hand(device.isMtp ? 3 : 1);
        // The handshake's own requests are cleared, so requests() starts with the download.
        sim->clearJournal();
    }
    std::vector<uint8_t> image(size_t size) const {
        std::vector<uint8_t> bytes(size);
        // Byte i is i * 5 + 1 truncated to 8 bits: 1, 6, 11, 16, and so on.
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 5 + 1);
        return bytes;
    }
    // Each request as "<opcode> <address> <count>" (memory) or its opcode and
    // first argument bytes; write addresses as the caller gave them.
    Requests requests() const {
        Requests out;
        for (const auto& entry : sim->journal()) {
            const auto& b = entry.bytes;   // report id first
            // The first byte of each journal entry is the report id, so the opcode is byte 1.
            const uint8_t code = b[1];
            char text[48];
            if (code == op::MemoryWrite || code == op::MemoryRead || code == op::EepromWrite) {
                // The address is stored low byte first in bytes 2 and 3, and byte 4 is the byte
                // count. Writes are journalled one below the caller's address, so 1 is added back,
                // and & 0xFFFF keeps the result to four hex digits.
                const int address = ((b[2] | b[3] << 8) + (code == op::MemoryRead ? 0 : 1)) & 0xFFFF;
                std::snprintf(text, sizeof text, "%02X %04X %d", code, address, b[4]);
            } else if (code == op::SetVer) {
                // A version request prints as "18" followed by its eight argument bytes.
                std::snprintf(text, sizeof text, "18 %02X %02X %02X %02X %02X %02X %02X %02X", b[2], b[3], b[4],
                              b[5], b[6], b[7], b[8], b[9]);
            } else if (code == op::SetBreakpoint || code == op::SetMcuPower || code == op::VppOff) {
                std::snprintf(text, sizeof text, "%02X %02X %02X", code, b[2], b[3]);
            } else {
                std::snprintf(text, sizeof text, "%02X", code);
            }
            out.push_back(text);
        }
        return out;
    }
    std::vector<std::string> messageTexts() const {
        std::vector<std::string> out;
        for (const auto& m : messages) out.push_back(m.first);
        return out;
    }
    static void append(Requests& to, const Requests& more) { to.insert(to.end(), more.begin(), more.end()); }
    // Code goes out in 32-byte writes, each addressed by location, which is the byte offset
    // divided by the width. For example, 100 bytes at width 2 give writes at 0000, 0010 and 0020
    // of 32 bytes each, and at 0030 of 4 bytes.
    static Requests codeWrites(size_t bytes, int width) {
        Requests out;
        for (size_t at = 0; at < bytes; at += 32) {
            char text[32];
            std::snprintf(text, sizeof text, "02 %04zX %zu", at / size_t(width), std::min<size_t>(32, bytes - at));
            out.push_back(text);
        }
        return out;
    }
    // The breakpoint area is cleared in 32 writes of 4 bytes. Each write covers two two-byte
    // locations, so the addresses step by 2 from 0x8F00 to 0x8F3E.
    static Requests breakpointArea() {
        Requests out;
        for (int a = 0x8F00; a <= 0x8F3E; a += 2) {
            char text[32];
            std::snprintf(text, sizeof text, "02 %04X 4", a);
            out.push_back(text);
        }
        return out;
    }

    ManualClock clock;
    std::shared_ptr<sim::EmulatorSim> sim = std::make_shared<sim::EmulatorSim>();
    std::optional<emulink::ScopedSimulatedEmulator> link;
    std::vector<std::pair<std::string, unsigned>> messages;
    BreakingApi api;
    RecordingHost host;
    CDeviceInfo device = plainDevice();
    // The engine is declared last because members are built in declaration order, and it needs
    // api, which is declared before it.
    CIceDebugger engine{api};
};

TEST_F(IceDebuggerTest, SessionDownloadOfAPlainDevice) {
    hand();
    const std::vector<uint8_t> code = image(100);
    const std::vector<uint8_t> eeprom(40, 0x77);
    engine.ReplaceBreakpoints({{0x10}}, false);
    ASSERT_TRUE(engine.DownloadSession(code.data(), code.size(), eeprom.data(), eeprom.size()));
    // The version request comes first, then a link check that writes and reads back 0xEFF0.
    Requests expected = {"18 01 00 00 00 00 00 00 00", "02 EFF0 2", "03 EFF0 2"};
    append(expected, codeWrites(100, 2));
    append(expected, {"02 2007 2", "02 2008 2"});
    append(expected, breakpointArea());
    append(expected, {"05 10 00", "0A"});   // breakpoint at word 0x10 is byte address 0x20 / 2
    EXPECT_EQ(requests(), expected);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(sim->memory(0, 100), code);
    EXPECT_EQ(sim->memory(0x2007, 4), (std::vector<uint8_t>{0xFF, 0x3F, 0xFF, 0x3E}));
    EXPECT_EQ(sim->memory(0x8F00, 4), (std::vector<uint8_t>{0xFF, 0, 0xFF, 0}));
    EXPECT_EQ(sim->eeprom(0, 1), (std::vector<uint8_t>{0}));   // EEPROM bar hidden: not written
    // The progress range is 4, one step per 32-byte code chunk of the 100 bytes. The host is
    // pumped four times.
    EXPECT_EQ(host.ranges, std::vector<int>{4});
    EXPECT_EQ(host.pumps, 4);
}

TEST_F(IceDebuggerTest, SessionDownloadWithPasswordEepromAndCrc) {
    device.hasPassword = true;
    device.oldPassword = "12AB";
    device.newPassword = "5A3C";
    device.passwordAddress = 0x7F0;
    device.crcAddress = 0x7FF;
    host.eepromVisible = true;
    hand();
    const std::vector<uint8_t> code = image(64), eeprom(40, 0x77);
    ASSERT_TRUE(engine.DownloadSession(code.data(), code.size(), eeprom.data(), eeprom.size()));
    // The old password "12AB" goes out low pair first, as AB 12.
    Requests expected = {"18 01 AB 12 00 00 00 00 00", "02 EFF0 2", "03 EFF0 2"};
    append(expected, codeWrites(64, 2));
    // The 40 EEPROM bytes go out as 32 + 8, addressed in bytes (0x20 is 32). There is no
    // breakpoint, so no "05" request follows the area.
    append(expected, {"27 0000 32", "27 0020 8", "02 2007 2", "02 2008 2", "02 07F0 2", "02 07FF 2"});
    append(expected, breakpointArea());
    expected.push_back("0A");
    EXPECT_EQ(requests(), expected);
    // The new password's last two digits come first.
    EXPECT_EQ(sim->memory(0x7F0, 2), (std::vector<uint8_t>{0x3C, 0x5A}));
    EXPECT_EQ(sim->memory(0x7FF, 2), (std::vector<uint8_t>{0xEF, 0xBE}));
    EXPECT_EQ(sim->eeprom(0, 40), eeprom);
}

TEST_F(IceDebuggerTest, SessionDownloadOfMtpDevices) {
    device.isMtp = true;
    device.setIceVersion = true;
    device.cpuBits = 16;
    device.model = 2;
    device.vpp = 1;
    const std::vector<uint8_t> code = image(40);
    struct Case {
        bool erase;
        int power;
        Requests head, tail;
    };
    // Version requests: width-1, password, SETICEVER flag, 0, CpuBit, phase, Model.
    const std::string v0 = "18 01 00 00 01 00 10 00 02", v1 = "18 01 00 00 01 00 10 01 02";
    const Case cases[] = {
        {false, 2, {v0, "02 EFF0 2", "03 EFF0 2", v1}, {"02 2007 2", "02 2008 2", v1, "EF 00 00"}},
        // Erase mode: the first version request carries phase 1 at 5.0 V, 0 otherwise.
        {true, 2, {v1, "02 EFF0 2", "03 EFF0 2", v1}, {"02 2007 2", "02 2008 2", v0}},
        {true, 1, {v0, "02 EFF0 2", "03 EFF0 2", v1}, {"02 2007 2", "02 2008 2", v0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "erase " << c.erase << " power " << c.power);
        device.erase = c.erase;
        host.power = c.power;
        // The derive count is reset per case. Each download, erasing or not, calls
        // DeriveMtpOptionBits once.
        host.derived = 0;
        hand();
        // These downloads pass no EEPROM image at all.
        const bool ok = c.erase ? engine.DownloadSessionErase(code.data(), code.size(), nullptr, 0)
                                : engine.DownloadSession(code.data(), code.size(), nullptr, 0);
        ASSERT_TRUE(ok);
        Requests expected = c.head;
        append(expected, codeWrites(40, 2));
        append(expected, c.tail);
        append(expected, breakpointArea());
        expected.push_back("0A");
        EXPECT_EQ(requests(), expected);
        EXPECT_EQ(host.derived, 1);
        EXPECT_TRUE(messages.empty());
    }
}

// The program download writes the code, the options and the CRC word, and then ends, with no
// breakpoint area and no "0A" request.
TEST_F(IceDebuggerTest, DownloadCommandStopsAfterTheCrcWord) {
    device.crcAddress = 0x7FF;
    hand();
    const std::vector<uint8_t> code = image(32);
    ASSERT_TRUE(engine.DownloadProgram(code.data(), code.size(), nullptr, 0));
    EXPECT_EQ(requests(), (Requests{"18 01 00 00 00 00 00 00 00", "02 EFF0 2", "03 EFF0 2", "02 0000 32", "02 2007 2",
                                    "02 2008 2", "02 07FF 2"}));
}

// In each case one call at one address fails, and the download must then stop with exactly that
// step's message. "MemoryWrite 16" is the second 32-byte code chunk, location 0x10. A failing CRC
// write reports the same message as the code.
TEST_F(IceDebuggerTest, EachFailingStepEndsTheDownloadWithItsMessage) {
    device.hasPassword = true;
    device.oldPassword = "12AB";
    device.newPassword = "5A3C";
    device.passwordAddress = 0x7F0;
    device.crcAddress = 0x7FF;
    host.eepromVisible = true;
    const std::vector<uint8_t> code = image(64), eeprom(8, 1);
    struct Case {
        const char* call;
        int address;
        const char* message;
    };
    const Case cases[] = {
        {"SetVer", 0, "Set ICE version error!"},
        {"MemoryWrite", 0xEFF0, "Write 0x1234 to 0xEFF0 fail!"},
        {"MemoryRead", 0xEFF0, "Read 0xEFF0 fail!"},
        {"MemoryWrite", 16, "Download code error!"},
        {"EepromWrite", 0, "Download EEPROM error!"},
        {"MemoryWrite", 0x2008, "Download Option error!"},
        {"MemoryWrite", 0x7F0, "Download new password error!"},
        {"MemoryWrite", 0x7FF, "Download code error!"},
        {"MemoryWrite", 0x8F20, "Init Breakpoint Error!"},
        {"Reset", 0, "Reset error!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.call << " " << c.address);
        messages.clear();
        // The lambda reads the current case by reference, so it matches only this case's call and
        // address.
        api.fails = [&](const std::string& call, int address) { return call == c.call && address == c.address; };
        hand();
        EXPECT_FALSE(engine.DownloadSession(code.data(), code.size(), eeprom.data(), eeprom.size()));
        EXPECT_EQ(messageTexts(), std::vector<std::string>{c.message});
        // This guard keeps messages[0] from being read when the count check above has already
        // failed.
        if (messages.size() == 1) {
            // Style 64 marks the breakpoint-area message, and 16 marks every other one.
            EXPECT_EQ(messages[0].second, std::string(c.message).starts_with("Init") ? 64u : 16u);
        }
        const Requests sent = requests();
        // Only when Reset itself fails may a "0A" request appear, so every earlier failure must
        // stop before it.
        if (std::string(c.call) != "Reset") {
            EXPECT_EQ(std::count(sent.begin(), sent.end(), "0A"), 0);
        }
    }
}

TEST_F(IceDebuggerTest, LinkCheckAndPasswordRefusals) {
    device.chipType = 0x1234;
    // The first read-back returns one more than was written, so the check reports 0x1234 written
    // and 0x1235 read.
    sim->addFault({sim::EmuFault::WrongReadBack, op::MemoryRead, 1});
    hand();
    EXPECT_FALSE(engine.CheckLink());
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"芯片连接失败(写入:0x1234 读出:0x1235)！"});

    // A new password that is not four hex digits writes nothing at its address.
    device.hasPassword = true;
    device.passwordAddress = 0x7F0;
    // The filler shows that no rejected password writes anything at 0x7F0.
    sim->poke(0x7F0, {0xAA, 0xAA});
    const std::vector<uint8_t> code = image(32);
    // The rejected passwords are empty, too short, not hex, and too long.
    for (const char* text : {"", "5A3", "5A3G", "5A3C0"}) {
        SCOPED_TRACE(text);
        messages.clear();
        device.newPassword = text;
        EXPECT_FALSE(engine.DownloadProgram(code.data(), code.size(), nullptr, 0));
        EXPECT_EQ(messageTexts(), std::vector<std::string>{"Download new password error!"});
        EXPECT_EQ(sim->memory(0x7F0, 2), (std::vector<uint8_t>{0xAA, 0xAA}));
    }
}

TEST_F(IceDebuggerTest, ChunkedWritesReadsAndClearForBothWidths) {
    for (const int width : {1, 2}) {
        SCOPED_TRACE(width);
        device.byteWidth = static_cast<uint8_t>(width);
        sim->setLocationWidth(width);
        ASSERT_EQ(_ICE_SetVer(width - 1), ICE_OK);   // the link splits requests by the location width
        hand();

        // 1000 words of two bytes: 63 chunks, the last of 16 bytes.
        const std::vector<uint8_t> code = image(2000);
        host.ranges.clear();
        // WriteCode returns 0 on success. The progress range equals the number of chunks, 63.
        ASSERT_EQ(engine.WriteCode(code.data(), code.size(), width), 0);
        EXPECT_EQ(requests(), codeWrites(2000, width));
        EXPECT_EQ(host.ranges, std::vector<int>{63});
        EXPECT_EQ(sim->memory(0, 2000), code);

        sim->clearJournal();
        std::vector<uint32_t> values;
        // Sixty locations from 0x10 are read with mask 0xFF, so at width 2 only the low byte of
        // each word survives. The expression below keeps only the low byte for that reason.
        ASSERT_TRUE(engine.ReadMemoryBlock(0x10, 0x10 + 59, values, 0xFF));
        ASSERT_EQ(values.size(), 60u);
        for (size_t i = 0; i < values.size(); ++i) {
            const size_t at = (0x10 + i) * size_t(width);
            const uint32_t expected = width == 2 ? (code[at] | code[at + 1] << 8) & 0xFF : code[at];
            ASSERT_EQ(values[i], expected) << i;
        }
        for (const std::string& r : requests()) EXPECT_TRUE(r.starts_with("03 ")) << r;
        // The first read asks for 48 bytes at both widths, which is 24 locations at width 2 and 48
        // at width 1.
        EXPECT_EQ(requests().front(), "03 0010 48");

        // RAM from 0x20, 80 locations: chunks 0x20-0x3F, 0x40-0x5F, 0x60-0x6F.
        sim->poke(0x8000, std::vector<uint8_t>(400, 0x5A));
        sim->clearJournal();
        ASSERT_TRUE(engine.ClearMemory(0x8020, 0x8020 + 79));
        EXPECT_EQ(sim->memory(0x8020, size_t(80 * width)), std::vector<uint8_t>(size_t(80 * width), 0));
        EXPECT_EQ(sim->memory(0x801F, size_t(width)), std::vector<uint8_t>(size_t(width), 0x5A));
        EXPECT_EQ(sim->memory(0x8070, size_t(width)), std::vector<uint8_t>(size_t(width), 0x5A));
        size_t locations = 0;
        for (const auto& entry : sim->journal()) {
            // Each clear write must fit in one report of at most 60 data bytes. The byte counts,
            // divided by the width, must add up to exactly the 80 locations.
            EXPECT_LE(entry.bytes[4], 60) << "more data than one report holds";
            locations += entry.bytes[4] / size_t(width);
        }
        EXPECT_EQ(locations, 80u);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(IceDebuggerTest, RegisterStackAndPcReads) {
    hand();
    device.registerGroups = {{"Core", 3, {{"PC", 0, 4, 16, 0x8002, 0, 0}, {"STATUS", 0, 2, 6, 0x0003, 0, 0},
                                        {"WREG", 0, 2, 8, 0xFE8, 0, 0}}}};
    device.registerGroupCount = 1;
    device.addressMask = static_cast<int16_t>(0xF000);
    // ReadPc reads the simulated PC from the register address given here.
    sim->setPcRegisterAddress(0x8002);
    sim->setPc(0x0123);
    ASSERT_TRUE(engine.ReadPc());
    EXPECT_EQ(engine.Pc(), 0x0123u);

    // Registers in the mask area's block are whole locations, read as one
    // block from MaskOfAddr; the others are their own bytes, read apart
    // where the gap between them is no general-purpose RAM.
    RegisterGroup group{"SFR", 4, {{"A", 0, 2, 6, 0x0003, 0, 0}, {"B", 0, 2, 8, 0xF010, 0, 0},
                                   {"C", 0, 2, 8, 0xF400, 0, 0}, {"D", 0, 2, 8, 0x0005, 0, 0}}};
    sim->poke(0x0003, {0xFF, 0x00});
    sim->poke(0xF010, {0x34, 0x12});
    sim->poke(0xF400, {0x99, 0x00});
    sim->poke(0x0005, {0x42, 0x00});
    sim->clearJournal();
    ASSERT_TRUE(engine.ReadSfrs(group));
    // The requests come in address order. A and D at 0x0003 and 0x0005 are read apart. B is served
    // by the block 0xF000 to 0xF010, 17 locations or 34 bytes. C at 0xF400 lies outside that block
    // and is read on its own.
    EXPECT_EQ(requests(), (Requests{"03 0003 2", "03 0005 2", "03 F000 34", "03 F400 2"}));
    // A shows 6 bits, so 0xFF becomes 0x3F. B in the block keeps the whole 0x1234.
    EXPECT_EQ(group.registers[0].value, 0x3Fu);
    EXPECT_EQ(group.registers[1].value, 0x1234u);
    EXPECT_EQ(group.registers[2].value, 0x99u);
    EXPECT_EQ(group.registers[3].value, 0x42u);
    // One-byte locations: a two-byte register is its location and the next, low byte first.
    device.byteWidth = 1;
    sim->setLocationWidth(1);
    ASSERT_EQ(_ICE_SetVer(0), ICE_OK);
    // W (width 4) covers 0x10 and 0x11, and N follows at 0x12, so one 3-byte read serves both.
    RegisterGroup narrow{"SFR", 2, {{"W", 0, 4, 12, 0x0010, 0, 0}, {"N", 0, 2, 8, 0x0012, 0, 0}}};
    sim->poke(0x0010, {0xCD, 0xAB, 0x77});
    sim->clearJournal();
    ASSERT_TRUE(engine.ReadSfrs(narrow));
    EXPECT_EQ(requests(), Requests{"03 0010 3"});
    // 0xABCD with twelve bits shown is 0xBCD.
    EXPECT_EQ(narrow.registers[0].value, 0xBCDu);
    EXPECT_EQ(narrow.registers[1].value, 0x77u);
    // The link is put back to two-byte locations for the stack reads that follow.
    device.byteWidth = 2;
    sim->setLocationWidth(2);
    ASSERT_EQ(_ICE_SetVer(1), ICE_OK);

    // At most 8 levels of stack in one read.
    sim->poke(0x9030, image(40));
    std::vector<uint32_t> stack;
    sim->clearJournal();
    // Twelve levels asked are capped at eight, which is 16 bytes in one request.
    ASSERT_TRUE(engine.ReadStack(stack, 0x9030, 12));
    ASSERT_EQ(stack.size(), 8u);
    EXPECT_EQ(requests(), Requests{"03 9030 16"});
    EXPECT_EQ(stack[1], 0x100Bu);   // the pattern's bytes 2 and 3, low byte first
    // The next read gets no reply, so the stack read fails with its message.
    sim->addFault({sim::EmuFault::NoReply, op::MemoryRead, 1});
    EXPECT_FALSE(engine.ReadStack(stack, 0x9030, 2));
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Read Stack Error!"});
}

TEST_F(IceDebuggerTest, ChipInformationCountsAsSentOnlyWithTheLinksSuccess) {
    device.isMtp = true;
    for (size_t i = 0; i < 40; ++i) device.chipInfo[i] = static_cast<uint8_t>(i + 1);
    hand();
    // Only the first 32 bytes of the 40-byte block reach the emulator. Byte 32 stays zero.
    ASSERT_TRUE(engine.SendCif());
    const std::vector<uint8_t> sent = sim->chipInformation();
    ASSERT_GE(sent.size(), 33u);
    EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + 32),
              std::vector<uint8_t>(device.chipInfo.begin(), device.chipInfo.begin() + 32));
    EXPECT_EQ(sent[32], 0) << "only the first 32 bytes of the block";
    // A missing or short reply each count as a failed send.
    for (const sim::EmuFault fault : {sim::EmuFault::NoReply, sim::EmuFault::ShortReply}) {
        sim->addFault({fault, op::SendCif, 1});
        EXPECT_FALSE(engine.SendCif());
    }
    // No link at all sends nothing.
    link.reset();
    EXPECT_FALSE(engine.SendCif());
}

TEST(DefaultSfrTableTest, EngineStartsWithTheBuiltInRegisters) {
    CIceDebugger engine;
    // A default-built engine holds 18 built-in registers: WREG first, OPTION_REG at index 12 with
    // address 0x81, the last one in bank 1, and all of them 8 bits wide.
    ASSERT_EQ(engine.sfrTable().size(), 18u);
    EXPECT_EQ(engine.sfrTable().front().name, "WREG");
    EXPECT_EQ(engine.sfrTable()[12].name, "OPTION_REG");
    EXPECT_EQ(engine.sfrTable()[12].address, 0x81u);
    EXPECT_EQ(engine.sfrTable().back().bank, 1);
    for (const SfrInfo& sfr : engine.sfrTable()) EXPECT_EQ(sfr.bitCount, 8);
}


// Runs against NOP code: the PC moves one word per instruction until a
// breakpoint stops it.
class RunControlEngineTest : public IceDebuggerTest {
protected:
    void SetUp() override {
        IceDebuggerTest::SetUp();
        // A limit of two breakpoints makes the "full list" cases reachable with two addresses.
        device.breakpointLimit = 2;
        hand();
        sim->setPc(0);
    }
    // The listed breakpoints, set in the emulator as a session does.
    void list(std::initializer_list<uint32_t> addresses) {
        // Each address is added through the engine, so the list and the emulator start out in
        // step.
        for (uint32_t a : addresses) ASSERT_TRUE(engine.AddBreakpoint(a));
    }
    std::set<uint16_t> inEmulator() const { return sim->breakpoints(); }
    StopFlag stop{0};
};

// Whatever the outcome, the emulator must end up holding exactly the engine's listed breakpoints,
// with no temporary one left. With the list full, the first entry gives up its place for the run's
// own breakpoint and is set again afterwards. A failingAddress of 0 matches the failing call at
// any address.
TEST_F(RunControlEngineTest, RunToAddressLeavesExactlyTheListedBreakpoints) {
    struct Case {
        const char* name;
        std::initializer_list<uint32_t> listed;
        const char* failing;   // the call that fails, or empty
        int failingAddress;
        bool result;
        uint16_t pc;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"room in the list", {0x30}, "", 0, true, 0x10, {}},
        {"full list: the first makes room and comes back", {0x30, 0x31}, "", 0, true, 0x10, {}},
        {"the run fails", {0x30, 0x31}, "Run", 0, false, 0, {"Run Error!"}},
        {"the status read fails", {0x30}, "GetStatus", 0, false, 0, {"Read Status Error!"}},
        {"its own breakpoint is refused", {0x30, 0x31}, "SetBreakpoint", 0x10, false, 0, {"Set Breakpoint Error!"}},
        {"the evicted one cannot be cleared", {0x30, 0x31}, "ClearBreakpoint", 0x30, false, 0,
         {"Clear Breakpoint Error!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.ReplaceBreakpoints({}, false);
        sim->clearBreakpoints();
        sim->setPc(0);
        list(c.listed);
        const std::string failing = c.failing;
        const int failingAddress = c.failingAddress;
        // The lambda captures the loop's local copies by reference, so it sees this case's call
        // and address.
        api.fails = [&](const std::string& call, int address) {
            return call == failing && (failingAddress == 0 || address == failingAddress);
        };
        messages.clear();
        EXPECT_EQ(engine.RunToAddress(0x10, &stop), c.result);
        // Failures are switched off before checking, so they cannot affect the rest of the loop.
        api.fails = [](const std::string&, int) { return false; };
        EXPECT_EQ(sim->pc(), c.pc);
        std::set<uint16_t> listed;
        for (const IceBreakpoint& bp : engine.Breakpoints()) listed.insert(uint16_t(bp.address));
        EXPECT_EQ(inEmulator(), listed);
        EXPECT_FALSE(engine.tempBreakpointSet());
        EXPECT_EQ(messageTexts(), c.messages);
    }
}

TEST_F(RunControlEngineTest, StopRequestEndsTheRunAndTheEngineHaltsTheTarget) {
    sim->setStepsPerPoll(1);
    // The stop flag is already raised when the run starts.
    stop = 1;
    EXPECT_TRUE(engine.RunToAddress(0x40, &stop));
    EXPECT_FALSE(sim->running());
    EXPECT_TRUE(inEmulator().empty());
    // A free run ended by the request leaves the target to the caller.
    EXPECT_TRUE(engine.RunUntilHalt(&stop));
    EXPECT_TRUE(sim->running());
    _ICE_Halt();
}

TEST_F(RunControlEngineTest, ListOperationsKeepTheListAndTheEmulatorInStep) {
    // Adding: a refusal lists nothing; a listed address and a full list send nothing.
    api.fails = [](const std::string& call, int) { return call == "SetBreakpoint"; };
    EXPECT_FALSE(engine.AddBreakpoint(0x20));
    api.failNothing();
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Set Breakpoint Error!"});
    EXPECT_TRUE(engine.Breakpoints().empty());
    list({0x20, 0x21});
    sim->clearJournal();
    // Adding an address already listed succeeds, and adding to a full list fails; neither sends a
    // request.
    EXPECT_TRUE(engine.AddBreakpoint(0x20));
    EXPECT_FALSE(engine.AddBreakpoint(0x22));
    EXPECT_TRUE(sim->journal().empty());
    EXPECT_EQ(inEmulator(), (std::set<uint16_t>{0x20, 0x21}));
    messages.clear();
    EXPECT_TRUE(engine.IsListed(0x21));
    // Clearing an address that is not listed fails.
    EXPECT_FALSE(engine.ClearBreakpoint(0x22));
    api.fails = [](const std::string& call, int) { return call == "ClearBreakpoint"; };
    // A refused clear leaves both entries listed and reports one message in the information style.
    EXPECT_FALSE(engine.ClearAllBreakpoints());
    EXPECT_EQ(engine.Breakpoints().size(), 2u);
    EXPECT_EQ(messageTexts(), std::vector<std::string>{"Clear Breakpoint Error!"});
    EXPECT_EQ(messages.back().second, kIceInformationStyle);
    api.fails = [](const std::string&, int) { return false; };
    EXPECT_TRUE(engine.ClearAllBreakpoints());
    EXPECT_TRUE(engine.Breakpoints().empty());
    EXPECT_TRUE(inEmulator().empty());
    // Breakpoint addresses go out as word address x 2 / bytes per word.
    device.byteWidth = 1;
    // With one-byte locations, word 0x20 goes out as 0x20 * 2 / 1 = 0x40.
    ASSERT_TRUE(engine.SetBreakpointState(0x20, true));
    EXPECT_EQ(inEmulator(), (std::set<uint16_t>{0x40}));
}

// A loop of three lines: NOPs at words 0-1 (line 1) and 2-3 (line 2), a jump
// back to 0 at word 4 (line 3). Each case starts with a fresh engine, does
// what it names, and then steps from word 0 to line 2.
class StepRequestsTest : public IceDebuggerTest {
protected:
    static constexpr uint32_t kPcRegister = 0x8002;
    void SetUp() override {
        IceDebuggerTest::SetUp();
        hand();
        device.registerGroups = {{"Core", 1, {{"PC", 0, 4, 16, kPcRegister, 0, 0}}}};
        device.registerGroupCount = 1;
        sim->setPcRegisterAddress(uint16_t(kPcRegister));
        ASSERT_TRUE(project.AddFile("/w/main.c"));
        project.lines = {{0, 1, 0, 1}, {2, 2, 0, 2}, {4, 3, 0, 3}};
        // Each word is stored low byte first, matching the two-byte locations set up in SetUp.
        for (uint16_t word : {isa::kNopWord, isa::kNopWord, isa::kNopWord, isa::kNopWord, isa::gotoWord(14, 0)}) {
            program.push_back(uint8_t(word));
            program.push_back(uint8_t(word >> 8));
        }
        sim->poke(0, program);
        // The step request is given a call test for 14-bit words.
        request.isCall = [](uint16_t word) { return isa::isCallWord(14, word); };
    }
    static bool step(CIceDebugger& e, const StepRequest& r) {
        // The result code is discarded; only the success of the step matters here.
        int code = 0;
        return e.StepToNextLine(r, code);
    }

    CProject project;
    std::vector<uint8_t> program;
    StepRequest request;
};

TEST_F(StepRequestsTest, AStepAsksOnlyForWhatTheEngineDoesNotHold) {
    const std::string readPc = "03 8002 2", stepOne = "09";
    auto word = [](int address) {
        char text[16];
        std::snprintf(text, sizeof text, "03 %04X 2", address);
        return std::string(text);
    };
    auto lap = [&](CIceDebugger& e) {  // 0 -> 2 -> 4 -> 0
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(step(e, request));
    };
    // With nothing held, a step reads the PC, and reads each word before stepping it. It reads the
    // PC after every single step until the line changes, so two single steps take word 0 to word
    // 2.
    const Requests everything = {readPc, word(0), stepOne, readPc, word(1), stepOne, readPc};
    // The words stay known, but the PC must be read again first.
    const Requests pcAgain = {readPc, stepOne, readPc, stepOne, readPc};
    struct Case {
        const char* name;
        std::function<void(CIceDebugger&)> before;
        Requests requests;
    };
    const Case cases[] = {
        {"nothing held: the PC and each word", [](CIceDebugger&) {}, everything},
        {"round the loop to the same line: no word read twice, the PC not read up front",
         lap,
         {stepOne, readPc, stepOne, readPc}},
        {"a reset",
         [&](CIceDebugger& e) {
             lap(e);
             ASSERT_TRUE(e.Reset());
         },
         pcAgain},
        {"a halt",
         [&](CIceDebugger& e) {
             lap(e);
             ASSERT_TRUE(e.Halt());
         },
         pcAgain},
        {"a write to the PC's register",
         [&](CIceDebugger& e) {
             lap(e);
             ASSERT_TRUE(e.WriteMemoryBlock(kPcRegister, kPcRegister, {0}));
         },
         pcAgain},
        {"a write of word 1: that word alone is read again",
         [&](CIceDebugger& e) {
             lap(e);
             ASSERT_TRUE(e.WriteMemoryBlock(1, 1, {0}));
         },
         {readPc, stepOne, readPc, word(1), stepOne, readPc}},
        {"the code written again",
         [&](CIceDebugger& e) {
             lap(e);
             ASSERT_EQ(e.WriteCode(program.data(), program.size(), 2), 0);
         },
         everything},
        {"a download",
         [&](CIceDebugger& e) {
             lap(e);
             ASSERT_TRUE(e.DownloadSession(program.data(), program.size(), nullptr, 0));
         },
         everything},
        {"the device set again, as a session starts",
         [&](CIceDebugger& e) {
             lap(e);
             e.SetDevice(&device);
         },
         everything},
        {"the handshake of a link opened again",
         [&](CIceDebugger& e) {
             lap(e);
             e.api().Hand(1);
         },
         everything},
        {"a word read that failed is not remembered",
         [&](CIceDebugger& e) {
             api.fails = [](const std::string& call, int address) { return call == "MemoryRead" && address == 0; };
             EXPECT_FALSE(step(e, request));
             api.failNothing();
             EXPECT_EQ(messageTexts(), std::vector<std::string>{"Read Memory Error!"});
         },
         everything},
        {"a step that failed",
         [&](CIceDebugger& e) {
             lap(e);
             api.fails = [](const std::string& call, int) { return call == "StepInto"; };
             EXPECT_FALSE(step(e, request));
             api.failNothing();
         },
         everything},
    };
    // Each case gets a fresh engine over a restored program and PC. The PC is set to 0 again after
    // `before`, and the journal is cleared so that only the measured step's requests are compared.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->setPc(0);
        sim->poke(0, program);
        messages.clear();
        CIceDebugger e{api};
        e.Init(&host);
        e.SetDevice(&device);
        e.SetLineMap(LineMapOf(project));
        c.before(e);
        sim->setPc(0);
        sim->clearJournal();
        ASSERT_TRUE(step(e, request));
        EXPECT_EQ(requests(), c.requests);
        EXPECT_EQ(sim->pc(), 2);
        EXPECT_EQ(e.Pc(), 2u);
        // After the step, the PC is the one the step read.
        sim->clearJournal();
        ASSERT_TRUE(e.EnsurePc());
        EXPECT_TRUE(sim->journal().empty());
        EXPECT_EQ(e.Pc(), 2u);
    }
}

TEST(LineMapping, AddressesAndLinesOverTheLineTable) {
    CProject project;
    ASSERT_TRUE(project.AddFile("/w/main.c"));
    ASSERT_TRUE(project.AddFile("/w/start.asm"));
    const int cFile = project.FindFileIndex("/w/main.c"), asmFile = project.FindFileIndex("/w/start.asm");
    // For main.c entries the line tested is the entry's fourth field. For the start.asm entry it
    // is the second field, 3.
    project.lines = {
        {0x00, 1, -1, 0}, {0x05, 11, cFile, 4}, {0x07, 12, cFile, 5}, {0x07, 40, cFile, 9},
        {0x09, 3, asmFile, 0}, {0x0B, 20, cFile, 7},
    };
    CIceDebugger engine;
    engine.SetLineMap(LineMapOf(project));
    struct ToLine {
        uint32_t address;
        bool found;
        int line, file;
    };
    const ToLine toLine[] = {
        {0x00, false, -1, -2}, {0x05, true, 4, cFile}, {0x07, true, 5, cFile},
        {0x09, true, 3, asmFile}, {0x06, false, -1, -1},
    };
    for (const ToLine& c : toLine) {
        SCOPED_TRACE(c.address);
        const SourcePosition at = engine.AddressToLine(c.address);
        EXPECT_EQ(at.found, c.found);
        EXPECT_EQ(at.line, c.line);
        EXPECT_EQ(at.fileIndex, c.file);
    }
    struct ToAddress {
        int line, file;
        std::optional<uint32_t> address;
    };
    const ToAddress toAddress[] = {
        {4, cFile, 0x05}, {9, cFile, 0x07}, {11, cFile, std::nullopt}, {3, asmFile, 0x09},
        {0, asmFile, std::nullopt}, {1, -1, std::nullopt}, {6, cFile, std::nullopt},
    };
    for (const ToAddress& c : toAddress) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(engine.LineToAddress(c.line, c.file), c.address);
    }
}

}  // namespace
}  // namespace quenlor::ide::test
