/*
 * Runs the C compiler driver for one project snapshot. CPiccProjectBuilder::Build copies the
 * project with CBuildSnapshot::Take and queues BuildCProject on the worker, which creates a
 * CPiccBuildStep. The step checks the driver and the library tokens, deciphers each .vxlib
 * container to a plaintext file beside it, writes a shell script of quoted compiler arguments,
 * stamps the folder's tool-output files, runs the script and reads the logs. Whether a file counts
 * as written by the run rests on those stamps, taken just before the process starts; the cleanup
 * removes only such files and the plaintexts the step itself wrote.
 */
#include "ide/toolchain/c_build.h"

#include <openssl/crypto.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "ide/toolchain/code_crc.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/process_runner.h"
#include "platform/string_util.h"

namespace quenlor::ide {
namespace {

// The path with its file name's extension replaced.
std::string replaceExtension(const std::string& path, std::string_view extensionWithDot) {
    const std::string ext = fileExtension(path);
    return path.substr(0, path.size() - ext.size()) + std::string(extensionWithDot);
}

// A token that names a file inside the project folder: relative, without a
// ".." component, no NUL.
bool staysInFolder(const std::string& token) {
    if (token.empty() || token[0] == '/' || token.find('\0') != std::string::npos) return false;
    const std::string forward = toForwardSlashes(token);
    size_t pos = 0;
    // Splits on '/' after backslashes become slashes; only a component that is exactly ".."
    // refuses, so "libs/../x.vxlib" fails while "a..b.vxlib" passes.
    while (pos <= forward.size()) {
        const size_t slash = forward.find('/', pos);
        const std::string part = forward.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (part == "..") return false;
        if (slash == std::string::npos) break;
        pos = slash + 1;
    }
    return true;
}

// The project's path without extension: folder "/p" and name "demo" give "/p/demo", to which
// callers add ".hex" or ".cofv".
std::string projectBase(const CBuildSnapshot& p) { return joinPath(p.projectFolder, p.projectName); }

bool endsWithAny(std::string_view name, std::initializer_list<std::string_view> suffixes) {
    for (std::string_view suffix : suffixes)
        if (endsWithIgnoreCase(name, suffix)) return true;
    return false;
}

// What the clean-up after a build with libraries removes: listings may carry
// library code.
bool listingName(std::string_view name) { return endsWithAny(name, {".lst", ".as", ".bin"}); }

// The names whose stamps tell what a run wrote: the listings, the logs, the
// image and the tools' other temporaries. Only these are stamped before the
// run and only these can count as written by it, so a large project's walk
// stats a handful of files.
bool toolOutputName(std::string_view name) {
    return listingName(name) || endsWithAny(name, {".pre", ".p1", ".hex", ".err", ".txt", ".out"});
}

}  // namespace

CBuildSnapshot CBuildSnapshot::Take(const CProject& project) {
    CBuildSnapshot s;
    s.projectFolder = project.projectFolder;
    s.projectPath = project.projectPath;
    s.projectName = project.projectName;
    s.files = project.files();
    s.library = project.library;
    const CDeviceInfo& d = project.device;
    s.deviceName = d.deviceName;
    s.cpuBits = d.cpuBits;
    s.romSize = d.romSize;
    s.fsrFlag = d.fsrFlag;
    s.bank1End = d.bankEnd[1];
    s.compileMtp = d.compileMtp;
    s.series = static_cast<int8_t>(d.series);
    s.interrupt = static_cast<int8_t>(d.interrupt);
    // Runtime init and clear are requested only when both the project's flag and the device's
    // enable flag are set.
    s.runtimeInit = d.projectInit && d.initEnabled;
    s.runtimeClear = d.projectClear && d.clearEnabled;
    s.ramDev = d.compilerRam;
    return s;
}

std::vector<std::string> CompilerFiles(const CBuildSnapshot& project) {
    std::vector<std::string> files;
    const std::string prefix = project.projectFolder + "/";
    for (const std::string& path : project.files) {
        // Keeps .c sources and .vxlib containers, in any case, in project order; containers
        // appended by DecipherLibrary therefore reach the compiler too.
        if (!endsWithIgnoreCase(path, ".c") && !endsWithIgnoreCase(path, ".vxlib")) continue;
        // The script first changes into the project folder, so paths inside it become relative:
        // "/p/src/a.c" with folder "/p" gives "src/a.c"; paths elsewhere stay as they are.
        files.push_back(path.compare(0, prefix.size(), prefix) == 0 ? path.substr(prefix.size()) : path);
    }
    return files;
}

std::vector<std::string> CompilerArguments(const CBuildSnapshot& p, const std::vector<std::string>& files) {
    std::string chip = toLowerAscii(p.deviceName);
    // Removes every "tz" from the lowered name; the search restarts each round, so "ttzz" loses
    // its inner "tz" and then the "tz" that erase formed, leaving "".
    for (size_t at; (at = chip.find("tz")) != std::string::npos;) chip.erase(at, 2);
    std::vector<std::string> args = {
        "vxpicc",
        "--output=" + p.projectName + ".hex",
        std::string("--model=") + (p.cpuBits == 14 ? "14" : "16"),
        "--size=" + std::to_string(p.romSize),
        "--chip=" + chip,
        "--fsr=" + std::to_string(p.fsrFlag),
        std::string("--bank=") + (p.bank1End != 0 ? "1" : "0"),
        "--mtp=" + std::to_string(p.compileMtp),
        "--series=" + std::to_string(p.series),
        "--interrupt=" + std::to_string(p.interrupt),
    };
    if (p.runtimeInit) args.push_back("--RUNTIME=init");
    if (p.runtimeClear) args.push_back("--RUNTIME=clear");
    args.insert(args.end(), files.begin(), files.end());
    return args;
}

std::string CompilerScript(const CBuildSnapshot& p, const std::vector<std::string>& arguments) {
    // If the cd fails the script exits with 1, so the compiler never runs in another folder.
    std::string script = "cd " + shellQuote(p.projectFolder) + " || exit 1\n";
    for (size_t i = 0; i < arguments.size(); ++i) script += (i ? " " : "") + shellQuote(arguments[i]);
    return script + "\n";
}

std::string CompilerPathText(const CBuildSnapshot& p, const BuildToolSettings& tools) {
    // Text for build.show only: the run itself gets picc_compiler/bin on its PATH, not these
    // folders.
    const std::string folder = joinPath(tools.root(), p.cpuBits == 14 ? "compiler_c_14_32" : "compiler_c_16_32");
    return "PATH=" + joinPath(folder, "bin") + ":" + joinPath(folder, "usr/local/bin");
}

bool LibraryStaysInFolder(const std::string& token) { return staysInFolder(token); }

std::optional<PlainLibrary> DecipherLibraryBeside(const std::string& container, const LibraryKeyService& keys,
                                                  std::string& error) {
    // Deciphered in memory, so a user's file beside the container is
    // compared, never replaced.
    std::string why;
    const std::optional<PlainContainer> plain = ReadContainer(container, &why, keys);
    if (!plain) {
        error = "Library " + container + " cannot be deciphered: " + why;
        return std::nullopt;
    }
    PlainLibrary result{replaceExtension(container, "." + plain->kind), false};
    // An existing file with identical bytes is used as it is and marked not written, so the
    // cleanup leaves it; any difference stops the build.
    if (fileExists(result.path)) {
        std::string existing = readFile(result.path).value_or("");
        const bool same = existing == plain->payload;
        OPENSSL_cleanse(existing.data(), existing.size());
        if (!same) {
            error = "Library " + container + ": " + result.path +
                    " exists and differs from the library; nothing was built.";
            return std::nullopt;
        }
        return result;
    }
    bool exists = false;
    if (!writeNewFileAtomically(result.path, plain->payload, &why, &exists, WriteMode::Intermediate)) {
        error = "Library " + container + " cannot be deciphered to " + result.path + ": " + why;
        return std::nullopt;
    }
    result.written = true;
    return result;
}

// ---------------------------------------------------------------------------

CPiccBuildStep::CPiccBuildStep(const BuildToolSettings& tools, const CBuildSnapshot& project, BuildHost& frame,
                               const LibraryKeyService& keys)
    : tools_(tools), project_(project), frame_(frame), keys_(keys) {}

CPiccBuildStep::~CPiccBuildStep() {
    // Deciphered library code never outlives the step, whatever ended it.
    RemoveLibraryEntries();
}

std::string CPiccBuildStep::InFolder(const std::string& name) const { return joinPath(project_.projectFolder, name); }

// Returns false so callers can end with `return Fail(...)`; each call counts one error.
bool CPiccBuildStep::Fail(const std::string& line) {
    frame_.PrintBuildLine(line);
    ++counts_.errors;
    return false;
}

// Only names toolOutputName accepts were stamped before the run, so only they can count as
// written; nothing counts before the script ran.
bool CPiccBuildStep::WrittenByRun(const std::string& path) const {
    return ran_ && toolOutputName(fileName(path)) && ChangedSince(before_, path);
}

bool CPiccBuildStep::FreshNonEmpty(const std::string& path) const {
    const std::optional<FileStamp> now = StampOf(path);
    return now && now->size > 0 && WrittenByRun(path);
}

void CPiccBuildStep::DeleteIfWritten(const std::string& path) {
    if (WrittenByRun(path)) removeFile(path);
}

bool CPiccBuildStep::CheckLibraryTokens() {
    // Every .vxlib token is checked before any is deciphered, so a token outside the folder stops
    // the build with nothing written; other tokens are ignored.
    for (const std::string& token : SplitBlanks(project_.library)) {
        if (!endsWithIgnoreCase(token, ".vxlib")) continue;
        if (!staysInFolder(token))
            return Fail("Library " + token + " lies outside the project folder; nothing was built.");
    }
    return true;
}

bool CPiccBuildStep::DecipherLibrary(const std::string& token) {
    const std::string container = InFolder(token);
    std::string error;
    const std::optional<PlainLibrary> plain = DecipherLibraryBeside(container, keys_, error);
    if (!plain) return Fail(error);
    if (plain->written) writtenPlainFiles_.push_back(plain->path);
    // The container path, not the plaintext, joins the compiler's files; addedEntries_ counts
    // these entries so RemoveLibraryEntries pops exactly them from the end.
    project_.files.push_back(container);
    ++addedEntries_;
    return true;
}

bool CPiccBuildStep::DecipherLibraries() {
    libraryNames_.clear();
    const std::vector<std::string> tokens = SplitBlanks(project_.library);
    // Tokens are taken from last to first, so "a.vxlib b.vxlib" appends b's entry before a's.
    for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
        if (!endsWithIgnoreCase(*it, ".vxlib")) continue;
        if (libraryNames_.size() == kMaxLibraries) return Fail("More than 260 libraries in the project.");
        libraryNames_.push_back(*it);
        if (!DecipherLibrary(*it)) return false;
    }
    return true;
}

