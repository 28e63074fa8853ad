#pragma once
// Waits until bytes sent into a pseudo-terminal have reached the terminal's
// input queue, where its reader finds them. A pseudo-terminal hands bytes on
// from a kernel worker, later on a busy machine: a test waits for them here
// instead of sleeping.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace quenlor {

// True once `count` bytes or more wait unread at terminal `path` (opened
// beside its user, which keeps reading through its own descriptor); false
// after `bound`, which only catches a hang.
inline bool waitForTerminalInput(const std::string& path, int count,
                                 std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int waiting = 0;
    bool arrived = false;
    while (!(arrived = ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting >= count) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::close(fd);
    return arrived;
}

// True once terminal `path` has no unread input: its reader took what came.
inline bool waitForTerminalDrained(const std::string& path,
                                   std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int waiting = 0;
    bool drained = false;
    while (!(drained = ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting == 0) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::close(fd);
    return drained;
}

}  // namespace quenlor
