#pragma once
// What the workspace trees show of a project's files: which tree and folder a
// file goes to, the function heads of a C file and the labels of an assembler
// file, and the generated files the Clean command removes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quenlor::ide {

// The item text of an assembler line's label, or none. A line that starts
// with '_' is a label even without a colon (its text is then empty).
std::optional<std::string> AsmLabelText(std::string_view line);

// True when the line reads as a C function head: a return type (after an
// optional "unsigned" and any '*'), a name and a parameter list of "void",
// nothing, or types each followed by a name.
bool IsCFunctionHead(std::string_view line);

// Walks a C file line by line, skipping block comments; the item text of each
// function head, or none.
class CFunctionHeadScanner {
public:
    std::optional<std::string> Next(std::string_view line);

private:
    bool inComment_ = false;
};

struct SourceSymbol {
    int line;   // 1-based
    std::string text;
};

// Function heads of a C file (`isC`), else labels, in line order.
std::vector<SourceSymbol> ParseSourceSymbols(std::string_view text, bool isC);

// Files are placed by their file name, never by a folder of their path.
// The "Source" tree lists C, assembler and include files (".C", ".ASM" or
// ".INC" anywhere in the name, any case).
bool IsSourceTreeFile(std::string_view path);
// Parsed for function heads rather than labels.
bool IsCSymbolFile(std::string_view path);

enum class ProjectTreeFolder { Source, Include, None };
// The "Files" tree's folder of a file added without one.
ProjectTreeFolder ProjectTreeFolderOf(std::string_view path);
// The file kind a project's own file list shows: Include for headers first,
// then Source; None is not shown.
ProjectTreeFolder ProjectTreeKindOf(std::string_view path);

// The files Clean deletes: the build products among `folderFiles` (names of
// the project folder's files) and the generated files beside each C and
// assembler source. Never a file of the project's list.
std::vector<std::string> CleanTargets(const std::string& folder, const std::vector<std::string>& folderFiles,
                                      const std::vector<std::string>& projectFiles);

}  // namespace quenlor::ide
