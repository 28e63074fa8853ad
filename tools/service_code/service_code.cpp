// service_code: prints the access code of the programmer's service mode for
// this hour, from the installation's key file beside the profile. A fresh
// installation gets its key here when the programmer has not made it yet.
//
//   service_code
#include <chrono>
#include <cstdio>

#include "programmer/core/service_access_code.h"

int main(int argc, char**) {
    using namespace quenlor::service_code;
    if (argc != 1) {
        std::fprintf(stderr, "usage: service_code\n");
        return 2;
    }
    const std::string path = KeyFilePath(DefaultConfigFolder());
    KeyProblem problem = KeyProblem::None;
    const std::optional<Key> key = LoadOrCreateKey(path, &problem);
    if (!key) {
        const char* why = problem == KeyProblem::Malformed    ? "is malformed"
                          : problem == KeyProblem::NotCreated ? "could not be created"
                                                              : "cannot be read";
        std::fprintf(stderr, "service_code: the key file %s %s\n", path.c_str(), why);
        return 1;
    }
    std::printf("%s\n", CurrentCode(*key, std::chrono::system_clock::now()).c_str());
    return 0;
}
