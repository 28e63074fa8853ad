// Reads and writes a large Intel HEX image through CHexFile and converts the
// same image with objcopy both ways, reporting the throughput of each, the
// peak memory of a read, and last the speed ratios against objcopy.
//
//   bench_hex [--mib N] [--runs N] [--objcopy PATH]
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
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

bool run(std::vector<std::string> args) {
    const std::string& objcopy = args.front();
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, objcopy.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Resident set now and its peak since the last reset, in bytes.
size_t statusBytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::strtoull(line.c_str() + std::strlen(key), nullptr, 10) * 1024;
    return 0;
}

bool resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return static_cast<bool>(clear.flush());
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

    // Peak memory of one more read: what the read adds to the resident set,
    // plus the caller's buffer it fills.
    // Memory freed by the earlier reads goes back first, so the read pays for
    // all it needs.
    ::malloc_trim(0);
    const size_t before = statusBytes("VmRSS:");
    const bool peakKnown = resetPeak();
    const bool again = hex.Read32(back, hexPath, kBase) == image.size();
    const size_t peak = statusBytes("VmHWM:");
    const size_t readPeak = (peak > before ? peak - before : 0) + back.size();

    const std::string fromHex = quenlor::joinPath(dir.path(), "objcopy.bin");
    const std::string toHex = quenlor::joinPath(dir.path(), "objcopy.hex");
    const std::string rawPath = quenlor::joinPath(dir.path(), "image.bin");
    const std::string raw(reinterpret_cast<const char*>(image.data()), image.size());
    if (!quenlor::writeFileAtomically(rawPath, raw)) {
        std::fprintf(stderr, "cannot write %s\n", rawPath.c_str());
        return 1;
    }
    char base[16];
    std::snprintf(base, sizeof base, "0x%08X", kBase);
    const double objRead = bestOf(runs, [&] { return run({objcopy, "-I", "ihex", "-O", "binary", hexPath, fromHex}); });
    const double objWrite = bestOf(runs, [&] {
        return run({objcopy, "-I", "binary", "-O", "ihex", "--change-addresses", base, rawPath, toHex});
    });
    const bool sameRead = objRead >= 0 && quenlor::readFile(fromHex) == raw;
    // objcopy's text must read back to the image as well.
    std::fill(back.begin(), back.end(), 0);
    const bool sameWrite = objWrite >= 0 && hex.Read32(back, toHex, kBase) == image.size() && back == image;

    const std::optional<std::string> text = quenlor::readFile(hexPath);
    const size_t textSize = text ? text->size() : 0;
    std::printf("image %zu MiB at 0x%08X, HEX text %.1f MB, best of %d runs\n", mib, kBase, textSize / 1e6, runs);
    report("CHexFile write (32-bit)", write, image.size());
    report("objcopy -I binary -O ihex", objWrite, image.size());
    report("CHexFile read (32-bit)", read, image.size());
    report("objcopy -I ihex -O binary", objRead, image.size());
    if (objRead >= 0 && !sameRead) std::printf("objcopy's binary differs from the image\n");
    if (objWrite >= 0 && !sameWrite) std::printf("objcopy's HEX text does not read back to the image\n");
    if (!again) std::printf("the measured read failed\n");
    if (peakKnown)
        std::printf("peak memory of a read %.1f MB (limit: text + 2 x image = %.1f MB)\n", readPeak / 1e6,
                    (textSize + 2 * image.size()) / 1e6);
    else
        std::printf("peak memory of a read: unknown (cannot reset the peak)\n");
    if (objWrite > 0 && write > 0) std::printf("write ratio (objcopy / CHexFile) %.2f\n", objWrite / write);
    if (objRead > 0 && read > 0) std::printf("read ratio  (objcopy / CHexFile) %.2f\n", objRead / read);
    return (objRead >= 0 && !sameRead) || (objWrite >= 0 && !sameWrite) || !again ? 1 : 0;
}