void CPiccBuildStep::RemoveLibraryEntries() {
    // Popping from the back relies on the library entries being the last files; plaintexts go
    // newest first.
    for (; addedEntries_ > 0; --addedEntries_) project_.files.pop_back();
    for (auto it = writtenPlainFiles_.rbegin(); it != writtenPlainFiles_.rend(); ++it) removeFile(*it);
    writtenPlainFiles_.clear();
}

void CPiccBuildStep::DeleteLibraryTemporaries() {
    for (const std::string& name : libraryNames_) {
        // Dropping five characters of ".vxlib" leaves the dot: "lib.vxlib" gives "lib.", then
        // "lib.as", "lib.lst", "lib.pre" and "lib.p1".
        const std::string base = InFolder(name.substr(0, name.size() - 5));  // keeps the dot
        for (const char* ext : {"as", "lst", "pre", "p1"}) DeleteIfWritten(base + ext);
    }
}

void CPiccBuildStep::CleanTemporaries() {
    DeleteLibraryTemporaries();
    // Nothing more without libraries or when the script never ran, since then no listing can hold
    // library code.
    if (libraryNames_.empty() || !ran_) return;
    // Listings may carry library code: those the tools wrote go, wherever
    // they lie, so only here is the folder walked a second time; older files
    // stay.
    for (const auto& [path, stamp] : StampFolder(project_.projectFolder, listingName)) {
        if (WrittenByRun(path)) removeFile(path);
    }
}

