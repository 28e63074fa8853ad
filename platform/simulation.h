#pragma once
// The one switch to simulated hardware and tools: QUENLOR_SIMULATE=1. Read
// each time it is asked, so a test can set it for one scope.
namespace quenlor {

inline constexpr const char* kSimulateVariable = "QUENLOR_SIMULATE";

// True only when QUENLOR_SIMULATE is exactly "1".
bool simulationRequested();

}  // namespace quenlor
