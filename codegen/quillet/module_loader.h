#pragma once
// Fills the module table from a chip database.
#include <string>

#include "codegen/quillet/module_table.h"

namespace quenlor::quillet {

class CsqlitePackage;

struct LoadCounts {
    int functionModules = 0;
    int exampleProjects = 0;
};

// False when the file is missing (no message), cannot be opened or a query
// cannot be prepared (the package's message). Rows past the table's bounds
// are not read. The database is closed when this returns.
bool LoadModuleTable(CsqlitePackage& db, const std::string& path, ModuleTable& table, LoadCounts& counts);

}  // namespace quenlor::quillet
