#pragma once
// The link between a burner and the programmer hardware. Every request goes
// through the link's session (one per open programmer): the chip and
// programmer-memory operations are the hardware library's calls; the command
// words travel as 64-byte messages, written as one 65-byte output report
// (report id 0, then the message) and answered by one 64-byte input report.
//
// No operation retries or logs: each returns false, 0 or an empty text, and
// the burner reports.
#include <chrono>
#include <cstdint>
#include <array>
#include <memory>
#include <string>
#include <vector>
#include <string_view>

#include "programmer/core/link_session.h"
#include "protocol/rsicv_frame.h"  // CalcByteSum
#include "standins/corvix/corvix.h"

namespace quenlor {

inline constexpr size_t kMessageSize = 64;
inline constexpr size_t kReplySize = 64;
// Every message is written with this time-out, whatever the caller passes.
inline constexpr uint32_t kMessageWriteTimeoutMs = 1000;

class CUsbPackage {
public:
    virtual ~CUsbPackage() = 0;

    virtual bool Open(uint16_t vendorId, uint16_t productId, const std::string& path, uint32_t timeoutMs);
    virtual void Close();
    virtual void GetPortInfo(uint16_t vendorId, uint16_t productId, corvix::PortPaths& paths);
    virtual bool ConfigureVdd(const uint8_t* supply);
    virtual bool ConfigureAlgorithm(const uint8_t* algorithm, uint8_t* region);
    virtual bool InitMCU();
    virtual bool UnInitMCU();
    virtual bool CheckVersion(uint32_t word);
    virtual bool EraseMcu(const uint32_t* address, const uint8_t* mode);
    virtual bool EraseFlash(uint32_t* value, uint8_t* status);
    virtual uint8_t WriteFlash(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs);
    // 32 bytes into the information memory (16-bit address). Fewer than 32
    // bytes of data are padded with zeros.
    virtual bool WriteData32(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs);
    virtual bool WriteCode(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs);
    virtual bool WriteOption(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs);
    virtual uint8_t ReadFlash(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t timeoutMs);
    virtual uint8_t ReadCode(uint32_t addressLow, uint32_t addressHigh, uint8_t* buffer, uint32_t length,
                             uint32_t timeoutMs);
    virtual uint8_t ReadOption(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
    virtual bool ReadBlockAck(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t timeoutMs);
    // 64 bytes of the information memory (16-bit address) into `buffer`.
    virtual uint8_t ReadData64(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t timeoutMs);

    // Boot-loader commands.
    virtual std::string IapGetVersion();
    virtual bool IapStart();
    virtual bool IapFinish();
    virtual bool IapErasePage(uint32_t address);
    virtual bool IapWrite(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs);
    // The whole 64-byte reply goes to `buffer`.
    virtual bool IapRead(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t timeoutMs);
    virtual bool IapRunApplication();

    // `message` holds 64 bytes. Written with 1000 ms whatever `timeoutMs` says.
    virtual uint8_t SendReport(const uint8_t* message, uint32_t timeoutMs);
    // One 64-byte reply into `buffer`; 1 when it arrived.
    virtual uint8_t ReceiveReport(uint8_t* buffer, uint32_t timeoutMs);
    virtual uint8_t OtherCmd(uint32_t code, const uint8_t* buffer);

    virtual bool Choice(uint8_t family);
    virtual bool OnLine();
    virtual bool OffLine();
    // "U_ID:" and the 12 id bytes as " %02X"; the raw reply stays in `reply`
    // (64 bytes). Without a reply: empty text, zeroed buffer, false.
    virtual bool GetUidInto(std::string& text, uint8_t* reply);
    virtual bool GetUid(std::string& text);
    virtual std::string GetVersion();
    virtual bool SendRunCommand(uint8_t flag);

    std::string GetIapVersion();
    // "Update": the application restarts into its boot loader; true when it
    // acknowledged.
    bool SendUpdateWord();

    // The session every request of this link goes through.
    LinkSession& Session() { return session_; }
    const LinkSession& Session() const { return session_; }

protected:
    // Sends an ASCII command word (with `extra` bytes after it) and reads the
    // reply; false when the request was not sent or no reply came.
    bool SendWord(std::string_view word, std::string_view extra, uint8_t* reply, uint32_t replyTimeoutMs);
    // A reply came and its byte 0 is the acknowledge 3.
    bool WordAcknowledged(std::string_view word, std::string_view extra, uint32_t replyTimeoutMs);
    std::string WordText(std::string_view word);
    // One boot-loader report; reply read when `reply` is given.
    bool SendBootCommand(uint8_t command, const uint32_t* address, const uint8_t* data, uint32_t length,
                         uint32_t writeTimeoutMs, uint8_t* reply);

private:
    LinkSession session_;
};

class CArmUsbPack : public CUsbPackage {
public:
    // The 32-bit address widened without sign.
    virtual uint8_t ReadCode64(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t timeoutMs);
};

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
// bridge (HID reports) or straight through a serial port; g_bSerialLink
// chooses. A reply counts only with bytes that arrived for its own request.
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
    bool serialCarriage() const;
    // HID: one report of up to 63 frame bytes, byte 63 their count.
    bool sendPiece(const uint8_t* bytes, size_t count);
    // The frame in one piece (HID) or as it is (serial), pending input dropped first.
    bool sendRequest(const rsicv::Bytes& frame);
    // HID: one report within `hidTimeoutMs`; serial: `count` bytes (or up to
    // them) within `deadline`. Judged on the reply header.
    bool awaitReply(uint32_t hidTimeoutMs, size_t count, std::chrono::milliseconds deadline, bool upTo);
    bool programmerReport(uint8_t command, uint32_t address, const uint8_t* data, uint32_t length);
    bool bridgeCommand(const std::array<uint8_t, 64>& command);
    bool tryHandshake(uint32_t bridgeBaud, bool cyclePower);

