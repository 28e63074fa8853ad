#pragma once
#include <string>
#include <vector>

namespace quenlor::sim::toolchain {

// The stand-in C compiler driver, run in the current folder with argv[1]
// onwards. Returns the exit code: 0 when it compiled without errors.
int runVxpicc(const std::vector<std::string>& arguments);

}  // namespace quenlor::sim::toolchain
