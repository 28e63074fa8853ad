#pragma once
// Names of the C types a symbol's type code stands for, as the debug windows
// show them. Each module that shows type names keeps its own table.
#include <array>
#include <cstddef>
#include <string_view>

namespace quenlor::ide {

class CTypeNameTable {
public:
    static constexpr size_t kCount = 9;

    // The name of the type code's low four bits; codes 9 to 15 have none and
    // read as "unknown".
    std::string_view Name(unsigned typeCode) const {
        const unsigned index = typeCode & 0x0F;
        return index < kCount ? kNames[index] : kNames[0];
    }
    std::string_view operator[](unsigned typeCode) const { return Name(typeCode); }

private:
    static constexpr std::array<std::string_view, kCount> kNames = {
        "unknown", "char", "short", "int", "long", "float", "double", "bit", "struct"};
};

}  // namespace quenlor::ide
