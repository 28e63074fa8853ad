/*
 * Picks the process-wide clock. localTime converts whatever now() a subclass returns, and
 * processClock prefers a clock installed by a test over the built-in system clock.
 */
#include "clock.h"

#include <atomic>
#include <thread>

namespace quenlor {

std::tm Clock::localTime() const {
    const std::time_t t = std::chrono::system_clock::to_time_t(now());
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::chrono::system_clock::time_point SystemClock::now() const { return std::chrono::system_clock::now(); }

std::chrono::steady_clock::time_point SystemClock::monotonic() const { return std::chrono::steady_clock::now(); }

void SystemClock::sleepFor(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

namespace {
SystemClock g_systemClock;
// Not owned: an installed clock must outlive its installation. Atomic, so it can be installed and
// read from different threads.
std::atomic<Clock*> g_clock{nullptr};
}  // namespace

Clock& processClock() {
    Clock* c = g_clock.load();
    return c ? *c : g_systemClock;
}

void setProcessClockForTesting(Clock* clock) { g_clock.store(clock); }

}  // namespace quenlor
