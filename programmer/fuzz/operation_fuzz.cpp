// Whole operations of every family (Program, Verify, Erase, Blank Check,
// Read, Auto) through the operation runner, against a programmer that answers
// with the input (operation_harness.h). Every run ends in time with one
// verdict, last, and the controls given back; a FAIL says why, a PASS comes
// with no failure line of the runner's; progress stays within its range and
// a read within its buffer.
#include <cstddef>
#include <cstdint>

#include "programmer/fuzz/operation_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quenlor::operation_fuzz::runInput(data, size);
    return 0;
}
