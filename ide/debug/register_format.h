#pragma once
// The texts of the SFR and stack windows and the value an SFR edit stands
// for, without a window.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ide/model/device_info.h"

namespace quenlor::ide {

// "  0F83  " for address 0x1F83: the low twelve bits between two blanks each.
std::string SfrAddressText(uint32_t address);
// "%02X" of the low byte, as a freshly filled list shows it.
std::string SfrFillHexText(uint32_t value);
// The value's low `bitCount` bits in upper-case hexadecimal, zero-padded to
// the register's width (one digit of it).
std::string SfrHexText(const SfrInfo& sfr);
// The low `bitCount` bits as '0' and '1', most significant first.
std::string SfrBitsText(uint32_t value, int bitCount);

// The value a text typed into "Hex" or "Bin" sets; nullopt when it changes
// nothing. "Bin" is read as base 2 up to its first other character and padded
// to the width in hexadecimal; then only 2 or 4 hexadecimal digits of a
// register at least 2 digits wide make a value.
std::optional<uint32_t> ParseSfrEdit(std::string_view text, bool binColumn, int width);

// The stack window's rows: at most this many levels, whatever the device says.
inline constexpr int kStackWindowLevels = 8;
int StackWindowLevels(uint32_t stackSize);
std::string StackLevelText(int level);
std::string StackReturnText(uint32_t value);

}  // namespace quenlor::ide
