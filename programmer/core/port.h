#pragma once
// The list of programmer devices the user can pick: the HID devices of the
// chosen hardware and, for the serial link, USB-serial ports. The UI thread
// refreshes it while workers read the selection, so every access is locked and
// getters hand out copies.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/serial_port.h"
#include "programmer/core/device_selection.h"

namespace quenlor {

struct PortEntry {
    uint8_t index = 0;  // position in the list; the main window renumbers by combo position
    std::string name;   // display name
    std::string path;   // HID device path, or the serial port's friendly name
    bool selected = false;
};

// Program-wide: the listed ports are serial ports (set when a serial entry
// is added, cleared only when a HID entry is). A run takes it once, as it
// starts: the list follows every device change, a running job does not.
extern std::atomic<bool> g_bSerialLink;

inline constexpr const char* kBootloaderPortName = "Bootloader Update";

class CPort {
public:
    using SerialLister = std::function<std::vector<SerialPortInfo>()>;

    explicit CPort(SerialLister serialLister = listSerialPorts);
    virtual ~CPort();
    CPort(const CPort&) = delete;
    CPort& operator=(const CPort&) = delete;

    // Rebuilds the list from the HID devices of the device selection,
    // keeping the selection by path.
    virtual void EnumerateHid();
    // HID devices; then, when allowed and none was found, serial ports.
    virtual void Refresh(bool allowSerial);
    // Makes the entry with this index the only selected one; an index at or
    // past the entry count changes nothing.
    virtual void Select(uint8_t index);
    virtual std::string GetSelectedName() const;

    std::string GetSelectedPath() const;
    // Appends the matching serial ports.
    void EnumerateCom();
    // Where the serial ports come from from now on.
    void SetSerialLister(SerialLister serialLister);

    std::vector<PortEntry> Entries() const;
    // Sets the index of the entry at `position` (combo position).
    void SetEntryIndex(size_t position, uint8_t index);
    DeviceSelection GetDevice() const;
    void SetDevice(const DeviceSelection& device);

private:
    std::string selectedPathLocked() const;

    mutable std::mutex mutex_;
    std::vector<PortEntry> entries_;
    DeviceSelection device_;
    SerialLister serialLister_;
};

// Display names of HID device paths in list order, for device "TQ" or "LINK".
std::vector<std::string> NameHidPorts(std::string_view deviceName, const std::vector<std::string>& paths);

// "USB-SERIAL CH340 (/dev/ttyUSB0)": the port's description, then its device
// node in parentheses.
std::string SerialFriendlyName(const SerialPortInfo& port);
// Whether the port is one of the USB-serial bridges the serial link uses.
bool IsProgrammerSerialPort(const SerialPortInfo& port);
// The device node inside the friendly name's closing parentheses; empty when none.
std::string SerialNodeFromFriendlyName(std::string_view friendlyName);

}  // namespace quenlor
