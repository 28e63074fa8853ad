// Linked as an object into the programs and tests that may run simulated, so
// QUENLOR_SIMULATE=1 finds the simulated bench there; the hardware library and
// the product's libraries never link the simulator.
#include "sim/programmer/simulated_backend.h"

namespace {

const bool chosen = (corvix::setSimulatedBackendMaker(&corvix::makeProgramSimulatedBackend), true);

}  // namespace
