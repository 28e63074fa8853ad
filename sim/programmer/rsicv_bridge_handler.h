#pragma once
// The programmer's bridge from HID reports to a RISC-V chip's UART, and the
// programmer-memory reports of the RISC-V download. Active only while the
// programmer was told the RISC-V family: other families' reports may have a
// non-zero last byte and are none of its business.
#include <memory>

#include "sim/programmer/rsicv_loader.h"
#include "sim/programmer/simulated_programmer.h"

namespace quenlor::sim {

inline constexpr uint8_t kRsicvFamily = 4;

class RsicvBridgeHandler final : public CommandHandler {
public:
    explicit RsicvBridgeHandler(std::shared_ptr<RsicvLoader> loader = std::make_shared<RsicvLoader>())
        : loader_(std::move(loader)) {}
    bool handle(SimulatedProgrammer& programmer, const Message& message,
                std::vector<std::vector<uint8_t>>& replies) override;

    RsicvLoader& loader() { return *loader_; }
    bool bridgeOn() const { return bridgeOn_; }
    uint32_t bridgeBaud() const { return baud_; }
    bool targetPowered() const { return powered_; }
    // The bridge answers its start command with a refusal.
    bool refuseBridge = false;

private:
    std::shared_ptr<RsicvLoader> loader_;
    bool bridgeOn_ = false;
    bool powered_ = true;
    uint32_t baud_ = 0;
};

}  // namespace quenlor::sim
