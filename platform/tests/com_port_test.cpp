/*
 * Checks the mapping between port numbers and device paths. Number n maps to /dev/ttyACM(n-1) in
 * both directions, and an override sends one number to another path until it is cleared.
 */
#include <gtest/gtest.h>

#include "platform/com_port.h"

using namespace quenlor;

TEST(ComPort, NumbersAndPathsBothWays) {
    const struct {
        int number;
        const char* path;
    } cases[] = {{1, "/dev/ttyACM0"}, {2, "/dev/ttyACM1"}, {12, "/dev/ttyACM11"}};
    for (const auto& c : cases) {
        EXPECT_EQ(comPortPath(c.number), c.path);
        EXPECT_EQ(comPortNumber(c.path), c.number);
    }
    // Numbers below 1 have no path.
    EXPECT_EQ(comPortPath(0), "");
    EXPECT_EQ(comPortPath(-3), "");
    // Each of these is refused: another device name, no digits, a sign, trailing text, a relative
    // path or an empty one. The last two numeric cases would be numbers past the range of int, for
    // example 2147483647 + 1.
    for (const char* other : {"/dev/ttyUSB0", "/dev/ttyACM", "/dev/ttyACM-1", "/dev/ttyACM1x", "/dev/ttyACM+1",
                              "/dev/ttyACM2147483647", "/dev/ttyACM99999999999", "ttyACM0", ""})
        EXPECT_EQ(comPortNumber(other), std::nullopt) << other;
}

TEST(ComPort, OverrideMapsOneNumberUntilCleared) {
    setComPortOverride(1, "/dev/pts/7");
    EXPECT_EQ(comPortPath(1), "/dev/pts/7");
    EXPECT_EQ(comPortNumber("/dev/pts/7"), 1);
    // Other numbers keep the default mapping while the override holds.
    EXPECT_EQ(comPortPath(2), "/dev/ttyACM1");
    clearComPortOverride(1);
    EXPECT_EQ(comPortPath(1), "/dev/ttyACM0");
    EXPECT_EQ(comPortNumber("/dev/pts/7"), std::nullopt);
}
