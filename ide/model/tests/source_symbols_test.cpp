/*
 * Tests the model's source helpers. They recognise a C function head on a single line. They
 * collect symbol lines from C text, skipping block comments, or collect assembler labels. They
 * sort files into project tree folders by name. They list what a clean step deletes. Most cases
 * are table rows, so a new case is one more row.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ide/model/source_symbols.h"

namespace quenlor::ide {
namespace {

// The rows pin down the accepted shape: one type word, optionally after "unsigned", then a name,
// then parameters that are void, empty, or typed and named; a "*" may touch either the type or the
// name.
TEST(SourceSymbolsTest, CFunctionHeads) {
    struct Row {
        const char* line;
        bool head;
    };
    const Row rows[] = {
        {"int f(void)", true},
        {"int f()", true},
        {"void main(void) {", true},
        {"  int f(int a, char *b)", true},
        {"unsigned char *f(void)", true},
        {"unsigned int f(unsigned int x)", true},
        {"int f(int a);", true},              // a prototype: nothing after ")" counts
        {"char* _g2(int a)", true},
        {"static int f(void)", false},        // two words before the name
        {"int f(int)", false},                // a parameter without a name
        {"int f(unsigned x)", false},
        {"int f(int a, void)", false},
        {"x = f(1);", false},
        {"return f(x);", false},
        {"if (x)", false},
        {"int\tf(void)", false},              // a tab is no blank here
        {"int f(", false},
        {"int f", false},
        {"int 2f(void)", false},
        {"int f(int 1a)", false},
        {"// int f(void)", false},
        {"", false},
    };
    // Streaming the line names the failing row in the test output.
    for (const Row& row : rows) EXPECT_EQ(IsCFunctionHead(row.line), row.head) << row.line;
}

TEST(SourceSymbolsTest, CScannerSkipsBlockCommentsAndNamesTheHeadUpToItsParenthesis) {
    const std::string text =
        "/* header\n"
        "int inside(void)\n"
        "*/\n"
        "int first(int a) {\n"
        "/* one line */ int after(void)\n"
        "x = call(1);\n"
        "/* int commented(void) */\n"
        "int proto(char *p);\r\n"
        "static int hidden(void)\n"
        "int open(void) /* starts\n"
        "int skipped(void)\n"
        "done */ int last(void)\n";
    // true selects C head scanning; the assembler test passes false to collect labels instead.
    const auto symbols = ParseSourceSymbols(text, true);
    std::vector<std::pair<int, std::string>> got;
    for (const auto& s : symbols) got.emplace_back(s.line, s.text);
    const std::vector<std::pair<int, std::string>> expected = {
        {4, "int first(int a)"}, {5, " int after(void)"}, {8, "int proto(char *p)"},
        {10, "int open(void)"},  {12, " int last(void)"},
    };
    EXPECT_EQ(got, expected);
}

