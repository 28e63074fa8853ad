/*
 * Runs one assembler project build. Build snapshots the project and hands BuildAsmProject to
 * worker_, which checks the tools and copies the chip's description to device.ini. It then
 * assembles the .asm files and deciphered libraries, links, takes the code CRC of a freshly
 * written hex image, dumps the COFF file and prints a memory summary. Each tool runs through a
 * generated shell script that sends its output into a file, and that file is parsed only if this
 * run changed it. project_, frame_, files_, libraries_, counts_ and before_ hold one build's
 * state; they are set at the start of BuildAsmProject, and the two pointers are cleared at its
 * end.
 */
#include "ide/toolchain/asm_build.h"


#include <cstdio>
#include <filesystem>

#include "ide/toolchain/c_build.h"
#include "ide/toolchain/code_crc.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/string_util.h"

namespace quenlor::ide {
namespace {

// The file name with its extension replaced ("x.asm" -> "x.o").
std::string withExtension(const std::string& path, std::string_view extensionWithDot) {
    // Directory parts are dropped, so "src/x.asm" gives "x.o", a name relative to the project
    // folder where the tools run.
    const std::string name = fileName(path);
    return name.substr(0, name.size() - fileExtension(name).size()) + std::string(extensionWithDot);
}

}  // namespace

std::string AsmPathText(const CDeviceInfo& device, const BuildToolSettings& tools) {
    // 14-bit devices use the 14-bit assembler folder and all others the 16-bit one; ToolFolder
    // makes the same choice.
    return "PATH=" + joinPath(tools.root(), device.cpuBits == 14 ? "compiler_asm_14" : "compiler_asm_16");
}

// before_ is the folder's state at build start, so only files this build created or changed count.
bool CSdccProjectBuilder::WrittenByBuild(const std::string& path) const { return ChangedSince(before_, path); }

std::string CSdccProjectBuilder::InFolder(const std::string& name) const {
    return joinPath(project_->projectFolder, name);
}

std::string CSdccProjectBuilder::ToolFolder() const {
    return joinPath(tools_.root(), project_->device.cpuBits == 14 ? "compiler_asm_14" : "compiler_asm_16");
}

// Returns -1 so callers can return or assign it directly, while the error is still counted.
int CSdccProjectBuilder::Fail(const std::string& line) {
    frame_->PrintBuildLine(line);
    ++counts_.errors;
    return -1;
}

std::optional<ProcessResult> CSdccProjectBuilder::RunTool(const std::vector<std::string>& command,
                                                          const std::string& outputFile, const char* failure,
                                                          std::optional<std::chrono::milliseconds> limit) {
    // For example, {assembler, -c, x.asm} with output x.err gives a script that changes into the
    // project folder, exiting if that fails, and runs the quoted words with stdout and stderr sent
    // to x.err.
    const std::string script = InFolder(kBuildScriptName);
    std::string text = "cd " + shellQuote(project_->projectFolder) + " || exit 1\n";
    for (size_t i = 0; i < command.size(); ++i) text += (i ? " " : "") + shellQuote(command[i]);
    text += " >" + shellQuote(outputFile) + " 2>&1\n";
    std::string error;
    if (!writeFileAtomically(script, text, &error, WriteMode::Intermediate)) {
        frame_->ShowBuildMessage(failure + script, MessageIcon::Error);
        Fail(failure + script + " " + error);
        return std::nullopt;
    }
    // Marks the script for removal at the end of the build.
    wroteScript_ = true;
    ProcessRequest request;
    request.program = "/bin/sh";
    request.arguments = {kBuildScriptName};
    request.workingDir = project_->projectFolder;
    // PATH puts the tool folder ahead of the system folders.
    request.environment["PATH"] = ToolFolder() + ":/usr/bin:/bin";
    request.timeout = limit;
    ProcessResult result = runProcess(request);
    // A launch failure is reported but still returned, so callers see an end other than Exited.
    // nullopt comes only from a script that could not be written.
    if (result.end == ProcessResult::End::NotStarted) {
        frame_->ShowBuildMessage("Can't Launch Assembler", MessageIcon::Error);
        frame_->PrintBuildLine("Can't Launch Assembler: " + result.error);
    }
    return result;
}

// Tokens are taken last first, so "a.vxlib b.vxlib" gives b, then a; non-.vxlib tokens are left
// for the linker. Each library is appended to files_ after the project's files, which is how
// AssembleFiles tells them apart by index. A library outside the folder, or one past
// kMaxLibraries, stops the build.
bool CSdccProjectBuilder::DecipherLibraries() {
    libraries_.clear();
    const std::vector<std::string> tokens = SplitBlanks(project_->library);
    for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
        if (!endsWithIgnoreCase(*it, ".vxlib")) continue;
        if (!LibraryStaysInFolder(*it)) {
            Fail("Library " + *it + " lies outside the project folder; nothing was built.");
            return false;
        }
        if (libraries_.size() == kMaxLibraries) {
            Fail("More than 260 libraries in the project.");
            return false;
        }
        libraries_.push_back(*it);
        files_.push_back(InFolder(*it));
    }
    return true;
}

