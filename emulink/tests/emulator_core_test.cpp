// The simulated emulator runs the tree's instruction encoding: calls and
// returns over a return stack in data memory, gotos, the data moves of the
// stand-in's code; a free run ends at a breakpoint; the breakpoint capacity;
// and the check that no two threads share one exchange.
#include <thread>

#include "isa/opcode_table.h"
#include "link_fixture.h"

namespace quenlor::emulink::testing {
namespace {

constexpr uint16_t kPcRegister = 0x8002;
constexpr uint16_t kData = 0x8000;
constexpr uint16_t kStack = 0x9030;

class EmulatorCoreTest : public SimLinkTest {
protected:
    void open(unsigned cpuBits) {
        sim->setLocationWidth(2);
        sim->setCpuBits(cpuBits);
        sim->setPcRegisterAddress(kPcRegister);
        sim->setDataBase(kData);
        sim->setStackAddress(kStack);
        ASSERT_NE(_SetUsb(ICE_PORT_USB), nullptr);
        ASSERT_EQ(_Open(ICE_PORT_USB), 1);
    }
    void load(const std::vector<uint16_t>& words) {
        Bytes bytes;
        for (uint16_t w : words) bytes.push_back(uint8_t(w)), bytes.push_back(uint8_t(w >> 8));
        sim->poke(0, bytes);
        sim->setPc(0);
    }
    uint16_t word(uint16_t address) {
        uint8_t b[2] = {0, 0};
        EXPECT_EQ(_ICE_MemoryRead(b, address, 2, 0), ICE_OK);
        return uint16_t(b[0] | b[1] << 8);
    }
};

TEST_F(EmulatorCoreTest, StepsExecuteCallsReturnsGotosAndDataMovesInBothForms) {
    for (unsigned bits : {14u, 16u}) {
        SCOPED_TRACE(bits);
        open(bits);
        using namespace isa;
        // 0: movlw 5; 1: movwf 0x20; 2: call 6; 3: incf 0x20; 4: goto 4; 6: clrf 0x21; 7: return
        load({literalWord(MOVLW, 5), fileWord(MOVWF, 0x20), callWord(bits, 6), fileWord(INCF, 0x20),
              gotoWord(bits, 4), kNopWord, fileWord(CLRF, 0x21), kReturnWord});
        sim->poke(kData + 0x21, {0x77, 0});
        const uint16_t expectedPc[] = {1, 2, 6, 7, 3, 4, 4};
        for (uint16_t pc : expectedPc) {
            ASSERT_EQ(_ICE_StepInto(), ICE_OK);
            EXPECT_EQ(word(kPcRegister), pc);
            if (pc == 6) {
                EXPECT_EQ(sim->returnStack(), std::vector<uint16_t>{3});
                EXPECT_EQ(word(kStack), 3);   // the stack as the stack window reads it
            }
        }
        EXPECT_TRUE(sim->returnStack().empty());
        EXPECT_EQ(sim->memory(kData + 0x20, 1)[0], 6);
        EXPECT_EQ(sim->memory(kData + 0x21, 1)[0], 0);
        theUsbApp.reset();
    }
}

TEST_F(EmulatorCoreTest, FreeRunEndsAtABreakpointAndTheCapacityRefusesMore) {
    open(14);
    load({isa::kNopWord, isa::kNopWord, isa::kNopWord, isa::gotoWord(14, 0)});
    sim->setBreakpointCapacity(1);
    _setMTPFlag(1);
    ASSERT_EQ(_ICE_SetBreakpoint(2, 16), ICE_OK);
    EXPECT_EQ(_ICE_SetBreakpoint(3, 16), ICE_BREAKPOINT_REFUSED);
    EXPECT_EQ(_ICE_SetBreakpoint(2, 16), ICE_OK);   // the same one again takes no room
    ASSERT_EQ(_ICE_Run(), ICE_OK);
    unsigned char status = 0x10;
    for (int polls = 0; status & 0x10 && polls < 20; ++polls) ASSERT_EQ(_GetICEStatus(&status), 1);
    EXPECT_FALSE(status & 0x10);
    EXPECT_EQ(word(kPcRegister), 2);
    // A program that never stops runs on until halted.
    ASSERT_EQ(_ICE_ClearBreakpoint(2, 16), ICE_OK);
    ASSERT_EQ(_ICE_Run(), ICE_OK);
    for (int polls = 0; polls < 50; ++polls) ASSERT_EQ(_GetICEStatus(&status), 1);
    EXPECT_TRUE(status & 0x10);
    ASSERT_EQ(_ICE_Halt(), ICE_OK);
    EXPECT_FALSE(sim->running());
}

TEST_F(EmulatorCoreTest, ARequestFromAnotherThreadInsideAnExchangeIsCounted) {
    open(14);
    EXPECT_EQ(word(kPcRegister), 0);
    std::thread other([&] { EXPECT_EQ(word(kPcRegister), 0); });
    other.join();
    EXPECT_EQ(sim->overlappingExchanges(), 0);
    // A reply left unread when another thread writes: two threads in one exchange.
    const Bytes status = report({4});
    ASSERT_EQ(sim->usbWrite(status.data(), status.size()), 65);
    std::thread intruder([&] { sim->usbWrite(status.data(), status.size()); });
    intruder.join();
    EXPECT_EQ(sim->overlappingExchanges(), 1);
}

}  // namespace
}  // namespace quenlor::emulink::testing
