// The disassembler on arbitrary 14-bit code words (an image read from a chip or a
// HEX file may hold anything): every word gives one printable row, and a
// word the table decodes gives its instruction text in the row.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ide/debug/disassembler.h"

using namespace quenlor::ide;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const CDisassembler disassembler;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const uint16_t word = static_cast<uint16_t>((data[i] | data[i + 1] << 8) & 0x3FFF);
        std::string text;
        const bool decoded = disassembler.DisassembleWord(word, text);
        const std::string row = DisassemblyRowText(disassembler, static_cast<uint32_t>(i / 2), word);
        if (row.empty()) std::abort();
        for (const char c : row)
            if (c < ' ' || c > '~') std::abort();
        if (decoded && (text.empty() || row.find(text) == std::string::npos)) std::abort();
    }
    return 0;
}
