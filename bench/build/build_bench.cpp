// Builds a C project of 255 files (the project's limit) and one library
// through the C build driver with the stand-in tool chain, then runs the same
// compiler line straight through /bin/sh. The shell run is the anchor: the
// ratio shows the driver's own share (script, library, logs, listing
// container, CRC, clean-up). Run by hand from the build's bin folder:
//   build/<preset>/bin/bench_build [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ide/build/c_build.h"
#include "ide/build/library_container.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/process_runner.h"
#include "platform/temp_files.h"

namespace {

using namespace quenlor;
using namespace quenlor::ide;
using Clock = std::chrono::steady_clock;

class QuietFrame final : public CBuildFrame {
public:
    void PrintBuildLine(const std::string& text) override { lines.push_back(text); }
    void ShowBuildMessage(const std::string& text, MessageIcon) override { lines.push_back(text); }
    void SetCodeCrc(uint16_t) override {}
    void SetSymbolTypeFile(const std::string&) override {}
    void OnBuildDone(int value) override { errors = value; }
    std::vector<std::string> lines;
    int errors = -1;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    ::setenv("QUENLOR_SIMULATE", "1", 1);
    const BuildToolSettings tools = MakeBuildToolSettings(executableDir());
    if (!libraryKeys().ok()) {
        std::fprintf(stderr, "%s\n", libraryKeys().error().c_str());
        return 1;
    }
    ScopedTempDir dir("QuenlorBench");
    const std::string folder = joinPath(dir.path(), "project");
    makeDirectories(joinPath(folder, "lib"));

    CProject project;
    project.projectFolder = folder;
    project.projectPath = joinPath(folder, "bench.tzp");
    project.projectName = "bench";
    project.device.deviceName = "TZ66F123";
    project.device.cpuBits = 14;
    project.device.romSize = 2048;
    // Data memory is small: every file counts into one global of main.c.
    std::string main = "unsigned char total;\nvoid lib_init(void);\n";
    for (int i = 1; i < kMaxProjectFiles; ++i) main += "void f" + std::to_string(i) + "(void);\n";
    main += "void main(void)\n{\n    lib_init();\n";
    for (int i = 1; i < kMaxProjectFiles; ++i) main += "    f" + std::to_string(i) + "();\n";
    main += "    while (1) {\n    }\n}\n";
    writeFileAtomically(joinPath(folder, "main.c"), main);
    project.AddFile(joinPath(folder, "main.c"));
    for (int i = 1; i < kMaxProjectFiles; ++i) {
        const std::string n = std::to_string(i);
        const std::string file = joinPath(folder, "file" + n + ".c");
        writeFileAtomically(
            file, "extern unsigned char total;\nvoid f" + n + "(void)\n{\n    total = " + n + ";\n    total++;\n}\n");
        project.AddFile(file);
    }
    const std::string libSource = joinPath(folder, "lib/util.c");
    writeFileAtomically(libSource, "void lib_init(void) { return; }\n");
    GenerateLibrary(libSource);
    std::remove(libSource.c_str());
    project.library = "lib/util.vxlib";

    const CBuildSnapshot snapshot = CBuildSnapshot::Take(project);
    std::vector<std::string> files = CompilerFiles(snapshot);
    files.push_back(project.library);
    const std::string script = CompilerScript(snapshot, CompilerArguments(snapshot, files));
    ProcessRequest anchor;
    anchor.program = "/bin/sh";
    anchor.arguments = {"-c", script};
    anchor.workingDir = folder;
    anchor.environment["PATH"] = joinPath(tools.root(), "picc_compiler/bin") + ":/usr/bin:/bin";

    std::vector<double> driverTimes, anchorTimes;
    for (int round = 0; round < rounds; ++round) {
        QuietFrame frame;
        CPiccProjectBuilder builder;
        Clock::time_point start = Clock::now();
        builder.BuildCProject(snapshot, tools, frame);
        driverTimes.push_back(millisSince(start));
        if (frame.errors != 0) {
            for (const std::string& line : frame.lines) std::fprintf(stderr, "%s\n", line.c_str());
            return 1;
        }

        std::string plain = joinPath(folder, "lib/util.vxlib");
        DecipherLibrary(plain);  // the anchor's compiler needs the plain library too
        start = Clock::now();
        const ProcessResult r = runProcess(anchor);
        anchorTimes.push_back(millisSince(start));
        std::remove(plain.c_str());
        if (!r.succeeded()) {
            std::fprintf(stderr, "anchor run: %s\n", r.describe().c_str());
            return 1;
        }
    }
    const double driver = median(driverTimes), shell = median(anchorTimes);
    std::printf("C build of %d files and 1 library, median of %d rounds\n", kMaxProjectFiles, rounds);
    std::printf("driver (script, library, logs, container, CRC, clean-up): %.1f ms\n", driver);
    std::printf("anchor (the same compiler line through /bin/sh):         %.1f ms\n", shell);
    std::printf("ratio driver/anchor: %.2f\n", driver / shell);
    return 0;
}
