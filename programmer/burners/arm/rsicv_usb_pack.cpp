/*
 * Carries the RISC-V loader's frames either as the programmer's HID reports through its UART
 * bridge or straight over a serial port, chosen by serialLink_. Requests come from frames_ and
 * leave through sendBytes or sendPiece, and every outcome is recorded in the Session through sent,
 * replied or frameReply, so a failed step finds its cause there. reply_ is shared by every request
 * and zeroed before each wait. Connect and Handshake retry the handshake up to kConnectAttempts
 * times, while the programmer's own memory reports are always sent as HID reports.
 */
#include "programmer/burners/arm/rsicv_usb_pack.h"

#include <algorithm>
#include <array>

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "programmer/core/port.h"

namespace quenlor {

namespace {

using namespace std::chrono_literals;

using Message = std::array<uint8_t, kMessageSize>;

constexpr size_t kDataPiece = 32;
constexpr size_t kFrameBytesMax = kMessageSize - 1;  // byte 63 holds the count

}  // namespace

// The serial port object exists from construction on, and every method dereferences port_ without
// checking it.
CRsicvUsbPack::CRsicvUsbPack() : port_(std::make_unique<SerialPort>()) {}

CRsicvUsbPack::~CRsicvUsbPack() = default;

void CRsicvUsbPack::Close() {
    CUsbPackage::Close();
    port_->close();
}

bool CRsicvUsbPack::SetComPort(const std::string& friendlyName) {
    // No port named leaves none chosen: an earlier one's node may belong to
    // another device by now.
    comNode_.clear();
    portLabel_.clear();
    if (friendlyName.empty()) return false;
    // When no node can be parsed, comNode_ stays empty and Connect's open then records NotSent.
    comNode_ = SerialNodeFromFriendlyName(friendlyName);
    // A name without a node still tells the user which port was meant.
    portLabel_ = comNode_.empty() ? friendlyName : comNode_;
    return true;
}

// A failed send is recorded as NotSent, over the port's label on the serial road or as a plain
// failure on the HID road. The result returned is the session's.
bool CRsicvUsbPack::sent(bool ok) {
    if (ok) return true;
    return serialCarriage() ? Session().OverPort(portLabel_, LinkOutcome::NotSent) : Session().Fail(LinkOutcome::NotSent);
}

// A hang-up wins unless a complete, good reply arrived. For example, 3 bad bytes arriving while
// hung up give DeviceGone, and without the hang-up they give WrongReply.
bool CRsicvUsbPack::replied(size_t arrived, bool good) {
    const auto ended = [&](LinkOutcome outcome) { return Session().OverPort(portLabel_, outcome); };
    // A bridge pulled out hangs the port up: the reply cut short is its doing.
    if (port_->hungUp() && !(arrived && good)) return ended(LinkOutcome::DeviceGone);
    if (arrived == 0) return ended(LinkOutcome::NoAnswer);
    return ended(good ? LinkOutcome::Acknowledged : LinkOutcome::WrongReply);
}

bool CRsicvUsbPack::frameReply(bool arrived, bool good) {
    if (!arrived) {
        // The programmer only carries the loader's frames: its silence is the chip's.
        if (Session().LastOutcome() == LinkOutcome::NoAnswer) Session().Fail(LinkOutcome::NoAnswerThrough);
        return false;
    }
    return good ? Session().Judge(true) : Session().Fail(LinkOutcome::WrongReply);
}

bool CRsicvUsbPack::sendPiece(const uint8_t* bytes, size_t count) {
    // More than 63 bytes cannot fit one report and are recorded as NotSent. For example, 10 bytes
    // fill bytes 0 to 9, the rest stay zero, and byte 63 holds 10.
    if (count > kFrameBytesMax) return sent(false);
    Message m{};
    std::copy(bytes, bytes + count, m.begin());
    m[kMessageSize - 1] = static_cast<uint8_t>(count);
    return SendReport(m.data(), kMessageWriteTimeoutMs) == 1;
}

bool CRsicvUsbPack::sendBytes(const uint8_t* bytes, size_t count) {
    if (!serialCarriage()) return sendPiece(bytes, count);
    if (!port_->isOpen()) return sent(false);
    // Pending input is dropped before writing so that stale bytes cannot be read as this request's
    // reply.
    port_->flushInput();
    return sent(port_->write(bytes, count, timings_.send));
}

size_t CRsicvUsbPack::ReadReply(uint8_t* buffer, size_t count, std::chrono::milliseconds deadline, bool upTo) {
    if (!buffer || !port_->isOpen()) return 0;
    // With upTo set, reading stops once the line stays quiet for quietGap; otherwise it waits for
    // all count bytes or the deadline.
    return upTo ? port_->readUpTo(buffer, count, deadline, timings_.quietGap) : port_->read(buffer, count, deadline);
}

bool CRsicvUsbPack::awaitReply(uint32_t hidTimeoutMs, size_t count, std::chrono::milliseconds deadline, bool upTo) {
    // A reply left over from an earlier request must never count for this one.
    reply_.fill(0);
    if (!serialCarriage()) {
        // The HID road ignores count and deadline and judges the whole report, while the serial
        // road ignores hidTimeoutMs and judges only the bytes that arrived.
        const bool arrived = ReceiveReport(reply_.data(), hidTimeoutMs) == 1;
        return frameReply(arrived, rsicv::replyGood(reply_.data(), kReplySize));
    }
    const size_t n = ReadReply(reply_.data(), std::min(count, reply_.size()), deadline, upTo);
    return replied(n, rsicv::replyGood(reply_.data(), n));
}

bool CRsicvUsbPack::Exchange(const uint8_t* request, size_t count, std::array<uint8_t, kReplySize>& reply,
                             std::chrono::milliseconds wait, size_t least) {
    if (!sendBytes(request, count)) return false;
    // On HID any report that arrives counts as good, and wait serves as the report timeout in
    // milliseconds. On serial a reply is good once at least `least` bytes arrive.
    if (!serialCarriage()) return frameReply(ReceiveReport(reply.data(), static_cast<uint32_t>(wait.count())) == 1, true);
    const size_t n = ReadReply(reply.data(), reply.size(), wait, true);
    return replied(n, n >= least);
}

bool CRsicvUsbPack::Connect(uint32_t baud, bool powerCycle) {
    const bool serial = serialCarriage();
    if (serial && !port_->isOpen()) {
        // No port was named: nothing went anywhere, and the step's own line
        // is all there is to tell.
        if (portLabel_.empty()) {
            Session().OverPort({}, LinkOutcome::Acknowledged);
            return false;
        }
        // Opened at the object's speed, whatever the caller asks of the bridge.
        if (comNode_.empty() || !port_->open(comNode_, static_cast<int>(baud_))) return sent(false);
    }
    const rsicv::Bytes hello = frames_.handshake();
    // The optional power cycle runs once before the first attempt. On the serial road these bridge
    // commands go out over the port itself.
    if (powerCycle) {
        OnLine();
        SetPower(0);
        SetPower(1);
    }
    // The power cycles between attempts answer: the cause is the last attempt's.
    LinkOutcome why = LinkOutcome::NoAnswer;
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        if (!serial) {
            OnLine();
            // A failed bridge start skips straight to the next attempt without the 100 ms pause.
            if (!StartBridge(baud)) {
                why = Session().LastOutcome();
                continue;
            }
        }
        // The serial road waits for all 6 handshake bytes rather than stopping on a quiet line.
        if (sendRequest(hello) && awaitReply(500, 6, timings_.handshake, false)) return true;
        why = Session().LastOutcome();
        // Only the HID road power-cycles the chip after a failed attempt.
        if (!serial) {
            OnLine();
            SetPower(0);
            SetPower(1);
        }
        processClock().sleepFor(100ms);
    }
    return Session().Fail(why);
}

