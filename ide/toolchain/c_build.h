#pragma once
// The C build: the compiler driver run through a POSIX shell script in the
// project folder on the build worker, its logs read back onto the "Build"
// page, the listing kept enciphered for the debugger, the code CRC and the
// build's end reported to the frame.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ide/toolchain/build_log.h"
#include "ide/toolchain/build_output.h"
#include "ide/toolchain/file_stamps.h"
#include "ide/toolchain/library_container.h"
#include "ide/toolchain/build_tools.h"
#include "ide/toolchain/build_worker.h"
#include "ide/model/project.h"

namespace quenlor::ide {

// What the worker builds from, taken on the UI thread when the build starts.
struct CBuildSnapshot {
    std::string projectFolder;
    std::string projectPath;  // the .tzp file
    std::string projectName;  // without folder and extension
    std::vector<std::string> files;
    std::string library;  // the "Library" setting
    std::string deviceName;
    unsigned cpuBits = 14;
    uint32_t romSize = 0;
    uint32_t fsrFlag = 0;
    uint32_t bank1End = 0;
    uint8_t compileMtp = 0;
    int8_t series = 0;
    int8_t interrupt = 0;
    bool runtimeInit = false;  // the project's switch and the device's enable
    bool runtimeClear = false;
    uint32_t ramDev = 0;

    static CBuildSnapshot Take(const CProject& project);
};

inline constexpr const char* kBuildScriptName = "build.bat";
inline constexpr const char* kBuildShowName = "build.show";
inline constexpr const char* kSimulatedToolChainLine = "Tool chain simulated (QUENLOR_SIMULATE=1): ";
inline constexpr size_t kMaxLibraries = 260;

// The project's files that reach the compiler, relative to the project folder
// where they lie inside it: ".c" and ".vxlib" files (letter case aside), in
// list order, in their own case.
std::vector<std::string> CompilerFiles(const CBuildSnapshot& project);

// The compiler's argument vector, program name first.
std::vector<std::string> CompilerArguments(const CBuildSnapshot& project, const std::vector<std::string>& files);

// The script that runs it: a change of folder and the compiler line, every
// word quoted.
std::string CompilerScript(const CBuildSnapshot& project, const std::vector<std::string>& arguments);

// "compiler_c_14_32" or "compiler_c_16_32" and the PATH text printed with build.show.
std::string CompilerPathText(const CBuildSnapshot& project, const BuildToolSettings& tools);

// Deciphers the library container next to itself, never replacing a user's
// file: the plain file is written only where none is, and one that is there
// must hold the same text. Returns the plain file's path and whether this call
// wrote it; nullopt with the reason in `error`.
struct PlainLibrary {
    std::string path;
    bool written = false;
};
std::optional<PlainLibrary> DecipherLibraryBeside(const std::string& container, const LibraryKeyService& keys,
                                                  std::string& error);

// A token of the "Library" setting that names a file inside the project
// folder: relative, without a ".." component.
bool LibraryStaysInFolder(const std::string& token);

// One build of one project (the worker's build step).
class CPiccBuildStep {
public:
    CPiccBuildStep(const BuildToolSettings& tools, const CBuildSnapshot& project, BuildHost& frame,
                   const LibraryKeyService& keys = libraryKeys());
    ~CPiccBuildStep();

    // Writes and runs the script and reads the logs; true without errors.
    bool Build();
    const BuildCounts& counts() const { return counts_; }
    BuildCounts& counts() { return counts_; }
    // Whether the tools created or changed the file during the run. Only
    // their outputs count (listings, logs, the image, their temporaries by
    // name), never a source.
    bool WrittenByRun(const std::string& path) const;
    // Whether this step wrote the build script.
    bool wroteScript() const { return wroteScript_; }
    // The symbol-type file path the compiler line named (empty: none).
    const std::string& symbolTypeFile() const { return symbolTypeFile_; }

private:
    bool Fail(const std::string& line);
    bool CheckLibraryTokens();
    bool DecipherLibraries();
    bool DecipherLibrary(const std::string& token);
    void RemoveLibraryEntries();
    void CleanTemporaries();
    void DeleteLibraryTemporaries();
    void DeleteIfWritten(const std::string& path);
    bool FreshNonEmpty(const std::string& path) const;
    std::string InFolder(const std::string& name) const;

    const BuildToolSettings& tools_;
    CBuildSnapshot project_;
    BuildHost& frame_;
    const LibraryKeyService& keys_;
    BuildCounts counts_;
    std::vector<std::string> libraryNames_;
    std::vector<std::string> writtenPlainFiles_;  // deciphered libraries this build wrote
    size_t addedEntries_ = 0;
    std::string symbolTypeFile_;
    FolderStamps before_;   // the tools' outputs in the folder before the run: its one walk
    bool ran_ = false;
    bool wroteScript_ = false;
};

// The C build driver, held by the application.
class CPiccProjectBuilder {
public:
    CPiccProjectBuilder() = default;
    CPiccProjectBuilder(const CPiccProjectBuilder&) = delete;
    CPiccProjectBuilder& operator=(const CPiccProjectBuilder&) = delete;

    // Takes the snapshot here, queues the build on the worker and returns at
    // once with the error count of the previous build; the build's own result
    // reaches `host` in its end. A start that fails ends at once with one
    // error.
    int Build(const CProject& project, const BuildToolSettings& tools, BuildHost& host);
    // The worker's body, run on the calling thread.
    BuildResult BuildCProject(const CBuildSnapshot& project, const BuildToolSettings& tools, BuildHost& host);
    // Waits until every started build has reported. Never from the UI thread
    // while a build may show a message box.
    void Wait() { worker_.Wait(); }
    // Whether a started build has not finished its body yet.
    bool Running() { return worker_.Running(); }

    int lastErrors() const { return lastErrors_.load(); }
    uint16_t codeCrc() const { return codeCrc_.load(); }

private:
    std::atomic<int> lastErrors_{0};
    std::atomic<uint16_t> codeCrc_{0};
    // Last: joined while the counters still exist.
    BuildWorker worker_;
};

}  // namespace quenlor::ide
