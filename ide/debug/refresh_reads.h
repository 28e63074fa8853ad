#pragma once
// The reads of the windows refreshed together: each window says which target
// locations it shows, the union is read once where the emulator is talked to
// (neighbours sharing a request only over general-purpose RAM), and every
// window takes its values from that one read. Plain C++.
#include <functional>
#include <string>
#include <vector>

#include "ide/debug/debug_view_reads.h"

namespace quenlor::ide {

class CIceDebugger;

// What one window reads of the target and what it does with the values.
struct TargetRead {
    // The window: a later read of the same one in a refresh replaces its earlier one.
    const void* owner = nullptr;
    std::vector<LocationRead> locations;
    // The engine's text when any of the locations cannot be read, shown once
    // per refresh where the emulator is talked to; empty: none.
    std::string failureText;
    // On the window's thread: the values read, and whether every location was.
    std::function<void(const ReadValues& values, bool complete)> show;
};

class RefreshReads {
public:
    void Add(TargetRead read);
    bool empty() const { return reads_.empty(); }
    // Every location asked for, in the order the windows asked.
    std::vector<LocationRead> Wanted() const;
    // Where the emulator is talked to.
    void Read(CIceDebugger& debugger);
    // On the window's thread, in the order the windows asked.
    void Show() const;

private:
    std::vector<TargetRead> reads_;
    ReadValues values_;
};

}  // namespace quenlor::ide
