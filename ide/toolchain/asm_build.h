#pragma once
// The assembler build of projects without C files: vxasm per source, vxlink
// with the chip's assembler description, vxvo for the COFF dump the debugger
// reads. Runs on the build worker; each tool runs through a one-line POSIX
// shell script in the project folder, with the tool folder on the child's
// PATH only.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ide/toolchain/build_log.h"
#include "ide/toolchain/build_output.h"
#include "ide/toolchain/build_tools.h"
#include "ide/toolchain/build_worker.h"
#include "ide/toolchain/file_stamps.h"
#include "ide/toolchain/library_container.h"
#include "ide/toolchain/map_summary.h"
#include "ide/model/project.h"
#include "platform/process_runner.h"

namespace quenlor::ide {

// What the worker builds from, taken on the UI thread when the build starts.
struct CAsmBuildSnapshot {
    std::string projectFolder;
    std::string projectName;
    std::vector<std::string> files;
    std::string library;   // the "Library" setting
    CDeviceInfo device;

    static CAsmBuildSnapshot Take(const CProject& project);
};

inline constexpr std::chrono::milliseconds kDumpTimeLimit{300000};

class CSdccProjectBuilder {
public:
    explicit CSdccProjectBuilder(const LibraryKeyService& keys = libraryKeys()) : keys_(&keys) {}

    // The tool names and the tool root (real folders, or the simulation
    // folder under the switch).
    void SetToolNames(const BuildToolSettings& tools) { tools_ = tools; }
    const BuildToolSettings& tools() const { return tools_; }
    // Tests shorten the dump's time limit.
    void SetDumpTimeLimit(std::chrono::milliseconds limit) { dumpLimit_ = limit; }

    // Takes the snapshot here, queues the build on the worker and returns at
    // once with the result of the previous build; the build's own result
    // (0 on success) reaches `host` in its end. A start that fails ends at
    // once as a failed build.
    int Build(const CProject& project, BuildHost& host);
    // The worker's body, run on the calling thread.
    BuildResult BuildAsmProject(const CAsmBuildSnapshot& project, BuildHost& host);
    // Waits until every started build has reported. Never from the UI thread
    // while a build may show a message box.
    void Wait() { worker_.Wait(); }
    // Whether a started build has not finished its body yet.
    bool Running() { return worker_.Running(); }

    // Of the last finished build; read them only once it has reported.
    int lastErrors() const { return counts_.errors; }
    const BuildCounts& counts() const { return counts_; }
    // The CRC of the HEX image the last link wrote; 0 when it wrote none.
    uint16_t codeCrc() const { return codeCrc_; }

private:
    bool WrittenByBuild(const std::string& path) const;

    int AssembleFiles();
    int Link();
    int DumpCoff();
    bool DecipherLibraries();
    void DeleteLibraryTemporaries();

    std::string InFolder(const std::string& name) const;
    std::string ToolFolder() const;
    // Writes build.bat with the command (every word quoted, output to
    // `outputFile`) and runs it; nullopt after the failure was reported.
    std::optional<ProcessResult> RunTool(const std::vector<std::string>& command, const std::string& outputFile,
                                         const char* failure, std::optional<std::chrono::milliseconds> limit = {});
    int Fail(const std::string& line);

    BuildToolSettings tools_;
    const LibraryKeyService* keys_;
    std::chrono::milliseconds dumpLimit_ = kDumpTimeLimit;
    BuildCounts counts_;
    uint16_t codeCrc_ = 0;
    std::atomic<int> lastResult_{0};

    // One build.
    const CAsmBuildSnapshot* project_ = nullptr;
    BuildHost* frame_ = nullptr;
    std::vector<std::string> files_;      // the project's files, library entries added at the end
    std::vector<std::string> libraries_;  // tokens of the "Library" setting naming containers
    FolderStamps before_;  // the folder's files when the build began
    bool wroteScript_ = false;
    // Last: joined while the driver's state still exists.
    BuildWorker worker_;
};

// "PATH=<root>/compiler_asm_14" or "_16", as build.show prints it.
std::string AsmPathText(const CDeviceInfo& device, const BuildToolSettings& tools);

}  // namespace quenlor::ide
