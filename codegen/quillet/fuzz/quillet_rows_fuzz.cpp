// The code generator on arbitrary chip database rows and example strings.
// The input, split at NUL bytes, fills the text and number columns of a
// database of the chip's schema (two modules, one an example project), which
// the wizard's loader reads; every loaded module's substitutions are then
// collected from dialog values taken from the input and applied to its code
// template, and every example string is resolved against the chip's folder.
// The table stays within its bounds and no example path leaves the folder.
#include <sqlite3.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/quillet/module_loader.h"
#include "codegen/quillet/sqlite_package.h"
#include "codegen/quillet/substitution.h"
#include "platform/paths.h"
#include "platform/string_util.h"
#include "platform/temp_files.h"

using namespace quenlor;
using namespace quenlor::quillet;

namespace {

// Aborting turns a failed property into a crash that the fuzzer reports along with the input that
// caused it.
void check(bool condition) {
    if (!condition) std::abort();
}

// Hands out the input's NUL-separated pieces in turn and wraps to the first after the last, so any
// input, however short, feeds every column and dialog value the run asks for; which piece lands
// where depends only on the order of calls.
class Fields {
public:
    // The loop runs one past the end so the last piece is kept without a closing NUL: "a\0b" gives
    // "a" and "b", "a\0" gives "a" and "", and empty input gives one empty piece, so fields_ is
    // never empty and the modulo in text() never divides by zero.
    explicit Fields(std::string_view input) {
        size_t start = 0;
        for (size_t i = 0; i <= input.size(); ++i) {
            if (i == input.size() || input[i] == '\0') {
                fields_.emplace_back(input.substr(start, i - start));
                start = i + 1;
            }
        }
    }
    std::string text() { return fields_[next_++ % fields_.size()]; }
    // Only the first byte counts, reduced to 0..7: "A" (65) gives 1, and an empty piece gives 0.
    int number() {
        const std::string t = text();
        return t.empty() ? 0 : static_cast<unsigned char>(t[0]) % 8;
    }

private:
    std::vector<std::string> fields_;
    size_t next_ = 0;
};

// The const methods still advance the shared Fields through the reference member, so every query
// takes a fresh piece; Selection ranges -1..6, with -1 for an empty piece, and RowCount ranges
// 0..7.
class FieldValues final : public DialogValues {
public:
    explicit FieldValues(Fields& fields) : fields_(fields) {}
    std::string EditText(int) const override { return fields_.text(); }
    int Selection(int) const override { return fields_.number() - 1; }
    int RowCount() const override { return fields_.number(); }
    std::string CellText(int, int) const override { return fields_.text(); }

private:
    Fields& fields_;
};

// Binds all numbers first and the texts after them, so each statement must list its integer
// columns before its text columns, as the inserts below do; it succeeds only when the step runs to
// SQLITE_DONE.
bool exec(sqlite3* db, const char* sql, std::vector<std::string> texts, std::vector<int> numbers) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return false;
    int at = 1;
    for (const int n : numbers) sqlite3_bind_int(statement, at++, n);
    for (const std::string& t : texts)
        sqlite3_bind_text(statement, at++, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
    const bool done = sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_finalize(statement);
    return done;
}

// Builds, in one transaction, two modules, each with three example strings (IDs 10-12 and 20-22),
// three items (IDs 100-102 and 200-202) and two options per item; textId counts on across both
// modules from 1 to 12 and is the ID of both an option row and its parameter row.
bool makeDatabase(const std::string& path, Fields& f) {
    ::unlink(path.c_str());
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(db,
                            "BEGIN;"
                            "CREATE TABLE ChipModules (ID INTEGER PRIMARY KEY, Name TEXT);"
                            "CREATE TABLE ChipExamples (ID INTEGER PRIMARY KEY, ModuleID INTEGER, Example TEXT);"
                            "CREATE TABLE ConfigItems (ID INTEGER PRIMARY KEY, ModuleID INTEGER, Name TEXT,"
                            " DefaultValue TEXT, Kind INTEGER, MaxValue TEXT, GroupName TEXT);"
                            "CREATE TABLE TextDetail (ID INTEGER PRIMARY KEY, ConfigItemID INTEGER, ModuleID INTEGER,"
                            " OptionIndex INTEGER, Text TEXT);"
                            "CREATE TABLE ParamDetail (ID INTEGER PRIMARY KEY, ConfigItemID INTEGER, TextDetailID"
                            " INTEGER, ModuleID INTEGER, Note TEXT, Placeholder TEXT, Value TEXT);",
                            nullptr, nullptr, nullptr) == SQLITE_OK;
    int textId = 1;
    for (int module = 1; ok && module <= 2; ++module) {
        // The name comes from the input, and an empty one ends the loader's table at this row.
        ok = exec(db, "INSERT INTO ChipModules VALUES (?, ?)", {f.text()}, {module});
        for (int e = 0; ok && e < 3; ++e)
            ok = exec(db, "INSERT INTO ChipExamples VALUES (?, ?, ?)", {f.text()}, {module * 10 + e, module});
        for (int item = 0; ok && item < 3; ++item) {
            const int itemId = module * 100 + item;
            // The kind is 0..3, so besides the three enum kinds it also produces 3, which the
            // loader sends down its non-Value path.
            ok = exec(db,
                      "INSERT INTO ConfigItems (ID, ModuleID, Kind, Name, DefaultValue, MaxValue, GroupName)"
                      " VALUES (?, ?, ?, ?, ?, ?, ?)",
                      {f.text(), f.text(), f.text(), f.text()}, {itemId, module, f.number() % 4});
            for (int option = 0; ok && option < 2; ++option, ++textId) {
                ok = exec(db, "INSERT INTO TextDetail VALUES (?, ?, ?, ?, ?)", {f.text()},
                          {textId, itemId, module, option});
                ok = ok && exec(db, "INSERT INTO ParamDetail VALUES (?, ?, ?, ?, ?, ?, ?)",
                                {f.text(), f.text(), f.text()}, {textId, itemId, textId, module});
            }
        }
    }
    // After any earlier failure COMMIT is skipped, and closing the connection rolls back the open
    // transaction.
    ok = ok && sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Static, so the temporary folder is made once per process and shared by all runs.
struct Setup {
    ScopedTempDir dir{"fuzz"};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    // Pieces are used in call order: database columns first, then dialog values, then suffix
    // choices, all from the same cycling sequence.
    Fields fields(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::string path = joinPath(setup.dir.path(), "chip.db");
    if (!makeDatabase(path, fields)) return 0;

    // Package messages are dropped.
    CsqlitePackage db([](const std::string&) {});
    ModuleTable table;
    LoadCounts counts;
    if (!LoadModuleTable(db, path, table, counts)) return 0;
    check(counts.functionModules + counts.exampleProjects <= kModuleCount);
    const std::string chipFolder = joinPath(setup.dir.path(), "QN14F02");
    FieldValues values(fields);
    for (const QuilletModule& module : table) {
        check(module.items.size() <= static_cast<size_t>(kRecordBound));
        check(module.examples.size() <= static_cast<size_t>(kRecordBound));
        const SubstitutionList list = CollectSubstitutions(module, values);
        check(list.pairs.size() <= static_cast<size_t>(kMaxPairs));
        // The result is discarded; the call only runs the first template through the list.
        if (!module.examples.empty()) (void)ApplySubstitutions(module.examples[0], list);
        for (const std::string& example : module.examples) {
            // The tail is the program's own (the chip's name and a suffix).
            const std::string resolved = ChipDataPath(chipFolder, example, fields.number() % 2 ? "QN14F02.pdf" : "");
            // Either the path is refused with an empty result, or it stays under the chip folder
            // with no parent step.
            check(resolved.empty() || (resolved.rfind(chipFolder, 0) == 0 && resolved.find("/../") == std::string::npos));
        }
        // Every name, even an empty one, must give the two-byte little-endian mark followed by
        // whole code units.
        const std::string utf16 = Utf16LeWithMark(module.name);
        check(utf16.size() % 2 == 0 && utf16.rfind("\xFF\xFE", 0) == 0);
    }
    return 0;
}
