#pragma once
// Command lines from outside the program: a FIFO at a path of the user's
// choice, read by a thread of its own. `echo 'unplug LINK' > path` is a client.
#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace quenlor::sim {

class ControlFifo {
public:
    using Handler = std::function<void(std::string_view line)>;

    ~ControlFifo();
    // Makes the FIFO (mode 0600; a FIFO of this user already there is taken
    // over, anything else refused) and starts reading. False with the reason
    // in `why`.
    bool start(const std::string& path, Handler handler, std::string& why);
    // Stops reading and removes the FIFO.
    void stop();

private:
    void serve();

    std::string path_;
    Handler handler_;
    int fifo_ = -1;
    int keepOpen_ = -1;  // our own writer: the last client closing is no end of input
    int wake_[2] = {-1, -1};
    std::thread thread_;
};

}  // namespace quenlor::sim
