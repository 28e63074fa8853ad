#pragma once
// Hands work to the UI thread from plain C++ code that must not depend on
// the toolkit. The toolkit's side installs the poster when its library is
// loaded; without one (a program with no UI thread) nothing is posted.
#include <functional>

namespace quenlor {

using UiTask = std::function<void()>;
// Queues `task` on the UI thread; false when there is no UI thread to take it.
using UiPoster = std::function<bool(UiTask task)>;

void setUiPoster(UiPoster poster);
// Queues `task` on the UI thread without waiting; false when none takes it.
bool postToUi(UiTask task);

}  // namespace quenlor
