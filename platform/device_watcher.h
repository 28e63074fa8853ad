#pragma once
// Tells when devices join or leave: udev events of the hidraw, tty and usb
// subsystems, and the notices a simulated device raises when it is attached
// or detached.
#include <functional>
#include <memory>

namespace quenlor {

class DeviceWatcher {
public:
    virtual ~DeviceWatcher() = default;
};

// `onChange` runs on the watcher's own thread, or on the thread that raised a
// notice; the receiver hands the work to its UI thread. Watching stops when
// the watcher goes.
std::unique_ptr<DeviceWatcher> startDeviceWatcher(std::function<void()> onChange);

// Reaches every live watcher, as a udev event would.
void notifyDeviceChange();

}  // namespace quenlor
