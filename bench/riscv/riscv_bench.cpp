// Writes and verifies a FLASH image through the RISC-V burner over the
// simulated programmer's UART bridge, on virtual time, and compares it with
// the floor of the loader's framing over HID reports.
//
//   bench_riscv [--kib N]     (default 1024, at most 1024)
//
// Every report, out or in, takes one full-speed frame (1 ms); the burner's
// own pauses pass on the virtual clock. The floor of a write is,
// per KB, one header report, 32 data reports and one reply at 1 ms each, and
// the 10 ms pause before the reply; of a verify, one request and the 17
// reports that carry a 16-byte header and 1 KB back.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "bench/programmer_reports.h"
#include "platform/clock.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/burners/arm/rsicv_burner.h"
#include "programmer/core/device_selection.h"
#include "programmer/core/port.h"
#include "sim/programmer/rsicv_bridge_handler.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"

namespace {

using namespace quenlor;
using std::chrono::milliseconds;

struct Tally {
    long outReports = 0;
    long inReports = 0;
    milliseconds paused{0};
    double wall = 0;
    // One frame per report, and the pauses.
    long ms() const { return outReports + inReports + static_cast<long>(paused.count()); }
};

template <class Step>
bool measure(sim::SimulatedProgrammer& probe, ManualClock& clock, Tally& tally, Step&& step) {
    bench::startCounting(probe);
    const auto virtualStart = clock.monotonic();
    const auto wallStart = std::chrono::steady_clock::now();
    const bool ok = step();
    tally.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    tally.paused += std::chrono::duration_cast<milliseconds>(clock.monotonic() - virtualStart);
    const bench::Count counted = bench::reports(probe);
    tally.outReports += counted.out;
    tally.inReports += counted.in;
    return ok;
}

void row(const char* name, const Tally& t, double kib, long floorMs) {
    std::printf("%-8s %9ld %9ld %10.1f %9lld %9ld %9ld %8.3f\n", name, t.outReports, t.inReports,
                (t.outReports + t.inReports) / kib, static_cast<long long>(t.paused.count()), t.ms(), floorMs, t.wall);
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t kib = 1024;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--kib") == 0 && i + 1 < argc) kib = static_cast<uint32_t>(std::atoi(argv[++i]));
    }
    if (kib == 0 || kib > 1024) {
        std::fprintf(stderr, "--kib must be 1 to 1024\n");
        return 2;
    }

    ManualClock clock;
    setProcessClockForTesting(&clock);
    g_bSerialLink = false;
    auto probe = std::make_shared<sim::SimulatedProgrammer>(sim::ProgrammerKind::Link, "BENCH", &clock);
    auto bridge = std::make_shared<sim::RsicvBridgeHandler>();
    bridge->loader().map.flashSize = 0x100000;
    probe->addHandler(bridge);
    corvix::ScopedBackend backend{corvix::makeSimulatedBackend(probe)};

    ScopedTempDir config;
    ProfileStore profile(kCompanyKey, "bench-riscv", config.path());
    CRsicvBurner burner(profile);
    const uint32_t length = kib * 1024;
    ArmChipConfig& c = burner.Config();
    c.Set(kRsicvMemoryType, 1, false, kRsicvFlash);
    c.Set(kRsicvBurnAddress, 4, false, kRsicvFlashBase);
    c.Set(kRsicvImageLength32, 4, false, length);
    c.Set(kRsicvImageLength1K, 4, false, length);
    std::mt19937 random(11);
    for (uint32_t i = 0; i < length; ++i) burner.CodeImage()[i] = static_cast<uint8_t>(random());

    if (!burner.m_pLink->Open(kLinkVendorId, kProgrammerProductId, "", 1000) || !burner.Choice(kBurnerRsicv) ||
        !burner.RsicvLink().Connect(CRsicvUsbPack::kDefaultBaud, false)) {
        std::fprintf(stderr, "the simulated programmer did not open\n");
        return 1;
    }
    Tally write, verify;
    const bool ok = measure(*probe, clock, write, [&] { return burner.WriteImage(); }) &&
                    measure(*probe, clock, verify, [&] { return burner.Verify(); });
    burner.Close();
    std::vector<uint8_t> stored(length);
    bridge->loader().store().read(kRsicvFlashBase, stored);
    if (!ok || !std::equal(stored.begin(), stored.end(), burner.CodeImage().begin())) {
        std::fprintf(stderr, "the image did not reach the chip\n");
        return 1;
    }

    const long writeFloor = static_cast<long>(kib) * (1 + 32 + 1 + 10);
    const long verifyFloor = static_cast<long>(kib) * (1 + 17);
    std::printf("RISC-V FLASH over the UART bridge, %u KB image, 1 ms per report (virtual time)\n\n", kib);
    std::printf("%-8s %9s %9s %10s %9s %9s %9s %8s\n", "step", "out", "in", "reports/KB", "pause ms", "time ms",
                "floor ms", "wall s");
    row("write", write, kib, writeFloor);
    row("verify", verify, kib, verifyFloor);
    std::printf("\nwrite and verify take %.2f x the floor's time\n",
                static_cast<double>(write.ms() + verify.ms()) / (writeFloor + verifyFloor));
    setProcessClockForTesting(nullptr);
    return 0;
}
