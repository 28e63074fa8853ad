#pragma once
// The program as main runs it. The start-up tests build exactly this.
#include "programmer/ui/programmer_app.h"

namespace quenlor {

struct ProgrammerProgram {
    CProgrammerApp app;
};

}  // namespace quenlor
