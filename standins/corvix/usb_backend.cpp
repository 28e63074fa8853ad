// USB backend over hidapi (hidraw); paths as usb_paths.h describes.
#include <hidapi.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "standins/corvix/corvix.h"
#include "standins/corvix/usb_paths.h"

namespace corvix {

namespace {

// Keeps only the ASCII code points of a hidapi wide string and drops every other character instead
// of replacing it. A null pointer gives an empty string.
std::string narrow(const wchar_t* text) {
    std::string out;
    for (; text && *text; ++text) {
        if (*text < 128) out.push_back(static_cast<char>(*text));
    }
    return out;
}

// "1-1.4" from /sys/class/hidraw/hidrawN/device -> .../usb1/1-1/1-1.4/1-1.4:1.0/0003:...
std::string usbPortOf(const std::string& node) {
    // The hidraw name is whatever follows the last slash. With no slash, rfind gives npos, npos +
    // 1 wraps to 0, and the whole node is used.
    const auto slash = node.rfind('/');
    const std::string link = "/sys/class/hidraw/" + node.substr(slash + 1) + "/device";
    char resolved[PATH_MAX];
    // If the sysfs link cannot be resolved, the port stays empty, and usbDevicePath then falls
    // back to bus 0, port 0.
    if (!realpath(link.c_str(), resolved)) return {};
    std::string port;
    std::string path = resolved;
    size_t start = 0;
    // Keeps the last component made only of digits, dashes and dots that has a dash after its
    // first character. In .../usb1/1-1/1-1.4/1-1.4:1.0/..., "usb1" has no dash and "1-1.4:1.0" has
    // a colon, so the deeper "1-1.4" replaces "1-1".
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        const auto dash = part.find('-');
        if (dash != std::string::npos && dash > 0 &&
            std::all_of(part.begin(), part.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.'; }))
            port = part;
        start = end + 1;
    }
    return port;
}

UsbDeviceFacts factsOf(const hid_device_info& info) {
    UsbDeviceFacts f;
    f.node = info.path ? info.path : "";
    f.vendorId = info.vendor_id;
    f.productId = info.product_id;
    f.usbPort = usbPortOf(f.node);
    f.serial = narrow(info.serial_number);
    f.product = narrow(info.product_string);
    return f;
}

}  // namespace

// Upper-casing the product lets "Iap", "iap" or "Bootloader" all take the short boot-loader form.
std::string usbDevicePath(const UsbDeviceFacts& facts) {
    std::string product = facts.product;
    std::transform(product.begin(), product.end(), product.begin(), [](unsigned char c) { return std::toupper(c); });
    if (product.find("IAP") != std::string::npos || product.find("BOOT") != std::string::npos)
        return "hid#boot#" + facts.node;
    // Only letters and digits of the serial are kept, so a '#' in a serial cannot add a field for
    // hidrawNodeOf to split on.
    std::string serial;
    for (char c : facts.serial)
        if (std::isalnum(static_cast<unsigned char>(c))) serial.push_back(c);
    std::string bus = "0";
    std::string port = "0";
    // Splits at the first dash: "1-1.4" gives bus "1" and port "1.4".
    if (const auto dash = facts.usbPort.find('-'); dash != std::string::npos) {
        bus = facts.usbPort.substr(0, dash);
        port = facts.usbPort.substr(dash + 1);
    }
    char text[64];
    std::snprintf(text, sizeof text, "hid#vid_%04X&pid_%04X#", facts.vendorId, facts.productId);
    // The node is always the last field, so hidrawNodeOf can recover it from the text after the
    // final '#'.
    return text + ("bus" + bus + "-port" + port + "#sn_" + serial + "#" + facts.node);
}

// Accepts the text after the last '#' only when it is "/dev/hidraw" followed by one or more digits
// and nothing else. "hid#boot#/dev/hidraw3" gives "/dev/hidraw3", while "#/dev/hidraw",
// "#/dev/hidraw3x" or a path with no '#' give empty.
std::string hidrawNodeOf(const std::string& path) {
    static const std::string prefix = "/dev/hidraw";
    const auto hash = path.rfind('#');
    if (hash == std::string::npos) return {};
    std::string node = path.substr(hash + 1);
    const bool digits = node.size() > prefix.size() && node.compare(0, prefix.size(), prefix) == 0 &&
                        std::all_of(node.begin() + static_cast<std::ptrdiff_t>(prefix.size()), node.end(),
                                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
    return digits ? node : std::string();
}

namespace {

// Holds at most one open hidapi device. open, close, write and read serialize on mutex_, while
// enumerate takes only its own mutex.
class UsbBackend final : public Backend {
public:
    UsbBackend() { hid_init(); }
    // Closes before hid_exit so no handle outlives the library.
    ~UsbBackend() override {
        close();
        hid_exit();
    }

    bool simulated() const override { return false; }

    std::vector<std::string> enumerate(uint16_t vendorId, uint16_t productId) override {
        std::lock_guard lock(enumerateMutex_);
        std::vector<std::string> paths;
        hid_device_info* list = hid_enumerate(vendorId, productId);
        for (hid_device_info* d = list; d; d = d->next) {
            // The '#' prefix lets hidrawNodeOf check that hidapi's own path is a plain
            // /dev/hidrawN node. Entries that fail this check are skipped, and sorting gives
            // repeated calls the same order.
            if (d->path && !hidrawNodeOf(std::string("#") + d->path).empty()) paths.push_back(usbDevicePath(factsOf(*d)));
        }
        hid_free_enumeration(list);
        std::sort(paths.begin(), paths.end());
        return paths;
    }

    bool open(uint16_t vendorId, uint16_t productId, const std::string& path) override {
        std::lock_guard lock(mutex_);
        // Any device already open is closed first, even when the new open then fails.
        closeLocked();
        if (path.empty()) {
            // An empty path opens the first device with these ids. Otherwise the ids are ignored
            // and only the node the path names is opened.
            device_ = hid_open(vendorId, productId, nullptr);
        } else {
            // Only a hidraw node from one of our own paths is ever opened.
            const std::string node = hidrawNodeOf(path);
            if (node.empty()) return false;
            device_ = hid_open_path(node.c_str());
        }
        return device_ != nullptr;
    }

    void close() override {
        std::lock_guard lock(mutex_);
        closeLocked();
    }

    // hidraw writes block until the report is out; there is no time-out to pass.
    bool write(const uint8_t* report, size_t size, std::chrono::milliseconds) override {
        std::lock_guard lock(mutex_);
        if (!device_) return false;
        const int written = hid_write(device_, report, size);
        // Some kernels count the report id 0 they strip, some do not.
        return written == static_cast<int>(size) || (report[0] == 0 && written == static_cast<int>(size) - 1);
    }

    int read(uint8_t* buffer, size_t size, std::chrono::milliseconds timeout) override {
        std::lock_guard lock(mutex_);
        if (!device_) return -1;
        return hid_read_timeout(device_, buffer, size, static_cast<int>(timeout.count()));
    }

private:
    // The caller must already hold mutex_.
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
