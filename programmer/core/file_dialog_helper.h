#pragma once
// The open and save dialogs for code, project and burn files. The filter
// logic is plain text work here; the dialog itself is shown by a runner that
// the window installs (the Qt one goes through the UI services).
#include <optional>
#include <string>
#include <vector>

namespace quenlor {

struct FileFilter {
    std::string label;                  // "hex (*.hex)", as the dialog lists it
    std::vector<std::string> suffixes;  // without the dot
};

struct FileDialogRequest {
    bool open = true;
    std::vector<FileFilter> filters;
    std::string initialName;  // save dialog only
};

struct FileDialogChoice {
    std::string path;
    int filterIndex = -1;  // the filter left chosen; -1 when not known
};

class FileDialogRunner {
public:
    virtual ~FileDialogRunner() = default;
    // nullopt when the user cancelled.
    virtual std::optional<FileDialogChoice> Run(const FileDialogRequest& request) = 0;
};

class CFileDialogHelper {
public:
    // The program's one file-dialog object.
    static CFileDialogHelper& GetInstance();

    // Null (the default) makes every dialog a cancelled one.
    void SetRunner(FileDialogRunner* runner) { runner_ = runner; }
    FileDialogRunner* Runner() const { return runner_; }

    // The name the save dialog proposes.
    void SetDefaultFileName(std::string name) { defaultFileName_ = std::move(name); }
    const std::string& DefaultFileName() const { return defaultFileName_; }

    // The chosen full path; empty when the list offers nothing or the user
    // cancels. A saved name always ends with the chosen filter's suffix.
    std::string ShowFileDialog(bool open, std::vector<std::string> suffixes);

    // Open: one entry with every suffix first, then one entry per suffix.
    // Save: one entry per suffix. Repeats (in any case) and empty suffixes
    // are left out.
    static std::vector<FileFilter> BuildFilters(bool open, const std::vector<std::string>& suffixes);
    // The filters as one text, entries separated by ";;".
    static std::string FilterText(const std::vector<FileFilter>& filters);
    // `path`, with "." + suffix appended unless it already ends with it
    // (either case).
    static std::string WithSuffix(const std::string& path, const std::string& suffix);

private:
    FileDialogRunner* runner_ = nullptr;
    std::string defaultFileName_;
};

}  // namespace quenlor
