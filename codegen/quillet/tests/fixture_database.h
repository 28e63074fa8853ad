#pragma once
// Chip databases made in the tests from SQL text.
#include <string>

namespace quenlor::quillet::testing {

// Runs `sql` on a new database at `path`; false with the SQLite message.
bool makeDatabase(const std::string& path, const std::string& sql, std::string* error = nullptr);

// The five tables with their columns in the positions the loader reads.
extern const char* const kSchema;

}  // namespace quenlor::quillet::testing
