/*
 * Makes or takes over a named pipe at a given path and runs a thread that reads newline-ended
 * lines from it. Each non-blank, non-comment line goes to the handler, and the handler's answer
 * goes to standard error. start opens the read end nonblocking plus a write end of its own, so
 * clients closing never leave the reader at end of input. A pipe that the thread also polls lets
 * stop wake it, and stop joins the thread before closing any descriptor, since serve uses them
 * without a lock.
 */
#include "sim/control/control_fifo.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quenlor::sim {

namespace {

// A line longer than any command is dropped whole.
constexpr size_t kLongestLine = 1024;

// A second call closes nothing, because the descriptor is left at -1.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

// Joining here keeps the handler from running once the object is gone.
ControlFifo::~ControlFifo() { stop(); }

// Any earlier reading is torn down first. On failure every descriptor opened so far is closed. The
// path is removed only when this call made the FIFO, so an existing FIFO that fails the checks
// stays in place.
bool ControlFifo::start(const std::string& path, Handler handler, std::string& why) {
    stop();
    bool made = false;
    auto fail = [&](const std::string& what) {
        why = what;
        closeFd(fifo_);
        closeFd(keepOpen_);
        closeFd(wake_[0]);
        closeFd(wake_[1]);
        if (made) ::unlink(path.c_str());
        return false;
    };
    if (path.empty()) return fail("no path");
    // EEXIST is no error here: whatever already stands at the path is opened and checked below.
    made = ::mkfifo(path.c_str(), 0600) == 0;
    if (!made && errno != EEXIST) return fail("cannot make the FIFO " + path + ": " + std::strerror(errno));
    // Whatever is at the path now must be a FIFO of ours: never a link, a
    // file or another user's FIFO.
    fifo_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fifo_ < 0) return fail("cannot open " + path + ": " + std::strerror(errno));
    struct stat st{};
    if (::fstat(fifo_, &st) != 0 || !S_ISFIFO(st.st_mode) || st.st_uid != ::geteuid())
        return fail(path + " is not a FIFO of this user");
    // Any group or other permission bits are cleared, so an adopted FIFO also ends up at 0600.
    if ((st.st_mode & 077) != 0 && ::fchmod(fifo_, 0600) != 0)
        return fail("cannot make " + path + " private: " + std::strerror(errno));
    // Opening a FIFO's write end nonblocking needs a reader already open, which fifo_ is. Holding
    // this writer means the last client's close does not make poll report a hangup over and over.
    keepOpen_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (keepOpen_ < 0) return fail("cannot open " + path + ": " + std::strerror(errno));
    if (::pipe2(wake_, O_CLOEXEC) != 0) return fail(std::string("no pipe: ") + std::strerror(errno));
    path_ = path;
    handler_ = std::move(handler);
    // The thread starts only after every field it reads is set.
    thread_ = std::thread([this] { serve(); });
    return true;
}

// Any byte on the wake pipe ends serve, and the write is retried only on EINTR. The path is
// unlinked even when start took over an existing FIFO.
void ControlFifo::stop() {
    if (thread_.joinable()) {
        const char stopByte = 0;
        while (::write(wake_[1], &stopByte, 1) < 0 && errno == EINTR) {
        }
        thread_.join();
    }
    closeFd(wake_[0]);
    closeFd(wake_[1]);
    closeFd(keepOpen_);
    closeFd(fifo_);
    if (!path_.empty()) ::unlink(path_.c_str());
    path_.clear();
}

// Bytes are gathered across reads until a newline, so a line may arrive in pieces, and text after
// the last newline waits for more. Once a line passes kLongestLine bytes, the whole line is
// dropped with a notice when its newline comes. A failed poll other than EINTR ends the thread.
void ControlFifo::serve() {
    std::string line;
    bool overlong = false;
    char chunk[512];
    for (;;) {
        pollfd p[2] = {{fifo_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The wake pipe is checked first, so stop wins even while input is waiting.
        if (p[1].revents) return;
        if (!(p[0].revents & POLLIN)) continue;
        const ssize_t n = ::read(fifo_, chunk, sizeof chunk);
        if (n <= 0) continue;
        for (ssize_t i = 0; i < n; ++i) {
            if (chunk[i] != '\n') {
                if (line.size() < kLongestLine) line.push_back(chunk[i]);
                else overlong = true;
                continue;
            }
            if (overlong)
                std::fprintf(stderr, "simulation control: a line longer than %zu bytes was dropped\n", kLongestLine);
            else
                take(line);
            line.clear();
            overlong = false;
        }
    }
}

// Trailing CR, blanks and tabs are cut, but leading blanks stay in what the handler receives.
// served_ rises only after the handler returns, so a client that sees it rise knows its line was
// applied. An empty answer prints nothing.
void ControlFifo::take(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == '#') return;
    const std::string answer = handler_(line);
    if (!answer.empty())
        std::fprintf(stderr, "simulation control: %.*s: %s\n", static_cast<int>(line.size()), line.data(),
                     answer.c_str());
    ++served_;
}

}  // namespace quenlor::sim
