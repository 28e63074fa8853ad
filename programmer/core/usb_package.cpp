#include "programmer/core/usb_package.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/text_encoding.h"
#include "programmer/core/port.h"
#include "protocol/corvix_protocol.h"

namespace quenlor {

namespace {

constexpr uint8_t kAck = 3;
constexpr uint32_t kInformationSize = 0x10000;  // 16-bit address field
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

uint8_t CUsbPackage::WriteFlash(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs) {
    return session_.WriteFlash(address, data, length, timeoutMs);
}

bool CUsbPackage::WriteData32(uint32_t address, const uint8_t* data, uint32_t length, uint32_t) {
    if (!data || !fitsInformation(address, 32)) return false;
    Message m{0xF2, 0xE4, 0xFF, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
    std::memcpy(&m[5], data, std::min<uint32_t>(length, 32));
    if (SendReport(m.data(), kMessageWriteTimeoutMs) != 1) return false;
    Reply r{};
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
    return session_.ReadCode((uint64_t{addressHigh} << 32) | addressLow, buffer, length, timeoutMs);
}

uint8_t CUsbPackage::ReadOption(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return session_.ReadOption(a, b, c, d);
}

bool CUsbPackage::ReadBlockAck(uint32_t, uint8_t*, uint32_t, uint32_t) { return true; }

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
        for (int i = 0; i < 4; ++i) report[2 + i] = static_cast<uint8_t>(*address >> (24 - 8 * i));
    }
    if (data) std::memcpy(&report[6], data, length);
    if (!session_.SendReport(report.data(), writeTimeoutMs)) return false;
    return !reply || session_.AwaitReply(reply, kReplySize, ReplyWait::once(1000));
}

std::string CUsbPackage::IapGetVersion() {
    Reply r{};
    return SendBootCommand(0x05, nullptr, nullptr, 0, 1000, r.data()) ? ReplyText(r.data(), r.size()) : std::string();
}

bool CUsbPackage::IapStart() {
    Reply r{};
    return SendBootCommand(0x00, nullptr, nullptr, 0, 1000, r.data());
}

bool CUsbPackage::IapFinish() {
    Reply r{};
    return SendBootCommand(0x01, nullptr, nullptr, 0, 1000, r.data());
}

bool CUsbPackage::IapErasePage(uint32_t address) {
    Reply r{};
    return SendBootCommand(0x02, &address, nullptr, 0, 1000, r.data()) && session_.Judge(r[0] == 0);
}

bool CUsbPackage::IapWrite(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs) {
    if ((length && !data) || length > kBootDataMax) return false;
    Reply r{};
    return SendBootCommand(0x03, &address, data, length, timeoutMs, r.data()) && session_.Judge(r[0] == 0);
}

bool CUsbPackage::IapRead(uint32_t address, uint8_t* buffer, uint32_t, uint32_t timeoutMs) {
    return buffer && SendBootCommand(0x04, &address, nullptr, 0, timeoutMs, buffer);
}

bool CUsbPackage::IapRunApplication() { return SendBootCommand(0x06, nullptr, nullptr, 0, 1000, nullptr); }

// ---- messages and command words

uint8_t CUsbPackage::SendReport(const uint8_t* message, uint32_t) {
    return session_.SendMessage(message, kMessageWriteTimeoutMs) ? 1 : 0;
}

uint8_t CUsbPackage::ReceiveReport(uint8_t* buffer, uint32_t timeoutMs) {
    return session_.AwaitReply(buffer, kReplySize, ReplyWait::once(timeoutMs)) ? 1 : 0;
}

uint8_t CUsbPackage::OtherCmd(uint32_t code, const uint8_t* buffer) { return session_.OtherCmd(code, buffer); }

bool CUsbPackage::SendWord(std::string_view word, std::string_view extra, uint8_t* reply, uint32_t replyTimeoutMs) {
    Message m{};
    std::copy(word.begin(), word.end(), m.begin());
    std::copy(extra.begin(), extra.end(), m.begin() + static_cast<std::ptrdiff_t>(word.size()));
    return SendReport(m.data(), kMessageWriteTimeoutMs) == 1 && ReceiveReport(reply, replyTimeoutMs) == 1;
}

bool CUsbPackage::WordAcknowledged(std::string_view word, std::string_view extra, uint32_t replyTimeoutMs) {
    Reply r{};
    return SendWord(word, extra, r.data(), replyTimeoutMs) && session_.Judge(r[0] == kAck);
}

std::string CUsbPackage::WordText(std::string_view word) {
    Reply r{};
    return SendWord(word, {}, r.data(), 1000) ? ReplyText(r.data(), r.size()) : std::string();
}

bool CUsbPackage::Choice(uint8_t family) {
    const char extra = static_cast<char>(family);
    return WordAcknowledged("Choice", std::string_view(&extra, 1), 10000);
}

bool CUsbPackage::OnLine() { return WordAcknowledged("OnLine", {}, 4000); }

bool CUsbPackage::OffLine() { return WordAcknowledged("OffLine", {}, 4000); }

bool CUsbPackage::GetUidInto(std::string& text, uint8_t* reply) {
    text.clear();
    if (!reply) return false;
    if (!SendWord("GetUid", {}, reply, 1000)) {
        std::memset(reply, 0, kReplySize);
        return false;
    }
    text = "U_ID:";
    for (int i = 0; i < 12; ++i) {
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
    const Message m{0xF2, 0xE7, 0xFF, flag};
    if (SendReport(m.data(), kMessageWriteTimeoutMs) != 1) return false;
    Reply r{};
    return ReceiveReport(r.data(), 4000) == 1 && session_.Judge(r[0] == kAck);
}

uint8_t CArmUsbPack::ReadCode64(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t timeoutMs) {
    return Session().ReadCode(uint64_t{address}, buffer, length, timeoutMs);
}

// ---- RISC-V loader link

namespace {

using namespace std::chrono_literals;

constexpr size_t kDataPiece = 32;
constexpr size_t kFrameBytesMax = kMessageSize - 1;  // byte 63 holds the count

}  // namespace

CRsicvUsbPack::CRsicvUsbPack() : port_(std::make_unique<SerialPort>()) {}

CRsicvUsbPack::~CRsicvUsbPack() = default;

void CRsicvUsbPack::Close() {
    CUsbPackage::Close();
    port_->close();
}

bool CRsicvUsbPack::serialCarriage() const { return g_bSerialLink.load(); }

bool CRsicvUsbPack::SetComPort(const std::string& friendlyName) {
    if (friendlyName.empty()) return false;
    comNode_ = SerialNodeFromFriendlyName(friendlyName);
    return true;
}

bool CRsicvUsbPack::sendPiece(const uint8_t* bytes, size_t count) {
    if (count > kFrameBytesMax) return false;
    Message m{};
    std::copy(bytes, bytes + count, m.begin());
    m[kMessageSize - 1] = static_cast<uint8_t>(count);
    return SendReport(m.data(), kMessageWriteTimeoutMs) == 1;
}

bool CRsicvUsbPack::sendRequest(const rsicv::Bytes& frame) {
    if (!serialCarriage()) return sendPiece(frame.data(), frame.size());
    if (!port_->isOpen()) return false;
    port_->flushInput();
    return port_->write(frame.data(), frame.size(), timings_.send);
}

size_t CRsicvUsbPack::ReadReply(uint8_t* buffer, size_t count, std::chrono::milliseconds deadline, bool upTo) {
    if (!buffer || !port_->isOpen()) return 0;
    return upTo ? port_->readUpTo(buffer, count, deadline, timings_.quietGap) : port_->read(buffer, count, deadline);
}

bool CRsicvUsbPack::awaitReply(uint32_t hidTimeoutMs, size_t count, std::chrono::milliseconds deadline, bool upTo) {
    // A reply left over from an earlier request must never count for this one.
    reply_.fill(0);
    if (!serialCarriage())
        return ReceiveReport(reply_.data(), hidTimeoutMs) == 1 && rsicv::replyGood(reply_.data(), kReplySize);
    const size_t n = ReadReply(reply_.data(), std::min(count, reply_.size()), deadline, upTo);
    return rsicv::replyGood(reply_.data(), n);
}

bool CRsicvUsbPack::Connect(uint32_t baud, bool powerCycle) {
    const bool serial = serialCarriage();
    if (serial && !port_->isOpen()) {
        if (comNode_.empty()) return false;
        // Opened at the object's speed, whatever the caller asks of the bridge.
        if (!port_->open(comNode_, static_cast<int>(baud_))) return false;
    }
    const rsicv::Bytes hello = frames_.handshake();
    if (powerCycle) {
        OnLine();
        SetPower(0);
        SetPower(1);
    }
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        if (!serial) {
            OnLine();
            if (!StartBridge(baud)) continue;
        }
        if (sendRequest(hello) && awaitReply(500, 6, timings_.handshake, false)) return true;
        if (!serial) {
            OnLine();
            SetPower(0);
            SetPower(1);
        }
        processClock().sleepFor(100ms);
    }
    return false;
}

bool CRsicvUsbPack::Handshake() {
    const bool serial = serialCarriage();
    const rsicv::Bytes hello = frames_.handshake();
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        if (!serial) {
            OnLine();
            if (!StartBridge(kHandshakeBaud)) continue;
        }
        if (sendRequest(hello) && awaitReply(500, 6, timings_.handshake, false)) return true;
        processClock().sleepFor(100ms);
    }
    return false;
}

