/*
 * Checks that notifyDeviceChange reaches each live watcher's callback once before it returns, and
 * that dropping a watcher's handle stops its notices.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "platform/device_watcher.h"

using namespace quenlor;

TEST(DeviceWatcher, NoticesReachEveryLiveWatcherOnceAndStopWithIt) {
    std::atomic<int> first{0}, second{0};
    auto a = startDeviceWatcher([&] { ++first; });
    auto b = startDeviceWatcher([&] { ++second; });
    notifyDeviceChange();
    EXPECT_EQ(first.load(), 1);
    EXPECT_EQ(second.load(), 1);
    // Resetting the handle ends that watcher, so only the second one sees the next notice.
    a.reset();
    notifyDeviceChange();
    EXPECT_EQ(first.load(), 1);
    EXPECT_EQ(second.load(), 2);
}
