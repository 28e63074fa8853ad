/*
 * Turns one 14-bit code word into instruction text through the shared opcode table, printing
 * operands by class and form, and builds a window row of address, word and that text on top of it.
 */
#include "ide/debug/disassembler.h"

#include <cstdio>

#include "isa/opcode_table.h"

namespace quenlor::ide {

namespace {

// Prints into a 48-byte buffer; snprintf cuts longer text at 47 characters.
template <class... Args>
std::string format(const char* pattern, Args... args) {
    char text[48];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

}  // namespace

bool CDisassembler::DisassembleWord(uint16_t word, std::string& text) const {
    using isa::OpcodeClass;
    using isa::OperandForm;
    const unsigned w = word;
    // This fallback stays for a word the table does not find and for any class and form pair the
    // switch leaves alone, so every path returns true.
    text = format("DW 0x%X", w);
    const int row = isa::FindOpcode(word);
    if (row < 0) return true;
    const isa::OpcodeRow& op = isa::OpcodeTable[static_cast<size_t>(row)];
    const char* name = op.mnemonic;
    // Operands are printed masked in place, not shifted.
    switch (op.opClass) {
        case OpcodeClass::Control:
            if (op.form == OperandForm::None) text = name;
            else if (op.form == OperandForm::One) text = format("%s  0x%X", name, w & 0x7FF);
            break;
        case OpcodeClass::Literal:
            if (op.form == OperandForm::One) text = format("%s  0x%X", name, w & 0xFF);
            break;
        case OpcodeClass::Bit:
            // Only BCF with both fields all ones swaps the masked 0x7F and 0x380 for 0xFF and 7.
            if (op.form != OperandForm::Two) break;
            // The all-ones word of erased memory.
            if (row == isa::BCF && (w & 0x7F) == 0x7F && (w & 0x380) == 0x380)
                text = format("%s  0x%X, 0x%X", name, 0xFFu, 7u);
            else
                text = format("%s  0x%X, 0x%X", name, w & 0x7F, w & 0x380);
            break;
        case OpcodeClass::FileRegister:
            if (op.form == OperandForm::None) text = name;
            else if (op.form == OperandForm::One) text = format("%s  0x%X", name, w & 0x7F);
            else text = format("%s  0x%X, 0x%X", name, w & 0x7F, w & 0x80);
            break;
    }
    return true;
}

std::string DisassemblyRowText(const CDisassembler& disassembler, uint32_t address, uint16_t word) {
    std::string instruction;
    disassembler.DisassembleWord(word, instruction);
    char head[24];
    std::snprintf(head, sizeof head, "%04X  %04X  ", address, unsigned(word));
    return head + instruction;
}

}  // namespace quenlor::ide
