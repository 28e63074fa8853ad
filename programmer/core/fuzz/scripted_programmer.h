#pragma once
// A programmer whose replies come from a fuzzer's input: each read takes one
// control byte (0: nothing in time, 1: the device is gone, else a report of
// the next byte's length, modulo 65, from the input). Waits pass on the
// given manual clock, so a fuzzed time-out costs no time.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "vendor/corvix/corvix.h"

namespace quenlor {

class ScriptedProgrammer final : public corvix::Backend {
public:
    ScriptedProgrammer(const uint8_t* data, size_t size, ManualClock& clock)
        : data_(data), size_(size), clock_(clock) {}

    bool simulated() const override { return true; }
    std::vector<std::string> enumerate(uint16_t, uint16_t) override { return {"/dev/hidraw-fuzz"}; }
    bool open(uint16_t, uint16_t, const std::string&) override { return true; }
    void close() override {}
    bool write(const uint8_t*, size_t, std::chrono::milliseconds) override { return true; }
    int read(uint8_t* buffer, size_t size, std::chrono::milliseconds timeout) override {
        // The library drains stale reports with zero waits: there are none.
        if (timeout.count() == 0 || at_ >= size_) return idle(timeout);
        const uint8_t control = data_[at_++];
        if (control == 0) return idle(timeout);
        if (control == 1) return -1;
        const size_t length = at_ < size_ ? data_[at_++] % 65 : 0;
        const size_t n = std::min({length, size, size_ - at_});
        std::copy_n(data_ + at_, n, buffer);
        at_ += n;
        return static_cast<int>(n);
    }
    bool exhausted() const { return at_ >= size_; }

private:
    // Nothing came: the wait passed on the test's clock.
    int idle(std::chrono::milliseconds timeout) {
        clock_.advance(timeout);
        return 0;
    }

    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
    ManualClock& clock_;
};

}  // namespace quenlor