void CSdccProjectBuilder::DeleteLibraryTemporaries() {
    // Exact paths only, and only what this build wrote: the tools' files
    // beside the container and in the project folder.
    for (const std::string& name : libraries_) {
        // "lib.vxlib" loses its last five characters and becomes "lib.", so adding "err" gives
        // "lib.err" beside the container. local is the bare name with a dot, in the project
        // folder.
        const std::string base = InFolder(name.substr(0, name.size() - 5));  // keeps the dot
        const std::string local = InFolder(withExtension(name, "."));
        for (const char* ext : {"err", "asm", "o", "lst"})
            for (const std::string& path : {base + ext, local + ext})
                if (WrittenByBuild(path)) removeFile(path);
    }
}

int CSdccProjectBuilder::AssembleFiles() {
    if (!DecipherLibraries()) return counts_.errors;
    frame_->PrintBuildLine("Compiling...");
    // Every entry from projectFiles on is a library appended by DecipherLibraries.
    const size_t projectFiles = files_.size() - libraries_.size();
    const std::string prefix = project_->projectFolder + "/";
    for (size_t i = 0; i < files_.size(); ++i) {
        std::string entry = files_[i];
        const bool library = i >= projectFiles;
        if (!endsWithIgnoreCase(entry, ".asm") && !library) continue;
        std::optional<PlainLibrary> plain;
        if (library) {
            std::string error;
            // A library is assembled from the plain copy written beside it; a library that fails
            // to decipher counts an error, and the other files still go on.
            plain = DecipherLibraryBeside(entry, *keys_, error);
            if (!plain) {
                Fail(error);
                continue;
            }
            entry = plain->path;
        }
        const std::string errorFile = withExtension(entry, ".err");
        // A file directly in the project folder is passed by bare name, since the script first
        // changes into that folder; other files keep their full path.
        const bool inFolder = entry.compare(0, prefix.size(), prefix) == 0 &&
                              entry.find('/', prefix.size()) == std::string::npos;
        const std::string source = inFolder ? fileName(entry) : entry;
        frame_->PrintBuildLine(entry);
        // The stamp is taken before the run, so the errors file is parsed only if this run wrote
        // it and left it non-empty; otherwise a non-zero exit alone is reported.
        const std::optional<FileStamp> before = StampOf(InFolder(errorFile));
        const std::optional<ProcessResult> run =
            RunTool({tools_.assembler, "-c", source}, errorFile, "Build project error! ");
        // The plain copy is removed before the early return below.
        if (plain && plain->written) removeFile(plain->path);
        if (!run) return -1;
        if (run->end == ProcessResult::End::Exited && ChangedSince(InFolder(errorFile), before) &&
            StampOf(InFolder(errorFile))->size > 0)
            ParseToolOutput(InFolder(errorFile), counts_, *frame_);
        else if (run->end == ProcessResult::End::Exited && run->exitCode != 0)
            Fail("The assembler ended with " + run->describe() + " on " + entry + ".");
    }
    // Drops the library entries, so Link passes libraries only as the project's library tokens.
    files_.resize(projectFiles);
    return counts_.errors;
}

