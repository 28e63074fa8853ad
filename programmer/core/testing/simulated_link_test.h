#pragma once
// A link of type `Link` opened on one simulated LINK programmer that keeps a
// journal of every request, on a manual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "programmer/core/device_selection.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"

namespace quenlor {

template <class Link>
class SimulatedLinkTest : public ::testing::Test {
protected:
    using Bytes = std::vector<uint8_t>;

    void SetUp() override {
        ASSERT_TRUE(link.Open(kLinkVendorId, kProgrammerProductId, "", 1000));
        sim->keepJournal();
    }

    // The one output report written since the journal was cleared.
    Bytes onlyRequest() const {
        const auto requests = sim->requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? Bytes{} : requests.front();
    }
    // Time-out of the last read that waited (reads of 0 ms only drop stale input).
    std::chrono::milliseconds replyTimeout() const {
        std::chrono::milliseconds t{-1};
        for (const auto& e : sim->journal())
            if (e.kind == sim::JournalEntry::Kind::Read && e.timeout.count() > 0) t = e.timeout;
        return t;
    }
    std::chrono::milliseconds writeTimeout() const {
        for (const auto& e : sim->journal())
            if (e.kind == sim::JournalEntry::Kind::Write) return e.timeout;
        return std::chrono::milliseconds{-1};
    }
    void fault(sim::FaultKind kind) { sim->scriptFault({kind, 1, {}, 1}); }

    ManualClock clock;
    std::shared_ptr<sim::SimulatedProgrammer> sim =
        std::make_shared<sim::SimulatedProgrammer>(sim::ProgrammerKind::Link, "SIMLINK01", &clock);
    corvix::ScopedBackend backend{corvix::makeSimulatedBackend(sim)};
    Link link;
};

}  // namespace quenlor
