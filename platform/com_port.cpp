/*
 * Maps COM numbers to device paths and back, checking a mutex-guarded override table before the
 * /dev/ttyACM rule. Number to path: COM 3 gives /dev/ttyACM2. Path to number: /dev/ttyACM2 gives
 * 3. listBridgePorts merges the overridden paths into the system's serial port list.
 */
#include "platform/com_port.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <mutex>
#include <string_view>

namespace quenlor {

namespace {

constexpr std::string_view kAcmPrefix = "/dev/ttyACM";

// Function-local statics are built on first use, so callers during static initialization still
// find them constructed.
std::mutex& overrideMutex() {
    static std::mutex m;
    return m;
}

std::map<int, std::string>& overrides() {
    static std::map<int, std::string> table;
    return table;
}

}  // namespace

std::string comPortPath(int number) {
    if (number < 1) return {};
    {
        std::lock_guard lock(overrideMutex());
        if (auto it = overrides().find(number); it != overrides().end()) return it->second;
    }
    return std::string(kAcmPrefix) + std::to_string(number - 1);
}

std::optional<int> comPortNumber(const std::string& path) {
    {
        std::lock_guard lock(overrideMutex());
        // A reverse lookup scans in key order, so when two numbers map to the same path the lower
        // number wins.
        for (const auto& [number, overridden] : overrides())
            if (overridden == path) return number;
    }
    const std::string_view view(path);
    if (view.substr(0, kAcmPrefix.size()) != kAcmPrefix) return std::nullopt;
    const std::string_view digits = view.substr(kAcmPrefix.size());
    // from_chars would accept a leading '-', so "/dev/ttyACM-1" is rejected here.
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return std::nullopt;
    int index = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    // Trailing text such as "/dev/ttyACM1a" fails, and index below INT_MAX keeps index + 1 from
    // overflowing.
    if (ec != std::errc() || end != digits.data() + digits.size() || index >= std::numeric_limits<int>::max())
        return std::nullopt;
    return index + 1;
}

void setComPortOverride(int number, const std::string& path) {
    std::lock_guard lock(overrideMutex());
    overrides()[number] = path;
}

void clearComPortOverride(int number) {
    std::lock_guard lock(overrideMutex());
    overrides().erase(number);
}

std::vector<SerialPortInfo> listBridgePorts() {
    std::vector<SerialPortInfo> ports = listSerialPorts();
    std::lock_guard lock(overrideMutex());
    for (const auto& [number, path] : overrides()) {
        // clang's C++20 lambdas do not capture a structured binding.
        const bool listed =
            std::any_of(ports.begin(), ports.end(), [&node = path](const auto& p) { return p.name == node; });
        // A path the system already lists keeps its own entry.
        if (!listed) ports.push_back({path, "COM" + std::to_string(number), kBridgeVendorId, kBridgeProductId});
    }
    return ports;
}

}  // namespace quenlor
