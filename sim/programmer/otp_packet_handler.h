#pragma once
// The OTP and MTP side of the programmer: the packets it answers while it was
// told family 1, 3 or 5 ("Choice"), acknowledging with 1. Block transfers
// reach the programmer's project memory (24-bit addresses) and its EEPROM
// (16-bit addresses); the code read reaches the chip model's words. The MTP
// families 3 and 5 answer the block read with acknowledge in the MTP form,
// data alone.
//
// An empty socket (the chip model not present) refuses power-on and fails
// every burn with the verdict for no chip.
//
// Per-command knobs make a reply wrong for tests: another acknowledge byte,
// no reply at all, or a reply cut short.
#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "sim/programmer/mtp_firmware.h"
#include "sim/programmer/otp_socket_chip.h"
#include "sim/programmer/otp_verdict.h"
#include "sim/programmer/simulated_programmer.h"

namespace quenlor::sim {

inline constexpr uint8_t kOtpAck = 1;

struct OtpKnob {
    enum class Kind { WrongAck, NoReply, ShortReply };
    uint8_t command = 0;
    Kind kind = Kind::NoReply;
    int skip = 0;             // matching requests answered normally first
    int count = 1;            // matching requests it hits after those
    size_t replyIndex = 0;    // which reply of the request (the data after an acknowledge is 1)
    uint8_t value = 3;        // WrongAck: the byte 0 sent; ShortReply: the length sent
};

// How the programmer burns a job it was told to start; its own checks give
// the verdicts of OtpVerdict.
struct OtpBurnBehaviour {
    std::optional<uint8_t> verdictCode;  // forces the verdict (0: burned, else the error code)
    int emptyPolls = 2;                  // verdict reads that bring nothing first; < 0: no verdict
    bool acknowledge = true;             // answers CMD_PROGRAM with 0
    std::optional<uint32_t> corruptReadAddress;  // job read-back byte flipped there
    std::optional<uint8_t> chipId;               // the chip's id; none: any trailer id fits
};

// One memory transfer as the journal shows it.
struct OtpTransfer {
    uint8_t command = 0;
    uint32_t address = 0;
    uint32_t length = 0;
    bool operator==(const OtpTransfer&) const = default;
};

// The block writes and reads of the packet set in the order written: 0x12,
// 0x13, 0x16 and 0x26 with 24-bit addresses, 0x14 and 0x15 with 16-bit ones.
std::vector<OtpTransfer> otpMemoryTraffic(const std::vector<JournalEntry>& journal);

class OtpPacketHandler final : public CommandHandler {
public:
    bool handle(SimulatedProgrammer& programmer, const Message& message,
                std::vector<std::vector<uint8_t>>& replies) override;

    // --- for tests
    void addKnob(OtpKnob knob);
    void clearKnobs();
    // Status byte of 0x04 0x02 (1: ready).
    void setStatus(uint8_t status);
    // The chip in the socket: the power-on bytes it takes (none: any) and
    // the status queries answered 0 (busy) after each power-on.
    void setSocketChip(std::optional<std::array<uint8_t, 5>> powerOnBytes, int busyQueries);
    // Only the busy queries, the power-on bytes left as they are.
    void setBusyQueries(int busyQueries);
    // The value 0x06 answers with.
    void setCounter(uint32_t counter);
    // The 32-byte blocks of 0x01, in order.
    std::vector<std::array<uint8_t, 32>> blocks() const;
    // The last power-on or feature payload (message bytes 1-8) and whether
    // the chip is powered.
    std::array<uint8_t, 8> lastPowerOn() const;
    bool powered() const;
    // Commands with no reply (the job start and the soft reset), in order.
    std::vector<uint8_t> plainCommands() const;
    void setBurnBehaviour(OtpBurnBehaviour behaviour);
    // The start key of a stand-alone programmer: burns the job a soft reset
    // armed; the verdict code, nothing when none was armed.
    std::optional<uint8_t> pressStartKey(SimulatedProgrammer& programmer);
    // Burns (total, successful) the statistics request answers.
    void setBurnCounts(uint32_t total, uint32_t successful);
    std::pair<uint32_t, uint32_t> burnCounts() const;
    // The arguments of the MTP run commands, in order.
    std::vector<uint8_t> runArguments() const;

private:
    bool answer(SimulatedProgrammer& p, const Message& m, std::vector<std::vector<uint8_t>>& out);
    void applyKnobs(uint8_t command, std::vector<std::vector<uint8_t>>& out);

    mutable std::mutex mutex_;
    std::vector<OtpKnob> knobs_;
    uint8_t status_ = 1;
    uint32_t counter_ = 0;
    std::vector<std::array<uint8_t, 32>> blocks_;
    std::array<uint8_t, 8> powerOn_{};
    OtpSocketChip socket_;
    std::vector<uint8_t> plain_;
    OtpBurnBehaviour burn_;
    bool armed_ = false;
    uint32_t total_ = 0;
    uint32_t successful_ = 0;
    MtpFirmware mtp_;

    uint8_t burnJob(SimulatedProgrammer& p);
};

}  // namespace quenlor::sim