    rsicv::FrameBuilder frames_;
    std::unique_ptr<SerialPort> port_;
    uint32_t baud_ = kDefaultBaud;
    std::string comNode_;
    RsicvSerialTimings timings_;
    std::array<uint8_t, kReplySize> reply_{};
    std::vector<uint8_t> readBuffer_;
};

class CFlashUsbPack : public CUsbPackage {
public:
    bool SendRunCommand(uint8_t flag) override;
};

// The OTP programmer's own packets: command in message byte 0, payload after
// it, little-endian addresses, block data in 32-byte pieces (the last one
// short), and the acknowledge 1. A block transfer stops at the first piece
// whose write, acknowledge or data read fails; a block that would run past
// its address field is refused unsent.
class COtpUsbPack : public CUsbPackage {
public:
    static constexpr uint8_t kAck = 1;
    static constexpr uint32_t kPiece = 32;
    static constexpr uint8_t kCmdProgram = 66;
    static constexpr uint8_t kCmdSoftReset = 53;

    // Project memory, 24-bit address; at most 65 bytes.
    uint8_t WriteFlash(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs) override;
    // Programmer EEPROM, 16-bit address.
    bool WriteData32(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs) override;
    uint8_t ReadFlash(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t timeoutMs) override;
    // The chip's words through the programmer; the low 24 bits of
    // `addressLow` are the address.
    uint8_t ReadCode(uint32_t addressLow, uint32_t addressHigh, uint8_t* buffer, uint32_t length,
                     uint32_t timeoutMs) override;
    // The acknowledge, then the data; both replies belong to one request.
    bool ReadBlockAck(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t timeoutMs) override;
    uint8_t ReadData64(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t timeoutMs) override;
    // `buffer` holds 60 bytes; no reply is read.
    uint8_t OtherCmd(uint32_t code, const uint8_t* buffer) override;
    bool SendRunCommand(uint8_t flag) override;

    // Up to `tries` reads of `length` bytes, 2000 ms each; true at the first
    // that arrives (the caller judges its bytes).
    virtual bool ReadAck(uint8_t* buffer, uint32_t length, int tries);
    // The programmer's status byte; 0 when the request or its acknowledge failed.
    virtual uint8_t GetStatus();
    virtual bool SendCmdAck(uint8_t command);
    // `secondValue` travels only in the MTP form.
    virtual bool SendFeature(const uint8_t* record5, uint8_t value, uint8_t secondValue);
    virtual bool PowerOn(const uint8_t* parameters5);
    virtual bool PowerOff();
    // The programmer's counter for `value`; -1 when the request, its
    // acknowledge or all 80 reads of the answer failed.
    virtual int64_t QueryCounter(uint32_t value);
    // No reply is read.
    virtual bool SendCmd(uint8_t command);
    // `length` bytes after the report id; more than 64 are refused unsent.
    virtual bool WriteRawReport(const uint8_t* data, uint32_t length);
    virtual bool WriteBlock32(const uint8_t* block32);

protected:
    // One report: id 0, `command`, then `payload` (at most 63 bytes).
    bool SendPacket(uint8_t command, const uint8_t* payload, size_t payloadLength);
    // One acknowledge of one byte, four tries, equal to kAck.
    bool Acknowledged();
    // The reply to one piece of a block read with acknowledge.
    virtual bool ReadBlockReply(uint8_t* out, uint32_t count, uint32_t timeoutMs);

private:
    bool WritePieces(uint8_t command, int addressBytes, uint32_t address, const uint8_t* data, uint32_t length,
                     uint32_t ackLength);
    // `lastShortTimeoutMs` for a short last piece; `blockAck` reads through ReadBlockReply.
    bool ReadPieces(uint8_t command, int addressBytes, uint32_t address, uint8_t* buffer, uint32_t length,
                    uint32_t timeoutMs, uint32_t lastShortTimeoutMs, bool blockAck);
};

// The MTP programmer: the same packets, except that the block read with
// acknowledge answers with its data alone, and the feature command carries
// a second value byte.
class COtpMtpUsbPack : public COtpUsbPack {
public:
    bool SendFeature(const uint8_t* record5, uint8_t value, uint8_t secondValue) override;

protected:
    bool ReadBlockReply(uint8_t* out, uint32_t count, uint32_t timeoutMs) override;
};

// A reply taken as text: its bytes up to the first zero, at most 64.
std::string ReplyText(const uint8_t* reply, size_t size);

}  // namespace quenlor
