#pragma once
// What the operation runner hands a burner for one run: the operation, the
// run's events (log, progress, questions, verdict), the language and the
// deadline. While a run lasts a burner reaches the window through nothing
// else; outside a run it only shows a project through the window's views.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace quenlor {

class OperationEvents;

// The run's operation when it is no chip operation (the firmware update).
inline constexpr uint8_t kNoOperation = 0xFF;

// The read fields (address, size, data width) as they stood when the run
// started: what Read and ReadOption read.
struct ReadFields {
    std::string addressText;
    std::string sizeText;
    int dataWidthIndex = 0;
};

class RunContext {
public:
    using Deadline = std::optional<std::chrono::steady_clock::time_point>;

    RunContext(uint8_t opCode, OperationEvents& events, int langId, ReadFields readFields = {},
               Deadline deadline = std::nullopt, std::function<std::string()> programmerPath = {})
        : opCode_(opCode),
          events_(events),
          langId_(langId),
          readFields_(std::move(readFields)),
          deadline_(deadline),
          programmerPath_(std::move(programmerPath)) {}

    // The operation the runner runs (OperationCode).
    uint8_t OpCode() const { return opCode_; }
    OperationEvents& Events() const { return events_; }
    int LangId() const { return langId_; }
    const ReadFields& Fields() const { return readFields_; }
    // When the whole operation must have ended; none: each request's own waits.
    Deadline OperationDeadline() const { return deadline_; }
    // The programmer chosen in the port list now (empty: the first one
    // found). Asked at each opening: a programmer that restarts, as after a
    // firmware update, may come back under another path.
    std::string ProgrammerPath() const { return programmerPath_ ? programmerPath_() : std::string(); }

private:
    uint8_t opCode_;
    OperationEvents& events_;
    int langId_;
    ReadFields readFields_;
    Deadline deadline_;
    std::function<std::string()> programmerPath_;
};

}  // namespace quenlor
