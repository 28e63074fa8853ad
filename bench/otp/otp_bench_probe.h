#pragma once
// What the OTP and MTP job benches share: the simulated LINK probe on virtual
// time, each reply 1 ms, and the reports it counted.
#include <chrono>
#include <cstddef>
#include <memory>

#include "bench/programmer_reports.h"
#include "platform/clock.h"
#include "sim/programmer/otp_packet_handler.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"

namespace quenlor::bench {

// 32-byte pieces of `bytes`; a short last piece counts as one.
inline long pieces(size_t bytes) { return static_cast<long>((bytes + 31) / 32); }

// The probe with the OTP handler as the process's device, on the process's
// virtual clock until the bench ends.
struct OtpBenchProbe {
    ManualClock clock;
    std::shared_ptr<sim::SimulatedProgrammer> probe = start(clock);
    corvix::ScopedBackend backend{corvix::makeSimulatedBackend(probe)};

    ~OtpBenchProbe() { setProcessClockForTesting(nullptr); }

    // `step` on a cleared journal; its wall and virtual time.
    template <typename Step>
    bool timed(Step step, double& wall, long long& simulated) {
        startCounting(*probe);
        const auto virtualStart = clock.monotonic();
        const auto wallStart = std::chrono::steady_clock::now();
        const bool ok = step();
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        simulated = std::chrono::duration_cast<std::chrono::milliseconds>(clock.monotonic() - virtualStart).count();
        return ok;
    }

private:
    static std::shared_ptr<sim::SimulatedProgrammer> start(ManualClock& clock) {
        setProcessClockForTesting(&clock);
        auto probe = std::make_shared<sim::SimulatedProgrammer>(sim::ProgrammerKind::Link, "BENCH", &clock);
        probe->setReplyLatency(std::chrono::milliseconds(1));
        probe->addHandler(std::make_shared<sim::OtpPacketHandler>());
        return probe;
    }
};

}  // namespace quenlor::bench
