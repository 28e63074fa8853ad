#pragma once
// The RISC-V chips' serial loader as the link meets it: bytes in, reply bytes
// out. It reassembles frames from whatever pieces they arrive in, drops noise
// up to the next magic, checks both sums, keeps a byte store and a journal of
// the frames it took. The same model serves behind the programmer's UART
// bridge and on a pseudo-terminal.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "programmer/core/rsicv_frame.h"
#include "sim/programmer/simulated_programmer.h"
#include "sim/pty/pty_server.h"

namespace quenlor::sim {

// Answer to the identify frame: ten bytes of this simulator's own.
inline constexpr std::array<uint8_t, 10> kRsicvLoaderIdentity{'Q', 'R', 'V', 'L', 0x01, 0x00, 0x00, 0x10, 0x00, 0x02};

struct RsicvLoaderKnobs {
    int silentHandshakes = 0;  // this many handshakes go unanswered
    int badSumFrames = 0;      // this many frames arrive as if a sum were wrong
    int failStatusAtFrame = 0; // the nth frame taken (1-based) answers status 1; 0 never
    size_t readCutTo = 0;      // a read reply carries at most this many data bytes; 0 all
    std::chrono::milliseconds lateReply{0};  // the pseudo-terminal server waits this long before answering
};

class RsicvLoader final : public PtyModel {
public:
    struct JournalFrame {
        rsicv::Frame frame;
        bool answered = false;
    };

    // Takes received bytes; returns the replies they completed, in order.
    std::vector<std::vector<uint8_t>> receive(std::span<const uint8_t> bytes);
    // On a pseudo-terminal: the same, each reply after the late-reply wait.
    std::vector<Reply> received(std::span<const uint8_t> bytes) override;
    // The chip's power dropped: a half-received frame is lost.
    void reset();

    RsicvLoaderKnobs knobs;
    SparseMemory& store() { return store_; }
    std::vector<JournalFrame> journal() const;
    // All bytes taken, noise included.
    std::vector<uint8_t> received() const;
    void clearJournal();
    uint32_t startedAt() const { return startedAt_; }

    static constexpr uint32_t kEraseBlock = 1024;

private:
    std::vector<uint8_t> answer(const rsicv::Frame& f);

    mutable std::mutex mutex_;
    std::vector<uint8_t> pending_;
    std::vector<uint8_t> received_;
    std::vector<JournalFrame> journal_;
    SparseMemory store_;
    uint32_t nextWrite_ = 0;
    uint32_t startedAt_ = 0;
    int framesTaken_ = 0;
};

}  // namespace quenlor::sim
