#pragma once
// The assembler build of projects without C files: vxasm per source, vxlink
// with the chip's assembler description, vxvo for the COFF dump the debugger
// reads. Synchronous on the UI thread; each tool runs through a one-line
// POSIX shell script in the project folder, with the tool folder on the
// child's PATH only.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ide/build/build_log.h"
#include "ide/build/build_output.h"
#include "ide/build/file_stamps.h"
#include "ide/build/library_container.h"
#include "ide/build/map_summary.h"
#include "ide/model/project.h"
#include "ide/shell/build_tools.h"
#include "platform/process_runner.h"

namespace quenlor::ide {

// The window around an assembler build.
class CAsmBuildFrame : public BuildOutput, public BuildMessages {
public:
    virtual void SetCodeCrc(uint16_t crc) = 0;
    // The frame's runtime-routine list, refilled by the memory summary.
    virtual RuntimeRoutines& runtimeRoutines() = 0;
    // One pass of the event loop that lets no user input through.
    virtual void PumpMessages() {}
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

    // Runs the assembler build; 0 on success.
    int Build(const CProject& project, CAsmBuildFrame& frame) { return BuildAsmProject(project, frame); }
    int BuildAsmProject(const CProject& project, CAsmBuildFrame& frame);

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

    // One build.
    const CProject* project_ = nullptr;
    CAsmBuildFrame* frame_ = nullptr;
    std::vector<std::string> files_;      // the project's files, library entries added at the end
    std::vector<std::string> libraries_;  // tokens of the "Library" setting naming containers
    FolderStamps before_;  // the folder's files when the build began
    bool wroteScript_ = false;
};

// "PATH=<root>/compiler_asm_14" or "_16", as build.show prints it.
std::string AsmPathText(const CDeviceInfo& device, const BuildToolSettings& tools);

}  // namespace quenlor::ide
