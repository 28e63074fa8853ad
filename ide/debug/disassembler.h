#pragma once
// Instruction text of the core's 14-bit words, over the tree's one
// instruction table. Words of other widths are masked to 14 bits by the
// caller before they come here.
#include <cstdint>
#include <string>

namespace quenlor::ide {

class CDisassembler {
public:
    // Every word has a text: one that matches no pattern gives "DW 0x..".
    bool DisassembleWord(uint16_t word, std::string& text) const;
};

// One row of the disassembly window: address, word and instruction text.
std::string DisassemblyRowText(const CDisassembler& disassembler, uint32_t address, uint16_t word);

}  // namespace quenlor::ide