int CSdccProjectBuilder::Link() {
    // The objects are the .o names of the .asm entries, followed by every library token and then
    // -o with the project name.
    std::vector<std::string> command = {tools_.linker, "-s", "device.ini", "-m", "-c"};
    for (const std::string& entry : files_)
        if (endsWithIgnoreCase(entry, ".asm")) command.push_back(withExtension(entry, ".o"));
    for (const std::string& token : SplitBlanks(project_->library)) command.push_back(token);
    const std::string& name = project_->projectName;
    command.insert(command.end(), {"-o", name});

    // For example, name "demo.v1" gives dot "demo". The linker writes demo.hex and the others, and
    // each one changed by this run is renamed to demo.v1.hex and so on. A name without a dot gives
    // an empty dot and no renaming.
    const std::string dot = name.find('.') == std::string::npos ? std::string() : name.substr(0, name.rfind('.'));
    std::vector<std::pair<std::string, std::optional<FileStamp>>> outputs;
    for (const char* ext : {".hex", ".lst", ".map", ".cod", ".cof"}) {
        const std::string path = InFolder((dot.empty() ? name : dot) + ext);
        outputs.emplace_back(path, StampOf(path));
    }
    // build.out counts as the linker's report only if this run changed it and it is non-empty;
    // otherwise an abnormal end or a non-zero exit is the error.
    const std::optional<FileStamp> buildOut = StampOf(InFolder("build.out"));
    const std::optional<ProcessResult> run = RunTool(command, "build.out", "Link project error! ");
    if (!run) return -1;
    // The linker names its output after the name without its last extension;
    // a name with a dot gets its own back.
    if (!dot.empty())
        for (const auto& [path, stamp] : outputs)
            if (ChangedSince(path, stamp)) std::rename(path.c_str(), InFolder(name + fileExtension(path)).c_str());
    const std::string out = InFolder("build.out");
    if (ChangedSince(out, buildOut) && StampOf(out)->size > 0) ParseToolOutput(out, counts_, *frame_);
    else if (run->end != ProcessResult::End::Exited || run->exitCode != 0)
        Fail("The linker ended with " + run->describe() + ".");
    return counts_.errors;
}

// Returns 1, not an error, when the dump did not end normally or wrote nothing, and -1 only when
// the script could not be written. A time-out is printed with dumpLimit_ in whole seconds, so
// 30000 ms shows as "30 s".
int CSdccProjectBuilder::DumpCoff() {
    const std::string& name = project_->projectName;
    const std::string dump = InFolder(name + ".cofv");
    const std::optional<FileStamp> before = StampOf(dump);
    const std::optional<ProcessResult> run =
        RunTool({tools_.objectDump, name + ".cof"}, name + ".cofv", "Dump Coff file error! ", dumpLimit_);
    if (!run) return -1;
    if (run->end == ProcessResult::End::TimedOut)
        frame_->PrintBuildLine("The dump of " + name + ".cof took longer than " +
                               std::to_string(dumpLimit_.count() / 1000) + " s and was ended.");
    if (run->end != ProcessResult::End::Exited || !ChangedSince(dump, before) || StampOf(dump)->size == 0) return 1;
    return 0;
}

// Copies the fields, so the build reads a fixed project while the live one may change.
CAsmBuildSnapshot CAsmBuildSnapshot::Take(const CProject& project) {
    return {project.projectFolder, project.projectName, project.files(), project.library, project.device};
}

// Returns the previous build's result, not this one's; this build's result is stored in
// lastResult_ when BuildAsmProject ends. If the worker cannot start, the host is told of a failed
// assembler build at once.
int CSdccProjectBuilder::Build(const CProject& project, BuildHost& host) {
    const int previous = lastResult_.load();
    auto body = [this, snapshot = CAsmBuildSnapshot::Take(project), &host] { return BuildAsmProject(snapshot, host); };
    if (!worker_.Start(std::move(body), host)) {
        host.PrintBuildLine("The build could not be started.");
        lastResult_ = -1;
        BuildResult failed;
        failed.kind = BuildKind::Assembler;
        failed.result = -1;
        host.OnBuildDone(failed);
    }
    return previous;
}

