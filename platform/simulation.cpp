#include "platform/simulation.h"

#include <cstdlib>
#include <cstring>

namespace quenlor {

bool simulationRequested() {
    const char* value = std::getenv("QUENLOR_SIMULATE");
    return value && std::strcmp(value, "1") == 0;
}

}  // namespace quenlor
