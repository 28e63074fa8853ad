#pragma once
// The simulated emulator behind the link's seams. QUENLOR_SIMULATE=1 makes
// the USB port (9999) and the driver device the in-process simulator.
#include <memory>

#include "emulink/driver_device.h"
#include "emulink/hid_transport.h"
#include "platform/simulation.h"
#include "sim/emulator/emulator_sim.h"

namespace quenlor::emulink {

// QUENLOR_SIMULATE=1, read in one place for every program.
using quenlor::simulationRequested;

// The COM number of the simulated emulator's serial port.
inline constexpr int kSimulatedComPort = 1;

// The process's simulated emulator; its state outlives the links that use it,
// as a real emulator outlives a debug session.
std::shared_ptr<sim::EmulatorSim> simulatedEmulator();

std::shared_ptr<HidBackend> makeSimulatedHidBackend(std::shared_ptr<sim::EmulatorSim> sim);
std::shared_ptr<DriverDeviceHost> makeSimulatedDriverHost(std::shared_ptr<sim::EmulatorSim> sim);

}  // namespace quenlor::emulink
