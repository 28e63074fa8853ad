// Converts random images between binary and Intel HEX, both ways, with
// hex_convert (the product's HEX reader and writer) and with objcopy, each as a
// whole process, interleaved, and reports the median of each, the peak memory
// of each read, and last the speed ratios against objcopy.
//
// The files live in --dir, by default the RAM file system /dev/shm: the product
// flushes every save to disk and objcopy does not, so on a disk the figures
// would be the disk's.
//
//   bench_hex [--mib N[,N...]] [--runs N] [--objcopy PATH] [--dir PATH]
#include <spawn.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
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

extern char** environ;

namespace {

constexpr uint32_t kBase = 0x08000000;

struct Run {
    double seconds = -1;  // wall time; < 0: the process failed
    double cpuSeconds = 0;  // user + system
    size_t peakBytes = 0;
};

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

Run run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, args.front().c_str(), nullptr, nullptr, argv.data(), environ) != 0) return {};
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return {};
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return {wall, seconds(usage.ru_utime) + seconds(usage.ru_stime), static_cast<size_t>(usage.ru_maxrss) * 1024};
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Side {
    std::vector<double> wall, cpu;
    size_t peakBytes = 0;
    bool failed = false;

    void add(const Run& r) {
        if (r.seconds < 0) failed = true;
        wall.push_back(r.seconds);
        cpu.push_back(r.cpuSeconds);
        peakBytes = std::max(peakBytes, r.peakBytes);
    }
    double wallMedian() const { return failed || wall.empty() ? -1 : median(wall); }
    double cpuMedian() const { return failed || cpu.empty() ? -1 : median(cpu); }
};

struct Result {
    size_t mib = 0;
    size_t textBytes = 0;
    Side ourWrite, objWrite, ourRead, objRead;
    Side copy;  // dd copying the HEX text: the file system's part of any write
    bool same = true;
};

void report(const char* what, const Side& side, size_t imageBytes) {
    const double s = side.wallMedian();
    if (s < 0) {
        std::printf("  %-36s failed\n", what);
        return;
    }
    std::printf("  %-36s %8.3f s %8.1f MB/s  cpu %7.3f s  peak %6.1f MB\n", what, s, imageBytes / 1e6 / s,
                side.cpuMedian(), side.peakBytes / 1e6);
}

double ratio(double anchor, double ours) { return anchor > 0 && ours > 0 ? anchor / ours : 0; }

}  // namespace

