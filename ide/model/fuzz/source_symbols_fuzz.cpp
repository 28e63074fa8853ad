// The label and function-head readers of the workspace trees on arbitrary text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ide/model/source_symbols.h"

using namespace quenlor::ide;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const bool isC : {false, true}) {
        int last = 0;
        for (const SourceSymbol& symbol : ParseSourceSymbols(text, isC)) {
            // One symbol per line at most, in line order, each a piece of its line.
            if (symbol.line <= last || symbol.text.size() > size) std::abort();
            last = symbol.line;
            if (isC && (symbol.text.empty() || symbol.text.back() != ')')) std::abort();
        }
    }
    const std::string_view first = text.substr(0, text.find('\n'));
    if (const auto label = AsmLabelText(first); label && !label->empty() && label->back() != ':') std::abort();
    IsCFunctionHead(first);
    return 0;
}
