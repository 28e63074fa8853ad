/*
 * Opens, edits, saves and closes an IDE project kept as an INI document: the file list, the chosen
 * device and its option words, build settings, breakpoints, open windows, passwords and watch
 * lists. Load reads these sections into CProject and its device record, restoring windows and
 * watches through the ModelHost when there is one. Save and WriteConfigWords write project keys
 * back, while SaveAndClose also stores windows, breakpoints, passwords and watches and then
 * empties the project. Breakpoints and line-table entries name their file by index into the file
 * list, so AddFile and RemoveFile renumber them whenever the list shifts.
 */
#include "ide/model/project.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>

#include "ide/model/line_flags.h"
#include "ide/model/model_util.h"
#include "platform/file_io.h"
#include "platform/ini_document.h"
#include "platform/paths.h"
#include "platform/private_profile.h"
#include "platform/string_util.h"

#ifndef QUENLOR_IDE_VERSION
// Builds that do not define the version get this one; Load compares a file's stored version with
// settings.ideVersion before taking its option words.
#define QUENLOR_IDE_VERSION "0.0.0.1"
#endif

namespace quenlor::ide {
namespace {

// The whole token must be one decimal int: "12" gives 12, while "12x", an empty token or an
// out-of-range value give nullopt, because from_chars must stop exactly at the end without error.
std::optional<int> parseInt(std::string_view token) {
    int v = 0;
    const auto* end = token.data() + token.size();
    const auto [ptr, ec] = std::from_chars(token.data(), end, v);
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return v;
}

// Numbered keys such as File0, BP3 or Watch1.
std::string indexedKey(std::string_view prefix, int i) { return std::string(prefix) + std::to_string(i); }

// A stored path: absolute on this system, a Windows drive path kept as
// written, anything else relative to the project folder.
std::string resolveStoredPath(const std::string& value, const std::string& folder) {
    if (!value.empty() && value.front() == '/') return value;
    // Any colon, not only a drive prefix, keeps the value as written.
    if (value.find(':') != std::string::npos) return value;
    return joinPath(folder, value);
}

// A path below `folder` is stored relative to it; only a leading folder is
// taken off.
std::string storedPath(const std::string& path, const std::string& folder) {
    // Without a folder every path is stored as given.
    if (folder.empty()) return path;
    std::string prefix = folder;
    // The slash is added so that folder /a/b does not strip the start of /a/bc/x.
    if (prefix.back() != '/') prefix += '/';
    // A relative name with ':' would read back as a drive path: it stays whole.
    if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
        path.find(':', prefix.size()) == std::string::npos)
        return path.substr(prefix.size());
    // Paths outside the folder stay absolute.
    return path;
}

// The same file however the two paths are spelt.
bool sameFile(const std::string& a, const std::string& b) {
    // Equal strings match even when no such file exists; otherwise both must stat and share device
    // and inode, so links and other spellings of one file match.
    if (a == b) return true;
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool isCSource(std::string_view path) { return hasExtension(path, ".c"); }

// Nullopt when stat fails, so a missing file drops out of the NeedsBuild comparison.
std::optional<std::time_t> modificationTime(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return st.st_mtime;
}

// mktime reads these fields as local time, with tm_isdst -1 leaving daylight saving to it;
// NeedsBuild uses the result as the floor for both times it compares.
std::time_t year2000() {
    std::tm tm{};
    tm.tm_year = 100;
    tm.tm_mon = 0;
    tm.tm_mday = 1;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// The sections a project file is known by; every save writes them.
constexpr const char* kProjectSections[] = {"TZ-IDE", "File Count", "Project Files", "Settings", "MCU"};

// A name a stored path cannot hold: reading would take it for a drive path
// or cut it at a line break.
bool storablePath(std::string_view path) { return path.find_first_of("\r\n") == std::string_view::npos; }

}  // namespace

// Load takes a file's option words only when its stored version equals settings.ideVersion, which
// defaultProjectSettings sets from here.
std::string GetIdeVersion() { return QUENLOR_IDE_VERSION; }

// Settings drawn from the executable's folder: the .dat file is named after the executable and the
// device names are scanned from the install folder.
ProjectSettings defaultProjectSettings() {
    ProjectSettings s;
    s.folders.installDir = executableDir();
    s.folders.userDeviceDir = defaultUserDeviceDir();
    s.datFile = joinPath(s.folders.installDir, executableBaseName() + ".dat");
    s.ideVersion = GetIdeVersion();
    s.deviceNames = ScanDeviceNames(s.folders.installDir);
    return s;
}

// The host may be null; every host call below is guarded, and without one, messages, windows and
// watches are skipped.
CProject::CProject(ProjectSettings settings, ModelHost* host) : settings_(std::move(settings)), host_(host) {}

void CProject::showMessage(const std::string& text, MessageIcon icon) const {
    if (host_) host_->showMessage(text, "TZ-IDE", icon);
}

bool CProject::isListedDevice(const std::string& name) const {
    // A device must pass isPlainChipName and also appear in settings.deviceNames.
    return isPlainChipName(name) &&
           std::find(settings_.deviceNames.begin(), settings_.deviceNames.end(), name) != settings_.deviceNames.end();
}

// An INI document is accepted only if at least one known project section is present; reason is
// written only when the caller passes a pointer.
std::optional<IniDocument> CProject::ReadProjectFile(const std::string& path, std::string* reason) {
    std::string error;
    std::optional<IniDocument> doc = IniDocument::load(path, &error);
    if (!doc) {
        if (reason) *reason = error;
        return std::nullopt;
    }
    // Anything else opened as a project would be an empty one on the default
    // chip, and closing it would write over the file.
    for (const char* section : kProjectSections)
        if (doc->hasSection(section)) return doc;
    if (reason) *reason = "the file is not a project file";
    return std::nullopt;
}

// False only when the file cannot be read or is refused; the two-argument Load always returns
// true.
bool CProject::Load(const std::string& path) {
    const std::optional<IniDocument> doc = ReadProjectFile(path);
    return doc && Load(path, *doc);
}

bool CProject::Load(const std::string& path, const IniDocument& doc) {
    // The previous project's files, breakpoints and debug data are dropped first, so loading
    // replaces rather than merges.
    files_.clear();
    breakpoints.clear();
    ClearDebugInfo();
    device.hasCFiles = false;

    projectPath = path;
    projectFolder = parentPath(path);
    projectName = fileName(path);
    // The extension is stripped case-insensitively, so both p.tzp and P.TZP-style names lose it.
    if (endsWithIgnoreCase(projectName, kProjectExtension))
        projectName.resize(projectName.size() - std::string_view(kProjectExtension).size());
    isOpen = true;
    modified = true;   // the first debug start after opening always builds

    // The count is clamped to 0..kMaxProjectFiles; a missing File<i> key still adds an entry,
    // built from an empty stored value.
    const int count = readCount(doc, "File Count", "Count", 0, kMaxProjectFiles);
    for (int i = 0; i < count; ++i) {
        std::string file = resolveStoredPath(doc.string("Project Files", indexedKey("File", i), ""), projectFolder);
        if (isCSource(file)) device.hasCFiles = true;
        files_.push_back(std::move(file));
    }

    std::string name = doc.string("Settings", "Device", kDefaultChipName);
    // An unlisted name, or one with no device file under the install folder, is replaced by
    // default_chip from the .dat file, else by kDefaultChipName.
    if (!isListedDevice(name) || findDeviceFile(settings_.folders.installDir, name).empty()) {
        std::string fallback =
            settings_.datFile.empty() ? std::string() : profile::readString(settings_.datFile, "SET", "default_chip", "");
        // Without a setting the built-in default chip is the fallback, and
        // its own file is read below.
        if (fallback.empty()) fallback = kDefaultChipName;
        // The message names both the stored device and its replacement.
        showMessage(name + "型号不存在，已自动选为" + fallback, MessageIcon::None);
        name = fallback;
    }
    // The steps below read the device record that SetDevice fills, so it must come first.
    SetDevice(name);

    // Stored option words are taken only from a file of this exact IDE version; otherwise the
    // device record keeps its values. Each stored value keeps its low 16 bits.
    if (doc.string("TZ-IDE", "Version", "0.0.0.0") == settings_.ideVersion && device.optionWordCount > 0) {
        for (int i = 0; i < device.optionWordCount; ++i)
            device.optionValues[static_cast<size_t>(i)] =
                static_cast<uint16_t>(doc.integer("Settings", indexedKey("ConfigBitValue", i), 0));
    }

    outputFolder = doc.string("Settings", "Output", ".");
    postBuild = doc.integer("Settings", "PostBuild", 0) != 0;
    postBuildCommand = doc.string("Settings", "PostBuildCommand", "");
    library = doc.string("Settings", "Library", "");
    // init and clear fall back to the device's own values when the project has no keys for them.
    device.projectInit = doc.integer("Settings", "init", device.init) != 0;
    device.projectClear = doc.integer("Settings", "clear", device.clear) != 0;

    const int bpCount = readCount(doc, "Break", "Count", 0, kMaxStoredBreakpoints);
    for (int i = 0; i < bpCount; ++i) {
        const std::string text = doc.string("Break", indexedKey("BP", i), "");
        const auto f = splitBlanks(text);
        if (f.size() != 3) continue;
        const auto file = parseInt(f[0]);
        const auto line = parseInt(f[1]);
        if (!file || !line || *file < 0 || *file >= fileCount() || *line < 1) continue;
        // splitBlanks never yields an empty field, so front() is always there; any kind not
        // starting with '1' becomes disabled.
        const uint32_t flags = f[2].front() == '1' ? LINE_FLAG_BREAKPOINT : LINE_FLAG_BREAKPOINT_DISABLED;
        breakpoints.push_back({*line - 1, *file, flags, 0});
    }

    // Restored from the last entry to the first, so the window that was
    // active ends on top.
    const auto openCount = static_cast<int32_t>(doc.integer("Files", "OpenFileCounts", 0xFFFFFFFFu));
    int lastShow = 5;
    // A missing count reads as 0xFFFFFFFF, which is -1 as int32_t, so no window is tried; at most
    // kMaxOpenWindows entries are.
    for (int d = std::min<int32_t>(openCount, kMaxOpenWindows) - 1; d >= 0; --d) {
        const std::string text = doc.string("Files", indexedKey("File", d), "");
        const auto bar = text.find('|');
        if (bar == std::string::npos) continue;
        std::array<int, 5> p{};
        // Entries with no '|', a placement that fails to parse, or show command 0 are skipped.
        if (!ParsePlacement(std::string_view(text).substr(bar + 1), p) || p[0] == 0) continue;
        // Maximised (3) and minimised (2) are kept; any other state reuses the show command of the
        // last window that opened, starting at 5.
        const int show = p[0] == 3 ? 3 : p[0] == 2 ? 2 : lastShow;
        // The file holds state, left, right, top, bottom, as SaveAndClose writes it, while
        // WindowPlacement takes left, top, right, bottom, hence p[1], p[3], p[2], p[4].
        const WindowPlacement placement{show, p[1], p[3], p[2], p[4]};
        if (host_ && host_->openDocument(resolveStoredPath(text.substr(0, bar), projectFolder), placement))
            lastShow = show;
    }

    // An empty or missing stored password falls back to the default chip password from settings.
    if (device.hasPassword) {
        device.oldPassword = doc.string("Password", "oldPassword", "");
        device.newPassword = doc.string("Password", "newPassword", "");
        if (device.oldPassword.empty()) device.oldPassword = settings_.defaultChipPassword;
        if (device.newPassword.empty()) device.newPassword = settings_.defaultChipPassword;
    }

    // Each Watch<n> section holds Count and Watch<i> lines of a name and an optional format;
    // strtol makes a non-numeric format 0. Entries are appended to whatever the host's lists
    // already hold.
    if (WatchLists* lists = host_ ? host_->watchLists() : nullptr) {
        for (int n = 0; n < kWatchListCount; ++n) {
            const std::string section = indexedKey("Watch", n);
            const int entries = readCount(doc, section, "Count", 0, kMaxWatchEntries);
            for (int i = 0; i < entries; ++i) {
                const std::string text = doc.string(section, indexedKey("Watch", i), "");
                const auto f = splitBlanks(text);
                if (f.empty()) continue;
                const int format = f.size() > 1 ? static_cast<int>(std::strtol(std::string(f[1]).c_str(), nullptr, 10)) : 0;
                (*lists)[static_cast<size_t>(n)].push_back({std::string(f[0]), format});
            }
        }
    }

    if (host_) host_->addRecentProject(projectPath);

    // Missing files are gathered and reported in one message, one path per line.
    std::string missing;
    for (const auto& f : files_) {
        if (!fileExists(f)) missing += f + "\r\n";
    }
    if (!missing.empty())
        showMessage("One or more files do not exist.     \r\n\r\nThese files are :\r\n" + missing,
                    MessageIcon::Information);

    const uint32_t power = doc.integer("MCU", "PowerSupply", 2);
    // Values above 2 become 2, as does a missing key.
    powerSupply = power <= 2 ? static_cast<int>(power) : 2;
    return true;
}

// Writes the option word count and each word's value and address as decimal text.
void CProject::writeConfigWords(IniDocument& doc) const {
    doc.setValue("Settings", "ConfigCount", std::to_string(device.optionWordCount));
    for (int i = 0; i < device.optionWordCount; ++i) {
        const auto k = static_cast<size_t>(i);
        doc.setValue("Settings", indexedKey("ConfigBitValue", i), std::to_string(device.optionValues[k]));
        doc.setValue("Settings", indexedKey("ConfigAddress", i), std::to_string(device.optionAddresses[k]));
    }
}

// Writes the keys shared by Save and SaveAndClose, with file paths relative to folder; false when
// setValue refused any File<i> value.
bool CProject::writeCommonKeys(IniDocument& doc, const std::string& folder) const {
    doc.setValue("TZ-IDE", "Version", settings_.ideVersion);
    doc.setValue("File Count", "Count", std::to_string(files_.size()));
    doc.setValue("MCU", "PowerSupply", std::to_string(powerSupply));
    bool stored = true;
    // setValue comes first in the expression, so one refused file does not stop the later ones
    // from being written.
    for (size_t i = 0; i < files_.size(); ++i)
        stored = doc.setValue("Project Files", indexedKey("File", static_cast<int>(i)), storedPath(files_[i], folder)) &&
                 stored;
    doc.setValue("Settings", "Device", device.deviceName);
    writeConfigWords(doc);
    doc.setValue("Settings", "Output", outputFolder);
    doc.setValue("Settings", "PostBuild", postBuild ? "1" : "0");
    doc.setValue("Settings", "PostBuildCommand", postBuildCommand);
    doc.setValue("Settings", "Library", library);
    return stored;
}

bool CProject::Save(const std::string& path) {
    saveError_.clear();
    // An empty path means the project's own file; with neither, nothing is written.
    const std::string target = path.empty() ? projectPath : path;
    if (target.empty()) return false;
    // Save As onto another file must not inherit that file's breakpoints,
    // windows or passwords: it starts empty. The project's own file keeps
    // the keys of other tools, so one that cannot be read is not replaced.
    auto doc = sameFile(target, projectPath) ? IniDocument::loadForUpdate(target, &saveError_) : IniDocument();
    // Only the project's own file is re-read, keeping other tools' keys; for another target a
    // fresh empty document is used, so only an unreadable own file fails here.
    if (!doc) return false;
    // Relative to the folder of the file written, so a copy in another
    // folder still finds the files.
    if (!writeCommonKeys(*doc, parentPath(target))) {
        saveError_ = "a file name holds a line break";
        return false;
    }
    // On failure the reason stays in saveError_.
    return doc->save(target, &saveError_);
}

// Updates only the option-word keys of an existing file; when the file cannot be read it is left
// as it is and false is returned.
bool CProject::WriteConfigWords(const std::string& path) {
    saveError_.clear();
    auto doc = IniDocument::loadForUpdate(path, &saveError_);
    if (!doc) return false;
    writeConfigWords(*doc);
    return doc->save(path, &saveError_);
}

// False only when the user cancels saving documents; any later failure is shown as a message and
// the project still closes.
bool CProject::SaveAndClose() {
    if (host_ && !host_->saveModifiedDocuments()) return false;
    if (host_) host_->addRecentProject(projectPath);

    saveError_.clear();
    std::optional<IniDocument> loaded = IniDocument::loadForUpdate(projectPath, &saveError_);
    // The project still closes; its file, unreadable, is left as it is.
    IniDocument scratch;
    // With an unreadable file the keys go into a scratch document that is never saved.
    IniDocument& doc = loaded ? *loaded : scratch;
    writeCommonKeys(doc, projectFolder);
    doc.setValue("Settings", "init", device.projectInit ? "1" : "0");
    doc.setValue("Settings", "clear", device.projectClear ? "1" : "0");

    int written = 0;
    if (host_) {
        // Windows are written in the host's order, active first, up to kMaxOpenWindows; Load reads
        // them back from last to first. A line looks like "src/a.c|1 10 400 20 300": state, left,
        // right, top, bottom.
        for (const auto& w : host_->openWindows()) {
            if (written == kMaxOpenWindows) break;
            // Any state other than maximised or minimised is stored as 1.
            const int state = w.state == 3 || w.state == 2 ? w.state : 1;
            doc.setValue("Files", indexedKey("File", written),
                         storedPath(w.path, projectFolder) + "|" + std::to_string(state) + " " +
                             std::to_string(w.left) + " " + std::to_string(w.right) + " " + std::to_string(w.top) +
                             " " + std::to_string(w.bottom));
            ++written;
        }
    }
    doc.setValue("Files", "OpenFileCounts", std::to_string(written));

    // Documents hand their breakpoint lines back to the list as they close.
    if (host_) host_->closeAllDocuments();

    int bpCount = 0;
    for (const auto& bp : breakpoints) {
        if (bp.fileIndex < 0 || bp.fileIndex >= fileCount() || bp.line < 0) continue;
        // The enabled flag wins over the disabled flag; an entry with neither is dropped.
        const char* kind = (bp.flags & LINE_FLAG_BREAKPOINT)            ? "1"
                           : (bp.flags & LINE_FLAG_BREAKPOINT_DISABLED) ? "0"
                                                                        : nullptr;
        if (!kind) continue;
        doc.setValue("Break", indexedKey("BP", bpCount),
                     std::to_string(bp.fileIndex) + " " + std::to_string(bp.line + 1) + " " + kind);
        ++bpCount;
    }
    doc.setValue("Break", "Count", std::to_string(bpCount));

    if (device.hasPassword) {
        doc.setValue("Password", "oldPassword", device.oldPassword);
        doc.setValue("Password", "newPassword", device.newPassword);
    }

    // Every watch section is written, with Count 0 when the host has no lists, and each page is
    // cleared after its entries are stored.
    WatchLists* lists = host_ ? host_->watchLists() : nullptr;
    for (int n = 0; n < kWatchListCount; ++n) {
        const std::string section = indexedKey("Watch", n);
        const auto* list = lists ? &(*lists)[static_cast<size_t>(n)] : nullptr;
        const size_t entries = list ? list->size() : 0;
        doc.setValue(section, "Count", std::to_string(entries));
        for (size_t i = 0; i < entries; ++i)
            doc.setValue(section, indexedKey("Watch", static_cast<int>(i)),
                         (*list)[i].name + " " + std::to_string((*list)[i].format));
        if (host_) host_->clearWatchPage(n);
    }

    // An unreadable file never reached doc, so nothing is saved over it; either failure only shows
    // a message.
    if (!loaded || !doc.save(projectPath, &saveError_))
        showMessage("Cannot write the project file " + projectPath + ":\n" + saveError_, MessageIcon::Error);

    // The project is emptied after everything is stored, since the writes above read its files,
    // breakpoints and device.
    Clear();
    projectName.clear();
    isOpen = false;
    modified = false;
    device.hasCFiles = false;
    return true;
}

// Refused when the list is full, the name holds a line break, or the path is already listed,
// ignoring case.
bool CProject::AddFile(const std::string& path) {
    if (fileCount() >= kMaxProjectFiles || !storablePath(path)) return false;
    for (const auto& f : files_) {
        if (equalsIgnoreCase(f, path)) return false;
    }
    const std::string name = fileName(path);
    size_t pos = 0;
    // The file goes after the last one whose name sorts before it, ignoring case: with a.c and c.c
    // listed, b.c gets index 1.
    for (size_t i = 0; i < files_.size(); ++i) {
        if (compareIgnoreCase(fileName(files_[i]), name) < 0) pos = i + 1;
    }
    files_.insert(files_.begin() + static_cast<std::ptrdiff_t>(pos), path);
    // Breakpoints and the line table stay on their files.
    for (auto& bp : breakpoints) {
        // Entries at or after the insert point move up one, so with b.c at index 1, a breakpoint
        // on c.c goes from 1 to 2.
        if (bp.fileIndex >= static_cast<int>(pos)) ++bp.fileIndex;
    }
    for (auto& line : lines) {
        if (line.fileIndex >= static_cast<int>(pos)) ++line.fileIndex;
    }
    if (isCSource(path)) device.hasCFiles = true;
    modified = true;
    return true;
}

// Breakpoints on the removed file are dropped and later indexes move down by one.
bool CProject::RemoveFile(int index) {
    if (index < 0 || index >= fileCount()) return false;
    files_.erase(files_.begin() + index);
    std::erase_if(breakpoints, [index](const BreakpointInfo& bp) { return bp.fileIndex == index; });
    for (auto& bp : breakpoints) {
        if (bp.fileIndex > index) --bp.fileIndex;
    }
    // The file's code stays in the target, now without a source file.
    for (auto& line : lines) {
        if (line.fileIndex == index) line.fileIndex = -1;
        else if (line.fileIndex > index) --line.fileIndex;
    }
    modified = true;
    return true;
}

// Moves the breakpoints of one file out, in list order, leaving the others in place.
std::vector<BreakpointInfo> CProject::TakeBreakpoints(int fileIndex) {
    std::vector<BreakpointInfo> taken;
    std::erase_if(breakpoints, [&](const BreakpointInfo& bp) {
        if (bp.fileIndex != fileIndex) return false;
        taken.push_back(bp);
        return true;
    });
    return taken;
}

// Empties files, breakpoints and debug data and frees the device's register groups; name and open
// state are reset by SaveAndClose.
void CProject::Clear() {
    files_.clear();
    breakpoints.clear();
    ClearDebugInfo();
    device.FreeRegisterGroups();
}

void CProject::ClearDebugInfo() {
    symbols.clear();
    lines.clear();
    codeImage.clear();
}

// True after any change since opening; otherwise true when the newest project file is newer than
// <projectName>.hex in the project folder. Both times start at the year2000() floor, so a missing
// hex needs a build only when some file is newer than that floor.
bool CProject::NeedsBuild() const {
    if (modified) return true;
    const std::time_t base = year2000();
    std::time_t latest = base;
    for (const auto& f : files_) {
        if (const auto t = modificationTime(f)) latest = std::max(latest, *t);
    }
    std::time_t hex = base;
    if (const auto t = modificationTime(joinPath(projectFolder, projectName + ".hex"))) hex = std::max(hex, *t);
    return hex < latest;
}

// hexTime is left unchanged when the hex file is missing.
void CProject::RememberHexTime() {
    if (const auto t = modificationTime(joinPath(projectFolder, projectName + ".hex"))) hexTime = *t;
}

SymbolInfo* CProject::FindSymbol(std::string_view name) {
    // Only the part before any '[' is looked up, so "buf[3]" finds buf.
    if (const auto bracket = name.find('['); bracket != std::string_view::npos) name = name.substr(0, bracket);
    for (auto& s : symbols) {
        if (s.name != name) continue;
        // The first element's flag only: the size stays the data the tools
        // reported, so a watch shows every byte of the symbol.
        if (!device.hasCFiles && s.memoryClass != 0) s.elementSizes[0] = s.memoryClass / 2u;
        return &s;
    }
    return nullptr;
}

// Case-insensitive whole-path match; an empty path gives -1.
int CProject::FindFileIndex(std::string_view path) const {
    if (path.empty()) return -1;
    for (size_t i = 0; i < files_.size(); ++i) {
        if (equalsIgnoreCase(files_[i], path)) return static_cast<int>(i);
    }
    return -1;
}

// Needs at least five integer fields and ignores any after them; out may be partly written when a
// later field fails.
bool CProject::ParsePlacement(std::string_view text, std::array<int, 5>& out) {
    const auto f = splitBlanks(text);
    if (f.size() < out.size()) return false;
    for (size_t i = 0; i < out.size(); ++i) {
        const auto v = parseInt(f[i]);
        if (!v) return false;
        out[i] = *v;
    }
    return true;
}

// The name is taken only when it is listed and its device file reads.
bool CProject::SetDevice(const std::string& name) {
    if (!isListedDevice(name)) return false;
    if (!device.ReadDeviceFile(name, settings_.folders, host_)) return false;
    device.deviceName = name;
    return true;
}

// Tool index 1 marks the project as holding C files; any other index clears the flag.
void CProject::SetCLanguage(int toolIndex) { device.hasCFiles = toolIndex == 1; }

// The digits right after the first '[' give the index: "a[12]" gives 12. -1 when either bracket is
// missing or the number is above 0x7FFFFFFF; "a[]" has no digits, leaves value 0 and returns 0.
int ParseArrayIndex(std::string_view text) {
    const auto open = text.find('[');
    if (open == std::string_view::npos || text.find(']') == std::string_view::npos) return -1;
    unsigned value = 0;
    const auto rest = text.substr(open + 1);
    const auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (ec == std::errc::result_out_of_range || value > 0x7FFFFFFFu) return -1;
    (void)ptr;
    return static_cast<int>(value);
}

// old picks which of the device's two passwords receives the text.
void SetPasswordText(CProject& project, const std::string& text, bool old) {
    (old ? project.device.oldPassword : project.device.newPassword) = text;
}

}  // namespace quenlor::ide
