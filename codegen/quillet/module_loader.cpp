/*
 * Reads a chip database into the fixed module table through the package's prepare, step and column
 * calls. Module rows are walked in order, and for each one its example strings and configuration
 * items are read through a reused statement slot. Each item's options and their parameters come
 * from two more slots nested inside that loop. Every query stops at kRecordBound rows and the
 * module loop at kModuleCount, so extra rows are left unread. LoadModuleTable clears its outputs
 * before the load and again after a failed one, so callers see either the rows read or an empty
 * table with zero counts.
 */
#include "codegen/quillet/module_loader.h"

#include <sqlite3.h>

#include <memory>

#include "codegen/quillet/sqlite_package.h"
#include "platform/file_io.h"

namespace quenlor::quillet {

namespace {

// A copy of a column value, bound later with the type it was read with: an
// identifier stored as a whole number is compared as a number.
struct ValueFree {
    void operator()(sqlite3_value* v) const { sqlite3_value_free(v); }
};
using ValueCopy = std::unique_ptr<sqlite3_value, ValueFree>;

// A column value lasts only until its statement moves on; the duplicate keeps the identifier
// usable for the whole iteration, whatever the source statement does next.
ValueCopy columnValue(sqlite3_stmt* statement, int column) {
    return ValueCopy(sqlite3_value_dup(sqlite3_column_value(statement, column)));
}

// The four statement slots: module rows, the module's own rows, option rows
// and parameter rows. All are finalized on every way out.
struct Slots {
    explicit Slots(CsqlitePackage& db) : db(db) {}
    // Runs on load's early returns, so every statement is finalized before LoadModuleTable closes
    // the connection.
    ~Slots() {
        for (sqlite3_stmt*& s : slot)
            if (s) db.Finalize(s), s = nullptr;
    }
    CsqlitePackage& db;
    sqlite3_stmt* slot[4] = {};
};

bool prepareFor(CsqlitePackage& db, const char* text, sqlite3_stmt** slot, const ValueCopy& id) {
    if (!db.Prepare(text, slot)) return false;
    // A failed copy (out of memory) binds NULL, which selects nothing.
    if (id) sqlite3_bind_value(*slot, 1, id.get());
    return true;
}

// Used for the option ID, which is read with ColumnInt and so always binds as an integer.
bool prepareFor(CsqlitePackage& db, const char* text, sqlite3_stmt** slot, int32_t id) {
    if (!db.Prepare(text, slot)) return false;
    sqlite3_bind_int(*slot, 1, id);
    return true;
}

}  // namespace

namespace {

bool load(CsqlitePackage& db, const std::string& path, ModuleTable& table, LoadCounts& counts) {
    if (!fileExists(path)) return false;
    if (!db.Open(path)) return false;
    Slots s(db);
    sqlite3_stmt** modules = &s.slot[0];
    sqlite3_stmt** own = &s.slot[1];
    sqlite3_stmt** options = &s.slot[2];
    sqlite3_stmt** params = &s.slot[3];
    if (!db.Prepare("select * from ChipModules", modules)) return false;

    // Entry i takes the i-th module row, and at most kModuleCount rows are read.
    for (int i = 0; i < kModuleCount && db.Step(*modules); ++i) {
        const ValueCopy moduleId = columnValue(*modules, 0);
        QuilletModule& entry = table[i];
        entry.name = db.ColumnText(*modules, 1);
        // An empty name leaves this entry empty, which marks the table's end for readers such as
        // the dialog, and no later module row is read.
        if (entry.name.empty()) break;

        if (!prepareFor(db, "select * from ChipExamples where ModuleID = ?", own, moduleId)) return false;
        while (static_cast<int>(entry.examples.size()) < kRecordBound && db.Step(*own))
            entry.examples.push_back(db.ColumnText(*own, 2));
        // Only the first example string decides: "\Demo" makes an example project, while no
        // examples or any other first string counts as a function module.
        if (!entry.examples.empty() && entry.examples[0].starts_with('\\')) {
            entry.exampleFlag = 1;
            ++counts.exampleProjects;
        } else {
            ++counts.functionModules;
        }

        if (!prepareFor(db, "select * from ConfigItems where ModuleID = ?", own, moduleId)) return false;
        while (static_cast<int>(entry.items.size()) < kRecordBound && db.Step(*own)) {
            const ValueCopy itemId = columnValue(*own, 0);
            ConfigItem item;
            // Column indexes assume the ConfigItems layout ID, ModuleID, Name, DefaultValue, Kind,
            // MaxValue, GroupName.
            item.name = db.ColumnText(*own, 2);
            item.defaultValue = db.ColumnText(*own, 3);
            item.kind = db.ColumnInt(*own, 4);
            item.maximum = db.ColumnText(*own, 5);
            item.groupName = db.ColumnText(*own, 6);
            // Any kind other than Value, including numbers outside the enum, takes the option
            // path.
            if (item.kind != Value) {
                if (!prepareFor(db, "select * from TextDetail where ConfigItemID = ?", options, itemId)) return false;
                while (static_cast<int>(item.options.size()) < kRecordBound && db.Step(*options)) {
                    ItemOption option;
                    option.text = db.ColumnText(*options, 4);
                    const int32_t optionId = db.ColumnInt(*options, 0);
                    // Parameters belong to the option row through TextDetailID, not to the item.
                    if (!prepareFor(db, "select * from ParamDetail where TextDetailID = ?", params, optionId))
                        return false;
                    while (static_cast<int>(option.params.size()) < kRecordBound && db.Step(*params))
                        option.params.push_back({db.ColumnText(*params, 6), db.ColumnText(*params, 5)});
                    item.options.push_back(std::move(option));
                }
            } else {
                if (!prepareFor(db, "select * from ParamDetail where ConfigItemID = ?", params, itemId)) return false;
                // Only the first parameter row of a Value item is used, and only its placeholder;
                // with no row it is empty.
                std::string placeholder = db.Step(*params) ? db.ColumnText(*params, 5) : std::string();
                // One option with empty text holding one parameter with an empty value, which is
                // where valuePlaceholder() looks.
                item.options.push_back({{}, {{{}, std::move(placeholder)}}});
            }
            entry.items.push_back(std::move(item));
        }
    }
    // Finalize before closing, so the connection really goes now.
    for (sqlite3_stmt*& st : s.slot)
        if (st) db.Finalize(st), st = nullptr;
    db.Close();
    return true;
}

}  // namespace

bool LoadModuleTable(CsqlitePackage& db, const std::string& path, ModuleTable& table, LoadCounts& counts) {
    // Reset first, so a call never mixes with a table from an earlier call.
    table = ModuleTable{};
    counts = {};
    if (load(db, path, table, counts)) return true;
    // What was read before the failure goes with it.
    db.Close();
    table = ModuleTable{};
    counts = {};
    return false;
}

}  // namespace quenlor::quillet
