/*
 * Checks that CTypeNameTable names a type code by its low four bits alone, so flag bits above them
 * change nothing, and that codes 9 to 15 read as "unknown" instead of indexing past the table.
 */
#include "ide/toolchain/type_names.h"

#include <gtest/gtest.h>

namespace quenlor::ide::test {
namespace {

TEST(TypeNameTableTest, LowFourBitsNameTheType) {
    const CTypeNameTable names;
    const struct {
        unsigned code;
        const char* name;
    } cases[] = {
        {0, "unknown"}, {1, "char"},  {2, "short"}, {3, "int"},     {4, "long"},
        {5, "float"},   {6, "double"}, {7, "bit"},  {8, "struct"},
        {0x81, "char"},   // signed
        {0x43, "int"},    // pointer
        {0xC8, "struct"},
        {9, "unknown"},   // no name: never past the table
        {0x0F, "unknown"},
        {0xFF, "unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(names.Name(c.code), c.name);
        // The index operator gives the same name as Name.
        EXPECT_EQ(names[c.code], c.name);
    }
}

}  // namespace
}  // namespace quenlor::ide::test
