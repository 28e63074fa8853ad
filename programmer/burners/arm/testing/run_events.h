#pragma once
// What a finished run must have told the window, checked on the events a
// RecordingOperationEvents kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "programmer/core/operation_runner.h"

namespace quenlor {

inline std::string JoinedEvents(const std::vector<std::string>& events) {
    std::string all;
    for (const std::string& e : events) all += e + "\n";
    return all;
}

// One verdict, PASS or FAIL, the last event before the controls come back;
// every progress position within the range last set before it; a failed
// run's `reason` in exactly one log line, ahead of the verdict.
inline void ExpectRunEvents(const std::vector<std::string>& events, bool passed, const std::string& reason = {}) {
    SCOPED_TRACE(JoinedEvents(events));
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.back(), "controls");
    EXPECT_EQ(events[events.size() - 2], passed ? "verdict:PASS" : "verdict:FAIL");
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string& e) { return e == "verdict:PASS" || e == "verdict:FAIL"; }),
              1);

    std::optional<int> range;
    for (const std::string& e : events) {
        if (e.starts_with("range:")) {
            range = std::stoi(e.substr(6));
        } else if (e.starts_with("progress:")) {
            const int position = std::stoi(e.substr(9));
            if (position == kProgressToEnd) continue;
            ASSERT_TRUE(range) << e << " before any range";
            EXPECT_GE(position, 0) << e;
            EXPECT_LE(position, *range) << e;
        }
    }

    if (passed) return;
    ASSERT_FALSE(reason.empty());
    std::vector<size_t> lines;
    for (size_t i = 0; i < events.size(); ++i) {
        const std::string& e = events[i];
        if ((e.starts_with("log:") || e.starts_with("entry:")) && e.find(reason) != std::string::npos)
            lines.push_back(i);
    }
    ASSERT_EQ(lines.size(), 1u) << reason;
    EXPECT_LT(lines.front(), events.size() - 2);
}

}  // namespace quenlor
