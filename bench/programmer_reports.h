#pragma once
// The reports a programmer bench counts on the simulated probe's journal.
#include "sim/programmer/simulated_programmer.h"

namespace quenlor::bench {

struct Count {
    long out = 0, in = 0;
};

// From here on the probe journals its reports, from an empty journal.
inline void startCounting(sim::SimulatedProgrammer& probe) {
    probe.keepJournal();
    probe.clearJournal();
}

// Reports written and read that went through since startCounting.
inline Count reports(const sim::SimulatedProgrammer& probe) {
    Count c;
    for (const auto& e : probe.journal()) {
        if (!e.ok) continue;
        if (e.kind == sim::JournalEntry::Kind::Write) ++c.out;
        else ++c.in;
    }
    return c;
}

}  // namespace quenlor::bench
