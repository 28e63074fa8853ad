#pragma once
// Tells when programmer devices or serial ports join or leave: the system's
// device watcher, and the programmer library's own notices (the simulated
// programmer restarting or being unplugged).
#include <functional>
#include <memory>

namespace quenlor {

class DeviceChangeMonitor {
public:
    virtual ~DeviceChangeMonitor() = default;
};

// `onChange` runs on the monitor's own thread (or the library's); the receiver
// hands the refresh to its UI thread. Watching stops when the monitor goes.
std::unique_ptr<DeviceChangeMonitor> startDeviceChangeMonitor(std::function<void()> onChange);

}  // namespace quenlor