bool CRsicvUsbPack::SendCmd3(uint32_t start, uint16_t blockCount) {
    return sendRequest(frames_.erase(start, blockCount)) && awaitReply(3000, 6, timings_.erase, false);
}

bool CRsicvUsbPack::ReadId() {
    return sendRequest(frames_.identify()) && awaitReply(2000, kReplySize, timings_.identify, true);
}

bool CRsicvUsbPack::SendCmd4(uint32_t address) {
    return sendRequest(frames_.start(address)) && awaitReply(1000, kReplySize, timings_.start, true);
}

bool CRsicvUsbPack::WriteBlock(uint32_t address, const uint8_t* data, uint32_t count, bool first, uint8_t memoryType) {
    if (!data && count) return false;
    const rsicv::Bytes frame = frames_.write(address, data, count, first, static_cast<rsicv::Memory>(memoryType));
    const size_t head = rsicv::kHeaderSize + (first ? 4 : 0);
    const bool serial = serialCarriage();
    if (serial) {
        if (!port_->isOpen()) return false;
        port_->flushInput();
    }
    auto send = [&](size_t at, size_t n) {
        return serial ? port_->write(frame.data() + at, n, timings_.send) : sendPiece(frame.data() + at, n);
    };
    if (!send(0, head)) return false;
    // The last piece carries only what remains.
    for (size_t at = head; at < frame.size(); at += kDataPiece)
        if (!send(at, std::min(kDataPiece, frame.size() - at))) return false;
    if (!serial) processClock().sleepFor(10ms);
    return awaitReply(3000, kReplySize, timings_.write, true);
}

