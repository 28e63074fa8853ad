// Reads and writes a large Intel HEX image through CHexFile and converts the
// same file with objcopy, reporting the throughput of each.
//
//   bench_hex [--mib N] [--runs N] [--objcopy PATH]
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/temp_files.h"
#include "programmer/core/image_file.h"

extern char** environ;

namespace {

using quenlor::CHexFile;
using Seconds = std::chrono::duration<double>;

constexpr uint32_t kBase = 0x08000000;

// Best wall time of `runs` calls of `work`, which returns false on failure.
template <class Work>
double bestOf(int runs, Work&& work) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (!work()) return -1;
        best = std::min(best, Seconds(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

bool runObjcopy(const std::string& objcopy, const std::string& in, const std::string& out) {
    std::vector<std::string> args = {objcopy, "-I", "ihex", "-O", "binary", in, out};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, objcopy.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void report(const char* what, double seconds, size_t bytes) {
    if (seconds < 0) {
        std::printf("%-28s failed\n", what);
        return;
    }
    std::printf("%-28s %8.3f s %9.1f MB/s\n", what, seconds, bytes / 1e6 / seconds);
}

}  // namespace

int main(int argc, char** argv) {
    size_t mib = 16;
    int runs = 3;
    std::string objcopy = "objcopy";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--mib")) mib = std::strtoul(argv[i + 1], nullptr, 10);
        else if (!std::strcmp(argv[i], "--runs")) runs = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--objcopy")) objcopy = argv[i + 1];
    }
    if (mib == 0 || mib > 4000 || runs < 1) {
        std::fprintf(stderr, "usage: bench_hex [--mib N] [--runs N] [--objcopy PATH]\n");
        return 2;
    }

    quenlor::ScopedTempDir dir("bench_hex");
    if (!dir.valid()) {
        std::fprintf(stderr, "no temp folder\n");
        return 1;
    }
    const std::string hexPath = quenlor::joinPath(dir.path(), "image.hex");
    const std::string binPath = quenlor::joinPath(dir.path(), "objcopy.bin");

    // Random bytes: every record is written, none is left out as blank.
    std::vector<uint8_t> image(mib << 20);
    std::mt19937 generator(12345);
    for (uint8_t& b : image) b = static_cast<uint8_t>(generator());

    CHexFile hex;
    const double write = bestOf(runs, [&] { return hex.Write32(image, hexPath, kBase, std::nullopt); });
    if (write < 0) {
        std::fprintf(stderr, "write failed: %s\n", hex.LastError().describe().c_str());
        return 1;
    }
    std::vector<uint8_t> back(image.size());
    const double read = bestOf(runs, [&] { return hex.Read32(back, hexPath, kBase) == image.size(); });
    if (read < 0 || back != image) {
        std::fprintf(stderr, "read failed: %s\n", hex.LastError().describe().c_str());
        return 1;
    }
    const double converted = bestOf(runs, [&] { return runObjcopy(objcopy, hexPath, binPath); });
    const bool same = converted >= 0 && quenlor::readFile(binPath) ==
                                            std::string(reinterpret_cast<const char*>(image.data()), image.size());

    const std::optional<std::string> text = quenlor::readFile(hexPath);
    std::printf("image %zu MiB at 0x%08X, HEX text %.1f MB, best of %d runs\n", mib, kBase,
                text ? text->size() / 1e6 : 0.0, runs);
    report("CHexFile write (32-bit)", write, image.size());
    report("CHexFile read (32-bit)", read, image.size());
    report("objcopy -I ihex -O binary", converted, image.size());
    if (converted >= 0 && !same) std::printf("objcopy's output differs from the image\n");
    return converted >= 0 && !same ? 1 : 0;
}
