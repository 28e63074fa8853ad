/*
 * Creates chip databases for the tests by running SQL text on a new file. Unlike CsqlitePackage,
 * it opens the file for writing and creates it, then closes it before returning, so the loader
 * later opens a finished file.
 */
#include "codegen/quillet/tests/fixture_database.h"

#include <sqlite3.h>

namespace quenlor::quillet::testing {

// The column order fixes the positions the loader reads; the names only label them.
const char* const kSchema =
    "CREATE TABLE ChipModules (ID INTEGER, Name TEXT);"
    "CREATE TABLE ChipExamples (ID INTEGER, ModuleID INTEGER, Example TEXT);"
    "CREATE TABLE ConfigItems (ID INTEGER, ModuleID INTEGER, Name TEXT, DefaultValue TEXT, Kind INTEGER,"
    " MaxValue TEXT, GroupName TEXT);"
    "CREATE TABLE TextDetail (ID INTEGER, ConfigItemID INTEGER, ModuleID INTEGER, OptionIndex INTEGER, Text TEXT);"
    "CREATE TABLE ParamDetail (ID INTEGER, ConfigItemID INTEGER, TextDetailID INTEGER, ModuleID INTEGER, Note TEXT,"
    " Placeholder TEXT, Value TEXT);";

bool makeDatabase(const std::string& path, const std::string& sql, std::string* error) {
    sqlite3* db = nullptr;
    // The handle is closed below even when opening fails, since SQLite may still return one.
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    char* message = nullptr;
    // sqlite3_exec runs the statements in order and stops at the first failing one; earlier
    // statements stay applied.
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    // The exec message is preferred; if there is none, sqlite3_errmsg gives the open failure.
    if (rc != SQLITE_OK && error) *error = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    sqlite3_close(db);
    return rc == SQLITE_OK;
}

}  // namespace quenlor::quillet::testing
