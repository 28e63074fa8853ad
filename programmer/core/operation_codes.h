#pragma once
// The operation a command stores for the operation worker (the window's
// m_opCode); burners read it while they connect. Codes 5 and 8 are unused.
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
