/*
 * Collects the target reads that views ask for at a refresh. Add keeps one TargetRead per owner,
 * and Read fetches all their locations in one coalesced call into values_. Show then passes those
 * values to each read's callback, together with whether all of that read's locations came back.
 * Read has to run before Show for the callbacks to get fresh values.
 */
#include "ide/debug/refresh_reads.h"

#include <algorithm>
#include <set>

#include "ide/debug/ice_debugger.h"

namespace quenlor::ide {

namespace {

bool Complete(const ReadValues& values, const TargetRead& read) {
    return std::all_of(read.locations.begin(), read.locations.end(),
                       [&](const LocationRead& r) { return r.to < r.from || values.Holds(r); });
}

}  // namespace

void RefreshReads::Add(TargetRead read) {
    const auto same = std::find_if(reads_.begin(), reads_.end(),
                                   [&](const TargetRead& r) { return read.owner && r.owner == read.owner; });
    if (same != reads_.end()) *same = std::move(read);
    else reads_.push_back(std::move(read));
}

std::vector<LocationRead> RefreshReads::Wanted() const {
    std::vector<LocationRead> wanted;
    for (const TargetRead& r : reads_) wanted.insert(wanted.end(), r.locations.begin(), r.locations.end());
    return wanted;
}

void RefreshReads::Read(CIceDebugger& debugger) {
    debugger.ReadCoalesced(Wanted(), values_);
    std::set<std::string> shown;
    // A failure text is shown at most once per Read, even when several incomplete reads share it.
    for (const TargetRead& r : reads_)
        if (!r.failureText.empty() && !Complete(values_, r) && shown.insert(r.failureText).second)
            debugger.ShowError(r.failureText);
}

void RefreshReads::Show() const {
    for (const TargetRead& r : reads_)
        if (r.show) r.show(values_, Complete(values_, r));
}

}  // namespace quenlor::ide