// Handshake runs the same retry loop as Connect but opens no port and never cycles power, and it
// starts the bridge at kHandshakeBaud.
bool CRsicvUsbPack::Handshake() {
    const bool serial = serialCarriage();
    const rsicv::Bytes hello = frames_.handshake();
    LinkOutcome why = LinkOutcome::NoAnswer;
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        if (!serial) {
            OnLine();
            if (!StartBridge(kHandshakeBaud)) {
                why = Session().LastOutcome();
                continue;
            }
        }
        if (sendRequest(hello) && awaitReply(500, 6, timings_.handshake, false)) return true;
        why = Session().LastOutcome();
        processClock().sleepFor(100ms);
    }
    return Session().Fail(why);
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
    if (!data && count) return sent(false);
    const rsicv::Bytes frame = frames_.write(address, data, count, first, static_cast<rsicv::Memory>(memoryType));
    // The header, which is 4 bytes longer on the first block, goes out as one piece and the data
    // follows in 32-byte pieces. On HID each piece is its own report.
    const size_t head = rsicv::kHeaderSize + (first ? 4 : 0);
    const bool serial = serialCarriage();
    if (serial) {
        if (!port_->isOpen()) return sent(false);
        port_->flushInput();
    }
    auto send = [&](size_t at, size_t n) {
        return serial ? sent(port_->write(frame.data() + at, n, timings_.send)) : sendPiece(frame.data() + at, n);
    };
    if (!send(0, head)) return false;
    // The last piece carries only what remains.
    for (size_t at = head; at < frame.size(); at += kDataPiece)
        if (!send(at, std::min(kDataPiece, frame.size() - at))) return false;
    // The HID road pauses 10 ms after the last piece before it waits for the reply.
    if (!serial) processClock().sleepFor(10ms);
    return awaitReply(3000, kReplySize, timings_.write, true);
}

