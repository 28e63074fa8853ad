#pragma once
// The chip in the socket of the OTP programmer, as a read-back meets it: it
// powers up only with the bytes it expects, answers the status query with
// busy for a number of queries after each power-on before it is ready, and
// keeps its code and option words in the programmer's chip memory, by word
// address (the option words from 0x2000), where a burned job left them.
#include <array>
#include <cstdint>
#include <optional>

namespace quenlor::sim {

class OtpSocketChip {
public:
    // The five power-on bytes it takes; none: any.
    void expectPowerOn(std::optional<std::array<uint8_t, 5>> bytes) { expected_ = bytes; }
    // Status queries answered busy after each power-on.
    void setBusyQueries(int queries) { busyQueries_ = queries; }

    // False, and the chip stays off, for bytes it does not expect.
    bool powerOn(const uint8_t* bytes5);
    void powerOff() { powered_ = false; }
    bool powered() const { return powered_; }
    // One status query: true while the chip powers up.
    bool busy();

private:
    std::optional<std::array<uint8_t, 5>> expected_;
    int busyQueries_ = 0;
    int busyLeft_ = 0;
    bool powered_ = false;
};

}  // namespace quenlor::sim
