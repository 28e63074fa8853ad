#include "programmer/burners/arm/memory_view_refresher.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace quenlor {

namespace {
constexpr uint32_t kRsicvViewLimit = 0x40000;
}  // namespace

uint32_t RsicvViewLength(uint32_t length) { return length == 0 || length > kRsicvViewLimit ? kRsicvViewLimit : length; }

MemoryViewRefresher::MemoryViewRefresher(MainWindowServices& window, Builder builder)
    : window_(window), builder_(std::move(builder)) {}

MemoryViewRefresher::~MemoryViewRefresher() {
    std::lock_guard lock(shared_->mutex);
    ++shared_->latest;  // nothing started so far reaches the view any more
}

void MemoryViewRefresher::Refresh(std::span<const uint8_t> image, size_t size, int width, bool reversal) {
    uint64_t generation = 0;
    {
        std::lock_guard lock(shared_->mutex);
        generation = ++shared_->latest;
        ++shared_->running;
    }
    size = std::min(size, image.size());
    // The last row shows 16 bytes even past the size.
    const std::span<const uint8_t> shown = image.first(std::min(image.size(), (size + 15) / 16 * 16));
    std::thread([shared = shared_, window = &window_, builder = builder_,
                 copy = std::vector<uint8_t>(shown.begin(), shown.end()), size, width, reversal, generation] {
        const MemoryViewText text = builder(copy, size, width, reversal);
        {
            std::lock_guard delivering(shared->delivery);
            bool current = false;
            {
                std::lock_guard lock(shared->mutex);
                current = shared->latest == generation;
            }
            if (current) ShowMemoryView(*window, text);
        }
        std::lock_guard lock(shared->mutex);
        --shared->running;
        shared->idle.notify_all();
    }).detach();
}

void MemoryViewRefresher::WaitIdle() {
    std::unique_lock lock(shared_->mutex);
    shared_->idle.wait(lock, [this] { return shared_->running == 0; });
}

}  // namespace quenlor

namespace quenlor {

bool MemoryViewRefresher::Idle() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->running == 0;
}

}  // namespace quenlor
