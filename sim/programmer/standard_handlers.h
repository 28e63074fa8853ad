#pragma once
// The handlers every simulated programmer starts with: the ASCII command words,
// the information-memory byte commands, the library's chip and programmer-memory
// commands over the default chip model, and the boot loader.
#include <memory>
#include <vector>

#include "sim/programmer/simulated_programmer.h"

namespace quenlor::sim {

std::vector<std::shared_ptr<CommandHandler>> standardHandlers();

}  // namespace quenlor::sim
