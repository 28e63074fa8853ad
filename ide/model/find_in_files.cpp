/*
 * Finds text in files below a folder. Search turns the chosen file type into extensions, and
 * CollectFiles walks the folder once per extension, or once for all files. SearchFile then reads
 * each collected file line by line and reports matches through FindInFilesOutput. The optional
 * yield callback runs for each directory entry and for each line read.
 */
#include "find_in_files.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/string_util.h"

namespace quenlor::ide {
namespace fs = std::filesystem;

const std::vector<FindFileType>& FindFileTypes() {
    static const std::vector<FindFileType> kTypes = {
        {"*.c;*.h", {".c", ".h"}},
        // Shows ".a51" but does not search it, as the IDE always has.
        {"*.asm; *.a51;*.inc", {".asm", ".inc"}},
        {"*.map; *.sym;*.lst;*.rst", {".map", ".sym", ".lst", ".rst"}},
        {"*.txt; *.noi;*.cdb", {".txt", ".noi", ".cdb"}},
        {"*.*", {}},
    };
    return kTypes;
}

namespace {

// Only the extension's first occurrence in the path counts: it must end the
// path or be followed by another dot.
bool hasExtension(const std::string& path, const std::string& extension) {
    // The match ignores case: "x.c.bak" matches ".c", and "x.cpp" does not, as the character after
    // ".C" is 'P'.
    const std::string upper = toUpperAscii(path);
    const size_t at = upper.find(toUpperAscii(extension));
    if (at == std::string::npos) return false;
    const size_t end = at + extension.size();
    return end == upper.size() || upper[end] == '.';
}

bool isBoundary(const std::string& line, size_t at, size_t length) {
    // Only spaces or the ends of the line bound a word, tabs having become spaces already; so
    // "foo(" does not match "foo" as a whole word.
    const bool startOk = at == 0 || line[at - 1] == ' ';
    const size_t end = at + length;
    return startOk && (end == line.size() || line[end] == ' ');
}

}  // namespace

void CollectFiles(const std::string& folder, const std::string& extension, std::vector<std::string>& list,
                  bool recurse, const FindYield& yield) {
    std::error_code ec;
    // A folder that cannot be opened yields no files and no message.
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (yield) yield();
        const fs::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        // Names starting with a dot are skipped, folders included.
        if (name.empty() || name.front() == '.') continue;
        std::error_code statError;
        if (entry.is_symlink(statError)) {
            // A link to a folder could lead back up the tree.
            if (entry.is_directory(statError)) continue;
        }
        std::string path = folder;
        if (path.empty() || path.back() != '/') path += '/';
        path += name;
        if (entry.is_directory(statError)) {
            if (recurse) CollectFiles(path + '/', extension, list, recurse, yield);
            continue;
        }
        if (!entry.is_regular_file(statError)) continue;
        // An empty extension takes every regular file.
        if (extension.empty() || hasExtension(path, extension)) list.push_back(path);
    }
}

int SearchFile(const std::string& text, const std::string& path, int mode, FindInFilesOutput& out,
               const FindYield& yield) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        out.CannotOpen(path);
        return -1;
    }
    const bool matchCase = mode & kFindMatchCase;
    const bool wholeWord = mode & kFindWholeWord;
    const std::string wanted = matchCase ? text : toUpperAscii(text);
    int count = 0;
    int number = 0;
    std::string line;
    while (std::getline(file, line)) {
        ++number;
        // Removes the CR of CR LF line ends before matching and output.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::replace(line.begin(), line.end(), '\t', ' ');
        if (yield) yield();
        const std::string haystack = matchCase ? line : toUpperAscii(line);
        // Only the first occurrence is checked: in "ab a" the whole word "a" is missed, since the
        // first hit, at 0, is followed by 'b'.
        const size_t at = haystack.find(wanted);
        if (at == std::string::npos) continue;
        if (wholeWord && !isBoundary(haystack, at, wanted.size())) continue;
        const std::string numberText = std::to_string(number);
        // One line is written and counted per matching line, however many times the text occurs in
        // it.
        if (mode == kFindPlain) out.OutputLine(path + ":" + numberText + ": " + line);
        else out.OutputLine("IDE:" + path + "(" + numberText + "): " + line);
        ++count;
    }
    return count;
}

int Search(const std::string& text, const std::string& folder, int mode, int fileType, bool recurse,
           FindInFilesOutput& out, const FindYield& yield) {
    const auto& types = FindFileTypes();
    // A file type outside the table searches nothing and returns 0.
    if (fileType < 0 || fileType >= static_cast<int>(types.size())) return 0;
    std::string root = folder;
    if (root.empty() || root.back() != '/') root += '/';
    std::vector<std::string> files;
    const auto& extensions = types[static_cast<size_t>(fileType)].extensions;
    if (extensions.empty()) CollectFiles(root, {}, files, recurse, yield);
    for (const std::string& extension : extensions) CollectFiles(root, extension, files, recurse, yield);
    int total = 0;
    for (const std::string& path : files) {
        const int found = SearchFile(text, path, mode, out, yield);
        // Files that could not be opened return -1 and add nothing.
        if (found > 0) total += found;
    }
    return total;
}

}  // namespace quenlor::ide
