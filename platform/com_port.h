#pragma once
// COM numbers of the emulator's serial bridge and the device paths they
// stand for. The bridge is a USB CDC-ACM device, so COM n is
// /dev/ttyACM<n-1>; an override table maps single numbers elsewhere (a
// pseudo-terminal of the simulated emulator or of a test).
#include <optional>
#include <string>
#include <vector>

#include "platform/serial_port.h"

namespace quenlor {

// The path of COM n; empty for n < 1.
std::string comPortPath(int number);
// The COM number of a path: an overridden path, else /dev/ttyACM<k> gives
// k + 1. Empty for any other path.
std::optional<int> comPortNumber(const std::string& path);

// Until cleared, COM n means `path`.
void setComPortOverride(int number, const std::string& path);
void clearComPortOverride(int number);
// The serial ports present, with each overridden COM number's path listed as
// one of the bridge's (a pseudo-terminal carries no USB ids of its own).
std::vector<SerialPortInfo> listBridgePorts();

inline constexpr int kBridgeVendorId = 0x0483;
inline constexpr int kBridgeProductId = 0x5740;

}  // namespace quenlor
