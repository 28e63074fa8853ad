// Downloads the MTP job of an 8192-word chip with a 1008-byte EEPROM block
// into the simulated LINK probe on virtual time, then reads the chip back,
// and compares both with their floors: every 32-byte piece of the job costs
// one report out and its acknowledge, then one out and one in for its
// read-back; every request of the read-back one report out and one in (its
// fixed pauses, 500 ms, belong to the floor too); each reply 1 ms.
//
//   bench_mtp_job
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "bench/otp/otp_bench_probe.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/burners/otp/mtp_burner.h"

namespace {

using namespace quenlor;

constexpr uint16_t kWords = 8192;
constexpr uint32_t kEeprom = 1008;
constexpr const char* kChip = "VX18M1620";

// The shipped chip with the bench's code and EEPROM sizes.
bool makeDevice(const std::string& dev) {
    std::filesystem::create_directories(dev);
    std::filesystem::copy(joinPath(QUENLOR_DEV_DIR, "MTP"), joinPath(dev, "MTP"),
                          std::filesystem::copy_options::recursive);
    std::filesystem::copy(joinPath(QUENLOR_DEV_DIR, "setting.ini"), joinPath(dev, "setting.ini"));
    const std::string path = joinPath(dev, std::string("MTP/CH_DEV/") + kChip + ".dev");
    std::ifstream in(path);
    std::ostringstream out;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Size=", 0) == 0) line = "Size=" + std::to_string(kWords);
        if (line.rfind("size=", 0) == 0) line = "size=" + std::to_string(kEeprom);
        out << line << "\n";
    }
    in.close();
    std::ofstream(path) << out.str();
    return true;
}

}  // namespace

int main() {
    bench::OtpBenchProbe setup;

    ScopedTempDir dir;
    const std::string dev = joinPath(dir.path(), "DEV");
    makeDevice(dev);
    ProfileStore profile(kCompanyKey, "bench-mtp", dir.path());
    CMtpBurner burner(profile);
    burner.m_language = 1033;
    burner.m_device = DeviceSelection::fromIndex(0);
    burner.m_strChipName = kChip;
    if (!burner.LoadConfig(dev, true) || burner.EepromSize() != kEeprom || !burner.LoadCif()) {
        std::fprintf(stderr, "the chip's device file did not load\n");
        return 1;
    }
    std::mt19937 random(7);
    for (uint16_t i = 0; i < kWords; ++i) burner.CodeImage()[i] = static_cast<uint16_t>(random() & 0x3FFF);
    for (uint32_t i = 0; i < kEeprom; ++i) burner.EepromImage()[i] = static_cast<uint8_t>(random());
    if (!burner.Open() || !burner.Choice(burner.ChoiceFamily()) || !burner.Connect()) {
        std::fprintf(stderr, "the simulated probe did not open\n");
        return 1;
    }

    double jobWall = 0, readWall = 0;
    long long jobMs = 0, readMs = 0;
    if (!setup.timed([&] { return burner.DownloadJob(); }, jobWall, jobMs)) {
        std::fprintf(stderr, "the job download failed\n");
        return 1;
    }
    const bench::Count job = bench::reports(*setup.probe);
    if (!setup.timed([&] { return burner.ReadChip(); }, readWall, readMs)) {
        std::fprintf(stderr, "the read-back failed\n");
        return 1;
    }
    const bench::Count read = bench::reports(*setup.probe);
    burner.Close();

    // The job's parts as the programmer takes them.
    const long jobPieces = bench::pieces(32) + bench::pieces(2048) + bench::pieces(2) + bench::pieces(4) +
                           static_cast<long>(burner.Calibration().count) + bench::pieces(10) + bench::pieces(2) + bench::pieces(32) +
                           bench::pieces(kOtpCifSize) + bench::pieces(1024) + bench::pieces(2u * kWords);
    // Feature block, power on, chip id, the head at address 0, code, option
    // words, EEPROM and power off.
    const long readRequests = 4 + kWords / 16 + 2 + bench::pieces(kEeprom) + 1;
    const long jobFloorMs = 2 * jobPieces;
    const long readFloorMs = readRequests + 500;
    std::printf("MTP job of %u words and %u EEPROM bytes over LINK, 1 ms per reply (virtual time)\n\n", kWords,
                kEeprom);
    std::printf("%-12s %9s %9s %12s %10s\n", "", "out", "in", "simulated ms", "wall s");
    std::printf("%-12s %9ld %9ld %12lld %10.3f\n", "download", job.out, job.in, jobMs, jobWall);
    std::printf("%-12s %9ld %9ld %12ld\n", "floor", 2 * jobPieces, 2 * jobPieces, jobFloorMs);
    std::printf("%-12s %9ld %9ld %12lld %10.3f\n", "read-back", read.out, read.in, readMs, readWall);
    std::printf("%-12s %9ld %9ld %12ld\n", "floor", readRequests, readRequests, readFloorMs);
    std::printf("\nthe read-back takes %.2f x its floor's time and %.2f x its reports\n",
                static_cast<double>(readMs) / static_cast<double>(readFloorMs),
                static_cast<double>(read.out + read.in) / static_cast<double>(2 * readRequests));
    std::printf("the download takes %.2f x the floor's time and %.2f x its reports\n",
                static_cast<double>(jobMs) / static_cast<double>(jobFloorMs),
                static_cast<double>(job.out + job.in) / static_cast<double>(4 * jobPieces));
    return 0;
}
