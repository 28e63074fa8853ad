#pragma once
// The RISC-V memory view: its text is built off the calling thread from a
// copy of the image, so that a large image does not hold the caller up, and
// handed to the window (whose calls run on the UI thread). Each refresh
// supersedes the ones before it: an older text that is ready later never
// replaces a newer one in the view.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "programmer/burners/arm/arm_view.h"

namespace quenlor {

class MainWindowServices;

// The bytes a RISC-V view shows of an image of length `length`: none given
// or more than the view takes gives the view's whole 0x40000 bytes.
uint32_t RsicvViewLength(uint32_t length);

class MemoryViewRefresher {
public:
    using Builder = std::function<MemoryViewText(std::span<const uint8_t> data, size_t size, int width, bool reversal)>;

    // `window` outlives every refresh given to it: the burner that owns this
    // refresher is destroyed before its window.
    explicit MemoryViewRefresher(MainWindowServices& window, Builder builder = BuildMemoryView);
    // Refreshes still building are dropped; none is waited for, since one
    // may be waiting for the caller's thread.
    ~MemoryViewRefresher();
    MemoryViewRefresher(const MemoryViewRefresher&) = delete;
    MemoryViewRefresher& operator=(const MemoryViewRefresher&) = delete;

    // Starts building the view of the first `size` bytes of `image` (copied
    // here) and returns at once.
    void Refresh(std::span<const uint8_t> image, size_t size, int width, bool reversal);
    // Waits until every refresh started has shown its text or given way.
    // Never on the thread the window's calls run on.
    void WaitIdle();
    // No refresh is building or delivering its text.
    bool Idle() const;

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable idle;
        int running = 0;
        uint64_t latest = 0;
        // Held while a text goes into the view, so deliveries never interleave.
        std::mutex delivery;
    };

    MainWindowServices& window_;
    Builder builder_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace quenlor
