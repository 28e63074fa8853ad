// Downloads the OTP job of an 8192-word chip into the simulated LINK probe on
// virtual time and compares it with the floor: every 32-byte piece of the job
// costs one report out and its acknowledge, then one report out and one in
// for its read-back, each reply 1 ms. Then reads the chip back, against the
// floor of one request and one reply per 16 words; the read's own pauses
// (300 ms around the chip's power) count against it.
//
//   bench_otp_job
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>

#include "bench/otp/otp_bench_probe.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/burners/otp/otp_burner.h"

namespace {

using namespace quenlor;

constexpr uint16_t kWords = 8192;

}  // namespace

int main() {
    bench::OtpBenchProbe setup;

    ScopedTempDir config;
    ProfileStore profile(kCompanyKey, "bench-otp", config.path());
    COtpBurner burner(profile);
    burner.m_language = 1033;
    burner.m_device = DeviceSelection::fromIndex(0);
    burner.m_strChipName = "VX16P508";
    if (!burner.LoadConfig(QUENLOR_DEV_DIR, true)) {
        std::fprintf(stderr, "the chip's device file did not load\n");
        return 1;
    }
    burner.Head().head.codeSize.set(kWords);
    burner.CodeImage().resize(std::max<size_t>(burner.CodeImage().size(), kWords));
    std::mt19937 random(7);
    for (uint16_t i = 0; i < kWords; ++i) burner.CodeImage()[i] = static_cast<uint16_t>(random() & 0x3FFF);
    if (!burner.Open() || !burner.Choice(burner.ChoiceFamily()) || !burner.Connect()) {
        std::fprintf(stderr, "the simulated probe did not open\n");
        return 1;
    }
    double wall = 0, readWall = 0;
    long long simulated = 0, readSimulated = 0;
    if (!setup.timed([&] { return burner.DownloadJob(); }, wall, simulated)) {
        std::fprintf(stderr, "the job download failed\n");
        burner.Close();
        return 1;
    }
    const auto [out, in] = bench::reports(*setup.probe);
    const bool read = setup.timed([&] { return burner.ReadChip(); }, readWall, readSimulated);
    burner.Close();
    if (!read) {
        std::fprintf(stderr, "the read-back failed\n");
        return 1;
    }
    const auto [readOut, readIn] = bench::reports(*setup.probe);

    // The job's parts as the programmer takes them.
    const size_t calibrations = burner.Calibration().count;
    const long floorPieces = bench::pieces(32) + bench::pieces(2u * kWords) + bench::pieces(2) + bench::pieces(4) + static_cast<long>(calibrations) +
                             bench::pieces(10) + bench::pieces(2) + bench::pieces(32) + bench::pieces(kOtpCifSize);
    const long floorReports = 4 * floorPieces;
    const long floorMs = 2 * floorPieces;
    std::printf("OTP job and read-back of %u words over LINK, 1 ms per reply (virtual time)\n\n", kWords);
    std::printf("%-10s %9s %9s %12s %10s\n", "", "out", "in", "simulated ms", "wall s");
    std::printf("%-10s %9ld %9ld %12lld %10.3f\n", "download", out, in, simulated, wall);
    std::printf("%-10s %9ld %9ld %12ld\n", "floor", 2 * floorPieces, 2 * floorPieces, floorMs);
    const long readFloor = kWords / 16;
    std::printf("%-10s %9ld %9ld %12lld %10.3f\n", "read-back", readOut, readIn, readSimulated, readWall);
    std::printf("%-10s %9ld %9ld %12ld\n", "floor", readFloor, readFloor, readFloor);
    std::printf("\nthe download takes %.2f x the floor's time and %.2f x its reports\n",
                static_cast<double>(simulated) / static_cast<double>(floorMs),
                static_cast<double>(out + in) / static_cast<double>(floorReports));
    std::printf("the read-back takes %.2f x the floor's time and %.2f x its reports\n",
                static_cast<double>(readSimulated) / static_cast<double>(readFloor),
                static_cast<double>(readOut + readIn) / static_cast<double>(2 * readFloor));
    return 0;
}
