// USB backend over hidapi (hidraw).
//
// Device paths. hidraw nodes are short ("/dev/hidraw3"), yet callers take a
// path shorter than 32 characters for a device in its boot loader. So each
// device gets a descriptive path
//     hid#vid_0D28&pid_0204#bus1-port1.4#sn_<serial>#/dev/hidraw3
// (never shorter than 32 characters), and a device whose product string names
// its boot loader ("IAP" or "BOOT") the short path "hid#boot#/dev/hidraw3".
// The node after the last '#' is what gets opened.
#include <hidapi.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "vendor/corvix/corvix.h"

namespace corvix {

namespace {

std::string narrow(const wchar_t* text) {
    std::string out;
    for (; text && *text; ++text) {
        if (*text < 128) out.push_back(static_cast<char>(*text));
    }
    return out;
}

bool namesBootLoader(const wchar_t* product) {
    std::string p = narrow(product);
    // Upper-casing first makes the match case-insensitive: "Iap Loader" counts as a boot loader.
    std::transform(p.begin(), p.end(), p.begin(), [](unsigned char c) { return std::toupper(c); });
    return p.find("IAP") != std::string::npos || p.find("BOOT") != std::string::npos;
}

// "1-1.4" from /sys/class/hidraw/hidrawN/device -> .../usb1/1-1/1-1.4/1-1.4:1.0/0003:...
std::string usbPortOf(const std::string& node) {
    // For "/dev/hidraw3" the link read is /sys/class/hidraw/hidraw3/device. realpath resolves it,
    // and an empty result comes back when that fails.
    const auto slash = node.rfind('/');
    const std::string link = "/sys/class/hidraw/" + node.substr(slash + 1) + "/device";
    char resolved[PATH_MAX];
    if (!realpath(link.c_str(), resolved)) return {};
    std::string port;
    std::string path = resolved;
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        const auto dash = part.find('-');
        // The last component with an inner dash and only digits, dashes and dots wins. For the
        // path ".../usb1/1-1/1-1.4/1-1.4:1.0/..." that is "1-1.4", because the colon rules out the
        // later parts.
        if (dash != std::string::npos && dash > 0 &&
            std::all_of(part.begin(), part.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.'; }))
            port = part;
        start = end + 1;
    }
    return port;
}

bool isHidrawNode(const std::string& node) {
    static const std::string prefix = "/dev/hidraw";
    // At least one character must follow the prefix and all of them must be digits, so
    // "/dev/hidraw" and "/dev/hidraw3x" are rejected.
    return node.size() > prefix.size() && node.compare(0, prefix.size(), prefix) == 0 &&
           std::all_of(node.begin() + static_cast<std::ptrdiff_t>(prefix.size()), node.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

std::string describe(const hid_device_info& info) {
    const std::string node = info.path ? info.path : "";
    // The boot check comes before the serial and port lookup, so a boot loader keeps the short
    // form, e.g. "hid#boot#/dev/hidraw3".
    if (namesBootLoader(info.product_string)) return "hid#boot#" + node;
    std::string serial;
    for (char c : narrow(info.serial_number))
        if (std::isalnum(static_cast<unsigned char>(c))) serial.push_back(c);
    std::string port = usbPortOf(node);
    std::string bus = "0";
    // Port "1-1.4" splits into bus "1" and port "1.4". When sysfs gave nothing, both become "0".
    if (const auto dash = port.find('-'); dash != std::string::npos) {
        bus = port.substr(0, dash);
        port = port.substr(dash + 1);
    } else {
        port = "0";
    }
    char text[160];
    // %04X zero pads the ids, so vendor 0x0D28 appears as "vid_0D28".
    std::snprintf(text, sizeof text, "hid#vid_%04X&pid_%04X#bus%s-port%s#sn_%s#%s", info.vendor_id, info.product_id,
                  bus.c_str(), port.c_str(), serial.c_str(), node.c_str());
    return text;
}

class UsbBackend final : public Backend {
public:
    // hid_init here is paired with hid_exit in the destructor, which runs only after the device is
    // closed.
    UsbBackend() { hid_init(); }
    ~UsbBackend() override {
        close();
        hid_exit();
    }

    bool simulated() const override { return false; }

    std::vector<std::string> enumerate(uint16_t vendorId, uint16_t productId) override {
        // Enumeration uses its own mutex rather than mutex_, so listing devices does not wait
        // while a read blocks.
        std::lock_guard lock(enumerateMutex_);
        std::vector<std::string> paths;
        hid_device_info* list = hid_enumerate(vendorId, productId);
        for (hid_device_info* d = list; d; d = d->next) {
            if (d->path && isHidrawNode(d->path)) paths.push_back(describe(*d));
        }
        hid_free_enumeration(list);
        // Sorting keeps the order the same from one call to the next, whatever order hidapi lists
        // the devices in.
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    bool open(uint16_t vendorId, uint16_t productId, const std::string& path) override {
        std::lock_guard lock(mutex_);
        // The previous device is closed even when this open then fails, leaving device_ null.
        closeLocked();
        if (path.empty()) {
            // An empty path lets hidapi open the first device with these ids.
            device_ = hid_open(vendorId, productId, nullptr);
        } else {
            // Only a hidraw node from one of our own paths is ever opened.
            const std::string node = path.substr(path.rfind('#') + 1);
            if (path.find('#') == std::string::npos || !isHidrawNode(node)) return false;
            device_ = hid_open_path(node.c_str());
        }
        return device_ != nullptr;
    }

    void close() override {
        std::lock_guard lock(mutex_);
        closeLocked();
    }

    bool write(const uint8_t* report, size_t size, std::chrono::milliseconds) override {
        std::lock_guard lock(mutex_);
        // The timeout is not used; the call succeeds only when hid_write reports that every byte
        // of the report went out.
        return device_ && hid_write(device_, report, size) == static_cast<int>(size);
    }

    int read(uint8_t* buffer, size_t size, std::chrono::milliseconds timeout) override {
        // The lock is held for the whole read, up to the timeout, so a write or close from another
        // thread waits for it.
        std::lock_guard lock(mutex_);
        if (!device_) return -1;
        // Passes on hidapi's result: the byte count, 0 on timeout or -1 on error.
        return hid_read_timeout(device_, buffer, size, static_cast<int>(timeout.count()));
    }

private:
    void closeLocked() {
        if (device_) hid_close(device_);
        device_ = nullptr;
    }

    std::mutex mutex_;
    std::mutex enumerateMutex_;
    hid_device* device_ = nullptr;
};

}  // namespace

std::unique_ptr<Backend> makeUsbBackend() { return std::make_unique<UsbBackend>(); }

}  // namespace corvix
