#pragma once
// Device paths of the USB backend. hidraw nodes are short ("/dev/hidraw3"), yet
// callers take a path shorter than 32 characters for a device in its boot
// loader. So each device gets a descriptive path
//     hid#vid_0D28&pid_0204#bus1-port1.4#sn_<serial>#/dev/hidraw3
// that is never shorter than 32 characters, and a device whose product string
// names its boot loader ("IAP" or "BOOT") the short "hid#boot#/dev/hidraw3".
#include <cstdint>
#include <string>

namespace corvix {

struct UsbDeviceFacts {
    std::string node;        // "/dev/hidraw3"
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::string usbPort;     // "1-1.4" (bus 1, port path 1.4); empty when unknown
    std::string serial;      // as the device reports it
    std::string product;     // the product string
};

std::string usbDevicePath(const UsbDeviceFacts& facts);
// The hidraw node a path of ours names; empty for anything else.
std::string hidrawNodeOf(const std::string& path);

}  // namespace corvix
