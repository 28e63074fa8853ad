#pragma once
// The instruction encoding of the maker's 8-bit core: the table of 36
// instruction patterns that the disassembler decodes with, and the words the
// stand-in tools emit and the simulated emulator executes. One machine for
// every part of the tree; nothing else spells out an instruction word.
//
// 14-bit form: every word follows the table. 16-bit form: calls are 0xA000
// plus a 13-bit target and gotos 0xC000 plus a 13-bit target; every other
// word follows the table as in the 14-bit form.
#include <array>
#include <cstddef>
#include <cstdint>

namespace quenlor::isa {

enum class OperandForm : uint8_t { None = 0, One = 1, Two = 2 };
enum class OpcodeClass : uint8_t { FileRegister = 0, Literal = 1, Bit = 2, Control = 3 };

struct OpcodeRow {
    char mnemonic[8];
    uint16_t value;
    uint16_t mask;
    OperandForm form;
    OpcodeClass opClass;
};

// Row numbers of OpcodeTable.
enum Opcode : uint8_t {
    ADDWF, ANDWF, CLRF, CLRW, COMF, DECF, DECFSZ, INCF, INCFSZ, IORWF, MOVF, MOVWF, RLF, RRF, SUBWF, SWAPF, XORWF,
    NOP, DAW, BCF, BSF, BTFSC, BTFSS, ADDLW, ANDLW, IORLW, MOVLW, RETLW, SUBLW, XORLW, CLKWDT, RETFIE, RETURN,
    SLEEP, CALL, GOTO,
};

inline constexpr size_t kOpcodeCount = 36;

// A word matches a row when (word AND mask) equals value; the first matching
// row in this order wins.
extern const std::array<OpcodeRow, kOpcodeCount> OpcodeTable;

// Row of the first match in OpcodeTable, or -1.
int FindOpcode(uint16_t word);

// Register of the status flags and its zero bit, as the stand-in's code uses
// them.
inline constexpr uint8_t kStatusRegister = 0x03;
inline constexpr uint8_t kZeroBit = 2;

// Highest call or goto target of each form.
uint16_t maxTarget(unsigned cpuBits);

// --- Encoding ------------------------------------------------------------
// File-register rows (ADDWF to XORWF): register in bits 0-6; `toFile` sets
// bit 7 (the result goes back to the register). CLRF always has bit 7.
uint16_t fileWord(Opcode op, uint8_t file, bool toFile = true);
// Literal rows (ADDLW to XORLW).
uint16_t literalWord(Opcode op, uint8_t literal);
// Bit rows (BCF to BTFSS): register in bits 0-6, bit number in bits 7-9.
uint16_t bitWord(Opcode op, uint8_t file, uint8_t bit);
uint16_t callWord(unsigned cpuBits, uint16_t target);
uint16_t gotoWord(unsigned cpuBits, uint16_t target);
inline constexpr uint16_t kReturnWord = 0x0002;
inline constexpr uint16_t kNopWord = 0x0000;

// The run-control rule: a call word of the device's form.
bool isCallWord(unsigned cpuBits, uint16_t word);

// --- Decoding --------------------------------------------------------------
struct Instruction {
    int row = -1;            // Opcode, -1 when no row matches
    uint8_t file = 0;        // file-register and bit rows
    bool toFile = false;     // file-register rows: bit 7
    uint8_t bit = 0;         // bit rows
    uint8_t literal = 0;     // literal rows
    uint16_t target = 0;     // CALL and GOTO, in the device's form
};
Instruction decode(uint16_t word, unsigned cpuBits);

}  // namespace quenlor::isa
