#pragma once
// The one serial-port class of the project, over libserialport. Blocking
// reads and writes with time-outs; a read that times out short is reported
// as such, never taken as a whole reply.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct sp_port;

namespace quenlor {

struct SerialPortInfo {
    std::string name;         // "/dev/ttyUSB0"
    std::string description;  // from the driver, may be empty
    int usbVendorId = -1;     // -1 when not a USB port
    int usbProductId = -1;
};

// Ports present now, sorted by name (case-insensitively), the announced ones
// included.
std::vector<SerialPortInfo> listSerialPorts();

// A port that a simulator of this process serves on a pseudo-terminal, which
// no system listing shows: listed from now on until withdrawn.
void announceSerialPort(const SerialPortInfo& port);
void withdrawSerialPort(const std::string& name);

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // 8 data bits, no parity, 1 stop bit, no flow control. Pseudo-terminals,
    // which libserialport does not describe, are driven through termios;
    // speeds without a standard constant (256000) are set as custom ones.
    bool open(const std::string& name, int baudRate);
    void close();
    bool isOpen() const { return port_ != nullptr || fd_ >= 0; }
    const std::string& lastError() const { return error_; }
    // The port hung up or failed under a read (its device left, the other end
    // of a pseudo-terminal closed): every read ends at once, short, until the
    // port is opened again; lastError() says why.
    bool hungUp() const { return hungUp_; }

    // Writes all bytes or fails.
    bool write(const uint8_t* data, size_t size, std::chrono::milliseconds timeout);
    // Reads exactly `size` bytes; returns the count read (short on time-out
    // or hang-up).
    size_t read(uint8_t* data, size_t size, std::chrono::milliseconds timeout);
    // Reads up to `size` bytes: ends at `timeout`, when `size` bytes are in,
    // or once the line has stayed quiet for `quietGap` after the last byte.
    size_t readUpTo(uint8_t* data, size_t size, std::chrono::milliseconds timeout,
                    std::chrono::milliseconds quietGap);
    // Drops pending input.
    void flushInput();
    // Drops output not yet sent.
    void flushOutput();

private:
    bool openTerminal(const std::string& name, int baudRate);
    // Marks the port hung up, with the reason.
    void hangUp(const std::string& why);

    sp_port* port_ = nullptr;
    int fd_ = -1;  // termios path
    std::string error_;
    bool hungUp_ = false;
};

}  // namespace quenlor
