#include "programmer/settings/sheet_registry.h"

#include <optional>

#include "platform/keyed_registry.h"

namespace quenlor {

namespace {

KeyedRegistry<int, SheetRunner>& runners() {
    static KeyedRegistry<int, SheetRunner> r;
    return r;
}

}  // namespace

void RegisterSettingsSheet(int family, SheetRunner runner) {
    if (runner) runners().set(family, std::move(runner));
    else runners().erase(family);
}

int RunSettingsSheet(int family, SheetRequest& request, const SettingsContext& context) {
    // A copy: the sheet is modal, and registering meanwhile must not wait for
    // it nor pull the runner from under it.
    const std::optional<SheetRunner> runner = runners().find(family);
    return runner ? (*runner)(request, context) : kDialogFailed;
}

}  // namespace quenlor
