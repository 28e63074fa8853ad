#include "programmer/settings/sheet_registry.h"

#include <map>
#include <mutex>

namespace quenlor {

namespace {

struct Registry {
    std::mutex mutex;
    std::map<int, SheetRunner> runners;
};

Registry& registry() {
    static Registry r;
    return r;
}

}  // namespace

void RegisterSettingsSheet(int family, SheetRunner runner) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (runner) r.runners[family] = std::move(runner);
    else r.runners.erase(family);
}

int RunSettingsSheet(int family, SheetRequest& request, const SettingsContext& context) {
    SheetRunner runner;
    {
        // A copy: the sheet is modal, and registering meanwhile must not
        // wait for it nor pull the runner from under it.
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        const auto it = r.runners.find(family);
        if (it == r.runners.end()) return kDialogFailed;
        runner = it->second;
    }
    return runner(request, context);
}

}  // namespace quenlor
