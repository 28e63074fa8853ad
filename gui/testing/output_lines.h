#pragma once
// The lines an output window holds, read under its lock, for tests that check
// what a page shows while a worker may still append.
#include <string>
#include <vector>

#include "gui/output_wnd.h"

namespace quenlor::gui::testing {

inline std::vector<std::string> outputLines(const COutputWnd& page) {
    auto lock = page.LockLines();
    std::vector<std::string> lines;
    for (const OutputLine& line : page.m_arrLines) lines.emplace_back(line.pszText);
    return lines;
}

}  // namespace quenlor::gui::testing
