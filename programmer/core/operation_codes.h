#pragma once
// The operation a command starts; the runner hands it to the burner in the
// run's context. Codes 5 and 8 are unused.
#include <cstdint>

namespace quenlor {

enum OperationCode : uint8_t {
    kOpErase = 0,
    kOpBlank = 1,
    kOpDownload = 2,
    kOpProgram = 3,
    kOpVerify = 4,
    kOpRead = 6,
    kOpReadOption = 7,
    kOpAutomatic = 9,
    kOpUid = 10,
    kOpQuality = 11,
    kOpTest = 12,
};

}  // namespace quenlor
