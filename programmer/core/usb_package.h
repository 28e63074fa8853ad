#pragma once
// The link between a burner and the programmer hardware. Every request goes
// through the link's session (one per open programmer): the chip and
// programmer-memory operations are the hardware library's calls; the command
// words travel as 64-byte messages, written as one 65-byte output report
// (report id 0, then the message) and answered by one 64-byte input report.
//
// No operation retries or logs: each returns false, 0 or an empty text, and
// the burner reports. Each family's link derives from CUsbPackage beside its
// burner (programmer/burners/<family>/).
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
// Reply byte 0 of the application firmware when it took a request.
inline constexpr uint8_t kLinkAck = 3;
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

// A reply taken as text: its bytes up to the first zero, at most 64.
std::string ReplyText(const uint8_t* reply, size_t size);

}  // namespace quenlor
