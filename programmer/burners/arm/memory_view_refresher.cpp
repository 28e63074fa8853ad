#include "programmer/burners/arm/memory_view_refresher.h"

#include <algorithm>
#include <utility>

#include "platform/ui_post.h"
#include "programmer/core/main_window_services.h"

namespace quenlor {

namespace {
constexpr uint32_t kRsicvViewLimit = 0x40000;
}  // namespace

uint32_t RsicvViewLength(uint32_t length) { return length == 0 || length > kRsicvViewLimit ? kRsicvViewLimit : length; }

MemoryViewRefresher::MemoryViewRefresher(MainWindowServices& window, Builder builder)
    : builder_(std::move(builder)) {
    shared_->window = &window;
}

MemoryViewRefresher::~MemoryViewRefresher() {
    {
        // Waits out a text going into the view; none starts after this.
        std::lock_guard delivering(shared_->delivery);
        std::lock_guard lock(shared_->mutex);
        shared_->window = nullptr;
    }
    // The builders never wait for another thread, so joining them cannot
    // stall on the UI thread.
    for (Build& build : builds_) build.thread.join();
}

void MemoryViewRefresher::Deliver(const std::shared_ptr<Shared>& shared, const MemoryViewText& text,
                                  uint64_t generation) {
    {
        std::lock_guard delivering(shared->delivery);
        MainWindowServices* window = nullptr;
        {
            std::lock_guard lock(shared->mutex);
            if (shared->latest == generation) window = shared->window;
        }
        // The title was reset when the refresh was asked for: a title set
        // since (the file just opened) stays.
        if (window) ShowMemoryView(*window, text, false);
    }
    std::lock_guard lock(shared->mutex);
    --shared->running;
    shared->idle.notify_all();
}

void MemoryViewRefresher::Refresh(std::span<const uint8_t> image, size_t size, int width, bool reversal) {
    std::erase_if(builds_, [](Build& build) {
        if (!build.done->load()) return false;
        build.thread.join();
        return true;
    });
    uint64_t generation = 0;
    MainWindowServices* window = nullptr;
    {
        std::lock_guard lock(shared_->mutex);
        generation = ++shared_->latest;
        ++shared_->running;
        window = shared_->window;
    }
    if (window) window->ResetTitle();
    size = std::min(size, image.size());
    // The last row shows 16 bytes even past the size.
    const std::span<const uint8_t> shown = image.first(std::min(image.size(), (size + 15) / 16 * 16));
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([shared = shared_, builder = builder_, copy = std::vector<uint8_t>(shown.begin(), shown.end()),
                        size, width, reversal, generation, done] {
        auto text = std::make_shared<const MemoryViewText>(builder(copy, size, width, reversal));
        // The text goes into the view on the UI thread, where the window is
        // destroyed too: a text that arrives after its refresher is gone finds
        // no window and is dropped.
        if (!postToUi([shared, text, generation] { Deliver(shared, *text, generation); }))
            Deliver(shared, *text, generation);
        done->store(true);
    });
    builds_.push_back({std::move(thread), std::move(done)});
}

void MemoryViewRefresher::WaitIdle() {
    std::unique_lock lock(shared_->mutex);
    shared_->idle.wait(lock, [this] { return shared_->running == 0; });
}

bool MemoryViewRefresher::Idle() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->running == 0;
}

}  // namespace quenlor
