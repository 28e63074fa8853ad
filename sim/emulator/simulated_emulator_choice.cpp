// Linked as an object into the programs and tests that may run simulated, so
// QUENLOR_SIMULATE=1 finds the simulated emulator there; the emulator link
// library never links the simulator.
#include "platform/simulation.h"
#include "sim/emulator/simulated_transports.h"

namespace {

const bool chosen = [] {
    quenlor::emulink::setSimulatedTransportsMaker(&quenlor::emulink::programSimulatedTransports);
    // A program started simulated has its bench from the start, so its
    // control FIFO is there before any project opens.
    if (quenlor::simulationRequested()) quenlor::emulink::programSimulatedTransports();
    return true;
}();

}  // namespace
