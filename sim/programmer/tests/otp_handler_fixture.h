#pragma once
// A simulated programmer with the OTP packet handler, and one request's
// replies, for the tests of the OTP and MTP firmware.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "sim/programmer/otp_packet_handler.h"
#include "sim/programmer/simulated_programmer.h"

namespace quenlor::sim {

class OtpHandlerFixture : public ::testing::Test {
public:
    using Bytes = std::vector<uint8_t>;

protected:
    OtpHandlerFixture(ProgrammerKind kind, const char* serial, uint8_t family)
        : programmer{kind, serial, &clock}, family_(family) {}

    void SetUp() override {
        programmer.addHandler(handler);
        ASSERT_TRUE(programmer.open());
        programmer.setFamily(family_);
    }
    // The replies to one request, each cut to `bytes`.
    std::vector<Bytes> send(const Bytes& message, size_t bytes = 4) {
        Bytes report(65, 0);
        std::copy(message.begin(), message.end(), report.begin() + 1);
        EXPECT_TRUE(programmer.write(report.data(), report.size(), std::chrono::milliseconds(1000)));
        std::vector<Bytes> replies;
        for (;;) {
            Bytes reply(64, 0);
            if (programmer.read(reply.data(), reply.size(), std::chrono::milliseconds(0)) <= 0) break;
            reply.resize(bytes);
            replies.push_back(reply);
        }
        return replies;
    }

    ManualClock clock;
    SimulatedProgrammer programmer;
    std::shared_ptr<OtpPacketHandler> handler = std::make_shared<OtpPacketHandler>();

private:
    uint8_t family_;
};

}  // namespace quenlor::sim
