#pragma once
// The simulated emulator behind the link's transport seams: its HID layer,
// its driver device and the program's bench. A program that may run
// simulated links `sim_emulator_choice`, which hands the library
// `programSimulatedTransports`; QUENLOR_SIMULATE=1 then makes the USB port
// (9999), the driver device and COM 1 the bench's emulator.
#include <memory>

#include "emulink/driver_device.h"
#include "emulink/hid_transport.h"
#include "emulink/ice_transports.h"
#include "sim/emulator/emulator_bench.h"
#include "sim/emulator/emulator_sim.h"

namespace quenlor::emulink {

using sim::kSimulatedComPort;

std::shared_ptr<HidBackend> makeSimulatedHidBackend(std::shared_ptr<sim::EmulatorSim> sim);
std::shared_ptr<DriverDeviceHost> makeSimulatedDriverHost(std::shared_ptr<sim::EmulatorSim> sim);

// The program's bench, made on first use with its COM port plugged in; its
// emulator outlives the links that use it, as a real emulator outlives a
// debug session.
sim::EmulatorBench& programEmulatorBench();
std::shared_ptr<sim::EmulatorSim> simulatedEmulator();

// The program bench's transports (the COM port through the platform's COM
// paths, which the port list reads too). The bench's control follows
// QUENLOR_SIM_CONTROL: a path named there is served from this call on.
IceTransports programSimulatedTransports();

// Hands the library the bench's transports again, so the current link is
// closed and deleted as at the library's unload: the next test finds none.
void closeSimulatedLink();

}  // namespace quenlor::emulink
