// The C build driver with the stand-in tool chain against the same compiler
// line run straight through /bin/sh, for projects of 1, 10, 100 and 255 files
// (the project's limit), each with one library. The shell run is the anchor:
// the ratio shows the driver's own share (script, library, logs, listing
// container, CRC, clean-up). Both are timed in the same run the same way: the
// wall clock around one call that starts the compiler and waits for its end,
// each round a pair, the driver's build and right after it the anchor's run,
// each starting from the folder a build leaves (the anchor's temporaries,
// which the driver would have removed, go untimed); the ratio is the median
// of the pairs' ratios, with their spread. Run by hand from the build's bin folder,
// never under ctest:
//   build/<preset>/bin/bench_build [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bench/paired_ratio.h"
#include "ide/toolchain/c_build.h"
#include "ide/toolchain/library_container.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/process_runner.h"
#include "platform/temp_files.h"

namespace {

using namespace quenlor;
using namespace quenlor::ide;
using Clock = std::chrono::steady_clock;

constexpr int kFileCounts[] = {1, 10, 100, kMaxProjectFiles};

class QuietFrame final : public BuildHost {
public:
    void PrintBuildLine(const std::string& text) override { lines.push_back(text); }
    void ShowBuildMessage(const std::string& text, MessageIcon) override { lines.push_back(text); }
    void OnBuildDone(const BuildResult&) override {}
    std::vector<std::string> lines;
};

using bench::median;

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A project of `count` C files in `folder` and the library lib/util.vxlib;
// every file counts into one global of main.c, as data memory is small.
CProject makeProject(const std::string& folder, int count) {
    makeDirectories(joinPath(folder, "lib"));
    CProject project;
    project.projectFolder = folder;
    project.projectPath = joinPath(folder, "bench.tzp");
    project.projectName = "bench";
    project.device.deviceName = "TZ66F123";
    project.device.cpuBits = 14;
    project.device.romSize = 2048;
    std::string main = "unsigned char total;\nvoid lib_init(void);\n";
    for (int i = 1; i < count; ++i) main += "void f" + std::to_string(i) + "(void);\n";
    main += "void main(void)\n{\n    lib_init();\n";
    for (int i = 1; i < count; ++i) main += "    f" + std::to_string(i) + "();\n";
    main += "    while (1) {\n    }\n}\n";
    writeFileAtomically(joinPath(folder, "main.c"), main);
    project.AddFile(joinPath(folder, "main.c"));
    for (int i = 1; i < count; ++i) {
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
    return project;
}

// The regular files under `folder`.
std::set<std::string> filesUnder(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.insert(entry.path().string());
    return files;
}

struct Figures {
    double driver = 0, anchor = 0;
    bench::PairedRatio ratio;
};

// Medians of `rounds` driver builds and anchor runs in pairs, and the pairs'
// ratios; nullopt after the reason when either fails. The driver goes first
// in each pair: the anchor needs the folder a build leaves.
std::optional<Figures> measure(const BuildToolSettings& tools, const std::string& folder, int count, int rounds) {
    const CProject project = makeProject(folder, count);
    const CBuildSnapshot snapshot = CBuildSnapshot::Take(project);
    std::vector<std::string> files = CompilerFiles(snapshot);
    files.push_back(project.library);
    ProcessRequest anchor;
    anchor.program = "/bin/sh";
    anchor.arguments = {"-c", CompilerScript(snapshot, CompilerArguments(snapshot, files))};
    anchor.workingDir = folder;
    anchor.environment["PATH"] = joinPath(tools.root(), "picc_compiler/bin") + ":/usr/bin:/bin";

    std::vector<double> driverTimes, anchorTimes;
    bench::PairedRatio ratio;
    for (int round = 0; round < rounds; ++round) {
        QuietFrame frame;
        CPiccProjectBuilder builder;
        Clock::time_point start = Clock::now();
        const BuildResult result = builder.BuildCProject(snapshot, tools, frame);
        driverTimes.push_back(millisSince(start));
        if (result.result != 0) {
            for (const std::string& line : frame.lines) std::fprintf(stderr, "%s\n", line.c_str());
            return std::nullopt;
        }

        const std::set<std::string> leftByDriver = filesUnder(folder);
        std::string plain = joinPath(folder, "lib/util.vxlib");
        DecipherLibrary(plain);  // the anchor's compiler needs the plain library too
        start = Clock::now();
        const ProcessResult r = runProcess(anchor);
        anchorTimes.push_back(millisSince(start));
        // Both runs start from the folder a build leaves: the anchor's
        // temporaries go untimed, else the next driver run would find them
        // and pay to overwrite them.
        for (const std::string& file : filesUnder(folder))
            if (!leftByDriver.count(file)) std::remove(file.c_str());
        if (!r.succeeded()) {
            std::fprintf(stderr, "anchor run: %s\n", r.describe().c_str());
            return std::nullopt;
        }
        ratio.add(driverTimes.back(), anchorTimes.back());
    }
    return Figures{median(driverTimes), median(anchorTimes), ratio};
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
    std::printf("C build with 1 library, median of %d rounds; driver (script, library, logs, container, CRC,\n"
                "clean-up) and anchor (the same compiler line through /bin/sh)\n",
                rounds);
    std::vector<bench::PairedRatio> ratios;
    for (int count : kFileCounts) {
        const std::optional<Figures> f =
            measure(tools, joinPath(dir.path(), "project" + std::to_string(count)), count, rounds);
        if (!f) return 1;
        std::printf("%3d file%s driver %8.1f ms  anchor %8.1f ms\n", count, count == 1 ? ": " : "s:", f->driver,
                    f->anchor);
        ratios.push_back(f->ratio);
    }
    for (size_t i = 0; i < ratios.size(); ++i)
        std::printf("ratio driver/anchor, %3d file%s %s\n", kFileCounts[i], kFileCounts[i] == 1 ? ": " : "s:",
                    ratios[i].text().c_str());
    return 0;
}
