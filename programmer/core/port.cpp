/*
 * Keeps the list of programmer ports the user picks from, behind one mutex. Refresh lists HID
 * programmers of the chosen device first and falls back to serial bridges only when allowed and no
 * HID programmer is found. Each enumeration copies what it needs under the lock, asks the system
 * unlocked, then commits the new list under the lock. The selection survives a re-enumeration by
 * path, and the global serial flag follows which kind of port was last added.
 */
#include "programmer/core/port.h"

#include <cstdio>

#include "platform/paths.h"
#include "standins/corvix/corvix.h"

namespace quenlor {

// Set to false when an HID enumeration finds entries and to true when a serial enumeration adds
// some; an enumeration that finds nothing leaves it as it was.
std::atomic<bool> g_bSerialLink{false};

namespace {

// A path this short belongs to a device that runs its boot loader.
constexpr size_t kBootloaderPathLength = 32;

// Names the serial bridges carry in their descriptions.
constexpr std::string_view kSerialNames[] = {
    "TQ", "TP Serial Port", "USB-SERIAL CH340", "USB Serial Port", "CKLink Serial Port",
    "STMicroelectronics Virtual COM Port", "USB 串行设备",
};

// USB-serial chips whose Linux descriptions do not carry those names.
constexpr int kWchVendorId = 0x1A86;   // CH340 family
constexpr int kFtdiVendorId = 0x0403;  // "USB Serial Port"

}  // namespace

// One name per path, in the same order, so names[i] belongs to paths[i].
std::vector<std::string> NameHidPorts(std::string_view deviceName, const std::vector<std::string>& paths) {
    std::vector<std::string> names;
    uint16_t sum = 0;
    for (const auto& path : paths) {
        if (path.size() < kBootloaderPathLength) {
            names.emplace_back(kBootloaderPortName);
        } else if (deviceName == "TQ") {
            // The running sum goes on from the number shown in the previous TQ name.
            sum &= 0xFF;
            for (size_t i = 8; i < path.size() && i < 8 + 32; ++i)
                sum = static_cast<uint16_t>(sum + static_cast<int8_t>(path[i]));
            char text[32];
            // The low byte in hexadecimal, so the number is one or two hex digits.
            std::snprintf(text, sizeof text, "TZ-Programmer#%X", sum & 0xFF);
            names.emplace_back(text);
        } else {
            names.emplace_back("TZ-Debugger");
        }
    }
    return names;
}

std::string SerialFriendlyName(const SerialPortInfo& port) {
    // With no description, the node's file name stands in its place.
    const std::string description = port.description.empty() ? fileName(port.name) : port.description;
    return description + " (" + port.name + ")";
}

bool IsProgrammerSerialPort(const SerialPortInfo& port) {
    for (auto name : kSerialNames)
        if (port.description.find(name) != std::string::npos) return true;
    // A negative vendor id means no USB data, so only a description match counts.
    if (port.usbVendorId < 0) return false;
    // CDC-ACM ports are what Windows lists as "USB 串行设备".
    return port.name.rfind("/dev/ttyACM", 0) == 0 || port.usbVendorId == kWchVendorId ||
           port.usbVendorId == kFtdiVendorId;
}

std::string SerialNodeFromFriendlyName(std::string_view friendlyName) {
    // Reads back the node that SerialFriendlyName put in the last parentheses: "USB Serial Port
    // (/dev/ttyUSB0)" gives "/dev/ttyUSB0"; a node outside /dev/ gives an empty string.
    if (friendlyName.empty() || friendlyName.back() != ')') return {};
    const auto open = friendlyName.rfind('(');
    if (open == std::string_view::npos) return {};
    // The length drops both the '(' and the closing ')'.
    const auto node = friendlyName.substr(open + 1, friendlyName.size() - open - 2);
    return node.rfind("/dev/", 0) == 0 ? std::string(node) : std::string();
}

CPort::CPort(SerialLister serialLister) : serialLister_(std::move(serialLister)) {}

CPort::~CPort() = default;

std::string CPort::selectedPathLocked() const {
    for (const auto& e : entries_)
        if (e.selected) return e.path;
    return {};
}

void CPort::EnumerateHid() {
    std::string remembered;
    DeviceSelection device;
    {
        std::lock_guard lock(mutex_);
        remembered = selectedPathLocked();
        device = device_;
    }
    corvix::PortPaths found;
    // A vendor id of 0 asks nothing, so the list is emptied.
    if (const uint16_t vendorId = device.vendorId()) corvix::GetPortInfo(vendorId, kProgrammerProductId, found);

    std::vector<std::string> paths;
    for (const auto& p : found) {
        // The first empty path ends the list.
        if (p.empty()) break;
        paths.push_back(p);
    }
    const auto names = NameHidPorts(device.name, paths);
    std::vector<PortEntry> entries;
    for (size_t i = 0; i < paths.size(); ++i)
        entries.push_back({static_cast<uint8_t>(i), names[i], paths[i], paths[i] == remembered});

    std::lock_guard lock(mutex_);
    entries_ = std::move(entries);
    // The whole list is replaced, so serial entries from an earlier refresh go too.
    if (!entries_.empty()) g_bSerialLink = false;
}

void CPort::SetSerialLister(SerialLister serialLister) {
    std::lock_guard lock(mutex_);
    serialLister_ = std::move(serialLister);
}

void CPort::EnumerateCom() {
    std::string remembered;
    SerialLister lister;
    {
        std::lock_guard lock(mutex_);
        remembered = selectedPathLocked();
        lister = serialLister_;
    }
    std::vector<PortEntry> added;
    // The lister is copied under the lock and called without it; with no lister no ports are
    // listed.
    for (const auto& port : lister ? lister() : std::vector<SerialPortInfo>{}) {
        if (!IsProgrammerSerialPort(port)) continue;
        const std::string friendly = SerialFriendlyName(port);
        // The friendly name is both name and path, so the remembered selection is matched against
        // it.
        added.push_back({0, friendly, friendly, friendly == remembered});
    }
    std::lock_guard lock(mutex_);
    for (auto& e : added) {
        // Indexes carry on after the entries already listed.
        e.index = static_cast<uint8_t>(entries_.size());
        entries_.push_back(std::move(e));
    }
    if (!added.empty()) g_bSerialLink = true;
}

void CPort::Refresh(bool allowSerial) {
    EnumerateHid();
    bool empty = false;
    {
        std::lock_guard lock(mutex_);
        empty = entries_.empty();
    }
    // Serial bridges are listed only when no HID programmer was found.
    if (allowSerial && empty) EnumerateCom();
}

void CPort::Select(uint8_t index) {
    std::lock_guard lock(mutex_);
    // An out-of-range index changes nothing; otherwise every entry whose index matches is selected
    // and all the others are cleared.
    if (index >= entries_.size()) return;
    for (auto& e : entries_) e.selected = e.index == index;
}

std::string CPort::GetSelectedName() const {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_)
        if (e.selected) return e.name;
    return {};
}

std::string CPort::GetSelectedPath() const {
    std::lock_guard lock(mutex_);
    return selectedPathLocked();
}

std::vector<PortEntry> CPort::Entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

void CPort::SetEntryIndex(size_t position, uint8_t index) {
    std::lock_guard lock(mutex_);
    if (position < entries_.size()) entries_[position].index = index;
}

DeviceSelection CPort::GetDevice() const {
    std::lock_guard lock(mutex_);
    return device_;
}

void CPort::SetDevice(const DeviceSelection& device) {
    std::lock_guard lock(mutex_);
    device_ = device;
}

}  // namespace quenlor
