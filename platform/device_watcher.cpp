/*
 * Watches udev hidraw, tty and usb_device events on a background thread and calls onChange for
 * each one. Every watcher joins a mutex-guarded registry when built, so notifyDeviceChange can
 * call each live watcher's callback on the caller's thread. The destructor leaves the registry
 * first, then stops the thread through an eventfd and releases the udev handles.
 */
#include "platform/device_watcher.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>

namespace quenlor {

namespace {

class UdevDeviceWatcher;

// Live watchers; a notice is delivered under the lock, so a watcher being
// destroyed waits for a delivery in progress.
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}

std::set<UdevDeviceWatcher*>& registry() {
    static std::set<UdevDeviceWatcher*> watchers;
    return watchers;
}

class UdevDeviceWatcher final : public DeviceWatcher {
public:
    // Registration comes before udev setup, so a watcher whose setup fails still receives notices.
    explicit UdevDeviceWatcher(std::function<void()> onChange) : onChange_(std::move(onChange)) {
        {
            std::lock_guard lock(registryMutex());
            registry().insert(this);
        }
        udev_ = udev_new();
        if (udev_) monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
        // run() polls this eventfd beside the monitor as its stop signal.
        stop_ = eventfd(0, EFD_CLOEXEC);
        // Without udev (a container, no netlink) only the notices come.
        if (!monitor_ || stop_ < 0 || udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
            udev_monitor_filter_add_match_subsystem_devtype(monitor_, "tty", nullptr) < 0 ||
            udev_monitor_filter_add_match_subsystem_devtype(monitor_, "usb", "usb_device") < 0 ||
            udev_monitor_enable_receiving(monitor_) < 0)
            return;
        // The thread starts only when every setup step succeeded. Otherwise thread_ stays
        // unjoinable and the destructor skips the stop write.
        thread_ = std::thread([this] { run(); });
    }

    ~UdevDeviceWatcher() override {
        {
            std::lock_guard lock(registryMutex());
            registry().erase(this);
        }
        if (thread_.joinable()) {
            // Writing 1 makes the eventfd readable, which wakes poll so run() returns and join
            // completes.
            const uint64_t one = 1;
            (void)!write(stop_, &one, sizeof one);
            thread_.join();
        }
        if (stop_ >= 0) ::close(stop_);
        if (monitor_) udev_monitor_unref(monitor_);
        if (udev_) udev_unref(udev_);
    }

    void notify() { onChange_(); }

private:
    void run() {
        pollfd fds[2] = {{udev_monitor_get_fd(monitor_), POLLIN, 0}, {stop_, POLLIN, 0}};
        // EINTR retries the poll; any other poll error ends the thread.
        while (poll(fds, 2, -1) >= 0 || errno == EINTR) {
            if (fds[1].revents) return;
            if (fds[0].revents & POLLIN) {
                // The device is not inspected: any event on the watched subsystems triggers
                // onChange.
                if (udev_device* d = udev_monitor_receive_device(monitor_)) {
                    udev_device_unref(d);
                    onChange_();
                }
            }
        }
    }

    std::function<void()> onChange_;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    int stop_ = -1;
    std::thread thread_;
};

}  // namespace

std::unique_ptr<DeviceWatcher> startDeviceWatcher(std::function<void()> onChange) {
    return std::make_unique<UdevDeviceWatcher>(std::move(onChange));
}

void notifyDeviceChange() {
    std::lock_guard lock(registryMutex());
    // Callbacks run under the registry lock. A callback must not create or destroy a watcher on
    // this thread, since that would relock the mutex.
    for (UdevDeviceWatcher* watcher : registry()) watcher->notify();
}

}  // namespace quenlor
