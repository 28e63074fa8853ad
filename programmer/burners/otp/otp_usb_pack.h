#pragma once
#include <cstddef>
#include <cstdint>

#include "programmer/core/usb_package.h"

namespace quenlor {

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
    // The chip's power-on parameters, alone or with a feature's values.
    static constexpr uint8_t kCmdPowerOn = 0x20;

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

}  // namespace quenlor
