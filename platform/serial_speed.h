#pragma once
// Kept apart from serial_port.cpp: the kernel's termios2 header cannot share
// a translation unit with the C library's <termios.h>.
namespace quenlor {

// Sets both speeds of an open terminal to `baudRate` exactly.
bool setCustomTerminalSpeed(int fd, int baudRate);

}  // namespace quenlor
