/*
 * Tests the shared instruction table in two ways. It checks FindOpcode's first-match order on
 * chosen words. It also checks that every encoder's words decode back to their row and operands in
 * both the 14-bit and the 16-bit form, including the largest call and goto target.
 */
#include "isa/opcode_table.h"

#include <gtest/gtest.h>

namespace quenlor::isa {
namespace {

TEST(OpcodeTable, OrderDependentRowsMatchFirst) {
    struct Case {
        uint16_t word;
        int row;
    };
    // 0x0064 matches nothing: AND 0x3F9F leaves 0x0004, not NOP's 0, and CLKWDT needs the whole
    // word to be 0x0004. 0x3FFF falls through every earlier row to BCF.
    for (const Case c :
         {Case{0x0000, NOP}, Case{0x0020, NOP}, Case{0x0060, NOP}, Case{0x0005, DAW}, Case{0x0004, CLKWDT},
          Case{0x0064, -1}, Case{0x1885, CLRF}, Case{0x1805, CLRW}, Case{0x1905, MOVWF}, Case{0x2ABC, CALL},
          Case{0x2123, GOTO}, Case{0x3FFF, BCF}, Case{0x0612, -1}, Case{0x4000, NOP}}) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(FindOpcode(c.word), c.row);
    }
}

// Every word the encoders make decodes back to the row and operands it was
// made from, in both forms.
TEST(OpcodeTable, EncodedWordsDecodeToWhatTheyMean) {
    for (const unsigned bits : {14u, 16u}) {
        SCOPED_TRACE(bits);
        for (const Opcode op :
             {ADDWF, ANDWF, COMF, DECF, DECFSZ, INCF, INCFSZ, IORWF, MOVF, MOVWF, RLF, RRF, SUBWF, SWAPF, XORWF}) {
            // Both settings of bit 7 must survive the round trip.
            for (const bool toFile : {false, true}) {
                const Instruction in = decode(fileWord(op, 0x5A, toFile), bits);
                EXPECT_EQ(in.row, op) << OpcodeTable[op].mnemonic;
                EXPECT_EQ(in.file, 0x5A);
                EXPECT_EQ(in.toFile, toFile);
            }
        }
        EXPECT_EQ(decode(fileWord(CLRF, 0x21), bits).row, CLRF);
        EXPECT_EQ(decode(fileWord(CLRF, 0x21), bits).file, 0x21);
        for (const Opcode op : {ADDLW, ANDLW, IORLW, MOVLW, RETLW, SUBLW, XORLW}) {
            const Instruction in = decode(literalWord(op, 0xC3), bits);
            EXPECT_EQ(in.row, op) << OpcodeTable[op].mnemonic;
            EXPECT_EQ(in.literal, 0xC3);
        }
        for (const Opcode op : {BCF, BSF, BTFSC, BTFSS}) {
            const Instruction in = decode(bitWord(op, kStatusRegister, kZeroBit), bits);
            EXPECT_EQ(in.row, op) << OpcodeTable[op].mnemonic;
            EXPECT_EQ(in.file, kStatusRegister);
            EXPECT_EQ(in.bit, kZeroBit);
        }
        // The largest target checks that no bit of the field is lost: 0x7FF in the 14-bit form and
        // 0x1FFF in the 16-bit form.
        const uint16_t far = maxTarget(bits);
        EXPECT_EQ(decode(callWord(bits, far), bits).row, CALL);
        EXPECT_EQ(decode(callWord(bits, far), bits).target, far);
        EXPECT_EQ(decode(gotoWord(bits, far), bits).row, GOTO);
        EXPECT_EQ(decode(gotoWord(bits, far), bits).target, far);
        EXPECT_TRUE(isCallWord(bits, callWord(bits, 0x123)));
        EXPECT_FALSE(isCallWord(bits, gotoWord(bits, 0x123)));
        EXPECT_EQ(decode(kReturnWord, bits).row, RETURN);
    }
    // The run-control rule of each form.
    EXPECT_EQ(callWord(16, 0x0123), 0xA123);
    // The 14-bit call keeps the table's 0x2800: 0x2800 | 0x123 = 0x2923.
    EXPECT_EQ(callWord(14, 0x0123), 0x2923);
    // A 14-bit call word is no call in the 16-bit form, and a 16-bit goto word is no call in the
    // 14-bit form.
    EXPECT_FALSE(isCallWord(16, 0x2923));
    EXPECT_FALSE(isCallWord(14, 0xC123));
}

}  // namespace
}  // namespace quenlor::isa
