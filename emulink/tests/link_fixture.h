#pragma once
// A link over the simulated emulator on virtual time, with message boxes
// recorded instead of shown.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "emulink/ice_link.h"
#include "sim/emulator/simulated_transports.h"
#include "emulink/tamsel.h"
#include "platform/clock.h"
#include "sim/emulator/emulator_sim.h"

namespace quenlor::emulink::testing {

using Bytes = std::vector<uint8_t>;

class SimLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        setProcessClockForTesting(&clock);
        env.hid = makeSimulatedHidBackend(sim);
        env.driver = makeSimulatedDriverHost(sim);
        env.messageBox = [this](const std::string& text, unsigned type) {
            messages.emplace_back(text, type);
            return kIdOk;
        };
        env.portTimings.readPerByte = std::chrono::milliseconds(20);
        env.portTimings.readConstant = std::chrono::milliseconds(150);
        env.portTimings.write = std::chrono::milliseconds(200);
        setLinkEnvironment(env);
    }
    void TearDown() override {
        theUsbApp.reset();
        resetLinkEnvironment();
        setProcessClockForTesting(nullptr);
    }

    // The last request the emulator saw.
    Bytes lastRequest() const {
        const auto j = sim->journal();
        return j.empty() ? Bytes{} : j.back().bytes;
    }
    // A USB output report: report id 0, the request, zeros to 65 bytes.
    static Bytes report(Bytes request) {
        request.insert(request.begin(), 0);
        request.resize(65, 0);
        return request;
    }

    ManualClock clock;
    std::shared_ptr<sim::EmulatorSim> sim = std::make_shared<sim::EmulatorSim>();
    LinkEnvironment env;
    std::vector<std::pair<std::string, unsigned>> messages;
};

}  // namespace quenlor::emulink::testing
