/*
 * Lists serial ports and drives one open port, through libserialport when it knows the device name
 * and through raw termios otherwise, as for a pseudo-terminal a simulator has announced. open
 * tries libserialport first and falls back to openTerminal, so at most one of fd_ and port_ is
 * set, and each later call checks fd_ before port_. A read that finds a hang-up or failure sets
 * hungUp_ and error_, and every read after that returns 0 until close or open clears them.
 * readUpTo builds on single-byte reads so it can time the quiet gap. The announced ports are one
 * shared list guarded by one mutex.
 */
#include "serial_port.h"

#include <fcntl.h>
#include <libserialport.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "own_texts.h"
#include "serial_speed.h"
#include "string_util.h"

namespace quenlor {

namespace {

// Never destroyed: a simulator held by another static may withdraw its port
// at exit.
std::mutex& announcedMutex() {
    static auto* m = new std::mutex;
    return *m;
}

std::vector<SerialPortInfo>& announced() {
    static auto* ports = new std::vector<SerialPortInfo>;
    return *ports;
}

}  // namespace

void announceSerialPort(const SerialPortInfo& port) {
    // Withdrawing by name first makes a repeated announcement replace the old entry. It takes the
    // lock itself, so it runs before this lock is taken, because std::mutex cannot be locked twice
    // by one thread.
    withdrawSerialPort(port.name);
    std::lock_guard lock(announcedMutex());
    announced().push_back(port);
}

void withdrawSerialPort(const std::string& name) {
    std::lock_guard lock(announcedMutex());
    std::erase_if(announced(), [&](const SerialPortInfo& p) { return p.name == name; });
}

std::vector<SerialPortInfo> listSerialPorts() {
    std::vector<SerialPortInfo> out;
    {
        std::lock_guard lock(announcedMutex());
        // The list is copied under the lock, so the system listing below runs without holding it.
        out = announced();
    }
    sp_port** ports = nullptr;
    // A failed listing leaves only the announced ports, and the null pointer makes the loop and
    // the free below skip it.
    if (sp_list_ports(&ports) != SP_OK) ports = nullptr;
    for (int i = 0; ports && ports[i]; ++i) {
        SerialPortInfo info;
        if (const char* n = sp_get_port_name(ports[i])) info.name = n;
        if (const char* d = sp_get_port_description(ports[i])) info.description = d;
        if (sp_get_port_transport(ports[i]) == SP_TRANSPORT_USB) {
            int vid = 0, pid = 0;
            // The IDs stay -1 when the port is not USB or its IDs cannot be read.
            if (sp_get_port_usb_vid_pid(ports[i], &vid, &pid) == SP_OK) {
                info.usbVendorId = vid;
                info.usbProductId = pid;
            }
        }
        out.push_back(std::move(info));
    }
    if (ports) sp_free_port_list(ports);
    std::sort(out.begin(), out.end(), [](const SerialPortInfo& a, const SerialPortInfo& b) {
        return compareIgnoreCase(a.name, b.name) < 0;
    });
    return out;
}

SerialPort::~SerialPort() { close(); }

bool SerialPort::open(const std::string& name, int baudRate) {
    // Closing first drops any earlier handle and clears the hung-up mark.
    close();
    // fail adds libserialport's last error message, if any, to the given text, closes and frees
    // any port still held, and returns false so callers can return its result.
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
    // A name libserialport does not know is tried as a terminal device; only when that also fails
    // is the port reported missing.
    if (sp_get_port_by_name(name.c_str(), &port_) != SP_OK) {
        port_ = nullptr;
        if (openTerminal(name, baudRate)) return true;
        return fail(ownText(IDS_PORT_MISSING, {name}));
    }
    if (sp_open(port_, SP_MODE_READ_WRITE) != SP_OK) {
        // The port is freed and nulled here so that fail does not sp_close a port that never
        // opened.
        sp_free_port(port_);
        port_ = nullptr;
        return fail(ownText(IDS_PORT_CANNOT_OPEN, {name}));
    }
    // If any one setting is refused the open fails, and fail then closes the port.
    if (sp_set_baudrate(port_, baudRate) != SP_OK || sp_set_bits(port_, 8) != SP_OK ||
        sp_set_parity(port_, SP_PARITY_NONE) != SP_OK || sp_set_stopbits(port_, 1) != SP_OK ||
        sp_set_flowcontrol(port_, SP_FLOWCONTROL_NONE) != SP_OK)
        return fail(ownText(IDS_PORT_CANNOT_CONFIGURE, {name}));
    error_.clear();
    return true;
}

namespace {

// Each rate with a termios constant maps to that constant; any other rate, such as 256000, gives
// B0, which openTerminal takes as the sign to set a custom speed.
speed_t termiosSpeed(int baudRate) {
    switch (baudRate) {
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        case 230400: return B230400;
        case 460800: return B460800;
        case 921600: return B921600;
        default: return B0;
    }
}

// Waits for the descriptor until `deadline`; false on time-out or error.
bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        // Rounded up, so a wait never ends before its deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        // Hang-up and error count as ready too, so the caller's next read or write meets the fault
        // instead of waiting out the deadline.
        if (r > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (r == 0) {
            // poll can return before the full time has passed; the loop then waits again for
            // whatever time is left.
            if (std::chrono::steady_clock::now() >= deadline) return false;
            continue;
        }
        // An interrupting signal restarts the wait with the time left; any other error ends it.
        if (errno != EINTR) return false;
    }
}

// The other end is gone: poll reports a hang-up or an error at once.
bool hungUpNow(int fd) {
    pollfd p{fd, POLLIN, 0};
    // A zero time-out only looks and never waits; POLLNVAL counts as well, for a descriptor that
    // is no longer valid.
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

}  // namespace

bool SerialPort::openTerminal(const std::string& name, int baudRate) {
    if (baudRate <= 0) return false;
    const speed_t standard = termiosSpeed(baudRate);
    // A custom speed is applied over a standard one once the rest is set.
    const speed_t speed = standard == B0 ? B38400 : standard;
    // O_NONBLOCK makes each read and write return at once, and waitFor does the waiting against a
    // deadline; O_NOCTTY keeps the device from becoming the process's controlling terminal.
    const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    termios t{};
    // Only a terminal takes termios settings; any other file is closed and refused.
    if (!::isatty(fd) || ::tcgetattr(fd, &t) != 0) {
        ::close(fd);
        return false;
    }
    ::cfmakeraw(&t);
    // This sets one stop bit, no parity and no hardware or software flow control; CLOCAL ignores
    // the modem lines and CREAD turns on receiving.
    t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD | CS8;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // With both values at 0 a read returns whatever bytes are there, possibly none.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    // For a rate like 256000 the line is first set to 38400 with the rest of the settings, then
    // switched to the custom rate. Any failure closes the descriptor and leaves the port closed.
    if (::cfsetispeed(&t, speed) != 0 || ::cfsetospeed(&t, speed) != 0 || ::tcsetattr(fd, TCSANOW, &t) != 0 ||
        (standard == B0 && !setCustomTerminalSpeed(fd, baudRate))) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    error_.clear();
    return true;
}

void SerialPort::close() {
    // This is cleared so that a reopened port reads again.
    hungUp_ = false;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!port_) return;
    sp_close(port_);
    sp_free_port(port_);
    port_ = nullptr;
}