bool CRsicvUsbPack::ReadBlock(uint32_t address, uint8_t* buffer, uint32_t count) {
    if (!buffer) return false;
    const uint32_t wanted = count & ~3u;
    const bool serial = serialCarriage();
    if (!sendRequest(frames_.read(address, count))) return false;
    readBuffer_.clear();
    reply_.fill(0);
    size_t n = 0;
    if (serial) {
        n = ReadReply(reply_.data(), reply_.size(), timings_.readPiece, true);
    } else if (ReceiveReport(reply_.data(), 1000) == 1) {
        n = reply_.size();
    }
    if (!rsicv::replyGood(reply_.data(), n)) return false;
    if (n > rsicv::kReplyHeaderSize)
        readBuffer_.assign(reply_.begin() + rsicv::kReplyHeaderSize, reply_.begin() + static_cast<std::ptrdiff_t>(n));
    // One further piece is always awaited; only one beyond the data may be missing.
    bool fetched = false;
    while (readBuffer_.size() < wanted || (wanted != 0 && !fetched)) {
        const bool needed = readBuffer_.size() < wanted;
        std::array<uint8_t, kReplySize> piece{};
        size_t got = 0;
        if (serial) {
            got = ReadReply(piece.data(), piece.size(), timings_.readPiece, true);
        } else if (ReceiveReport(piece.data(), 1000) == 1) {
            got = piece.size();
        }
        fetched = true;
        if (got == 0) {
            if (needed) return false;
            break;
        }
        readBuffer_.insert(readBuffer_.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
    }
    std::copy(readBuffer_.begin(), readBuffer_.begin() + wanted, buffer);
    return true;
}

bool CRsicvUsbPack::bridgeCommand(const std::array<uint8_t, 64>& command) {
    if (serialCarriage()) {
        if (!port_->isOpen()) return false;
        return port_->write(command.data(), command.size(), timings_.send);
    }
    if (SendReport(command.data(), kMessageWriteTimeoutMs) != 1) return false;
    reply_.fill(0);
    return ReceiveReport(reply_.data(), 1000) == 1 && reply_[0] == kAck;
}

bool CRsicvUsbPack::StartBridge(uint32_t baud) {
    const bool ok = bridgeCommand(rsicv::bridgeStart(baud));
    return serialCarriage() || ok;
}

bool CRsicvUsbPack::StopBridge() {
    const bool ok = bridgeCommand(rsicv::bridgeStop());
    return serialCarriage() || ok;
}

bool CRsicvUsbPack::SetPower(uint8_t on) { return bridgeCommand(rsicv::bridgePower(on)); }

bool CRsicvUsbPack::programmerReport(uint8_t command, uint32_t address, const uint8_t* data, uint32_t length) {
    Message m{command};
    if (data) {
        for (int i = 0; i < 4; ++i) m[1 + i] = static_cast<uint8_t>(address >> (24 - 8 * i));
        const uint32_t n = std::min<uint32_t>(length, 32);
        m[5] = static_cast<uint8_t>(n);
        std::copy(data, data + n, m.begin() + 6);
    }
    if (SendReport(m.data(), kMessageWriteTimeoutMs) != 1) return false;
    reply_.fill(0);
    return ReceiveReport(reply_.data(), 4000) == 1 && reply_[0] == kAck;
}

bool CRsicvUsbPack::EraseFlash(uint32_t*, uint8_t*) { return programmerReport(0xFE, 0, nullptr, 0); }

uint8_t CRsicvUsbPack::WriteFlash(uint32_t address, const uint8_t* data, uint32_t length, uint32_t) {
    return data && programmerReport(0xF6, address, data, length) ? 1 : 0;
}

bool CRsicvUsbPack::WriteData32(uint32_t address, const uint8_t* data, uint32_t length, uint32_t) {
    return data && programmerReport(0xE4, address, data, length);
}

bool CRsicvUsbPack::OnLine() {
    if (!serialCarriage()) return CUsbPackage::OnLine();
    static constexpr uint8_t kWord[6] = {'O', 'n', 'L', 'i', 'n', 'e'};
    if (!port_->isOpen()) return false;
    port_->flushInput();
    if (!port_->write(kWord, sizeof kWord, timings_.send)) return false;
    reply_.fill(0);
    return ReadReply(reply_.data(), 1, timings_.online, false) == 1 && reply_[0] == kAck;
}

bool CRsicvUsbPack::OffLine() {
    if (!serialCarriage()) return CUsbPackage::OffLine();
    const Message m{'O', 'f', 'f', 'L', 'i', 'n', 'e'};
    if (port_->isOpen()) port_->write(m.data(), m.size(), timings_.send);
    return false;
}

bool CFlashUsbPack::SendRunCommand(uint8_t) { return false; }

// ---- OTP and MTP packets

namespace {

constexpr uint32_t kOtpReadTimeoutMs = 1000;
constexpr uint32_t kOtpAckTimeoutMs = 2000;
constexpr int kOtpAckTries = 4;
constexpr int kCounterReads = 80;
constexpr uint32_t kWriteFlashMax = 65;

// A block of `length` bytes from `address` stays inside an address field of
// `bytes` bytes.
bool fitsField(uint32_t address, uint32_t length, int bytes) {
    const uint64_t limit = uint64_t{1} << (8 * bytes);
    return address < limit && length <= limit - address;
}

}  // namespace

bool COtpUsbPack::SendPacket(uint8_t command, const uint8_t* payload, size_t payloadLength) {
    std::array<uint8_t, corvix::protocol::kOutputReportSize> report{};
    report[1] = command;
    if (payloadLength > report.size() - 2) return false;
    if (payloadLength) std::memcpy(&report[2], payload, payloadLength);
    return Session().SendReport(report.data(), kMessageWriteTimeoutMs);
}

bool COtpUsbPack::ReadAck(uint8_t* buffer, uint32_t length, int tries) {
    if (!buffer || length == 0 || length > kReplySize) return false;
    for (int i = 0; i < tries; ++i)
        if (Session().AwaitReply(buffer, length, ReplyWait::once(kOtpAckTimeoutMs))) return true;
    return false;
}

bool COtpUsbPack::Acknowledged() {
    uint8_t ack = 0;
    return ReadAck(&ack, 1, kOtpAckTries) && Session().Judge(ack == kAck);
}

bool COtpUsbPack::WritePieces(uint8_t command, int addressBytes, uint32_t address, const uint8_t* data,
                              uint32_t length, uint32_t ackLength) {
    if ((length && !data) || !fitsField(address, length, addressBytes)) return false;
    for (uint32_t done = 0; done < length; done += kPiece) {
        const uint32_t count = std::min(kPiece, length - done);
        std::array<uint8_t, 4 + kPiece> payload{};
        const uint32_t at = address + done;
        for (int i = 0; i < addressBytes; ++i) payload[static_cast<size_t>(i)] = static_cast<uint8_t>(at >> (8 * i));
        payload[static_cast<size_t>(addressBytes)] = static_cast<uint8_t>(count);
        std::memcpy(&payload[static_cast<size_t>(addressBytes) + 1], data + done, count);
        if (!SendPacket(command, payload.data(), static_cast<size_t>(addressBytes) + 1 + count)) return false;
        std::array<uint8_t, 2> ack{};
        if (!ReadAck(ack.data(), ackLength, kOtpAckTries) || ack[0] != kAck) return false;
    }
    return true;
}

bool COtpUsbPack::ReadPieces(uint8_t command, int addressBytes, uint32_t address, uint8_t* buffer, uint32_t length,
                             uint32_t timeoutMs, uint32_t lastShortTimeoutMs, bool blockAck) {
    if ((length && !buffer) || !fitsField(address, length, addressBytes)) return false;
    for (uint32_t done = 0; done < length; done += kPiece) {
        const uint32_t count = std::min(kPiece, length - done);
        std::array<uint8_t, 4> payload{};
        const uint32_t at = address + done;
        for (int i = 0; i < addressBytes; ++i) payload[static_cast<size_t>(i)] = static_cast<uint8_t>(at >> (8 * i));
        payload[static_cast<size_t>(addressBytes)] = static_cast<uint8_t>(count);
        if (!SendPacket(command, payload.data(), static_cast<size_t>(addressBytes) + 1)) return false;
        const uint32_t wait = count < kPiece ? lastShortTimeoutMs : timeoutMs;
        const bool got = blockAck ? ReadBlockReply(buffer + done, count, wait)
                                  : Session().AwaitReply(buffer + done, count, ReplyWait::once(wait));
        if (!got) return false;
    }
    return true;
}

uint8_t COtpUsbPack::WriteFlash(uint32_t address, const uint8_t* data, uint32_t length, uint32_t) {
    if (length > kWriteFlashMax) return 0;
    return WritePieces(0x12, 3, address, data, length, 2) ? 1 : 0;
}

bool COtpUsbPack::WriteData32(uint32_t address, const uint8_t* data, uint32_t length, uint32_t) {
    return WritePieces(0x14, 2, address, data, length, 1);
}

uint8_t COtpUsbPack::ReadFlash(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t) {
    return ReadPieces(0x13, 3, address, buffer, length, kOtpReadTimeoutMs, kOtpReadTimeoutMs, false) ? 1 : 0;
}

uint8_t COtpUsbPack::ReadCode(uint32_t addressLow, uint32_t, uint8_t* buffer, uint32_t length, uint32_t) {
    return ReadPieces(0x16, 3, addressLow & 0xFFFFFF, buffer, length, kOtpReadTimeoutMs, 2000, false) ? 1 : 0;
}

bool COtpUsbPack::ReadBlockAck(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t timeoutMs) {
    return ReadPieces(0x26, 3, address, buffer, length, timeoutMs, timeoutMs, true);
}

bool COtpUsbPack::ReadBlockReply(uint8_t* out, uint32_t count, uint32_t) {
    return Acknowledged() && Session().AwaitReply(out, count, ReplyWait::once(kOtpReadTimeoutMs));
}

uint8_t COtpUsbPack::ReadData64(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t) {
    return ReadPieces(0x15, 2, address, buffer, length, kOtpReadTimeoutMs, kOtpReadTimeoutMs, false) ? 1 : 0;
}

uint8_t COtpUsbPack::OtherCmd(uint32_t code, const uint8_t* buffer) {
    if (!buffer) return 0;
    return SendPacket(static_cast<uint8_t>(code), buffer, 60) ? 1 : 0;
}

bool COtpUsbPack::SendRunCommand(uint8_t) { return false; }

uint8_t COtpUsbPack::GetStatus() {
    static constexpr uint8_t kSub = 0x02;
    if (!SendPacket(0x04, &kSub, 1)) return 0;
    std::array<uint8_t, 2> reply{};
    if (!ReadAck(reply.data(), 2, kOtpAckTries) || reply[0] != kAck) return 0;
    return reply[1];
}

bool COtpUsbPack::SendCmdAck(uint8_t command) { return SendPacket(command, nullptr, 0) && Acknowledged(); }

bool COtpUsbPack::SendFeature(const uint8_t* record5, uint8_t value, uint8_t) {
    if (!record5) return false;
    std::array<uint8_t, 7> payload{record5[0], record5[1], record5[2], record5[3], record5[4], 0, value};
    return SendPacket(0x20, payload.data(), payload.size()) && Acknowledged();
}

bool COtpUsbPack::PowerOn(const uint8_t* parameters5) {
    return parameters5 && SendPacket(0x20, parameters5, 5) && Acknowledged();
}

bool COtpUsbPack::PowerOff() { return SendPacket(0x21, nullptr, 0) && Acknowledged(); }

int64_t COtpUsbPack::QueryCounter(uint32_t value) {
    const std::array<uint8_t, 5> payload{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                         static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24), 2};
    if (!SendPacket(0x06, payload.data(), payload.size()) || !Acknowledged()) return -1;
    std::array<uint8_t, 5> reply{};
    for (int i = 0; i < kCounterReads; ++i) {
        if (Session().AwaitReply(reply.data(), 5, ReplyWait::once(kOtpReadTimeoutMs)))
            return static_cast<int64_t>(uint32_t{reply[1]} | uint32_t{reply[2]} << 8 | uint32_t{reply[3]} << 16 |
                                        uint32_t{reply[4]} << 24);
    }
    return -1;
}

