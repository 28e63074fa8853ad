#pragma once
// The RISC-V memory view: its text is built off the calling thread from a
// copy of the image, so that a large image does not hold the caller up, and
// put into the window on the UI thread (directly when there is no Qt
// application). Each refresh supersedes the ones before it: an older text
// that is ready later never replaces a newer one in the view.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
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

    // `window` outlives this refresher: the burner that owns it is destroyed
    // before its window.
    explicit MemoryViewRefresher(MainWindowServices& window, Builder builder = BuildMemoryView);
    // Refreshes not yet shown are dropped; those still building are waited
    // for, which never needs the UI thread.
    ~MemoryViewRefresher();
    MemoryViewRefresher(const MemoryViewRefresher&) = delete;
    MemoryViewRefresher& operator=(const MemoryViewRefresher&) = delete;

    // Starts building the view of the first `size` bytes of `image` (copied
    // here) and returns at once.
    void Refresh(std::span<const uint8_t> image, size_t size, int width, bool reversal);
    // Waits until every refresh started has shown its text or given way.
    // Never on the UI thread: the texts are shown there.
    void WaitIdle();
    // No refresh is building or delivering its text.
    bool Idle() const;

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable idle;
        int running = 0;
        uint64_t latest = 0;
        // Null once the refresher is gone.
        MainWindowServices* window = nullptr;
        // Held while a text goes into the view, so deliveries never interleave.
        std::mutex delivery;
    };

    struct Build {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    static void Deliver(const std::shared_ptr<Shared>& shared, const MemoryViewText& text, uint64_t generation);

    Builder builder_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::vector<Build> builds_;
};

}  // namespace quenlor
