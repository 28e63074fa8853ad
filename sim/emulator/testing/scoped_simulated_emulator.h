#pragma once
// For tests and benches: while it lives, QUENLOR_SIMULATE=1 and every new link
// reaches this emulator over USB, through the library's seam as a program's
// simulated emulator does; the link's message boxes go to `messageBox`.
// Going, it deletes the link and leaves neither behind.
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "emulink/ice_transports.h"
#include "emulink/tamsel.h"
#include "platform/simulation.h"
#include "platform/testing/scoped_env.h"
#include "sim/emulator/simulated_transports.h"

namespace quenlor::emulink {

class ScopedSimulatedEmulator {
public:
    using MessageBox = std::function<int(const std::string& text, unsigned type)>;

    explicit ScopedSimulatedEmulator(std::shared_ptr<sim::EmulatorSim> emulator, MessageBox messageBox = {})
        : messageBox_(std::move(messageBox)) {
        setSimulatedTransportsMaker([emulator] { return IceTransports{makeSimulatedHidBackend(emulator), {}, {}}; });
        if (messageBox_)
            _SetIceMessageBoxHook(
                [](const char* text, unsigned type, void* self) {
                    return static_cast<ScopedSimulatedEmulator*>(self)->messageBox_(text, type);
                },
                this);
    }
    ~ScopedSimulatedEmulator() {
        setSimulatedTransportsMaker(nullptr);
        if (messageBox_) _SetIceMessageBoxHook(nullptr, nullptr);
    }
    ScopedSimulatedEmulator(const ScopedSimulatedEmulator&) = delete;
    ScopedSimulatedEmulator& operator=(const ScopedSimulatedEmulator&) = delete;

private:
    ScopedEnv simulate_{kSimulateVariable, "1"};
    MessageBox messageBox_;
};

}  // namespace quenlor::emulink
