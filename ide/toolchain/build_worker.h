#pragma once
// The one worker both build drivers run on: builds run off the UI thread, one
// after the other, and each ends in one completion event that carries the
// build's whole result to the window. The window never waits for the worker
// and the worker never waits for the window's handling of the end.
#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "ide/toolchain/build_output.h"
#include "ide/toolchain/map_summary.h"

namespace quenlor::ide {

enum class BuildKind : uint8_t { C, Assembler };

// What one build hands to the window when it ends.
struct BuildResult {
    BuildKind kind = BuildKind::C;
    // 0: success. The C build's error count; the assembler build's result
    // (-1 when it stopped before or between its tools).
    int result = 0;
    std::optional<uint16_t> codeCrc;   // to show: the build computed one
    std::string symbolTypeFile;        // C build: the file its compiler line named first
    std::optional<RuntimeRoutines> runtimeRoutines;   // assembler build: what its map summary read
};

// The window around a build. Lines and message boxes may come from the
// worker while the build runs (see BuildOutput, BuildMessages).
class BuildHost : public BuildOutput, public BuildMessages {
public:
    // The build's end, called on the worker once it holds nothing of the
    // build any more. The host hands it to its own thread without waiting.
    virtual void OnBuildDone(const BuildResult& result) = 0;
};

class BuildWorker {
public:
    BuildWorker() = default;
    // Runs what is queued to its end, then ends the thread. The hosts of
    // queued builds must outlive the worker.
    ~BuildWorker();
    BuildWorker(const BuildWorker&) = delete;
    BuildWorker& operator=(const BuildWorker&) = delete;

    // Queues `body` behind any build not yet done and returns at once. The
    // thread (2 MB of stack) starts with the first build; false when it
    // cannot be started, and then nothing was queued.
    bool Start(std::function<BuildResult()> body, BuildHost& host);
    // Whether a queued build has not finished its body yet.
    bool Running();
    // Waits until every queued build's end has been handed to its host.
    // Never from a thread the worker waits for (the UI thread during a
    // message box of the build).
    void Wait();

private:
    struct Job {
        std::function<BuildResult()> body;
        BuildHost* host;
    };
    static void* ThreadMain(void* self);
    void Loop();

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Job> jobs_;
    int unfinished_ = 0;   // queued or running bodies
    int unreported_ = 0;   // builds whose end has not been handed over yet
    bool stopping_ = false;
    bool started_ = false;
    pthread_t thread_{};
};

}  // namespace quenlor::ide