BuildResult CSdccProjectBuilder::BuildAsmProject(const CAsmBuildSnapshot& project, BuildHost& frame) {
    project_ = &project;
    frame_ = &frame;
    BuildResult outcome;
    outcome.kind = BuildKind::Assembler;
    files_ = project.files;
    libraries_.clear();
    counts_ = {};
    codeCrc_ = 0;
    wroteScript_ = false;
    // Stamped before anything is written, so WrittenByBuild later recognises device.ini, build.out
    // and the tools' files as this build's own.
    before_ = StampFolder(project.projectFolder);
    const std::string& name = project.projectName;
    // A show file in the project folder prints the tool PATH and keeps the script, device.ini and
    // build.out at the end.
    const bool show = fileExists(InFolder(kBuildShowName));
    if (show) frame.PrintBuildLine(AsmPathText(project.device, tools_));
    if (tools_.simulated) frame.PrintBuildLine(kSimulatedToolChainLine + tools_.root());

    int result = -1;
    bool ready = true;
    // Every missing tool is reported, not just the first.
    for (const std::string& tool : {tools_.assembler, tools_.linker, tools_.objectDump}) {
        const std::string path = joinPath(ToolFolder(), tool);
        if (!IsExecutableFile(path)) {
            Fail("Tool " + path + " not found; nothing was built.");
            ready = false;
        }
    }
    const std::string description = joinPath(joinPath(tools_.installDir, "Device"), project.device.deviceName + ".ini");
    if (ready) {
        std::string error;
        const std::optional<std::string> text = readFile(description, &error);
        if (!text) {
            Fail("The chip's assembler description " + description + " is missing; nothing was built.");
            ready = false;
        } else if (!writeFileAtomically(InFolder("device.ini"), *text, &error, WriteMode::Intermediate)) {
            Fail("device.ini cannot be written in " + project.projectFolder + ": " + error);
            ready = false;
        }
    }
    frame.PrintBuildLine("---------------- Project: " + name + " ----------------");
    if (ready) {
        result = AssembleFiles();
        if (result != 0) {
            // On failure the library temporaries go at once; on success they stay until after the
            // COFF dump and the summary.
            DeleteLibraryTemporaries();
        } else {
            frame.PrintBuildLine("Linking...");
            const std::string hex = InFolder(name + ".hex");
            const std::optional<FileStamp> hexBefore = StampOf(hex);
            result = Link();
            // Whatever build.out says, an image this link wrote has its CRC
            // computed; an older one never stands for this build.
            if (ChangedSince(hex, hexBefore)) {
                // compileMtp chooses which prefill ComputeHexCrc uses.
                const std::optional<uint16_t> crc =
                    ComputeHexCrc(hex, project.device.cpuBits, project.device.romSize, frame,
                                  project.device.compileMtp ? CodePrefill::ZeroWords : CodePrefill::ErasedWords);
                if (crc) codeCrc_ = *crc;
                else result = Fail("Invalid Path, Can't open file " + name + ".hex");
            } else if (result == 0) {
                result = Fail("Invalid Path, Can't open file " + name + ".hex");
            }
            if (result != 0) DeleteLibraryTemporaries();
            if (result == 0 && DumpCoff() == 0) {
                frame.PrintBuildLine("Dump file from '" + toUpperAscii(name) + "'...");
                outcome.runtimeRoutines.emplace();
                PrintMemorySummary(project.projectFolder, name, project.device, codeCrc_, *outcome.runtimeRoutines,
                                   frame);
            }
            if (result == 0) DeleteLibraryTemporaries();
            outcome.codeCrc = codeCrc_;
        }
    }
    // A failure that counted no error still reports one.
    if (result != 0 && counts_.errors == 0) counts_.errors = 1;
    frame.PrintBuildLine(AsmBuildSummary(name, counts_.errors));
    if (!show) {
        if (wroteScript_) removeFile(InFolder(kBuildScriptName));
        for (const char* file : {"device.ini", "build.out"})
            if (WrittenByBuild(InFolder(file))) removeFile(InFolder(file));
    }
    // Both pointed at this call's snapshot and host.
    project_ = nullptr;
    frame_ = nullptr;
    // 0 stays 0, any negative value becomes -1, and a positive error count stays as it is, so 3
    // errors give 3.
    outcome.result = result == 0 ? 0 : (result < 0 ? -1 : result);
    lastResult_ = outcome.result;
    return outcome;
}

}  // namespace quenlor::ide
