/*
 * Keeps one process-wide UI poster behind a mutex; postToUi copies it under the lock.
 */
#include "platform/ui_post.h"

#include <mutex>

namespace quenlor {

namespace {

std::mutex& posterLock() {
    static std::mutex lock;
    return lock;
}

UiPoster& poster() {
    static UiPoster installed;
    return installed;
}

}  // namespace

void setUiPoster(UiPoster next) {
    std::lock_guard lock(posterLock());
    poster() = std::move(next);
}

bool postToUi(UiTask task) {
    UiPoster current;
    {
        std::lock_guard lock(posterLock());
        current = poster();
    }
    // The call runs outside the lock, so a poster may itself call setUiPoster.
    return current && current(std::move(task));
}

}  // namespace quenlor
