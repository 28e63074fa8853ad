#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "programmer/burners/arm/arm_usb_pack.h"
#include "protocol/rsicv_frame.h"

namespace quenlor {

class SerialPort;

// Reply deadlines of the RISC-V loader over a serial port, counted from when
// the request has left the port.
struct RsicvSerialTimings {
    std::chrono::milliseconds handshake{500};
    std::chrono::milliseconds erase{3000};
    std::chrono::milliseconds identify{2000};
    std::chrono::milliseconds write{3000};
    std::chrono::milliseconds readPiece{1000};
    std::chrono::milliseconds start{1000};
    std::chrono::milliseconds online{4000};
    std::chrono::milliseconds quietGap{50};
    std::chrono::milliseconds send{1000};  // for writing a request
};

// The RISC-V chips' serial loader, reached through the programmer's UART
// bridge (HID reports) or straight through a serial port. The road is the
// one the operation started on (SetSerialLink), never the port list's of the
// moment: a device joining or leaving mid-run must not move the run's
// requests to another road. A reply counts only with bytes that arrived for
// its own request.
class CRsicvUsbPack : public CArmUsbPack {
public:
    static constexpr uint32_t kDefaultBaud = 115200;
    static constexpr uint32_t kHandshakeBaud = 256000;
    static constexpr int kConnectAttempts = 20;

    CRsicvUsbPack();
    ~CRsicvUsbPack() override;

    // The HID device and the serial port.
    void Close() override;

    // The port node in a serial entry's friendly name "description (/dev/ttyUSB0)";
    // false for an empty name. No node leaves no port, and Connect then fails.
    bool SetComPort(const std::string& friendlyName);
    // Every later request goes straight through the serial port (true) or
    // through the programmer's bridge (false, from construction).
    void SetSerialLink(bool serial) { serialLink_ = serial; }
    bool SerialLink() const { return serialLink_; }
    bool Connect(uint32_t baud, bool powerCycle);
    bool Handshake();
    bool SendCmd3(uint32_t start, uint16_t blockCount);
    bool ReadId();
    bool WriteBlock(uint32_t address, const uint8_t* data, uint32_t count, bool first, uint8_t memoryType);
    // Copies exactly the requested bytes (count with its low two bits
    // cleared) to `buffer`.
    bool ReadBlock(uint32_t address, uint8_t* buffer, uint32_t count);
    bool SendCmd4(uint32_t address);
    bool StartBridge(uint32_t baud);
    bool StopBridge();
    bool SetPower(uint8_t on);
    // Up to `count` bytes from the serial port: all of them (`upTo` false) or
    // until the line stays quiet; returns the count that arrived.
    size_t ReadReply(uint8_t* buffer, size_t count, std::chrono::milliseconds deadline, bool upTo);
    // A request outside the loader's frames (the chip's checksum program):
    // its bytes as they are, then one report (HID) or at least `least`
    // bytes (serial) within `wait`.
    bool Exchange(const uint8_t* request, size_t count, std::array<uint8_t, kReplySize>& reply,
                  std::chrono::milliseconds wait, size_t least);

    // The RISC-V download's programmer reports (HID only).
    bool EraseFlash(uint32_t* value, uint8_t* status) override;
    uint8_t WriteFlash(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs) override;
    bool WriteData32(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs) override;
    bool OnLine() override;
    bool OffLine() override;

    uint32_t baud() const { return baud_; }
    const std::string& comNode() const { return comNode_; }
    SerialPort& serialPort() { return *port_; }
    void SetSerialTimings(const RsicvSerialTimings& timings) { timings_ = timings; }

private:
    bool serialCarriage() const { return serialLink_; }
    // The serial road tells how a request ended where the HID road does, in
    // the session, so a failed step reads its cause in one place: a request
    // that did not go out, no reply, or a reply judged `good` or not.
    bool sent(bool ok);
    bool replied(size_t arrived, bool good);
    // How a loader frame's reply ended on the bridge (HID): whether a report
    // arrived, and whether it passed the frame's check.
    bool frameReply(bool arrived, bool good);
    // HID: one report of up to 63 frame bytes, byte 63 their count.
    bool sendPiece(const uint8_t* bytes, size_t count);
    // The bytes in one piece (HID) or as they are (serial), pending input dropped first.
    bool sendBytes(const uint8_t* bytes, size_t count);
    bool sendRequest(const rsicv::Bytes& frame) { return sendBytes(frame.data(), frame.size()); }
    // HID: one report within `hidTimeoutMs`; serial: `count` bytes (or up to
    // them) within `deadline`. Judged on the reply header.
    bool awaitReply(uint32_t hidTimeoutMs, size_t count, std::chrono::milliseconds deadline, bool upTo);
    bool programmerReport(uint8_t command, uint32_t address, const uint8_t* data, uint32_t length);
    bool bridgeCommand(const std::array<uint8_t, 64>& command);
    bool tryHandshake(uint32_t bridgeBaud, bool cyclePower);

    rsicv::FrameBuilder frames_;
    std::unique_ptr<SerialPort> port_;
    uint32_t baud_ = kDefaultBaud;
    bool serialLink_ = false;
    std::string comNode_;
    // How a cause names the port: its node, else the name it was chosen by.
    std::string portLabel_;
    RsicvSerialTimings timings_;
    std::array<uint8_t, kReplySize> reply_{};
    std::vector<uint8_t> readBuffer_;
};

}  // namespace quenlor
