// A debug session as the debugger runs it, over USB and over a COM port.
#include "link_fixture.h"
#include "sim/emulator/pty_emulator_server.h"

namespace quenlor::emulink::testing {
namespace {

// The simulator is told this address holds the program counter, so reading a word here gives where
// the target stopped.
constexpr uint16_t kPcRegister = 0x8002;
constexpr uint16_t kStack = 0x8100;

class SessionTest : public SimLinkTest {
protected:
    void SetUp() override {
        SimLinkTest::SetUp();
        // Each address holds two bytes. That is why the download below writes chunk k at address
        // 32*k/2: the chunk at k=1 covers bytes 32..63 and goes to address 16.
        sim->setLocationWidth(2);
        sim->setPcRegisterAddress(kPcRegister);
        // These stack bytes are set before the session and checked after the first breakpoint, to
        // show that running does not disturb them.
        sim->poke(kStack, {0x34, 0x12, 0x78, 0x56});
    }

    uint16_t readWord(uint16_t address) {
        uint8_t b[2] = {0};
        EXPECT_EQ(_ICE_MemoryRead(b, address, 2, 0), ICE_OK);
        // The first byte is the low one, so {0x34, 0x12} reads back as 0x1234.
        return static_cast<uint16_t>(b[0] | b[1] << 8);
    }

    void runUntilHalted() {
        ASSERT_EQ(_ICE_Run(), ICE_OK);
        // The status starts with bit 0x10 set so the loop polls at least once. The bit reads set
        // while running and clear once halted, as the halt check further down shows.
        unsigned char status = 0x10;
        for (int polls = 0; status & 0x10; ++polls) {
            ASSERT_EQ(_GetICEStatus(&status), 1);
            ASSERT_LT(polls, 50) << "the target never halted";
        }
    }

    void runSession(int port) {
        ASSERT_NE(_SetUsb(port), nullptr);
        ASSERT_EQ(_Open(port), 1);
        _setMTPFlag(0);
        // Only the USB link is expected to answer the handshake with 1.
        EXPECT_EQ(_Hand(1), port == ICE_PORT_USB ? 1 : 0);  // the port link has no handshake
        _SetIcePort(port);
        ASSERT_EQ(_ICE_SetMcuPower(2), ICE_OK);
        _SetPassword("12AB");
        ASSERT_EQ(_ICE_SetVer(1), ICE_OK);  // two-byte code words
        EXPECT_EQ(sim->lastSetVersion()[1], 0xAB);

        // Link check: the chip type written at 0xEFF0 reads back the same.
        const uint8_t chipType[2] = {0x34, 0x12};
        ASSERT_EQ(_ICE_MemoryWrite(chipType, 0xEFF0, 2, 0), ICE_OK);
        EXPECT_EQ(readWord(0xEFF0), 0x1234);

        // Code download in 32-byte writes on one handle: literal moves, which
        // the emulator runs through one after another.
        Bytes code(100);
        // Odd bytes are 0x04 and even bytes are 0xC0 ^ i; for example, byte 2 is 0xC2.
        for (size_t i = 0; i < code.size(); ++i) code[i] = static_cast<uint8_t>(i % 2 ? 0x04 : 0xC0 ^ i);
        const IceHandle h = _ICE_Open();
        ASSERT_NE(h, ICE_INVALID_HANDLE);
        // The 100 bytes go out as four writes of 32, 32, 32 and 4. For k=3, n is min(32, 4) = 4,
        // sent at address 48.
        for (int k = 0; k * 32 < 100; ++k) {
            const int n = std::min(32, 100 - k * 32);
            ASSERT_EQ(_ICE_MemoryWrite(code.data() + 32 * k, 32 * k / 2, n, h), ICE_OK) << k;
        }
        _ICE_Close(h);
        // The simulator's memory is indexed by byte, so the whole image must match from byte 0.
        EXPECT_EQ(sim->memory(0, 100), code);

        ASSERT_EQ(_ICE_SetBreakpoint(0x0010, 16), ICE_OK);
        ASSERT_EQ(_ICE_SetBreakpoint(0x0025, 16), ICE_OK);
        ASSERT_EQ(_ICE_Reset(), ICE_OK);
        // After a reset the program counter reads 0, so the first run starts at the beginning of
        // the download.
        EXPECT_EQ(readWord(kPcRegister), 0);

        runUntilHalted();
        EXPECT_EQ(readWord(kPcRegister), 0x0010);
        uint8_t stack[4] = {0};
        ASSERT_EQ(_ICE_MemoryRead(stack, kStack, 4, 0), ICE_OK);
        EXPECT_EQ(Bytes(stack, stack + 4), (Bytes{0x34, 0x12, 0x78, 0x56}));

        runUntilHalted();
        EXPECT_EQ(readWord(kPcRegister), 0x0025);
        ASSERT_EQ(_ICE_ClearBreakpoint(0x0025, 16), ICE_OK);
        // With the breakpoint at the current address removed, one step moves the program counter
        // by one location, from 0x0025 to 0x0026.
        ASSERT_EQ(_ICE_StepInto(), ICE_OK);
        EXPECT_EQ(readWord(kPcRegister), 0x0026);

        // Halt stops a run with no breakpoint ahead.
        ASSERT_EQ(_ICE_ClearBreakpoint(0x0010, 16), ICE_OK);
        ASSERT_EQ(_ICE_Run(), ICE_OK);
        unsigned char status = 0;
        ASSERT_EQ(_GetICEStatus(&status), 1);
        // With both breakpoints cleared, the target is still running when the status is read right
        // after the run.
        EXPECT_TRUE(status & 0x10);
        ASSERT_EQ(_ICE_Halt(), ICE_OK);
        ASSERT_EQ(_GetICEStatus(&status), 1);
        EXPECT_FALSE(status & 0x10);
        EXPECT_TRUE(sim->breakpoints().empty());
        EXPECT_EQ(sim->mcuPower(), port == 0 ? std::nullopt : std::optional<uint8_t>(2));  // none on the driver device
        EXPECT_EQ(_Close(), 1);
    }
};

TEST_F(SessionTest, OverUsb) { runSession(ICE_PORT_USB); }

TEST_F(SessionTest, OverThePseudoTerminal) {
    sim::PtyEmulatorServer server(*sim);
    ASSERT_TRUE(server.start());
    const std::string slave = server.slavePath();
    // Every COM port number maps to the pseudo-terminal's slave side, so port 5 reaches the
    // server.
    env.comPath = [slave](int) { return slave; };
    setLinkEnvironment(env);
    runSession(5);
    theUsbApp.reset();
}

// Port 0 is the driver device; the session expects no power setting to reach the simulator there.
TEST_F(SessionTest, OverTheDriverDevice) { runSession(0); }

}  // namespace
}  // namespace quenlor::emulink::testing
