#pragma once
// Command lines from outside the program: a FIFO at a path of the user's
// choice, read by a thread of its own. `echo 'unplug LINK' > path` is a client.
// Every simulator's control takes its lines this way and answers each on the
// standard error.
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace quenlor::sim {

class ControlFifo {
public:
    // Applies one command line; what it did, or why it did nothing.
    using Handler = std::function<std::string(std::string_view line)>;

    ~ControlFifo();
    // Makes the FIFO (mode 0600; a FIFO of this user already there is taken
    // over, anything else refused) and starts reading. Empty lines and lines
    // starting with '#' are skipped; every other line goes to `handler` and
    // its answer to the standard error. False with the reason in `why`.
    bool start(const std::string& path, Handler handler, std::string& why);
    // Stops reading and removes the FIFO.
    void stop();
    // Lines handed to the handler so far (a client can wait for its line).
    size_t served() const { return served_.load(); }

private:
    void serve();
    void take(std::string_view line);

    std::string path_;
    Handler handler_;
    int fifo_ = -1;
    int keepOpen_ = -1;  // our own writer: the last client closing is no end of input
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::atomic<size_t> served_{0};
};

}  // namespace quenlor::sim
