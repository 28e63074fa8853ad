#pragma once
// A programmer whose replies come from a fuzzer's input (ScriptedReports).
// Waits pass on the given virtual clock, so a fuzzed time-out costs no time.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/testing/scripted_reports.h"
#include "standins/corvix/corvix.h"

namespace quenlor {

class ScriptedProgrammer final : public corvix::Backend {
public:
    ScriptedProgrammer(const uint8_t* data, size_t size, Clock& clock)
        : reports_(data, size), clock_(clock) {}

    bool simulated() const override { return true; }
    std::vector<std::string> enumerate(uint16_t, uint16_t) override { return {"/dev/hidraw-fuzz"}; }
    bool open(uint16_t, uint16_t, const std::string&) override { return true; }
    void close() override {}
    bool write(const uint8_t*, size_t, std::chrono::milliseconds) override { return true; }
    int read(uint8_t* buffer, size_t size, std::chrono::milliseconds timeout) override {
        // The library drains stale reports with zero waits: there are none.
        const int n = timeout.count() == 0 ? ScriptedReports::kNothing : reports_.next(buffer, size);
        if (n == ScriptedReports::kNothing) clock_.sleepFor(timeout);  // the wait passed on the test's clock
        return n;
    }
    bool exhausted() const { return reports_.exhausted(); }

private:
    ScriptedReports reports_;
    Clock& clock_;
};

}  // namespace quenlor
