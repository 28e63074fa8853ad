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

// True once the number of bytes waiting unread at terminal `path` satisfies
// `settled` (opened beside its user, which keeps reading through its own
// descriptor); false after `bound`, which only catches a hang.
template <typename Settled>
bool waitForTerminalQueue(const std::string& path, std::chrono::milliseconds bound, Settled settled) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    int waiting = 0;
    bool done = false;
    while (!(done = ::ioctl(fd, FIONREAD, &waiting) == 0 && settled(waiting)) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::close(fd);
    return done;
}

// True once `count` bytes or more wait unread at terminal `path`.
inline bool waitForTerminalInput(const std::string& path, int count,
                                 std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    return waitForTerminalQueue(path, bound, [count](int waiting) { return waiting >= count; });
}

// True once terminal `path` has no unread input: its reader took what came.
inline bool waitForTerminalDrained(const std::string& path,
                                   std::chrono::milliseconds bound = std::chrono::seconds(30)) {
    return waitForTerminalQueue(path, bound, [](int waiting) { return waiting == 0; });
}

}  // namespace quenlor
