#pragma once
// Whether the user asked for the simulated hardware instead of real devices:
// QUENLOR_SIMULATE=1 and nothing else. Every program and library asks here.
namespace quenlor {

bool simulationRequested();

}  // namespace quenlor
