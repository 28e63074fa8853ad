#pragma once
// Ratios of ours to an anchor taken pair by pair. The two sides of a pair run
// one after the other, so a change of machine load between pairs hits both
// alike; the figure is the median of the pairs' ratios, and their spread
// shows how far a single draw strays.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace quenlor::bench {

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

class PairedRatio {
public:
    // One pair's ratio, numerator / denominator (ours / the anchor, or the
    // other way round where the bench prints the anchor over ours). A pair
    // with a side that failed (a negative time) or took no time counts for
    // nothing.
    void add(double numerator, double denominator) {
        if (numerator > 0 && denominator > 0) ratios_.push_back(numerator / denominator);
    }
    size_t pairs() const { return ratios_.size(); }
    double median() const { return bench::median(ratios_); }
    // "1.14 (median of 15 pairs, 1.02 to 1.30)", with `digits` decimals.
    std::string text(int digits = 2) const {
        if (ratios_.empty()) return "not measured (no pair where both sides ran)";
        const auto [low, high] = std::minmax_element(ratios_.begin(), ratios_.end());
        char line[128];
        std::snprintf(line, sizeof line, "%.*f (median of %zu pair%s, %.*f to %.*f)", digits, median(),
                      ratios_.size(), ratios_.size() == 1 ? "" : "s", digits, *low, digits, *high);
        return line;
    }

private:
    std::vector<double> ratios_;
};

// Runs the two sides of pair number `pair` one after the other, ours first
// in even pairs and the anchor first in odd ones: neither side always pays
// for what the other left behind (a cold cache, a full allocator).
template <class Ours, class Anchor>
void runPair(int pair, Ours&& ours, Anchor&& anchor) {
    if (pair % 2 == 0) {
        ours();
        anchor();
    } else {
        anchor();
        ours();
    }
}

}  // namespace quenlor::bench
