#pragma once
// The debug benches' link to the simulated USB emulator, opened as the IDE
// opens a real one, with the link's messages on stderr.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulink/ice_link.h"
#include "sim/emulator/testing/scoped_simulated_emulator.h"
#include "sim/emulator/emulator_sim.h"

namespace quenlor::bench {

inline std::optional<emulink::ScopedSimulatedEmulator>& simulatedEmulatorScope() {
    static std::optional<emulink::ScopedSimulatedEmulator> scope;
    return scope;
}

// False after saying why on stderr.
inline bool openSimulatedEmulator(const std::shared_ptr<sim::EmulatorSim>& sim) {
    simulatedEmulatorScope().emplace(sim, [](const std::string& text, unsigned) {
        std::fprintf(stderr, "%s\n", text.c_str());
        return emulink::kIdOk;
    });
    if (!_SetUsb(ICE_PORT_USB) || _Open(ICE_PORT_USB) != 1) {
        std::fprintf(stderr, "the simulated emulator did not open\n");
        return false;
    }
    _setMTPFlag(0);
    _Hand(1);
    _ICE_SetVer(1);
    return true;
}

// The program's words into code memory from address 0, low byte first.
inline void loadProgram(sim::EmulatorSim& sim, const std::vector<uint16_t>& words) {
    std::vector<uint8_t> bytes;
    for (uint16_t w : words) {
        bytes.push_back(static_cast<uint8_t>(w));
        bytes.push_back(static_cast<uint8_t>(w >> 8));
    }
    sim.poke(0, bytes);
}


inline void closeSimulatedEmulator() { simulatedEmulatorScope().reset(); }

}  // namespace quenlor::bench
