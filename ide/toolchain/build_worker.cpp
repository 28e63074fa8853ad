/*
 * Runs queued build bodies one after another on a single pthread that Start creates with the first
 * job, and hands each result to that job's host. Two counters under the one mutex follow each job:
 * unfinished_ falls when its body returns (Running), unreported_ only after OnBuildDone has
 * returned (Wait). The destructor sets stopping_ and joins, and Loop leaves only once the queue is
 * empty, so jobs already queued still run.
 */
#include "ide/toolchain/build_worker.h"

#include <exception>
#include <string>
#include <utility>

namespace quenlor::ide {

namespace {
constexpr size_t kWorkerStack = 2 * 1024 * 1024;
}

BuildWorker::~BuildWorker() {
    {
        std::lock_guard lock(mutex_);
        // Never started: there is no thread to join.
        if (!started_) return;
        stopping_ = true;
    }
    wake_.notify_all();
    pthread_join(thread_, nullptr);
}

bool BuildWorker::Start(std::function<BuildResult()> body, BuildHost& host) {
    std::lock_guard lock(mutex_);
    if (!started_) {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, kWorkerStack);
        const int created = pthread_create(&thread_, &attributes, &ThreadMain, this);
        pthread_attr_destroy(&attributes);
        // started_ stays false, so the next Start tries to create the thread again.
        if (created != 0) return false;
        started_ = true;
    }
    jobs_.push_back({std::move(body), &host});
    ++unfinished_;
    ++unreported_;
    wake_.notify_all();
    return true;
}

bool BuildWorker::Running() {
    std::lock_guard lock(mutex_);
    return unfinished_ > 0;
}

void BuildWorker::Wait() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return unreported_ == 0; });
}

void* BuildWorker::ThreadMain(void* self) {
    static_cast<BuildWorker*>(self)->Loop();
    return nullptr;
}

void BuildWorker::Loop() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Only stopping with an empty queue ends the loop; a wake with jobs left still takes
            // the next job.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        BuildResult result;
        try {
            result = job.body();
        } catch (const std::exception& e) {
            // The drivers report their own failures; this is the last net.
            job.host->PrintBuildLine(std::string("Build project error! ") + e.what());
            result.result = 1;
        }
        // The body and what it captured go before the end is announced, so
        // whatever the host starts next finds nothing of this build left.
        job.body = nullptr;
        {
            std::lock_guard lock(mutex_);
            --unfinished_;
        }
        job.host->OnBuildDone(result);
        {
            std::lock_guard lock(mutex_);
            --unreported_;
        }
        idle_.notify_all();
    }
}

}  // namespace quenlor::ide