bool SerialPort::write(const uint8_t* data, size_t size, std::chrono::milliseconds timeout) {
    if (fd_ >= 0) {
        // One deadline covers the whole write, so partial writes do not restart the time.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::write(fd_, data + done, size - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                return false;
            } else if (!waitFor(fd_, POLLOUT, deadline)) {
                return false;
            }
        }
        return true;
    }
    if (!port_) return false;
    // A short count after the time-out counts as a failure, just like a negative error code.
    const sp_return r = sp_blocking_write(port_, data, size, static_cast<unsigned>(timeout.count()));
    return r >= 0 && static_cast<size_t>(r) == size;
}

void SerialPort::hangUp(const std::string& why) {
    hungUp_ = true;
    error_ = why;
}

size_t SerialPort::read(uint8_t* data, size_t size, std::chrono::milliseconds timeout) {
    // Once hung up, reads return at once without touching the device, until close.
    if (hungUp_) return 0;
    if (fd_ >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::read(fd_, data + done, size - done);
            // Raw mode reads 0 when nothing came as when the other end left:
            // the line tells which.
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else if (n == 0 && hungUpNow(fd_)) {
                hangUp("the port hung up");
                break;
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                hangUp(std::string("the port failed: ") + std::strerror(errno));
                break;
            } else if (!waitFor(fd_, POLLIN, deadline) || std::chrono::steady_clock::now() >= deadline) {
                break;
            }
        }
        return done;
    }
    if (!port_ || size == 0) return 0;
    int handle = -1;
    // The system handle, when libserialport gives one, lets poll look for a hang-up before and
    // after the blocking read.
    const bool polled = sp_get_port_handle(port_, &handle) == SP_OK && handle >= 0;
    if (polled && hungUpNow(handle)) {
        hangUp("the port hung up");
        return 0;
    }
    const sp_return r = sp_blocking_read(port_, data, size, static_cast<unsigned>(timeout.count()));
    // A failed read is treated as a hang-up, so every later read ends at once.
    if (r < 0) {
        char* msg = sp_last_error_message();
        hangUp(std::string("the port failed") + (msg ? std::string(": ") + msg : std::string()));
        if (msg) sp_free_error_message(msg);
        return 0;
    }
    // A device that left while the read waited ends the reads after it.
    if (static_cast<size_t>(r) < size && polled && hungUpNow(handle)) hangUp("the port hung up");
    return static_cast<size_t>(r);
}

size_t SerialPort::readUpTo(uint8_t* data, size_t size, std::chrono::milliseconds timeout,
                            std::chrono::milliseconds quietGap) {
    // With no buffer, a zero size or no open port, the result is 0 at once.
    if (!data || size == 0 || !isOpen()) return 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    size_t done = 0;
    while (done < size) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) break;
        // Before the first byte the whole time-out is given; after it, the gap.
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        if (done > 0) wait = std::min(wait, quietGap);
        // It reads one byte at a time so the gap is timed from the last byte. Example: with a 1000
        // ms time-out and a 50 ms gap, the first byte may take up to 1000 ms; after three bytes,
        // 50 ms of silence ends the call with 3.
        const size_t n = read(data + done, 1, wait);
        if (n == 0) {
            // Before the first byte, an empty read loops again until the deadline, unless the port
            // hung up, since later reads would then all return 0 at once.
            if (done > 0 || hungUp_) break;
            continue;
        }
        done += n;
    }
    return done;
}

void SerialPort::flushInput() {
    // Both handles are checked, but only the open path has one set.
    if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
    if (port_) sp_flush(port_, SP_BUF_INPUT);
}

void SerialPort::flushOutput() {
    if (fd_ >= 0) ::tcflush(fd_, TCOFLUSH);
    if (port_) sp_flush(port_, SP_BUF_OUTPUT);
}

}  // namespace quenlor
