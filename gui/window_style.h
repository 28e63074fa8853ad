#pragma once
// Window style bits that callers pass to the controls' Create, with the values
// the IDE's code uses.
#include <cstdint>

namespace quenlor::gui {

inline constexpr uint32_t kWsChild = 0x40000000;
inline constexpr uint32_t kWsVisible = 0x10000000;
inline constexpr uint32_t kWsVScroll = 0x00200000;
inline constexpr uint32_t kWsHScroll = 0x00100000;
inline constexpr uint32_t kWsBorder = 0x00800000;

// In-place editors and the report list.
inline constexpr uint32_t kEsLeft = 0x0000;
inline constexpr uint32_t kEsCenter = 0x0001;
inline constexpr uint32_t kEsRight = 0x0002;
inline constexpr uint32_t kEsUpperCase = 0x0008;
inline constexpr uint32_t kEsAutoHScroll = 0x0080;
inline constexpr uint32_t kLvsEditLabels = 0x0200;

}  // namespace quenlor::gui