int main(int argc, char** argv) {
    std::vector<size_t> sizes = {1, 16, 64};
    int runs = 5;
    std::string objcopy = "objcopy";
    struct stat shm {};
    std::string folder = ::stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) ? "/dev/shm" : "";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--mib")) {
            sizes.clear();
            const std::string list = argv[i + 1];
            for (size_t from = 0; from <= list.size();) {
                const size_t comma = std::min(list.find(',', from), list.size());
                sizes.push_back(std::strtoul(list.substr(from, comma - from).c_str(), nullptr, 10));
                from = comma + 1;
            }
        } else if (!std::strcmp(argv[i], "--runs")) {
            runs = std::atoi(argv[i + 1]);
        } else if (!std::strcmp(argv[i], "--objcopy")) {
            objcopy = argv[i + 1];
        } else if (!std::strcmp(argv[i], "--dir")) {
            folder = argv[i + 1];
        }
    }
    if (sizes.empty() || runs < 1 ||
        std::any_of(sizes.begin(), sizes.end(), [](size_t m) { return m == 0 || m > 4000; })) {
        std::fprintf(stderr, "usage: bench_hex [--mib N[,N...]] [--runs N] [--objcopy PATH] [--dir PATH]\n");
        return 2;
    }
    if (!folder.empty()) {
        ::setenv("TMP", folder.c_str(), 1);
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    quenlor::ScopedTempDir dir("bench_hex");
    if (!dir.valid()) {
        std::fprintf(stderr, "no temp folder\n");
        return 1;
    }
    const std::string convert = quenlor::joinPath(quenlor::executableDir(), "hex_convert");
    const auto in = [&](const char* name) { return quenlor::joinPath(dir.path(), name); };
    char base[16];
    std::snprintf(base, sizeof base, "0x%08X", kBase);

    std::vector<Result> results;
    for (const size_t mib : sizes) {
        Result result;
        result.mib = mib;
        // Random bytes: every record is written, none is left out as blank.
        std::string raw(mib << 20, '\0');
        std::mt19937 generator(12345);
        for (char& b : raw) b = static_cast<char>(generator());
        if (!quenlor::writeFileAtomically(in("image.bin"), raw)) {
            std::fprintf(stderr, "cannot write %s\n", in("image.bin").c_str());
            return 1;
        }
        const std::string size = std::to_string(raw.size());
        const std::vector<std::string> ourWrite = {convert, "to-hex", in("image.bin"), in("ours.hex"), base};
        const std::vector<std::string> objWrite = {objcopy, "-I", "binary", "-O", "ihex", "--change-addresses",
                                                   base, in("image.bin"), in("objcopy.hex")};
        const std::vector<std::string> ourRead = {convert, "to-bin", in("ours.hex"), in("ours.bin"), base, size};
        const std::vector<std::string> objRead = {objcopy, "-I", "ihex", "-O", "binary", in("ours.hex"),
                                                  in("objcopy.bin")};
        const std::vector<std::string> copy = {"dd", "if=" + in("ours.hex"), "of=" + in("copy.hex"), "bs=1M",
                                               "status=none"};
        // One untimed round first: the files exist and the cache is warm for both.
        for (const auto* command : {&ourWrite, &objWrite, &ourRead, &objRead, &copy}) run(*command);
        // Interleaved, so a change of machine load hits both sides alike.
        for (int r = 0; r < runs; ++r) {
            result.ourWrite.add(run(ourWrite));
            result.objWrite.add(run(objWrite));
            result.ourRead.add(run(ourRead));
            result.objRead.add(run(objRead));
            result.copy.add(run(copy));
        }
        // Both binaries are the image, and each side reads the other's text back to it.
        const std::vector<std::string> crossRead = {convert, "to-bin", in("objcopy.hex"), in("cross.bin"), base, size};
        result.same = quenlor::readFile(in("ours.bin")) == raw && quenlor::readFile(in("objcopy.bin")) == raw &&
                      run(crossRead).seconds >= 0 && quenlor::readFile(in("cross.bin")) == raw;
        const auto text = quenlor::readFile(in("ours.hex"));
        result.textBytes = text ? text->size() : 0;
        results.push_back(std::move(result));
    }

    std::printf("whole processes, interleaved, median of %d runs; image at %s; files in %s\n", runs, base,
                dir.path().c_str());
    bool allSame = true;
    for (const Result& r : results) {
        const size_t image = r.mib << 20;
        std::printf("%zu MiB image, HEX text %.1f MB\n", r.mib, r.textBytes / 1e6);
        report("hex_convert to-hex (CHexFile write)", r.ourWrite, image);
        report("objcopy -I binary -O ihex", r.objWrite, image);
        report("hex_convert to-bin (CHexFile read)", r.ourRead, image);
        report("objcopy -I ihex -O binary", r.objRead, image);
        report("dd copying the HEX text (floor)", r.copy, image);
        // The read holds no more than its image, a piece of the text and the
        // process itself; the limit allows the text on top.
        std::printf("  read peak limit (text + image + 16 MB) %.1f MB\n", (r.textBytes + image + (16 << 20)) / 1e6);
        if (!r.same) std::printf("  the two converters do not agree on this image\n");
        allSame = allSame && r.same;
    }
    // Writing the text costs both sides the floor's time, which bounds the
    // write ratio from above.
    std::printf("ratios objcopy / CHexFile, wall time (cpu time); write bound: objcopy / floor\n");
    for (const Result& r : results)
        std::printf("%3zu MiB  write %5.2f (%5.2f)   bound %5.2f (%5.2f)   read %5.2f (%5.2f)\n", r.mib,
                    ratio(r.objWrite.wallMedian(), r.ourWrite.wallMedian()),
                    ratio(r.objWrite.cpuMedian(), r.ourWrite.cpuMedian()),
                    ratio(r.objWrite.wallMedian(), r.copy.wallMedian()),
                    ratio(r.objWrite.cpuMedian(), r.copy.cpuMedian()),
                    ratio(r.objRead.wallMedian(), r.ourRead.wallMedian()),
                    ratio(r.objRead.cpuMedian(), r.ourRead.cpuMedian()));
    return allSame ? 0 : 1;
}
