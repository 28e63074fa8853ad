#pragma once
// The IDE's open project and its project file (.tzp, an INI file): files,
// build settings, device with option words and chip passwords, breakpoints of
// files not open, watch lists, open windows, and the debug tables the
// debugger loads from the build products.
#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ide/model/debug_records.h"
#include "ide/model/device_info.h"
#include "ide/model/model_host.h"
#include "platform/ini_document.h"

namespace quenlor::ide {

// The chip password a project starts with, and what an empty stored password
// loads as. A setting (ProjectSettings), never shown or logged.
inline constexpr const char* kDefaultChipPassword = "5A3C";

inline constexpr int kMaxProjectFiles = 255;
// Bounds on counts read from project files.
inline constexpr int kMaxStoredBreakpoints = 4096;
inline constexpr int kMaxOpenWindows = 256;
inline constexpr int kMaxWatchEntries = 256;

inline constexpr const char* kProjectExtension = ".tzp";

struct ProjectSettings {
    DeviceFolders folders;
    std::string datFile;                 // the IDE's own .dat file beside the executable ("SET"/"default_chip")
    std::string ideVersion;              // written into every project file and compared on load
    std::string defaultChipPassword = kDefaultChipPassword;
    std::vector<std::string> deviceNames;   // devices of the install tree (ScanDeviceNames)
};

// The running IDE's version text.
std::string GetIdeVersion();

// Settings of the running IDE: install folder = the executable's folder,
// per-user device copies under the user's data folder, the scanned devices.
ProjectSettings defaultProjectSettings();

class CProject {
public:
    explicit CProject(ProjectSettings settings = {}, ModelHost* host = nullptr);

    // The project file at `path` as it is to be opened: nullopt, with the
    // reason in `reason`, when it cannot be read or holds no project.
    static std::optional<IniDocument> ReadProjectFile(const std::string& path, std::string* reason = nullptr);
    // Opens the project file; expects a closed project. False, changing
    // nothing, when ReadProjectFile refuses the file.
    bool Load(const std::string& path);
    // Opens a project file that ReadProjectFile has read.
    bool Load(const std::string& path, const IniDocument& doc);
    // Saves everything and closes. False when the user cancelled saving the
    // modified documents: then nothing is written and the project stays open.
    bool SaveAndClose();
    // Writes the files, device, option words and build settings to `path`
    // (empty: the project's own file). Another path starts from an empty file
    // and the open project keeps its own path. False when the write failed,
    // or when the project's own file is there but cannot be read (it is then
    // left as it is); saveError() tells why.
    bool Save(const std::string& path = {});
    bool WriteConfigWords(const std::string& path);
    const std::string& saveError() const { return saveError_; }

    // False when the path is listed already (letter case aside) or the list is
    // full, or when a project file could not hold the name (a line break).
    // Keeps the list sorted by file name, and every breakpoint and line
    // record on its file.
    bool AddFile(const std::string& path);
    // Drops the file at `index` with its stored breakpoints; its line records
    // become code without a source file.
    bool RemoveFile(int index);
    void Clear();
    void ClearDebugInfo();
    bool NeedsBuild() const;
    void RememberHexTime();
    SymbolInfo* FindSymbol(std::string_view name);
    int FindFileIndex(std::string_view path) const;
    // Five blank-separated integers: state, left, right, top, bottom.
    static bool ParsePlacement(std::string_view text, std::array<int, 5>& out);
    // Reads the device file of a device of the install tree; on success the
    // name becomes the project's device name.
    bool SetDevice(const std::string& name);
    void SetCLanguage(int toolIndex);

    // Stored breakpoints of files that are not open: an opening document takes
    // those of its file, a closing one hands its marked lines back.
    void AddBreakpoint(const BreakpointInfo& bp) { breakpoints.push_back(bp); }
    std::vector<BreakpointInfo> TakeBreakpoints(int fileIndex);

    const std::vector<std::string>& files() const { return files_; }
    int fileCount() const { return static_cast<int>(files_.size()); }
    const ProjectSettings& settings() const { return settings_; }
    void setHost(ModelHost* host) { host_ = host; }

    std::string outputFolder = ".";
    std::string library;
    bool postBuild = false;
    std::string postBuildCommand;
    CDeviceInfo device;
    int powerSupply = 2;   // 0 external, 1 3.3 V, 2 5.0 V
    std::string projectFolder;
    std::string projectPath;
    std::string projectName;
    bool isOpen = false;
    bool modified = true;
    std::time_t hexTime = 0;
    std::string symbolTypeFile;
    std::vector<SymbolInfo> symbols;
    std::vector<LineAddrInfo> lines;
    std::vector<BreakpointInfo> breakpoints;
    std::vector<uint8_t> codeImage;

private:
    bool isListedDevice(const std::string& name) const;
    // False when a file name could not be stored.
    bool writeCommonKeys(IniDocument& doc, const std::string& folder) const;
    void writeConfigWords(IniDocument& doc) const;
    void showMessage(const std::string& text, MessageIcon icon) const;

    ProjectSettings settings_;
    ModelHost* host_ = nullptr;
    std::vector<std::string> files_;
    std::string saveError_;
};

// The number between "[" and "]", or -1.
int ParseArrayIndex(std::string_view text);
// Stores a chip password as the old (true) or new (false) one.
void SetPasswordText(CProject& project, const std::string& text, bool old);

}  // namespace quenlor::ide
