#pragma once
// The path of a test's fixture: QUENLOR_TEST_DATA is the source folder of the
// test's own module (the current folder when it is not set).
#include <cstdlib>
#include <string>

#include "platform/paths.h"

namespace quenlor {

inline std::string testDataPath(const std::string& relative) {
    const char* root = std::getenv("QUENLOR_TEST_DATA");
    return joinPath(root ? root : ".", relative);
}

}  // namespace quenlor
