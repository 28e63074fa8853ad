/*
 * Tests how LoadModuleTable fills the module table from a chip database made with the fixture's
 * schema and rows, and how CsqlitePackage reports an open failure. The fixture makes each
 * database, loads it through a CsqlitePackage whose message sink collects the messages, and checks
 * that the database is closed afterwards. The cases cover the order rows are read in, the matching
 * of identifiers by type, the bounds on counts, and how failures end a load.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codegen/quillet/module_loader.h"
#include "codegen/quillet/sqlite_package.h"
#include "codegen/quillet/tests/fixture_database.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/temp_files.h"

namespace quenlor::quillet {
namespace {

using testing::kSchema;
using testing::makeDatabase;

class ModuleLoaderTest : public ::testing::Test {
protected:
    // Loads a database made from the schema and `rows`.
    bool load(const std::string& rows, const char* schema = kSchema) {
        std::string error;
        EXPECT_TRUE(makeDatabase(path, std::string(schema) + rows, &error)) << error;
        return loadFile(path);
    }
    bool loadFile(const std::string& file) {
        // Each load uses a new package whose messages collect in the fixture's list.
        CsqlitePackage db([this](const std::string& text) { messages.push_back(text); });
        const bool ok = LoadModuleTable(db, file, table, counts);
        // The loader must close the database whether it succeeds or fails.
        EXPECT_FALSE(db.isOpen());
        return ok;
    }

    ScopedTempDir dir;
    std::string path = joinPath(dir.path(), "chip.db");
    ModuleTable table;
    LoadCounts counts;
    std::vector<std::string> messages;
};

TEST_F(ModuleLoaderTest, FillsTheTableInDatabaseOrder) {
    ASSERT_TRUE(load(
        "INSERT INTO ChipModules VALUES (1, 'Timer'), (2, 'Blink'), (3, 'Bare');"
        "INSERT INTO ChipExamples VALUES (1, 1, 'T0 = #T0PS;'), (2, 1, 'unused'),"
        " (3, 2, '\\Blink'), (4, 2, '\\Blink\\Blink.vxp'), (5, 2, '\\Blink\\main.c');"
        "INSERT INTO ConfigItems VALUES (10, 1, 'Reload', '6', 0, '255', 'Timer'),"
        " (11, 1, 'Prescaler', '1', 1, '', 'Timer'), (12, 1, 'Pins', '', 2, '', ''),"
        " (13, 1, 'Plain', '', 1, '', 'Other'), (14, 1, 'Unnamed', 'x', 0, '', 'Other');"
        "INSERT INTO TextDetail VALUES (100, 11, 1, 0, '1:2'), (101, 11, 1, 1, '1:4'), (102, 13, 1, 0, 'none'),"
        " (103, 12, 1, 0, 'RB0'), (104, 12, 1, 1, 'RB1');"
        "INSERT INTO ParamDetail VALUES (1, 10, NULL, 1, '', 'T0INIT', ''), (2, 10, NULL, 1, '', 'SECOND', ''),"
        " (3, 11, 100, 1, '', 'T0PS', '0x00'), (4, 11, 100, 1, '', 'T0EN', '1'), (5, 11, 101, 1, '', 'T0PS', '0x01'),"
        " (6, 12, 103, 1, '', 'PB', '0x01'), (7, 12, 104, 1, '', 'PB', '0x02');"));
    EXPECT_TRUE(messages.empty());
    // Timer and Bare count as function modules, and Blink is the single example project.
    EXPECT_EQ(counts.functionModules, 2);
    EXPECT_EQ(counts.exampleProjects, 1);

    const QuilletModule& timer = table[0];
    EXPECT_EQ(timer.name, "Timer");
    EXPECT_EQ(timer.exampleFlag, 0);
    EXPECT_EQ(timer.examples, (std::vector<std::string>{"T0 = #T0PS;", "unused"}));
    ASSERT_EQ(timer.items.size(), 5u);
    const ConfigItem& reload = timer.items[0];
    EXPECT_EQ(reload.name, "Reload");
    EXPECT_EQ(reload.defaultValue, "6");
    EXPECT_EQ(reload.maximum, "255");
    EXPECT_EQ(reload.kind, Value);
    EXPECT_EQ(reload.groupName, "Timer");
    // Item 10 has two parameter rows without an option; only the first names the placeholder.
    EXPECT_EQ(reload.valuePlaceholder(), "T0INIT");   // the first row only
    const ConfigItem& prescaler = timer.items[1];
    EXPECT_EQ(prescaler.kind, Choice);
    ASSERT_EQ(prescaler.options.size(), 2u);
    EXPECT_EQ(prescaler.options[0].text, "1:2");
    ASSERT_EQ(prescaler.options[0].params.size(), 2u);
    // The option's parameters keep database order: T0PS, then T0EN.
    EXPECT_EQ(prescaler.options[0].params[1].placeholder, "T0EN");
    EXPECT_EQ(prescaler.options[0].params[1].value, "1");
    EXPECT_EQ(prescaler.options[1].params.size(), 1u);
    EXPECT_EQ(timer.items[2].kind, BitList);
    EXPECT_EQ(timer.items[2].options[1].params[0].value, "0x02");
    // A choice without parameters, a value item without its placeholder row.
    ASSERT_EQ(timer.items[3].options.size(), 1u);
    EXPECT_TRUE(timer.items[3].options[0].params.empty());
    EXPECT_EQ(timer.items[4].valuePlaceholder(), "");

    const QuilletModule& blink = table[1];
    EXPECT_EQ(blink.exampleFlag, 1);
    EXPECT_EQ(blink.examples.size(), 3u);
    // No example rows: a function module with an empty template.
    EXPECT_EQ(table[2].name, "Bare");
    EXPECT_EQ(table[2].exampleFlag, 0);
    EXPECT_TRUE(table[2].examples.empty());
    // The table has a fixed size, so entries past the last module are present with empty names.
    EXPECT_TRUE(table[3].name.empty());
}

// Identifiers are bound with the type they were read with: in columns
// without a type an integer matches only an integer, a text only a text.
TEST_F(ModuleLoaderTest, IdentifiersKeepTheirTypeInUntypedColumns) {
    // In columns with no declared type SQLite converts nothing, so the integer 1 and the text '1'
    // compare unequal.
    ASSERT_TRUE(load("INSERT INTO ChipModules VALUES (1, 'Number'), ('m2', 'Text');"
                     "INSERT INTO ChipExamples VALUES (1, 1, 'one'), (2, '1', 'not mine'), (3, 'm2', 'two');"
                     "INSERT INTO ConfigItems VALUES (7, 1, 'Choice', '0', 1, '', 'G'),"
                     " ('7', 1, 'Stray', '', 0, '', 'G');"
                     "INSERT INTO TextDetail VALUES (70, 7, 1, 0, 'first'), (71, '7', 1, 1, 'not mine');"
                     "INSERT INTO ParamDetail VALUES (1, 7, 70, 1, '', 'KEY', 'v'), (2, 7, '70', 1, '', 'NO', 'x');",
                     "CREATE TABLE ChipModules (ID, Name);"
                     "CREATE TABLE ChipExamples (ID, ModuleID, Example);"
                     "CREATE TABLE ConfigItems (ID, ModuleID, Name, DefaultValue, Kind, MaxValue, GroupName);"
                     "CREATE TABLE TextDetail (ID, ConfigItemID, ModuleID, OptionIndex, Text);"
                     "CREATE TABLE ParamDetail (ID, ConfigItemID, TextDetailID, ModuleID, Note, Placeholder, Value);"));
    EXPECT_EQ(table[0].examples, std::vector<std::string>{"one"});
    EXPECT_EQ(table[1].examples, std::vector<std::string>{"two"});
    ASSERT_EQ(table[0].items.size(), 2u);
    ASSERT_EQ(table[0].items[0].options.size(), 1u);
    ASSERT_EQ(table[0].items[0].options[0].params.size(), 1u);
    EXPECT_EQ(table[0].items[0].options[0].params[0].placeholder, "KEY");
}

TEST_F(ModuleLoaderTest, StopsAtAnEmptyNameAndAtTheBounds) {
    std::string rows = "INSERT INTO ChipModules VALUES (1, 'A'), (2, ''), (3, 'C');";
    // An empty name ends the read: 'C' comes after it and is never loaded.
    ASSERT_TRUE(load(rows));
    EXPECT_EQ(table[0].name, "A");
    EXPECT_TRUE(table[1].name.empty());
    EXPECT_TRUE(table[2].name.empty());

    // 25 modules; module 1 with 40 example strings and 40 items, item 1 with
    // 40 options, option 1 with 40 parameters.
    ASSERT_TRUE(removeTree(path));
    // The old file was removed first, since the schema's CREATE TABLE statements would fail on an
    // existing database.
    rows.clear();
    for (int m = 1; m <= 25; ++m) rows += "INSERT INTO ChipModules VALUES (" + std::to_string(m) + ", 'M');";
    for (int k = 1; k <= 40; ++k) {
        const std::string n = std::to_string(k);
        rows += "INSERT INTO ChipExamples VALUES (" + n + ", 1, 'e" + n + "');";
        rows += "INSERT INTO ConfigItems VALUES (" + n + ", 1, 'i', '0', 1, '', 'G');";
        rows += "INSERT INTO TextDetail VALUES (" + n + ", 1, 1, 0, 'o');";
        // Every option and parameter row points at item 1 and option 1, so the first item gets all
        // forty options and its first option all forty parameters.
        rows += "INSERT INTO ParamDetail VALUES (" + n + ", 1, 1, 1, '', 'P" + n + "', '1');";
    }
    ASSERT_TRUE(load(rows));
    // Twenty-five modules are cut down to kModuleCount.
    EXPECT_EQ(counts.functionModules, kModuleCount);
    EXPECT_EQ(table.back().name, "M");
    EXPECT_EQ(table[0].examples.size(), size_t(kRecordBound));
    // The last string kept shows that rows past the bound are dropped, not earlier ones.
    EXPECT_EQ(table[0].examples.back(), "e35");
    ASSERT_EQ(table[0].items.size(), size_t(kRecordBound));
    ASSERT_EQ(table[0].items[0].options.size(), size_t(kRecordBound));
    EXPECT_EQ(table[0].items[0].options[0].params.size(), size_t(kRecordBound));
    // Item ID 2 has no option rows, so it stays empty.
    EXPECT_TRUE(table[0].items[1].options.empty());
}

TEST_F(ModuleLoaderTest, FailuresEndTheLoad) {
    // A missing table: the message, the database closed, nothing kept.
    ASSERT_FALSE(load("INSERT INTO ChipModules VALUES (1, 'A');"
                      "INSERT INTO ConfigItems VALUES (1, 1, 'v', '', 0, '', 'G');"
                      "DROP TABLE ParamDetail;"));
    // One message only, and the table and counts are reset even though ChipModules had a row.
    EXPECT_EQ(messages, std::vector<std::string>{"Read SQL Fail"});
    EXPECT_TRUE(table[0].name.empty());
    EXPECT_EQ(counts.functionModules, 0);

    // A missing file: no message, and no file made.
    messages.clear();
    const std::string missing = joinPath(dir.path(), "none.db");
    // Unlike CsqlitePackage::Open on its own, the load shows no message for a missing file.
    EXPECT_FALSE(loadFile(missing));
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(fileExists(missing));

    // A file that is not a database is read, never written.
    const std::string text = joinPath(dir.path(), "notes.db");
    ASSERT_TRUE(writeFileAtomically(text, "just some notes\n"));
    // SQLite opens the file without checking it and fails when the first statement is prepared, so
    // the message is "Read SQL Fail" and the file stays unchanged.
    EXPECT_FALSE(loadFile(text));
    EXPECT_EQ(messages, std::vector<std::string>{"Read SQL Fail"});
    EXPECT_EQ(readFile(text), "just some notes\n");
}

TEST(SqlitePackageTest, OpenSaysWhichFileFailed) {
    std::vector<std::string> shown;
    CsqlitePackage db([&](const std::string& text) { shown.push_back(text); });
    EXPECT_FALSE(db.Open("/nonexistent/chip.db"));
    EXPECT_EQ(shown, std::vector<std::string>{"Open /nonexistent/chip.db Fail"});
    // The message is kept as lastMessage as well as passed to the sink.
    EXPECT_EQ(db.lastMessage(), shown.back());
    EXPECT_FALSE(db.isOpen());
}

}  // namespace
}  // namespace quenlor::quillet