// A label is a name starting at the line's first non-blank, and its text runs through the colon. A
// leading-underscore name without a colon still counts, with empty text. A colon inside a ";"
// comment does not make a label. Instructions, comments, names starting with a digit and blank
// lines give nothing.
TEST(SourceSymbolsTest, AssemblerLabels) {
    struct Row {
        const char* line;
        std::optional<std::string> label;
    };
    const Row rows[] = {
        {"loop: ; wait here", "loop:"},
        {"  start:", "start:"},
        {"main: goto main", "main:"},
        {"_isr: ; vector", "_isr:"},
        {"_entry", ""},                   // underscore without colon: an item with no text
        {"_x ; note: colon in comment", ""},
        {"  nop", std::nullopt},
        {"  movlw 0x20", std::nullopt},
        {"; comment: with colon", std::nullopt},
        {"1abc:", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(AsmLabelText(row.line), row.label) << row.line;

    const auto symbols = ParseSourceSymbols("start:\n  nop\r\n_tab\nloop: goto loop\n", false);
    ASSERT_EQ(symbols.size(), 3u);
    EXPECT_EQ(symbols[0].line, 1);
    EXPECT_EQ(symbols[1].line, 3);
    // Only the label is kept, not the "goto loop" that follows it on the line.
    EXPECT_EQ(symbols[2].text, "loop:");
    EXPECT_EQ(symbols[2].line, 4);
}

// Extensions are matched without regard to case, and only in the last path part. The x.cache.h row
// shows that a name with ".c" inside an earlier dot part is put in the source tree and parsed as
// C, and goes in the Source folder, while the project list kind is still Include.
TEST(SourceSymbolsTest, PlacementGoesByTheFileNameOnly) {
    using F = ProjectTreeFolder;
    struct Row {
        const char* path;
        bool sourceTree;
        bool parsedAsC;
        F folder;   // added without a folder
        F kind;     // from the project's list
    };
    const Row rows[] = {
        {"/w/main.c", true, true, F::Source, F::Source},
        {"/w/MAIN.C", true, true, F::Source, F::Source},
        {"/w/util.cpp", true, true, F::Source, F::Source},
        {"/w/boot.asm", true, false, F::Source, F::Source},
        {"/w/boot.s", false, false, F::Source, F::Source},
        {"/w/chip.h", false, false, F::Include, F::Include},
        {"/w/chip.inc", true, false, F::Include, F::Include},
        {"/w/notes.txt", false, false, F::None, F::None},
        {"/w/src.c/readme.txt", false, false, F::None, F::None},   // a folder's ".c" counts for nothing
        {"/w/x.cache.h", true, true, F::Source, F::Include},       // header kind, source folder
    };
    for (const Row& row : rows) {
        // Every failure inside the loop is labelled with the row's path.
        SCOPED_TRACE(row.path);
        EXPECT_EQ(IsSourceTreeFile(row.path), row.sourceTree);
        EXPECT_EQ(IsCSymbolFile(row.path), row.parsedAsC);
        EXPECT_EQ(ProjectTreeFolderOf(row.path), row.folder);
        EXPECT_EQ(ProjectTreeKindOf(row.path), row.kind);
    }
}

// Product names from the folder listing come first, in listing order. After them come the files
// generated for each project source, in project order: .asm, .o, .lst. The .asm is skipped when it
// is itself a project file, and the .o from main.asm is not listed a second time. Derived paths
// appear even when the listing lacks them, as with main.o. data.hex.c and table.map.asm are
// project files and stay despite the .hex and .map inside their names; lib.o and f.map, which the
// project lists as /p/./f.map, are not in the result either.
TEST(SourceSymbolsTest, CleanTargetsProductsAndGeneratedFilesButNeverASource) {
    const std::string folder = "/p";
    const std::vector<std::string> names = {"demo.HEX", "demo.lst", "build.bat", "a.cofv", "b.cof", "c.cod",
                                            "d.err",    "e.out",    "f.map",     "data.hex.c", "table.map.asm",
                                            "main.c",   "main.asm", "keep.txt",  "lib.o"};
    const std::vector<std::string> project = {"/p/main.c", "/p/main.asm", "/p/sub/Drv.C", "/p/data.hex.c",
                                              "/p/table.map.asm", "/p/./f.map"};
    const auto targets = CleanTargets(folder, names, project);
    const std::vector<std::string> expected = {
        "/p/demo.HEX", "/p/demo.lst", "/p/build.bat", "/p/a.cofv", "/p/b.cof", "/p/c.cod", "/p/d.err", "/p/e.out",
        // main.c's generated main.asm is a project file and stays
        "/p/main.o", "/p/main.lst", "/p/sub/Drv.asm", "/p/sub/Drv.o", "/p/sub/Drv.lst", "/p/data.hex.asm",
        "/p/data.hex.o", "/p/data.hex.lst", "/p/table.map.o", "/p/table.map.lst"};
    EXPECT_EQ(targets, expected);
}

}  // namespace
}  // namespace quenlor::ide
