/*
 * Defines the instruction table and the encoders and decoder built on it. The encoders OR operand
 * fields into a row's value. FindOpcode scans the rows in order and takes the first whose mask and
 * value match, and decode then reads the operand fields by that row's class. In the 16-bit form,
 * call and goto words are recognized by their top three bits before the table is consulted.
 */
#include "isa/opcode_table.h"

namespace quenlor::isa {

namespace {
// One-letter aliases keep each table row short.
constexpr OperandForm N = OperandForm::None, O = OperandForm::One, T = OperandForm::Two;
constexpr OpcodeClass F = OpcodeClass::FileRegister, L = OpcodeClass::Literal, B = OpcodeClass::Bit,
                      C = OpcodeClass::Control;
constexpr uint16_t kCall16 = 0xA000, kGoto16 = 0xC000, kForm16Mask = 0xE000, kTarget16 = 0x1FFF, kTarget14 = 0x7FF;
}  // namespace

// The row order must follow the Opcode enum, which gives each row's index.
const std::array<OpcodeRow, kOpcodeCount> OpcodeTable = {{
    {"ADDWF", 0x1E00, 0x3F00, T, F},  {"ANDWF", 0x1C00, 0x3F00, T, F},  {"CLRF", 0x1880, 0x3F80, O, F},
    {"CLRW", 0x1800, 0x3F80, N, F},   {"COMF", 0x1000, 0x3F00, T, F},   {"DECF", 0x1A00, 0x3F00, T, F},
    {"DECFSZ", 0x1200, 0x3F00, T, F}, {"INCF", 0x1300, 0x3F00, T, F},   {"INCFSZ", 0x1600, 0x3F00, T, F},
    {"IORWF", 0x1D00, 0x3F00, T, F},  {"MOVF", 0x1100, 0x3F00, T, F},   {"MOVWF", 0x1900, 0x3F00, T, F},
    {"RLF", 0x1400, 0x3F00, T, F},    {"RRF", 0x1500, 0x3F00, T, F},    {"SUBWF", 0x1B00, 0x3F00, T, F},
    {"SWAPF", 0x1700, 0x3F00, T, F},  {"XORWF", 0x1F00, 0x3F00, T, F},  {"NOP", 0x0000, 0x3F9F, N, F},
    {"DAW", 0x0005, 0x3FFF, N, F},    {"BCF", 0x3C00, 0x3C00, T, B},    {"BSF", 0x3800, 0x3C00, T, B},
    {"BTFSC", 0x3400, 0x3C00, T, B},  {"BTFSS", 0x3000, 0x3C00, T, B},  {"ADDLW", 0x0800, 0x3F00, O, L},
    {"ANDLW", 0x0E00, 0x3F00, O, L},  {"IORLW", 0x0F00, 0x3F00, O, L},  {"MOVLW", 0x0400, 0x3F00, O, L},
    {"RETLW", 0x0100, 0x3F00, O, L},  {"SUBLW", 0x0A00, 0x3F00, O, L},  {"XORLW", 0x0D00, 0x3F00, O, L},
    {"CLKWDT", 0x0004, 0x3FFF, N, C}, {"RETFIE", 0x0001, 0x3FFF, N, C}, {"RETURN", 0x0002, 0x3FFF, N, C},
    {"SLEEP", 0x0003, 0x3FFF, N, C},  {"CALL", 0x2800, 0x3800, O, C},   {"GOTO", 0x2000, 0x3800, O, C},
}};

int FindOpcode(uint16_t word) {
    for (size_t i = 0; i < OpcodeTable.size(); ++i)
        if ((word & OpcodeTable[i].mask) == OpcodeTable[i].value) return static_cast<int>(i);
    return -1;
}

uint16_t maxTarget(unsigned cpuBits) { return cpuBits == 16 ? kTarget16 : kTarget14; }

uint16_t fileWord(Opcode op, uint8_t file, bool toFile) {
    const uint16_t base = OpcodeTable[op].value;
    // CLRW takes no register, and CLRF's value already carries bit 7, so toFile is not consulted
    // for either.
    if (op == CLRF || op == CLRW) return static_cast<uint16_t>(base | (op == CLRF ? (file & 0x7F) : 0));
    // For example, ADDWF on register 0x5A with toFile set gives 0x1E00 | 0x80 | 0x5A = 0x1EDA.
    return static_cast<uint16_t>(base | (toFile ? 0x80 : 0) | (file & 0x7F));
}

uint16_t literalWord(Opcode op, uint8_t literal) { return static_cast<uint16_t>(OpcodeTable[op].value | literal); }

uint16_t bitWord(Opcode op, uint8_t file, uint8_t bit) {
    // For example, BCF on register 0x03, bit 2, gives 0x3C00 | 0x100 | 0x03 = 0x3D03.
    return static_cast<uint16_t>(OpcodeTable[op].value | ((bit & 7) << 7) | (file & 0x7F));
}

uint16_t callWord(unsigned cpuBits, uint16_t target) {
    // Targets are masked to the form's width, so a larger target wraps; a 14-bit CALL to 0x123 is
    // 0x2800 | 0x123 = 0x2923.
    return cpuBits == 16 ? static_cast<uint16_t>(kCall16 | (target & kTarget16))
                         : static_cast<uint16_t>(OpcodeTable[CALL].value | (target & kTarget14));
}

uint16_t gotoWord(unsigned cpuBits, uint16_t target) {
    return cpuBits == 16 ? static_cast<uint16_t>(kGoto16 | (target & kTarget16))
                         : static_cast<uint16_t>(OpcodeTable[GOTO].value | (target & kTarget14));
}

bool isCallWord(unsigned cpuBits, uint16_t word) {
    return cpuBits == 14 ? (word & OpcodeTable[CALL].mask) == OpcodeTable[CALL].value : (word & kForm16Mask) == kCall16;
}

Instruction decode(uint16_t word, unsigned cpuBits) {
    Instruction in;
    // Checked before the table, so these words never reach FindOpcode in the 16-bit form.
    if (cpuBits == 16 && ((word & kForm16Mask) == kCall16 || (word & kForm16Mask) == kGoto16)) {
        in.row = (word & kForm16Mask) == kCall16 ? CALL : GOTO;
        in.target = word & kTarget16;
        return in;
    }
    in.row = FindOpcode(word);
    if (in.row < 0) return in;
    switch (OpcodeTable[in.row].opClass) {
        case OpcodeClass::FileRegister:
            in.file = word & 0x7F;
            in.toFile = (word & 0x80) != 0;
            break;
        case OpcodeClass::Bit:
            in.file = word & 0x7F;
            in.bit = (word >> 7) & 7;
            break;
        case OpcodeClass::Literal:
            in.literal = word & 0xFF;
            break;
        // CALL and GOTO read their 11-bit target here; the other control rows fill target from the
        // same bits.
        case OpcodeClass::Control:
            in.target = word & kTarget14;
            break;
    }
    return in;
}

}  // namespace quenlor::isa