bool CPiccBuildStep::Build() {
    counts_ = {};
    const std::string toolBin = joinPath(tools_.root(), "picc_compiler/bin");
    const std::string tool = joinPath(toolBin, tools_.cDriver);
    if (!IsExecutableFile(tool)) return Fail("Compiler " + tool + " not found; nothing was built.");
    if (!CheckLibraryTokens()) return false;

    const std::string script = InFolder(kBuildScriptName);
    bool ok = false;
    try {
        if (!DecipherLibraries()) {
            RemoveLibraryEntries();
            return false;
        }
        const std::vector<std::string> files = CompilerFiles(project_);
        if (!files.empty()) {
            const std::string& first = files.front();
            // The first compiler file, made absolute, is handed to the window as the symbol-type
            // file; with no files it stays as it was.
            symbolTypeFile_ = first.size() && first[0] == '/' ? first : InFolder(first);
        }
        std::string error;
        // The script is written before the folder is stamped, so writing it never counts as the
        // run's output.
        if (!writeFileAtomically(script, CompilerScript(project_, CompilerArguments(project_, files)), &error,
                                 WriteMode::Intermediate)) {
            frame_.ShowBuildMessage("Build project error! " + script, MessageIcon::Error);
            RemoveLibraryEntries();
            return Fail("Build project error! " + script + " " + error);
        }
        wroteScript_ = true;

        // Stamped right before the process starts: every change after this counts as the run's.
        before_ = StampFolder(project_.projectFolder, toolOutputName);
        ProcessRequest request;
        request.program = "/bin/sh";
        request.arguments = {kBuildScriptName};
        request.workingDir = project_.projectFolder;
        // The child's PATH holds only the tool bin folder and the system folders; the shell itself
        // is named by absolute path.
        request.environment["PATH"] = toolBin + ":/usr/bin:/bin";
        const ProcessResult result = runProcess(request);
        ran_ = true;
        // Library plaintexts go as soon as the compiler has ended, before the logs are read.
        RemoveLibraryEntries();
        // A script that never started counts one error; the logs are not read and the hex is
        // removed below.
        if (result.end == ProcessResult::End::NotStarted) {
            Fail("The build script could not be started: " + result.error);
        } else {
            // Only logs this run wrote count; a missing or empty one is not read.
            const std::string errFile = InFolder("x.err"), logFile = InFolder("log.txt");
            // Both logs must be fresh and non-empty or neither is read; x.err prints every line,
            // and log.txt is read only while no error was found, printing its errors alone.
            if (FreshNonEmpty(errFile) && FreshNonEmpty(logFile)) {
                ParseCompilerOutput(errFile, true, project_.ramDev, counts_, frame_);
                if (counts_.errors == 0) ParseCompilerOutput(logFile, false, project_.ramDev, counts_, frame_);
            }
            const std::string hex = projectBase(project_) + ".hex";
            // A run that reports no errors but left no fresh hex still fails, with the process's
            // end in the line.
            if (counts_.errors == 0 && !WrittenByRun(hex))
                Fail("The compiler wrote no " + fileName(hex) + " (" + result.describe() + ").");
        }
        if (counts_.errors == 0) {
            std::string listingError;
            if (!EncipherListing(replaceExtension(project_.projectPath, ".lst"), &listingError, keys_))
                frame_.PrintBuildLine("The listing was not kept for the debugger: " + listingError);
            ok = true;
        } else {
            // Any error removes the image, also one older than this run, so no image stays beside
            // a failed build.
            removeFile(projectBase(project_) + ".hex");
        }
    } catch (const std::exception& e) {
        RemoveLibraryEntries();
        Fail(std::string("Build project error! ") + e.what());
    }
    CleanTemporaries();
    return ok && counts_.errors == 0;
}

