/*
 * Reads the simulation variables from the environment on every call, with nothing cached.
 */
#include "platform/simulation.h"

#include <cstdlib>
#include <cstring>

namespace quenlor {

bool simulationRequested() {
    const char* value = std::getenv(kSimulateVariable);
    // Any other value, such as "0" or "true", leaves simulation off.
    return value && std::strcmp(value, "1") == 0;
}

std::string simulationControlPath() {
    const char* value = std::getenv(kSimControlVariable);
    return value ? value : "";
}

}  // namespace quenlor
