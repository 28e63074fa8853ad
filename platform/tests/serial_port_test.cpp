#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "platform/serial_port.h"
#include "platform/testing/terminal_input.h"

using namespace quenlor;
using namespace std::chrono_literals;

// A pseudo-terminal stands in for a serial device.
class PtyPair {
public:
    PtyPair() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
        char name[128];
        if (::ptsname_r(master, name, sizeof name) == 0) slave = name;
        termios t{};
        ::tcgetattr(master, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(master, TCSANOW, &t);
    }
    ~PtyPair() {
        if (master >= 0) ::close(master);
    }
    int master = -1;
    std::string slave;
};

TEST(SerialPort, DrivesAPseudoTerminal) {
    PtyPair pty;
    ASSERT_FALSE(pty.slave.empty());
    SerialPort port;
    ASSERT_TRUE(port.open(pty.slave, 115200)) << port.lastError();
    const uint8_t out[3] = {0x02, 0x0D, 0x0A};  // raw: no line-end translation
    ASSERT_TRUE(port.write(out, 3, 200ms));
    uint8_t seen[8] = {0};
    ASSERT_EQ(::read(pty.master, seen, sizeof seen), 3);
    EXPECT_EQ(seen[1], 0x0D);
    EXPECT_EQ(seen[2], 0x0A);

    ASSERT_EQ(::write(pty.master, "\x11\x22", 2), 2);
    ASSERT_TRUE(waitForTerminalInput(pty.slave, 2));
    uint8_t in[4] = {0};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.read(in, 4, 80ms), 2u);  // short on time-out, and says so
    EXPECT_GE(std::chrono::steady_clock::now() - start, 80ms);
    EXPECT_EQ(in[1], 0x22);

    ASSERT_EQ(::write(pty.master, "\x33", 1), 1);
    ASSERT_TRUE(waitForTerminalInput(pty.slave, 1));
    port.flushInput();
    EXPECT_EQ(port.read(in, 1, 30ms), 0u);
    port.close();
    EXPECT_FALSE(port.isOpen());
}

TEST(SerialPort, RefusesWhatIsNotATerminal) {
    SerialPort port;
    EXPECT_FALSE(port.open("/dev/null", 115200));
    EXPECT_FALSE(port.open("/nonexistent/tty", 115200));
    EXPECT_FALSE(port.isOpen());
    uint8_t b = 0;
    EXPECT_FALSE(port.write(&b, 1, 10ms));
    EXPECT_EQ(port.read(&b, 1, 10ms), 0u);
}

TEST(SerialPort, OpensAPseudoTerminalAtACustomSpeed) {
    PtyPair pty;
    ASSERT_FALSE(pty.slave.empty());
    SerialPort port;
    ASSERT_TRUE(port.open(pty.slave, 256000)) << port.lastError();
    const uint8_t out[2] = {0xD4, 0xC3};
    ASSERT_TRUE(port.write(out, 2, 200ms));
    uint8_t seen[4] = {0};
    EXPECT_EQ(::read(pty.master, seen, sizeof seen), 2);
    EXPECT_FALSE(port.open(pty.slave, 0));
}

TEST(SerialPort, ReadUpToEndsOnAQuietLineAndWaitsForALongReply) {
    PtyPair pty;
    ASSERT_FALSE(pty.slave.empty());
    SerialPort port;
    ASSERT_TRUE(port.open(pty.slave, 256000)) << port.lastError();
    uint8_t in[64] = {0};

    // A short reply: ends after the gap, long before the time-out.
    ASSERT_EQ(::write(pty.master, "\x01\x02\x03", 3), 3);
    ASSERT_TRUE(waitForTerminalInput(pty.slave, 3));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.readUpTo(in, sizeof in, 30s, 50ms), 3u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(in[2], 0x03);

    // A reply that starts later than the gap: the gap only counts after the first byte.
    start = std::chrono::steady_clock::now();
    std::thread late([&] {
        std::this_thread::sleep_for(150ms);
        (void)!::write(pty.master, "\x0A\x0B\x0C", 3);
    });
    EXPECT_EQ(port.readUpTo(in, 3, 30s, 50ms), 3u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
    EXPECT_EQ(in[2], 0x0C);
    late.join();

    // A reply in two parts within the gap is one reply: the second part goes
    // once the read has taken the first.
    ASSERT_EQ(::write(pty.master, "\x1A\x1B", 2), 2);
    ASSERT_TRUE(waitForTerminalInput(pty.slave, 2));
    std::thread rest([&] {
        if (waitForTerminalDrained(pty.slave)) (void)!::write(pty.master, "\x1C", 1);
    });
    EXPECT_EQ(port.readUpTo(in, 3, 30s, 5s), 3u);
    EXPECT_EQ(in[2], 0x1C);
    rest.join();

    // A full count ends at once; silence ends at the time-out with nothing.
    ASSERT_EQ(::write(pty.master, "\x21\x22", 2), 2);
    EXPECT_EQ(port.readUpTo(in, 2, 30s, 500ms), 2u);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.readUpTo(in, 4, 60ms, 10ms), 0u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
}

// The other end closing ends every read at once, with what came before it;
// a read does not sit out its time-out on a port that is gone.
TEST(SerialPort, AReadOnAPortThatHungUpEndsAtOnce) {
    struct Case {
        const char* name;
        std::function<size_t(SerialPort&, uint8_t*)> read;
    };
    const Case cases[] = {
        {"read", [](SerialPort& p, uint8_t* in) { return p.read(in, 8, 30s); }},
        {"read up to", [](SerialPort& p, uint8_t* in) { return p.readUpTo(in, 8, 30s, 20s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyPair pty;
        ASSERT_FALSE(pty.slave.empty());
        SerialPort port;
        ASSERT_TRUE(port.open(pty.slave, 115200)) << port.lastError();
        ASSERT_EQ(::write(pty.master, "\x41\x42", 2), 2);
        ASSERT_TRUE(waitForTerminalInput(pty.slave, 2));
        ::close(std::exchange(pty.master, -1));
        uint8_t in[8] = {0};
        auto start = std::chrono::steady_clock::now();
        EXPECT_LE(c.read(port, in), 2u);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
        EXPECT_TRUE(port.hungUp());
        EXPECT_FALSE(port.lastError().empty());
        // And so does every later one.
        start = std::chrono::steady_clock::now();
        EXPECT_EQ(c.read(port, in), 0u);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    }
}
