#include "programmer/core/device_monitor.h"

#include "platform/device_watcher.h"
#include "standins/corvix/corvix.h"

namespace quenlor {

namespace {

// The system's device watcher, with the programmer library's own notices on top.
class ProgrammerDeviceMonitor final : public DeviceChangeMonitor {
public:
    explicit ProgrammerDeviceMonitor(std::function<void()> onChange)
        : watcher_(startDeviceWatcher(onChange)) {
        corvix::setDeviceChangeCallback(std::move(onChange));
    }
    ~ProgrammerDeviceMonitor() override { corvix::setDeviceChangeCallback({}); }

private:
    std::unique_ptr<DeviceWatcher> watcher_;
};

}  // namespace

std::unique_ptr<DeviceChangeMonitor> startDeviceChangeMonitor(std::function<void()> onChange) {
    return std::make_unique<ProgrammerDeviceMonitor>(std::move(onChange));
}

}  // namespace quenlor
