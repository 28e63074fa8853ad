// Erases, programs and verifies a code image through the Flash burner over the
// simulated LINK probe, on virtual time, and compares the HID traffic with the
// floor of the probe's block commands.
//
//   bench_flash_link [--kib N]     (default 128; a multiple of 64)
//
// The probe's memory commands address 64 KB, so a larger image goes into
// chips of 64 KB one after another. Every reply is given one full-speed frame
// (1 ms) of latency, the time a request and its answer need at the least.
// A block write or read carries 32 data bytes a request, whatever room the
// 64-byte report has: the floor moves the image out and back in 32-byte
// requests, each one report out and its reply in, one request per frame.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "bench/programmer_reports.h"
#include "platform/clock.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/burners/flash/flash_burner.h"
#include "programmer/core/log_output.h"
#include "programmer/core/testing/text_log_pane.h"
#include "sim/programmer/flash_link_chip.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"

namespace {

using namespace quenlor;
using std::chrono::milliseconds;

constexpr uint32_t kChipSize = 0x10000;
constexpr long kBytesPerRequest = 32;  // the block commands' piece

struct Tally {
    long outReports = 0;
    long inReports = 0;
    milliseconds simulated{0};
    double wall = 0;
    void add(const Tally& t) {
        outReports += t.outReports;
        inReports += t.inReports;
        simulated += t.simulated;
        wall += t.wall;
    }
};

// Runs one step and counts what crossed the bus.
template <class Step>
bool measure(sim::SimulatedProgrammer& probe, ManualClock& clock, Tally& tally, Step&& step) {
    bench::startCounting(probe);
    const auto virtualStart = clock.monotonic();
    const auto wallStart = std::chrono::steady_clock::now();
    const bool ok = step();
    tally.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    tally.simulated += std::chrono::duration_cast<milliseconds>(clock.monotonic() - virtualStart);
    const bench::Count counted = bench::reports(probe);
    tally.outReports += counted.out;
    tally.inReports += counted.in;
    return ok;
}

void row(const char* name, const Tally& t, double kib) {
    std::printf("%-8s %9ld %9ld %10.1f %12lld %10.3f\n", name, t.outReports, t.inReports,
                (t.outReports + t.inReports) / kib, static_cast<long long>(t.simulated.count()), t.wall);
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t kib = 128;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--kib") == 0 && i + 1 < argc) kib = static_cast<uint32_t>(std::atoi(argv[++i]));
    }
    if (kib == 0 || kib % 64 != 0) {
        std::fprintf(stderr, "--kib must be a positive multiple of 64\n");
        return 2;
    }

    ManualClock clock;
    setProcessClockForTesting(&clock);
    auto probe = std::make_shared<sim::SimulatedProgrammer>(sim::ProgrammerKind::Link, "BENCH", &clock);
    probe->setReplyLatency(milliseconds(1));
    corvix::ScopedBackend backend{corvix::makeSimulatedBackend(probe)};
    // A failed step says why in the log; the pane outlives every way out.
    static TextLogPane pane;
    CLogOutput::Instance().SetSink(&pane.sink);

    ScopedTempDir config;
    ProfileStore profile(kCompanyKey, "bench-flash", config.path());
    CFlashBurner burner(profile);
    burner.LoadConfig({}, true);
    FlashChipConfig& c = burner.Config();
    c.romSize.set(kChipSize);
    c.commType = 1;
    c.powerMode = 2;
    c.modeFlags |= kModeWholeChipErase;
    c.eraseBlankAreas = 0x11;     // code only
    c.programVerifyAreas = 0x11;  // code only
    std::memset(c.pageMask, 0xFF, sizeof c.pageMask);
    std::memset(c.dataPageMask, 0xFF, sizeof c.dataPageMask);

    std::mt19937 random(7);
    Tally erase, program, verify;
    for (uint32_t part = 0; part < kib / 64; ++part) {
        auto chip = std::make_shared<sim::FlashLinkChip>();
        chip->preload(0, 0, std::vector<uint8_t>(kChipSize, 0xA5));  // not blank: the erase has work
        probe->addHandler(chip);
        for (uint32_t i = 0; i < kChipSize; ++i) burner.Code()[i] = static_cast<uint8_t>(random());
        if (!burner.Open() || !burner.Choice(0) || !burner.Connect()) {
            std::fprintf(stderr, "the simulated probe did not open\n");
            return 1;
        }
        const bool ok = measure(*probe, clock, erase, [&] { return burner.Erase(); }) &&
                        measure(*probe, clock, program, [&] { return burner.Program(); }) &&
                        measure(*probe, clock, verify, [&] { return burner.Verify(); });
        burner.EndOperation(ok, false);
        burner.Close();
        if (!ok || !std::equal(chip->code().begin(), chip->code().end(), burner.Code())) {
            std::fprintf(stderr, "part %u failed: %s\n", part, pane.history.c_str());
            return 1;
        }
    }

    Tally all;
    all.add(program);
    all.add(verify);
    // The floor: the image out in 32-byte write requests and back in 32-byte
    // read requests, each request a report out and its reply in, one request
    // per 1 ms frame.
    const long requestsEachWay = static_cast<long>(kib) * 1024 / kBytesPerRequest;
    const long floorRequests = 2 * requestsEachWay;
    const long floorReports = 2 * floorRequests;
    const long floorMs = floorRequests;
    std::printf("Flash over LINK, %u KB image in %u chip(s) of 64 KB, 1 ms per reply (virtual time)\n\n", kib,
                kib / 64);
    std::printf("%-8s %9s %9s %10s %12s %10s\n", "step", "out", "in", "reports/KB", "simulated ms", "wall s");
    row("erase", erase, kib);
    row("program", program, kib);
    row("verify", verify, kib);
    row("p+v", all, kib);
    std::printf("\nfloor for program and verify, %ld data bytes a request: %ld write + %ld read requests, each a "
                "report out and one in = %.1f reports/KB, %ld ms\n",
                kBytesPerRequest, requestsEachWay, requestsEachWay, double(floorReports) / kib, floorMs);
    std::printf("program and verify take %.3f x the floor's time and %.3f x its reports\n",
                static_cast<double>(all.simulated.count()) / floorMs,
                static_cast<double>(all.outReports + all.inReports) / floorReports);
    setProcessClockForTesting(nullptr);
    return 0;
}