bool CRsicvUsbPack::ReadBlock(uint32_t address, uint8_t* buffer, uint32_t count) {
    if (!buffer) return sent(false);
    // Only whole 4-byte words are returned; for example, a count of 10 copies 8 bytes.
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
    } else {
        return frameReply(false, false);
    }
    const bool good = rsicv::replyGood(reply_.data(), n);
    if (!(serial ? replied(n, good) : frameReply(true, good))) return false;
    // Only bytes past the reply header are data, so a reply no longer than its header contributes
    // none.
    if (n > rsicv::kReplyHeaderSize)
        readBuffer_.assign(reply_.begin() + rsicv::kReplyHeaderSize, reply_.begin() + static_cast<std::ptrdiff_t>(n));
    // One further piece is always awaited; only one beyond the data may be missing.
    bool fetched = false;
    // Trace: with wanted 8 and 8 data bytes already in the first reply, one more piece is still
    // awaited, and its absence just ends the loop. With wanted 0 the loop never runs.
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
            if (needed) return serial ? replied(0, false) : frameReply(false, false);
            break;
        }
        readBuffer_.insert(readBuffer_.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
    }
    // readBuffer_ may hold more than wanted, and only the first wanted bytes are copied out.
    std::copy(readBuffer_.begin(), readBuffer_.begin() + wanted, buffer);
    // A piece past the data that did not come is no failure of the request.
    return Session().Judge(true);
}

bool CRsicvUsbPack::bridgeCommand(const std::array<uint8_t, 64>& command) {
    // The serial road writes the 64-byte command and awaits no reply. The HID road waits 1000 ms
    // for a report whose first byte must be kLinkAck.
    if (serialCarriage()) return sent(port_->isOpen() && port_->write(command.data(), command.size(), timings_.send));
    if (SendReport(command.data(), kMessageWriteTimeoutMs) != 1) return false;
    reply_.fill(0);
    return ReceiveReport(reply_.data(), 1000) == 1 && Session().Judge(reply_[0] == kLinkAck);
}

bool CRsicvUsbPack::StartBridge(uint32_t baud) {
    const bool ok = bridgeCommand(rsicv::bridgeStart(baud));
    // On the serial road the bridge always counts as started, though a failed write is still
    // recorded through sent.
    return serialCarriage() || ok;
}

bool CRsicvUsbPack::StopBridge() {
    const bool ok = bridgeCommand(rsicv::bridgeStop());
    return serialCarriage() || ok;
}

bool CRsicvUsbPack::SetPower(uint8_t on) { return bridgeCommand(rsicv::bridgePower(on)); }

bool CRsicvUsbPack::programmerReport(uint8_t command, uint32_t address, const uint8_t* data, uint32_t length) {
    // Layout: byte 0 is the command, bytes 1 to 4 the address most significant byte first (0x20000
    // gives 00 02 00 00), byte 5 the length, and the data starts at byte 6. Any data beyond 32
    // bytes is not sent.
    Message m{command};
    if (data) {
        for (int i = 0; i < 4; ++i) m[1 + i] = static_cast<uint8_t>(address >> (24 - 8 * i));
        const uint32_t n = std::min<uint32_t>(length, 32);
        m[5] = static_cast<uint8_t>(n);
        std::copy(data, data + n, m.begin() + 6);
    }
    if (SendReport(m.data(), kMessageWriteTimeoutMs) != 1) return false;
    reply_.fill(0);
    return ReceiveReport(reply_.data(), 4000) == 1 && Session().Judge(reply_[0] == kLinkAck);
}

// The erase report carries only its command byte, and the pointer arguments are ignored.
bool CRsicvUsbPack::EraseFlash(uint32_t*, uint8_t*) { return programmerReport(0xFE, 0, nullptr, 0); }

uint8_t CRsicvUsbPack::WriteFlash(uint32_t address, const uint8_t* data, uint32_t length, uint32_t) {
    // Null data returns 0 without sending anything, and the timeout argument is not used.
    return data && programmerReport(0xF6, address, data, length) ? 1 : 0;
}

bool CRsicvUsbPack::WriteData32(uint32_t address, const uint8_t* data, uint32_t length, uint32_t) {
    return data && programmerReport(0xE4, address, data, length);
}

bool CRsicvUsbPack::OnLine() {
    if (!serialCarriage()) return CUsbPackage::OnLine();
    static constexpr uint8_t kWord[6] = {'O', 'n', 'L', 'i', 'n', 'e'};
    if (!port_->isOpen()) return sent(false);
    port_->flushInput();
    if (!sent(port_->write(kWord, sizeof kWord, timings_.send))) return false;
    reply_.fill(0);
    // Only a single kLinkAck byte within timings_.online counts as being online.
    const size_t n = ReadReply(reply_.data(), 1, timings_.online, false);
    return replied(n, n == 1 && reply_[0] == kLinkAck);
}

bool CRsicvUsbPack::OffLine() {
    if (!serialCarriage()) return CUsbPackage::OffLine();
    // The word is padded with zeros to a full 64-byte message, the write's result is ignored, and
    // the serial road always returns false.
    const Message m{'O', 'f', 'f', 'L', 'i', 'n', 'e'};
    if (port_->isOpen()) port_->write(m.data(), m.size(), timings_.send);
    return false;
}

}  // namespace quenlor
