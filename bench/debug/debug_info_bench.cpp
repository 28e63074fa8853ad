// Builds a C project that fills a 16 KB program memory (8K words of the 16-bit
// core, the most the stand-in tool chain's calls reach) and then
// loads its debug information (listing container, symbol types, map, HEX
// image) as a debug session does. The anchor reads the same four files line
// by line without parsing them; the ratio shows the readers' own share. The
// two run in pairs, one right after the other; the ratio is the median of
// the pairs' ratios, with their spread.
// Run by hand from the build's bin folder:
//   build/<preset>/bin/bench_debug_info [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/paired_ratio.h"
#include "ide/toolchain/c_build.h"
#include "ide/toolchain/library_container.h"
#include "ide/debug/picc_debug_info.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/temp_files.h"

namespace {

using namespace quenlor;
using namespace quenlor::ide;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kRomWords = 8192;
constexpr int kGlobals = 40;        // two-byte globals: 80 of the 96 data bytes
constexpr int kStatements = 2030;   // four words each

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

size_t readLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    size_t count = 0;
    while (std::getline(in, line)) ++count;
    return count;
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
    makeDirectories(folder);

    CProject project;
    project.projectFolder = folder;
    project.projectPath = joinPath(folder, "bench.tzp");
    project.projectName = "bench";
    project.device.deviceName = "QN16M08";
    project.device.cpuBits = 16;
    project.device.romSize = kRomWords;
    project.device.series = 1;
    std::string source;
    for (int g = 0; g < kGlobals; ++g) source += "int g" + std::to_string(g) + ";\n";
    source += "void main(void)\n{\n";
    for (int i = 0; i < kStatements; ++i)
        source += "    g" + std::to_string(i % kGlobals) + " = " + std::to_string(i) + ";\n";
    source += "}\n";
    writeFileAtomically(joinPath(folder, "main.c"), source);
    project.AddFile(joinPath(folder, "main.c"));

    QuietFrame frame;
    CPiccBuildStep build(tools, CBuildSnapshot::Take(project), frame);
    if (!build.Build()) {
        for (const std::string& line : frame.lines) std::fprintf(stderr, "%s\n", line.c_str());
        return 1;
    }
    // The anchor reads the listing in the clear, as the loader has it after deciphering.
    std::string listing = joinPath(folder, "bench.aslib");
    if (!DecipherLibrary(listing)) {
        std::fprintf(stderr, "no listing container\n");
        return 1;
    }
    const std::string anchorListing = joinPath(folder, "anchor.lst");
    std::rename(listing.c_str(), anchorListing.c_str());
    const std::vector<std::string> anchorFiles = {anchorListing, joinPath(folder, "bench.sdb"),
                                                  joinPath(folder, "bench.map"), joinPath(folder, "bench.hex")};

    std::vector<double> loadTimes, anchorTimes;
    bench::PairedRatio ratio;
    size_t lines = 0, words = 0;
    for (int round = 0; round < rounds; ++round) {
        bool ok = true;
        bench::runPair(
            round,
            [&] {
                project.ClearDebugInfo();
                const Clock::time_point start = Clock::now();
                ok = LoadPiccDebugInfo(project, nullptr);
                loadTimes.push_back(millisSince(start));
                words = project.lines.size();
            },
            [&] {
                const Clock::time_point start = Clock::now();
                lines = 0;
                for (const std::string& path : anchorFiles) lines += readLines(path);
                anchorTimes.push_back(millisSince(start));
            });
        if (!ok) {
            std::fprintf(stderr, "the debug information did not load\n");
            return 1;
        }
        ratio.add(loadTimes.back(), anchorTimes.back());
    }
    const double load = median(loadTimes), anchor = median(anchorTimes);
    std::printf("C project of %u program words (%zu line records, %zu file lines), median of %d rounds\n", kRomWords,
                words, lines, rounds);
    std::printf("load (decipher, listing, types, map, image):  %.1f ms\n", load);
    std::printf("anchor (the four files read line by line):    %.1f ms\n", anchor);
    std::printf("ratio load/anchor: %s\n", ratio.text().c_str());
    return 0;
}
