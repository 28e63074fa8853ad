// Converts random images between binary and Intel HEX, both ways, with
// hex_convert (the product's HEX reader and writer) and with objcopy, each as a
// whole process, in pairs, and reports the median of each, the peak memory
// of each read, and last the speed ratios against objcopy, each the median of
// its pairs' ratios with their spread. Beside the write ratio stands its
// bound: objcopy against a process that only writes the same text the same
// way, which no writer of that text can beat; the start-up of the converter
// alone shows what holds the small images.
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

#include "bench/paired_ratio.h"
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

using quenlor::bench::median;
using quenlor::bench::PairedRatio;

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
    Side copy;   // dd copying the HEX text
    Side fill;   // the converter writing as much text with no HEX work: the write's floor
    Side start;  // the converter starting and ending at once
    // objcopy over ours, pair by pair, in wall and cpu time; the bound is
    // objcopy over the fill.
    PairedRatio write, writeCpu, bound, boundCpu, read, readCpu;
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

// The bench holds no image or text in memory: a process it starts inherits
// its peak memory as the start of its own.
constexpr size_t kPiece = size_t{1} << 20;

// Random bytes, so every record is written and none is left out as blank.
bool writeRandomImage(const std::string& path, size_t size) {
    quenlor::AtomicFileWriter file(path);
    std::mt19937 generator(12345);
    std::string piece(kPiece, '\0');
    for (size_t done = 0; done < size; done += piece.size()) {
        piece.resize(std::min(kPiece, size - done));
        for (char& b : piece) b = static_cast<char>(generator());
        file.write(piece);
    }
    return file.commit();
}

bool sameFiles(const std::string& a, const std::string& b) {
    std::FILE* fa = std::fopen(a.c_str(), "rb");
    std::FILE* fb = std::fopen(b.c_str(), "rb");
    bool same = fa && fb;
    std::vector<char> pa(kPiece), pb(kPiece);
    while (same) {
        const size_t na = std::fread(pa.data(), 1, kPiece, fa);
        const size_t nb = std::fread(pb.data(), 1, kPiece, fb);
        same = na == nb && std::equal(pa.begin(), pa.begin() + static_cast<long>(na), pb.begin());
        if (na < kPiece) break;
    }
    if (fa) std::fclose(fa);
    if (fb) std::fclose(fb);
    return same;
}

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
        if (!writeRandomImage(in("image.bin"), mib << 20)) {
            std::fprintf(stderr, "cannot write %s\n", in("image.bin").c_str());
            return 1;
        }
        const std::string size = std::to_string(mib << 20);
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
        struct stat text {};
        result.textBytes = ::stat(in("ours.hex").c_str(), &text) == 0 ? static_cast<size_t>(text.st_size) : 0;
        const std::vector<std::string> fill = {convert, "fill", in("fill.hex"), std::to_string(result.textBytes)};
        const std::vector<std::string> start = {convert, "start"};
        run(fill);
        // In pairs, one side right after the other, so a change of machine
        // load hits both alike: objcopy's write stands between ours and the
        // fill, so it pairs with each.
        for (int r = 0; r < runs; ++r) {
            Run ours, theirs, floor, ourIn, theirIn;
            // The ends swap each round: neither always follows objcopy.
            if (r % 2 == 0) {
                ours = run(ourWrite);
                theirs = run(objWrite);
                floor = run(fill);
            } else {
                floor = run(fill);
                theirs = run(objWrite);
                ours = run(ourWrite);
            }
            quenlor::bench::runPair(r, [&] { ourIn = run(ourRead); }, [&] { theirIn = run(objRead); });
            result.ourWrite.add(ours);
            result.objWrite.add(theirs);
            result.fill.add(floor);
            result.ourRead.add(ourIn);
            result.objRead.add(theirIn);
            result.write.add(theirs.seconds, ours.seconds);
            result.writeCpu.add(theirs.cpuSeconds, ours.cpuSeconds);
            result.bound.add(theirs.seconds, floor.seconds);
            result.boundCpu.add(theirs.cpuSeconds, floor.cpuSeconds);
            result.read.add(theirIn.seconds, ourIn.seconds);
            result.readCpu.add(theirIn.cpuSeconds, ourIn.cpuSeconds);
            result.copy.add(run(copy));
            result.start.add(run(start));
        }
        // Both binaries are the image, and each side reads the other's text back to it.
        const std::vector<std::string> crossRead = {convert, "to-bin", in("objcopy.hex"), in("cross.bin"), base, size};
        result.same = sameFiles(in("ours.bin"), in("image.bin")) && sameFiles(in("objcopy.bin"), in("image.bin")) &&
                      run(crossRead).seconds >= 0 && sameFiles(in("cross.bin"), in("image.bin"));
        results.push_back(std::move(result));
    }

    std::printf("whole processes, in pairs, median of %d runs; image at %s; files in %s\n", runs, base,
                dir.path().c_str());
    bool allSame = true;
    for (const Result& r : results) {
        const size_t image = r.mib << 20;
        std::printf("%zu MiB image, HEX text %.1f MB\n", r.mib, r.textBytes / 1e6);
        report("hex_convert to-hex (CHexFile write)", r.ourWrite, image);
        report("objcopy -I binary -O ihex", r.objWrite, image);
        report("hex_convert to-bin (CHexFile read)", r.ourRead, image);
        report("objcopy -I ihex -O binary", r.objRead, image);
        report("dd copying the HEX text", r.copy, image);
        report("hex_convert fill (the write's floor)", r.fill, image);
        report("hex_convert start (start-up alone)", r.start, image);
        // The read holds no more than its image, a piece of the text and the
        // process itself; the limit allows the text on top.
        std::printf("  read peak limit (text + image + 16 MB) %.1f MB\n", (r.textBytes + image + (16 << 20)) / 1e6);
        if (!r.same) std::printf("  the two converters do not agree on this image\n");
        allSame = allSame && r.same;
    }
    // Starting a process and writing the text cost any writer the fill's
    // time, which bounds the write ratio from above.
    std::printf("ratios objcopy / CHexFile, each the median of its pairs' ratios and their spread, wall time and\n"
                "cpu time; write bound: objcopy / fill; start: start-up\n");
    for (const Result& r : results) {
        std::printf("%3zu MiB  start %.1f ms\n", r.mib, r.start.wallMedian() * 1e3);
        std::printf("%3zu MiB  write bound %s, cpu %s\n", r.mib, r.bound.text().c_str(), r.boundCpu.text().c_str());
        std::printf("%3zu MiB  read  %s, cpu %s\n", r.mib, r.read.text().c_str(), r.readCpu.text().c_str());
        std::printf("%3zu MiB  write %s, cpu %s\n", r.mib, r.write.text().c_str(), r.writeCpu.text().c_str());
    }
    return allSame ? 0 : 1;
}
