/*
 * Serves the model over a pseudo-terminal. start opens the master and keeps a slave descriptor
 * open, then starts one thread. That thread polls the master, passes each chunk it reads to the
 * model and writes the replies back in order, each after its delay. stop sets the flag and joins
 * the thread before it closes both descriptors.
 */
#include "sim/pty/pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace quenlor::sim {

PtyServer::~PtyServer() { stop(); }

bool PtyServer::start() {
    // A second start while the master is open keeps the server that is already running.
    if (master_ >= 0) return true;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return false;
    char name[128];
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        ::close(master);
        return false;
    }
    termios t{};
    // Raw mode makes the terminal pass bytes unchanged and stops it from echoing them.
    if (::tcgetattr(master, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(master, TCSANOW, &t);
    }
    slaveKeeper_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveKeeper_ < 0) {
        ::close(master);
        return false;
    }
    master_ = master;
    slavePath_ = name;
    stop_ = false;
    thread_ = std::thread([this] { serve(); });
    return true;
}

void PtyServer::stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (slaveKeeper_ >= 0) ::close(slaveKeeper_);
    if (master_ >= 0) ::close(master_);
    slaveKeeper_ = master_ = -1;
}

void PtyServer::serve() {
    uint8_t chunk[512];
    while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        // The 20 ms timeout bounds how long stop waits for the loop to see the flag.
        const int r = ::poll(&p, 1, 20);
        if (r <= 0 || !(p.revents & POLLIN)) continue;
        const ssize_t n = ::read(master_, chunk, sizeof chunk);
        if (n <= 0) continue;
        for (const auto& reply : model_.received(std::span<const uint8_t>(chunk, static_cast<size_t>(n)))) {
            if (reply.delay.count() > 0) std::this_thread::sleep_for(reply.delay);
            size_t done = 0;
            while (done < reply.bytes.size() && !stop_) {
                const ssize_t w = ::write(master_, reply.bytes.data() + done, reply.bytes.size() - done);
                if (w > 0) {
                    done += static_cast<size_t>(w);
                } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
                    break;
                }
            }
        }
    }
}

}  // namespace quenlor::sim
