#pragma once
// What a finished run must have told the window, checked on the events a
// RecordingOperationEvents kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "programmer/core/burner.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/operation_runner.h"
#include "programmer/core/run_context.h"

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

// One step run as the runner runs it, with the window's read fields, on the
// link the caller opened (closed after); the failure it left, taken as the
// runner takes it.
inline std::optional<StepResult> StepFailureInRun(CBurner& burner, OperationEvents& events,
                                                  const MainWindowServices& window,
                                                  const std::function<bool()>& step) {
    const RunContext run(kOpProgram, events, 1033, {window.AddressText(), window.SizeText(), window.DataWidthIndex()});
    burner.SetRun(&run);
    const bool ok = step();
    burner.SetRun(nullptr);
    burner.Close();
    std::optional<StepResult> failure = burner.TakeStepFailure();
    EXPECT_EQ(ok, !failure.has_value());
    return failure;
}

inline void ExpectStepFailure(const std::optional<StepResult>& failure, StepCause cause,
                              std::optional<uint32_t> address, const std::string& text) {
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->cause, cause);
    EXPECT_EQ(failure->address, address);
    EXPECT_EQ(failure->text, text);
}

}  // namespace quenlor
