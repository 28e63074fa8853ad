/*
 * Builds dialog filter lists from file suffixes, hands them to the installed runner, and turns the
 * runner's choice into a path. BuildFilters drops repeated suffixes regardless of case,
 * ShowFileDialog shows the dialog with those filters, and for a save WithSuffix appends the chosen
 * filter's first suffix unless the path already ends with it.
 */
#include "file_dialog_helper.h"

#include <algorithm>

#include "platform/string_util.h"

namespace quenlor {

namespace {

std::vector<std::string> distinctSuffixes(const std::vector<std::string>& suffixes) {
    std::vector<std::string> out;
    for (const std::string& s : suffixes) {
        // Empty suffixes are dropped, so {"hex", "", "HEX", "bin"} keeps only "hex" and "bin", the
        // first spelling winning.
        if (s.empty()) continue;
        const bool seen =
            std::any_of(out.begin(), out.end(), [&](const std::string& o) { return equalsIgnoreCase(o, s); });
        if (!seen) out.push_back(s);
    }
    return out;
}

std::string patterns(const std::vector<std::string>& suffixes) {
    std::string text;
    // Each pattern after the first gets a leading space: {"hex", "bin"} gives "*.hex *.bin".
    for (const std::string& s : suffixes) text += (text.empty() ? "*." : " *.") + s;
    return text;
}

}  // namespace

CFileDialogHelper& CFileDialogHelper::GetInstance() {
    static CFileDialogHelper instance;
    return instance;
}

std::vector<FileFilter> CFileDialogHelper::BuildFilters(bool open, const std::vector<std::string>& suffixes) {
    const std::vector<std::string> distinct = distinctSuffixes(suffixes);
    std::vector<FileFilter> filters;
    // No usable suffix means no filters, which ShowFileDialog treats as nothing to offer and
    // returns an empty path.
    if (distinct.empty()) return filters;
    if (open) filters.push_back({"Burn file (" + patterns(distinct) + ")", distinct});
    for (const std::string& s : distinct) filters.push_back({s + " (*." + s + ")", {s}});
    return filters;
}

std::string CFileDialogHelper::FilterText(const std::vector<FileFilter>& filters) {
    std::string text;
    for (const FileFilter& f : filters) text += (text.empty() ? "" : ";;") + f.label;
    return text;
}

std::string CFileDialogHelper::WithSuffix(const std::string& path, const std::string& suffix) {
    const std::string ending = "." + suffix;
    return endsWithIgnoreCase(path, ending) ? path : path + ending;
}

std::string CFileDialogHelper::ShowFileDialog(bool open, std::vector<std::string> suffixes) {
    FileDialogRequest request{open, BuildFilters(open, suffixes), open ? std::string() : defaultFileName_};
    if (request.filters.empty() || !runner_) return {};
    const std::optional<FileDialogChoice> choice = runner_->Run(request);
    if (!choice || choice->path.empty()) return {};
    if (open) return choice->path;
    const int index = choice->filterIndex;
    const FileFilter& chosen =
        index >= 0 && static_cast<size_t>(index) < request.filters.size() ? request.filters[index] : request.filters[0];
    return WithSuffix(choice->path, chosen.suffixes.front());
}

}  // namespace quenlor
