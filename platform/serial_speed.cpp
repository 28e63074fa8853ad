/*
 * Sets an open terminal's input and output speeds to any positive rate through the kernel's
 * termios2 interface, keeping its other settings.
 */
#include "serial_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace quenlor {

bool setCustomTerminalSpeed(int fd, int baudRate) {
    termios2 t{};
    if (baudRate <= 0 || ::ioctl(fd, TCGETS2, &t) != 0) return false;
    // Setting BOTHER in place of a speed code makes the kernel use the numeric speeds below.
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD);
    t.c_cflag |= BOTHER;
    t.c_ispeed = static_cast<speed_t>(baudRate);
    t.c_ospeed = static_cast<speed_t>(baudRate);
    return ::ioctl(fd, TCSETS2, &t) == 0;
}

}  // namespace quenlor
