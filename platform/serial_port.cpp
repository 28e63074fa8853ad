#include "serial_port.h"

#include <libserialport.h>

#include <algorithm>

#include "string_util.h"

namespace quenlor {

std::vector<SerialPortInfo> listSerialPorts() {
    std::vector<SerialPortInfo> out;
    sp_port** ports = nullptr;
    if (sp_list_ports(&ports) != SP_OK) return out;
    for (int i = 0; ports[i]; ++i) {
        SerialPortInfo info;
        if (const char* n = sp_get_port_name(ports[i])) info.name = n;
        if (const char* d = sp_get_port_description(ports[i])) info.description = d;
        if (sp_get_port_transport(ports[i]) == SP_TRANSPORT_USB) {
            int vid = 0, pid = 0;
            if (sp_get_port_usb_vid_pid(ports[i], &vid, &pid) == SP_OK) {
                info.usbVendorId = vid;
                info.usbProductId = pid;
            }
        }
        out.push_back(std::move(info));
    }
    sp_free_port_list(ports);
    std::sort(out.begin(), out.end(), [](const SerialPortInfo& a, const SerialPortInfo& b) {
        return compareIgnoreCase(a.name, b.name) < 0;
    });
    return out;
}

SerialPort::~SerialPort() { close(); }

bool SerialPort::open(const std::string& name, int baudRate) {
    close();
    auto fail = [this](const std::string& what) {
        char* msg = sp_last_error_message();
        error_ = what + (msg ? std::string(": ") + msg : std::string());
        if (msg) sp_free_error_message(msg);
        if (port_) {
            sp_close(port_);
            sp_free_port(port_);
            port_ = nullptr;
        }
        return false;
    };
    if (sp_get_port_by_name(name.c_str(), &port_) != SP_OK) {
        port_ = nullptr;
        return fail("no such port " + name);
    }
    if (sp_open(port_, SP_MODE_READ_WRITE) != SP_OK) {
        sp_free_port(port_);
        port_ = nullptr;
        return fail("cannot open " + name);
    }
    if (sp_set_baudrate(port_, baudRate) != SP_OK || sp_set_bits(port_, 8) != SP_OK ||
        sp_set_parity(port_, SP_PARITY_NONE) != SP_OK || sp_set_stopbits(port_, 1) != SP_OK ||
        sp_set_flowcontrol(port_, SP_FLOWCONTROL_NONE) != SP_OK)
        return fail("cannot configure " + name);
    error_.clear();
    return true;
}

void SerialPort::close() {
    if (!port_) return;
    sp_close(port_);
    sp_free_port(port_);
    port_ = nullptr;
}

bool SerialPort::write(const uint8_t* data, size_t size, std::chrono::milliseconds timeout) {
    if (!port_) return false;
    const sp_return r = sp_blocking_write(port_, data, size, static_cast<unsigned>(timeout.count()));
    return r >= 0 && static_cast<size_t>(r) == size;
}

size_t SerialPort::read(uint8_t* data, size_t size, std::chrono::milliseconds timeout) {
    if (!port_ || size == 0) return 0;
    const sp_return r = sp_blocking_read(port_, data, size, static_cast<unsigned>(timeout.count()));
    return r > 0 ? static_cast<size_t>(r) : 0;
}

void SerialPort::flushInput() {
    if (port_) sp_flush(port_, SP_BUF_INPUT);
}

}  // namespace quenlor
