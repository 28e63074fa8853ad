/*
 * Presents a programmer device as CUsbPackage calls over one session_ object: many methods pass
 * straight through to session_ and turn a nonzero result into true. The rest build their own
 * fixed-size messages: 0xF2-prefixed frames for 32-byte writes, 64-byte reads and the run flag;
 * boot-loader reports with the command at byte 1, a big-endian address at bytes 2 to 5 and data
 * from byte 6; and ASCII command words padded with zeros. Each such exchange sends one message,
 * then waits for one reply, whose first byte often goes through session_.Judge. ReplyText turns a
 * reply's bytes up to the first zero into one line of UTF-8.
 */
#include "programmer/core/usb_package.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "platform/text_encoding.h"
#include "protocol/corvix_protocol.h"

namespace quenlor {

namespace {

// The 0xF2 frames carry the address in two bytes (high, then low), so only 0x0000 to 0xFFFF can be
// reached.
constexpr uint32_t kInformationSize = 0x10000;  // 16-bit address field
// Largest payload IapWrite accepts; SendBootCommand copies it into the report from byte 6.
constexpr size_t kBootDataMax = 59;

using Message = std::array<uint8_t, kMessageSize>;
using Reply = std::array<uint8_t, kReplySize>;

// A block of `size` bytes at `address` fits the 16-bit address field without wrapping.
bool fitsInformation(uint32_t address, uint32_t size) { return address < kInformationSize && size <= kInformationSize - address; }

}  // namespace

CUsbPackage::~CUsbPackage() = default;

bool CUsbPackage::Open(uint16_t vendorId, uint16_t productId, const std::string& path, uint32_t timeoutMs) {
    (void)timeoutMs;  // opening a device node does not wait
    return session_.Open(vendorId, productId, path);
}

void CUsbPackage::Close() { session_.Close(); }

void CUsbPackage::GetPortInfo(uint16_t vendorId, uint16_t productId, corvix::PortPaths& paths) {
    session_.GetPortInfo(vendorId, productId, paths);
}

// ConfigureVdd, ConfigureAlgorithm, InitMCU and the other pass-through bool methods count any
// nonzero result of session_ as success.
bool CUsbPackage::ConfigureVdd(const uint8_t* supply) { return session_.ConfigureVdd(supply) != 0; }

bool CUsbPackage::ConfigureAlgorithm(const uint8_t* algorithm, uint8_t* region) {
    return session_.ConfigureAlgorithm(algorithm, region) != 0;
}

bool CUsbPackage::InitMCU() { return session_.InitMCU() != 0; }

bool CUsbPackage::UnInitMCU() { return session_.UnInitMCU() != 0; }

bool CUsbPackage::CheckVersion(uint32_t word) { return session_.CheckVersion(word) != 0; }

bool CUsbPackage::EraseMcu(const uint32_t* address, const uint8_t* mode) {
    return session_.EraseMcu(address, mode) != 0;
}

bool CUsbPackage::EraseFlash(uint32_t* value, uint8_t* status) { return session_.EraseFlash(value, status) != 0; }

// WriteFlash, ReadFlash, ReadCode and ReadOption hand back session_'s byte result unchanged, not a
// bool.
uint8_t CUsbPackage::WriteFlash(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs) {
    return session_.WriteFlash(address, data, length, timeoutMs);
}

// Sends 0xF2 0xE4 with the address at bytes 3 and 4 and up to 32 data bytes from byte 5; a longer
// length is cut to 32, and a shorter one leaves the rest zero. The timeout argument is not used,
// and the reply gets 1000 ms.
bool CUsbPackage::WriteData32(uint32_t address, const uint8_t* data, uint32_t length, uint32_t) {
    // An address within 32 bytes of the top, such as 0xFFF0 (0x10000 - 0xFFF0 = 16 < 32), is
    // refused before anything is sent.
    if (!data || !fitsInformation(address, 32)) return false;
    Message m{0xF2, 0xE4, 0xFF, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
    std::memcpy(&m[5], data, std::min<uint32_t>(length, 32));
    if (SendReport(m.data(), kMessageWriteTimeoutMs) != 1) return false;
    Reply r{};
    // Success needs one reply whose first byte is '$'.
    return ReceiveReport(r.data(), 1000) == 1 && session_.Judge(r[0] == '$');
}

bool CUsbPackage::WriteCode(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs) {
    return session_.WriteCode(address, data, length, timeoutMs) != 0;
}

bool CUsbPackage::WriteOption(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs) {
    return session_.WriteOption(address, data, length, timeoutMs) != 0;
}

uint8_t CUsbPackage::ReadFlash(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t timeoutMs) {
    return session_.ReadFlash(address, buffer, length, timeoutMs);
}

uint8_t CUsbPackage::ReadCode(uint32_t addressLow, uint32_t addressHigh, uint8_t* buffer, uint32_t length,
                              uint32_t timeoutMs) {
    // The two halves form one 64-bit address: high 0x1 and low 0x20 give 0x100000020.
    return session_.ReadCode((uint64_t{addressHigh} << 32) | addressLow, buffer, length, timeoutMs);
}

uint8_t CUsbPackage::ReadOption(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return session_.ReadOption(a, b, c, d);
}

// Does no transfer and reports success for any arguments.
bool CUsbPackage::ReadBlockAck(uint32_t, uint8_t*, uint32_t, uint32_t) { return true; }

// Asks for 64 bytes at a two-byte address and receives the reply straight into buffer, which must
// hold kReplySize bytes. Returns 1 on a reply, and 0 on a refused address, a failed send or no
// reply. The length and timeout arguments are ignored.
uint8_t CUsbPackage::ReadData64(uint32_t address, uint8_t* buffer, uint32_t, uint32_t) {
    if (!buffer || !fitsInformation(address, 64)) return 0;
    const Message m{0xF2, 0xE3, 0xFF, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
    if (SendReport(m.data(), kMessageWriteTimeoutMs) != 1) return 0;
    return ReceiveReport(buffer, 1000);
}

// ---- boot loader

bool CUsbPackage::SendBootCommand(uint8_t command, const uint32_t* address, const uint8_t* data, uint32_t length,
                                  uint32_t writeTimeoutMs, uint8_t* reply) {
    std::array<uint8_t, corvix::protocol::kOutputReportSize> report{};
    report[1] = command;
    if (address) {
        // The address goes most significant byte first: 0x08001000 fills bytes 2 to 5 with 0x08,
        // 0x00, 0x10, 0x00.
        for (int i = 0; i < 4; ++i) report[2 + i] = static_cast<uint8_t>(*address >> (24 - 8 * i));
    }
    if (data) std::memcpy(&report[6], data, length);
    if (!session_.SendReport(report.data(), writeTimeoutMs)) return false;
    // With no reply buffer the command only has to be sent; otherwise one reply must arrive within
    // 1000 ms, whatever writeTimeoutMs is.
    return !reply || session_.AwaitReply(reply, kReplySize, ReplyWait::once(1000));
}

std::string CUsbPackage::IapGetVersion() {
    Reply r{};
    // An empty string means the send or the reply failed.
    return SendBootCommand(0x05, nullptr, nullptr, 0, 1000, r.data()) ? ReplyText(r.data(), r.size()) : std::string();
}

bool CUsbPackage::IapStart() {
    Reply r{};
    // Start and finish need only a reply, not any particular content.
    return SendBootCommand(0x00, nullptr, nullptr, 0, 1000, r.data());
}

bool CUsbPackage::IapFinish() {
    Reply r{};
    return SendBootCommand(0x01, nullptr, nullptr, 0, 1000, r.data());
}

bool CUsbPackage::IapErasePage(uint32_t address) {
    Reply r{};
    // Erase and write count as done only when the reply's first byte is 0.
    return SendBootCommand(0x02, &address, nullptr, 0, 1000, r.data()) && session_.Judge(r[0] == 0);
}

bool CUsbPackage::IapWrite(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs) {
    // A null data pointer is allowed only with zero length; more than 59 bytes is refused before
    // sending.
    if ((length && !data) || length > kBootDataMax) return false;
    Reply r{};
    return SendBootCommand(0x03, &address, data, length, timeoutMs, r.data()) && session_.Judge(r[0] == 0);
}

bool CUsbPackage::IapRead(uint32_t address, uint8_t* buffer, uint32_t, uint32_t timeoutMs) {
    // The reply lands straight in buffer, so it must hold kReplySize bytes; the length argument is
    // not used.
    return buffer && SendBootCommand(0x04, &address, nullptr, 0, timeoutMs, buffer);
}

// No reply buffer is passed, so success means only that the command was sent.
bool CUsbPackage::IapRunApplication() { return SendBootCommand(0x06, nullptr, nullptr, 0, 1000, nullptr); }

// ---- messages and command words

uint8_t CUsbPackage::SendReport(const uint8_t* message, uint32_t) {
    // Every message is written with kMessageWriteTimeoutMs whatever the caller passes; the 1 or 0
    // result is compared with 1 by the callers here.
    return session_.SendMessage(message, kMessageWriteTimeoutMs) ? 1 : 0;
}

uint8_t CUsbPackage::ReceiveReport(uint8_t* buffer, uint32_t timeoutMs) {
    return session_.AwaitReply(buffer, kReplySize, ReplyWait::once(timeoutMs)) ? 1 : 0;
}

uint8_t CUsbPackage::OtherCmd(uint32_t code, const uint8_t* buffer) { return session_.OtherCmd(code, buffer); }

// Lays out the word from byte 0 and the extra bytes right after it, the rest zero: Choice with
// family 3 gives 'C','h','o','i','c','e',0x03. word and extra together must fit in kMessageSize
// bytes.
bool CUsbPackage::SendWord(std::string_view word, std::string_view extra, uint8_t* reply, uint32_t replyTimeoutMs) {
    Message m{};
    std::copy(word.begin(), word.end(), m.begin());
    std::copy(extra.begin(), extra.end(), m.begin() + static_cast<std::ptrdiff_t>(word.size()));
    return SendReport(m.data(), kMessageWriteTimeoutMs) == 1 && ReceiveReport(reply, replyTimeoutMs) == 1;
}

bool CUsbPackage::WordAcknowledged(std::string_view word, std::string_view extra, uint32_t replyTimeoutMs) {
    Reply r{};
    // Acknowledged means the reply's first byte, compared with kLinkAck, passes session_.Judge.
    return SendWord(word, extra, r.data(), replyTimeoutMs) && session_.Judge(r[0] == kLinkAck);
}

std::string CUsbPackage::WordText(std::string_view word) {
    Reply r{};
    return SendWord(word, {}, r.data(), 1000) ? ReplyText(r.data(), r.size()) : std::string();
}

bool CUsbPackage::Choice(uint8_t family) {
    // The family number travels as one raw byte after the word; the reply may take up to 10 s.
    const char extra = static_cast<char>(family);
    return WordAcknowledged("Choice", std::string_view(&extra, 1), 10000);
}

bool CUsbPackage::OnLine() { return WordAcknowledged("OnLine", {}, 4000); }

bool CUsbPackage::OffLine() { return WordAcknowledged("OffLine", {}, 4000); }

// On success text reads "U_ID:" followed by the first 12 reply bytes in hex, each after a space,
// as in "U_ID: 01 AB ...". On a failed exchange reply is zeroed and text stays empty.
bool CUsbPackage::GetUidInto(std::string& text, uint8_t* reply) {
    text.clear();
    if (!reply) return false;
    if (!SendWord("GetUid", {}, reply, 1000)) {
        std::memset(reply, 0, kReplySize);
        return false;
    }
    text = "U_ID:";
    for (int i = 0; i < 12; ++i) {
        // Room for a space, two hex digits and the terminating zero.
        char group[4];
        std::snprintf(group, sizeof group, " %02X", reply[i]);
        text += group;
    }
    return true;
}

bool CUsbPackage::GetUid(std::string& text) {
    Reply r{};
    return GetUidInto(text, r.data());
}

std::string CUsbPackage::GetVersion() { return WordText("GetVersion"); }

std::string CUsbPackage::GetIapVersion() { return WordText("GetIapVersion"); }

bool CUsbPackage::SendUpdateWord() { return WordAcknowledged("Update", {}, 1000); }

bool CUsbPackage::SendRunCommand(uint8_t flag) {
    // The run flag goes at byte 3, and the acknowledging reply may take up to 4 s.
    const Message m{0xF2, 0xE7, 0xFF, flag};
    if (SendReport(m.data(), kMessageWriteTimeoutMs) != 1) return false;
    Reply r{};
    return ReceiveReport(r.data(), 4000) == 1 && session_.Judge(r[0] == kLinkAck);
}

namespace {

// A reply's text goes into one log line: a control character, which no
// version text holds, shows as U+FFFD instead of breaking the line.
std::string withoutControls(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        // Bytes from 0x80 up are left as they are, so multi-byte UTF-8 sequences pass whole.
        if (b < 0x20 || b == 0x7F)
            out += "\xEF\xBF\xBD";
        else
            out += c;
    }
    return out;
}

// Tries in turn: bytes that are already valid UTF-8, then a GBK reading, then the general decoder.
std::string decodedReply(std::string_view bytes) {
    // The firmware answers in the Chinese code page; plain ASCII passes as it is.
    if (isValidUtf8(bytes)) return std::string(bytes);
    if (auto text = gbkToUtf8(bytes)) return *text;
    // Noise: the decoder's text is always valid UTF-8, with U+FFFD for what
    // it cannot read.
    return decodeText(bytes).utf8;
}

}  // namespace

// Reads at most kReplySize bytes and stops at the first zero, so a reply "V1.2" followed by zeros
// gives "V1.2"; with no zero, all kReplySize bytes are taken.
std::string ReplyText(const uint8_t* reply, size_t size) {
    const size_t n = std::min(size, kReplySize);
    const auto* end = std::find(reply, reply + n, uint8_t{0});
    const std::string_view bytes(reinterpret_cast<const char*>(reply), static_cast<size_t>(end - reply));
    return withoutControls(decodedReply(bytes));
}

}  // namespace quenlor
