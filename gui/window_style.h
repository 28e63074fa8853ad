#pragma once
// Window style bits that callers pass to the controls' Create, with the values
// the IDE's code uses.
#include <cstdint>

namespace quenlor::gui {

inline constexpr uint32_t kWsChild = 0x40000000;
inline constexpr uint32_t kWsVisible = 0x10000000;
inline constexpr uint32_t kWsVScroll = 0x00200000;
inline constexpr uint32_t kWsHScroll = 0x00100000;

}  // namespace quenlor::gui