// ---------------------------------------------------------------------------

int CPiccProjectBuilder::Build(const CProject& project, const BuildToolSettings& tools, BuildHost& host) {
    const int previous = lastErrors_.load();
    // The snapshot is captured by value, so the worker never reads the project; the host is held
    // by reference and must outlive the build.
    auto body = [this, snapshot = CBuildSnapshot::Take(project), tools, &host] {
        return BuildCProject(snapshot, tools, host);
    };
    // When the thread cannot start, the failure is reported at once on the calling thread, through
    // the same OnBuildDone a finished build uses.
    if (!worker_.Start(std::move(body), host)) {
        host.PrintBuildLine("The build could not be started.");
        lastErrors_ = 1;
        BuildResult failed;
        failed.result = 1;
        host.OnBuildDone(failed);
    }
    return previous;
}

BuildResult CPiccProjectBuilder::BuildCProject(const CBuildSnapshot& project, const BuildToolSettings& tools,
                                               BuildHost& frame) {
    const std::string base = projectBase(project);
    // A build.show file in the project folder prints the PATH text and keeps the script and the
    // two tool logs.
    const bool show = fileExists(joinPath(project.projectFolder, kBuildShowName));
    BuildResult result;
    result.kind = BuildKind::C;
    {
        CPiccBuildStep step(tools, project, frame);
        removeFile(base + ".cofv");
        if (show) frame.PrintBuildLine(CompilerPathText(project, tools));
        if (tools.simulated) frame.PrintBuildLine(kSimulatedToolChainLine + tools.root());
        frame.PrintBuildLine("---------------- Project: " + project.projectName + " ----------------");
        frame.PrintBuildLine("Building.........");
        step.Build();
        BuildCounts& counts = step.counts();
        std::optional<uint16_t> crc;
        // The CRC is computed only for an error-free build; a failure counts as an error, and
        // codeCrc_ then keeps the previous value.
        if (counts.errors == 0) {
            crc = ComputeHexCrc(base + ".hex", project.cpuBits, project.romSize, frame);
            if (!crc) {
                frame.PrintBuildLine("The code CRC of " + base + ".hex could not be computed.");
                ++counts.errors;
            }
        }
        frame.PrintBuildLine(CBuildSummary(project.projectName, counts));
        result.result = counts.errors;
        lastErrors_ = counts.errors;
        if (crc) codeCrc_ = *crc;
        result.codeCrc = crc;
        result.symbolTypeFile = step.symbolTypeFile();
        // Without build.show, the script and the logs go, each only if this step or its run wrote
        // it.
        if (!show) {
            if (step.wroteScript()) removeFile(joinPath(project.projectFolder, kBuildScriptName));
            for (const char* name : {"sdcc.out", "gplink.out"}) {
                const std::string path = joinPath(project.projectFolder, name);
                if (step.WrittenByRun(path)) removeFile(path);
            }
        }
        // The .bin beside the project file is removed even under build.show, again only when the
        // run wrote it.
        const std::string bin = replaceExtension(project.projectPath, ".bin");
        if (step.WrittenByRun(bin)) removeFile(bin);
    }
    return result;
}

}  // namespace quenlor::ide
