#pragma once
// The RISC-V chips' serial loader as the link meets it: bytes in, reply bytes
// out. It reassembles frames from whatever pieces they arrive in, drops noise
// up to the next magic, checks both sums, keeps a byte store and, for a test
// that asks for it, a journal of the frames it took. The same model serves
// behind the programmer's UART bridge and on a pseudo-terminal.
#include <chrono>
#include <functional>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "protocol/rsicv_frame.h"
#include "sim/programmer/simulated_programmer.h"
#include "sim/pty/pty_server.h"

namespace quenlor::sim {

// Answer to the identify frame: ten bytes of this simulator's own.
inline constexpr std::array<uint8_t, 10> kRsicvLoaderIdentity{'Q', 'R', 'V', 'L', 0x01, 0x00, 0x00, 0x10, 0x00, 0x02};

struct RsicvLoaderKnobs {
    int silentHandshakes = 0;  // this many handshakes go unanswered
    int badSumFrames = 0;      // this many frames arrive as if a sum were wrong
    int failStatusAtFrame = 0; // the nth frame taken since power-up (1-based) answers status 1; 0 never
    size_t readCutTo = 0;      // a read reply carries at most this many data bytes; 0 all
    std::chrono::milliseconds lateReply{0};  // the pseudo-terminal server waits this long before answering
    // The chip.
    uint8_t chipId = 0x32;         // the byte at the chip-id address
    int failWriteAt = 0;           // the nth write frame since power-up (1-based) answers status 1; 0 never
    bool wrongChecksum = false;    // the checksum program answers a wrong CRC
    // How the checksum program sums FLASH: the bytes as stored (none), or
    // each 32-bit word XOR-ed with this word first.
    std::optional<uint32_t> checksumDecryptWord;
    bool absent = false;  // no chip in the socket: nothing is taken, nothing answers
};

// Where the chip keeps what. FLASH is NOR (writes clear bits; an erase block
// sets them again), OTP is written once (bits only clear), RAM is plain.
struct RsicvChipMap {
    uint32_t flashBase = 0x10000000;
    uint32_t flashSize = 0x10000;
    uint32_t flashEraseBlock = 0x10000;
    uint32_t otpBase = 0x1F800000;
    uint32_t otpSize = 0x4000;
    uint32_t ramBase = 0x20000000;
    uint32_t chipIdAddress = 0x1F803F24;
};

// The header our stand-in burn images start with: magic, kind, version.
inline constexpr std::array<uint8_t, 4> kRsicvImageMagic{'Q', 'R', 'V', 'B'};
inline constexpr uint8_t kRsicvImageChecksum = 1;
inline constexpr uint8_t kRsicvImageFlashLoader = 2;
inline constexpr uint8_t kRsicvImageOtpLoader = 3;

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
    // The chip's power dropped: a half-received frame is lost, and the
    // frame and write counts of the knobs start from 0 again; the chip's
    // memory stays.
    void reset();

    // Set before the loader serves, or through adjustKnobs while it does.
    RsicvLoaderKnobs knobs;
    RsicvChipMap map;
    // Changes the knobs between two pieces of received bytes.
    void adjustKnobs(const std::function<void(RsicvLoaderKnobs&)>& change);
    // Sees each whole frame before the loader takes it, on the serving
    // thread, so a test can act at a request of its choice (pull a device,
    // plug one in, wait for the program to notice); false: the frame is lost
    // on the line, untaken and unanswered. It must not call the loader.
    using FrameHook = std::function<bool(const rsicv::Frame& frame)>;
    void setFrameHook(FrameHook hook);
    // A fresh chip in the socket: everything erased, the loader waiting, the
    // frame and write counts of the knobs from 0 again.
    void newChip();
    // The loader image the chip took, by kind; 0 none.
    uint8_t loaderKind() const;
    // Started somewhere other than the checksum program: silent until the
    // power drops.
    bool silent() const;
    SparseMemory& store() { return store_; }
    // From now on the frames and bytes taken are journalled (until
    // keepJournal(false), which also empties the journal).
    void keepJournal(bool keep = true);
    // Both refuse (std::logic_error) unless the journal is kept.
    std::vector<JournalFrame> journal() const;
    // All bytes taken, noise included.
    std::vector<uint8_t> received() const;
    void clearJournal();
    uint32_t startedAt() const { return startedAt_; }

    static constexpr uint32_t kEraseBlock = 1024;

private:
    std::vector<uint8_t> answer(const rsicv::Frame& f);
    bool storeWrite(uint32_t address, std::span<const uint8_t> data, bool loaderWrite);
    // The checksum program's answer to its request in `pending_`, once whole.
    std::optional<std::vector<uint8_t>> checksumAnswer();
    bool inFlash(uint32_t address) const { return address >= map.flashBase && address - map.flashBase < map.flashSize; }
    bool inOtp(uint32_t address) const { return address >= map.otpBase && address - map.otpBase < map.otpSize; }

    enum class Mode { Loader, Checksum, Silent };
    Mode mode_ = Mode::Loader;
    int writesTaken_ = 0;
    bool loaderWrite_ = false;
    uint8_t loaderKind_ = 0;

    void requireJournal() const;

    mutable std::mutex mutex_;
    FrameHook frameHook_;
    bool keepJournal_ = false;
    std::vector<uint8_t> pending_;
    std::vector<uint8_t> received_;
    std::vector<JournalFrame> journal_;
    SparseMemory store_;
    uint32_t nextWrite_ = 0;
    uint32_t startedAt_ = 0;
    int framesTaken_ = 0;
};

}  // namespace quenlor::sim
