// The RISC-V loader's frames over a serial port: the real port code on a
// pseudo-terminal, with a loader behind it that answers each whole frame with
// the input's bytes. Input: the number of operations, one byte per operation
// (low 3 bits the operation, the rest its size), then the loader's replies,
// one ScriptedReports report per frame (a read gets as many more as its
// pieces need; controls 0 and 1 both send nothing).
//
// Bytes on a line carry no report boundaries, and the loader answers on its
// own thread: how a late reply splits across two requests depends on timing.
// So the properties are the ones timing cannot change: no request runs past
// its deadline forever, nothing is written past what a read asked for, and
// the sanitizers see every byte moved.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <span>
#include <vector>

#include "platform/clock.h"
#include "platform/serial_port.h"
#include "platform/testing/scripted_reports.h"
#include "programmer/burners/arm/rsicv_usb_pack.h"
#include "protocol/rsicv_frame.h"
#include "sim/pty/pty_server.h"

using namespace quenlor;
using namespace std::chrono_literals;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

constexpr uint8_t kMark = 0xA5;
constexpr size_t kMaxOperations = 24;
constexpr size_t kPieceSize = 64;
constexpr size_t kFirstReplyData = kPieceSize - rsicv::kReplyHeaderSize;

// The loader: frames in, the script's reports out. Runs on the server thread.
class ScriptedLoader final : public sim::PtyModel {
public:
    void play(const uint8_t* data, size_t size) {
        std::lock_guard lock(mutex_);
        script_.assign(data, data + size);
        reports_ = ScriptedReports(script_.data(), script_.size());
        pending_.clear();
        done_ = size == 0;
    }
    void stop() { play(nullptr, 0); }
    bool done() const { return done_; }

    std::vector<Reply> received(std::span<const uint8_t> bytes) override {
        std::lock_guard lock(mutex_);
        std::vector<Reply> replies;
        pending_.insert(pending_.end(), bytes.begin(), bytes.end());
        for (;;) {
            const std::optional<size_t> size = rsicv::frameSize(pending_.data(), pending_.size());
            if (!size) {
                // Bytes that start no frame (a bridge command on the line) are noise.
                if (pending_.size() < rsicv::kHandshakeSize) break;
                pending_.erase(pending_.begin());
                continue;
            }
            if (pending_.size() < *size) break;
            const rsicv::Frame frame = rsicv::parseFrame(pending_.data(), *size);
            pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(*size));
            answer(frame, replies);
        }
        return replies;
    }

private:
    void answer(const rsicv::Frame& frame, std::vector<Reply>& replies) {
        // Past the script every frame is answered good and empty, so that the
        // link's retries end at once.
        if (reports_.exhausted()) {
            done_ = true;
            replies.push_back({rsicv::makeReply(frame.command, 0, {}), 0ms});
            return;
        }
        size_t pieces = 1;
        if (frame.command == rsicv::Command::Read && frame.payload.size() >= 6) {
            const size_t wanted = size_t{4} * (frame.payload[4] | frame.payload[5] << 8);
            pieces += wanted > kFirstReplyData ? (wanted - kFirstReplyData + kPieceSize - 1) / kPieceSize : 0;
            ++pieces;  // the one the link waits for beyond the data
        }
        for (size_t i = 0; i < pieces && !reports_.exhausted(); ++i) {
            std::array<uint8_t, kPieceSize> piece{};
            const int n = reports_.next(piece.data(), piece.size());
            if (n > 0) replies.push_back({std::vector<uint8_t>(piece.begin(), piece.begin() + n), 0ms});
        }
    }

    std::mutex mutex_;
    std::vector<uint8_t> script_;
    ScriptedReports reports_{nullptr, 0};
    std::vector<uint8_t> pending_;
    std::atomic<bool> done_{true};
};

struct Line {
    Line() {
        check(server.start());
    }
    ScriptedLoader loader;
    sim::PtyServer server{loader};
};

// Short deadlines: a reply the loader gives comes at once or not at all.
RsicvSerialTimings shortTimings() {
    RsicvSerialTimings t;
    t.handshake = t.erase = t.identify = t.write = t.readPiece = t.start = 40ms;
    t.online = 20ms;
    t.quietGap = 5ms;
    t.send = 200ms;
    return t;
}

void readChecked(CRsicvUsbPack& link, uint32_t count) {
    std::vector<uint8_t> buffer(count + 64, kMark);
    link.ReadBlock(0x10000000, buffer.data(), count);
    for (size_t i = count & ~3u; i < buffer.size(); ++i) check(buffer[i] == kMark);
}

void operate(CRsicvUsbPack& link, uint8_t op) {
    const uint32_t size = op >> 3;  // 0-31
    std::vector<uint8_t> data(size * 37 + 1, 0x5A);
    switch (op & 7) {
        case 0: link.Handshake(); break;
        case 1: link.ReadId(); break;
        case 2: link.SendCmd3(0x10000000, static_cast<uint16_t>(size)); break;
        case 3: link.WriteBlock(0x10000000, data.data(), size * 37, true, size % 3); break;
        case 4: link.WriteBlock(0, data.data(), size * 37, false, 1); break;
        case 5: readChecked(link, size == 31 ? 1024 : size * 37); break;
        case 6: link.SendCmd4(0x10000000); break;
        default: link.OnLine(); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static Line line;
    ManualClock clock;  // the link's pauses between attempts
    setProcessClockForTesting(&clock);
    const size_t operations = std::min<size_t>({data[0] % (kMaxOperations + 1), size - 1});
    line.loader.play(data + 1 + operations, size - 1 - operations);
    {
        CRsicvUsbPack link;
        link.SetSerialLink(true);
        check(link.SetComPort("Fuzzed loader (" + line.server.slavePath() + ")"));
        link.SetSerialTimings(shortTimings());
        if (link.Connect(CRsicvUsbPack::kDefaultBaud, false)) {
            for (size_t i = 0; i < operations && !line.loader.done(); ++i) operate(link, data[1 + i]);
        }
        link.Close();
    }
    line.loader.stop();
    setProcessClockForTesting(nullptr);
    return 0;
}
