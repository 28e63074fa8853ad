#pragma once
// Wall clock and sleeping behind one seam, so tests run time-outs and time
// stamps on virtual time.
#include <chrono>
#include <ctime>

namespace quenlor {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point now() const = 0;
    virtual std::chrono::steady_clock::time_point monotonic() const = 0;
    virtual void sleepFor(std::chrono::milliseconds duration) = 0;

    // Local broken-down time of now().
    std::tm localTime() const;
};

class SystemClock final : public Clock {
public:
    std::chrono::system_clock::time_point now() const override;
    std::chrono::steady_clock::time_point monotonic() const override;
    void sleepFor(std::chrono::milliseconds duration) override;
};

// Virtual time: sleeping advances the clock at once.
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::chrono::system_clock::time_point start = {}) : wall_(start) {}
    std::chrono::system_clock::time_point now() const override { return wall_; }
    std::chrono::steady_clock::time_point monotonic() const override { return mono_; }
    void sleepFor(std::chrono::milliseconds duration) override { advance(duration); }
    void advance(std::chrono::milliseconds d) {
        wall_ += d;
        mono_ += d;
    }
    void set(std::chrono::system_clock::time_point t) { wall_ = t; }

private:
    std::chrono::system_clock::time_point wall_;
    std::chrono::steady_clock::time_point mono_{};
};

// The process clock: the system clock unless a test installed another.
Clock& processClock();
void setProcessClockForTesting(Clock* clock);  // nullptr restores the system clock

}  // namespace quenlor
