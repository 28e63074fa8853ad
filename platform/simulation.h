#pragma once
// The one switch to simulated hardware and tools: QUENLOR_SIMULATE=1. Read
// each time it is asked, so a test can set it for one scope.
#include <string>

namespace quenlor {

inline constexpr const char* kSimulateVariable = "QUENLOR_SIMULATE";

// True only when QUENLOR_SIMULATE is exactly "1".
bool simulationRequested();

// Where the simulated programmers take commands from outside the program
// (docs/testing.md): the path in QUENLOR_SIM_CONTROL; empty when unset.
inline constexpr const char* kSimControlVariable = "QUENLOR_SIM_CONTROL";
std::string simulationControlPath();

}  // namespace quenlor
