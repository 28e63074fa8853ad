#pragma once
// The search behind Find in Files: collects the files of one type under a
// folder and reports every matching line. The caller supplies where the lines
// go and what runs between entries (the IDE keeps its events flowing).
#include <functional>
#include <string>
#include <vector>

namespace quenlor::ide {

class FindInFilesOutput {
public:
    virtual ~FindInFilesOutput() = default;
    virtual void OutputLine(const std::string& text) = 0;
    // A file that cannot be opened; the search goes on.
    virtual void CannotOpen(const std::string& path) = 0;
};

using FindYield = std::function<void()>;

enum FindMode { kFindPlain = 0, kFindMatchCase = 1, kFindWholeWord = 2, kFindWholeWordMatchCase = 3 };

// The file types of the dialog, in its order: what is shown and the
// extensions searched (none: every file).
struct FindFileType {
    const char* shown;
    std::vector<std::string> extensions;
};
const std::vector<FindFileType>& FindFileTypes();

// Adds the regular files under `folder` whose path carries `extension` (empty:
// every file). Dot-names are hidden and skipped; links to folders are not
// entered.
void CollectFiles(const std::string& folder, const std::string& extension, std::vector<std::string>& list,
                  bool recurse, const FindYield& yield = {});
// Matching lines of one file, or -1 when it cannot be opened.
int SearchFile(const std::string& text, const std::string& path, int mode, FindInFilesOutput& out,
               const FindYield& yield = {});
// Every file of the type (index into FindFileTypes) searched in turn; the
// number of matching lines.
int Search(const std::string& text, const std::string& folder, int mode, int fileType, bool recurse,
           FindInFilesOutput& out, const FindYield& yield = {});

}  // namespace quenlor::ide