bool COtpUsbPack::SendCmd(uint8_t command) { return SendPacket(command, nullptr, 0); }

bool COtpUsbPack::WriteRawReport(const uint8_t* data, uint32_t length) {
    if ((length && !data) || length > kMessageSize) return false;
    std::array<uint8_t, corvix::protocol::kOutputReportSize> report{};
    if (length) std::memcpy(&report[1], data, length);
    return Session().SendReport(report.data(), kMessageWriteTimeoutMs);
}

bool COtpUsbPack::WriteBlock32(const uint8_t* block32) {
    return block32 && SendPacket(0x01, block32, kPiece) && Acknowledged();
}

bool COtpMtpUsbPack::SendFeature(const uint8_t* record5, uint8_t value, uint8_t secondValue) {
    if (!record5) return false;
    std::array<uint8_t, 8> payload{record5[0], record5[1], record5[2], record5[3], record5[4], 0, value, secondValue};
    return SendPacket(0x20, payload.data(), payload.size()) && Acknowledged();
}

bool COtpMtpUsbPack::ReadBlockReply(uint8_t* out, uint32_t count, uint32_t timeoutMs) {
    return Session().AwaitReply(out, count, ReplyWait::once(timeoutMs));
}

std::string ReplyText(const uint8_t* reply, size_t size) {
    const size_t n = std::min(size, kReplySize);
    const auto* end = std::find(reply, reply + n, uint8_t{0});
    const std::string_view bytes(reinterpret_cast<const char*>(reply), static_cast<size_t>(end - reply));
    // The firmware answers in the Chinese code page; plain ASCII passes as it is.
    if (isValidUtf8(bytes)) return std::string(bytes);
    if (auto text = gbkToUtf8(bytes)) return *text;
    // Noise: the decoder's text is always valid UTF-8, with U+FFFD for what
    // it cannot read.
    return decodeText(bytes).utf8;
}

}  // namespace quenlor
