#pragma once
// How a build reaches the window around it: lines for the "Build" page and
// message boxes. The main frame serves both. Either may be called from the
// build worker: lines are appended at once, a message box runs on the UI
// thread while the worker waits for it.
#include <string>

#include "ide/model/model_host.h"

namespace quenlor::ide {

class BuildOutput {
public:
    virtual ~BuildOutput() = default;
    virtual void PrintBuildLine(const std::string& text) = 0;
};

class BuildMessages {
public:
    virtual ~BuildMessages() = default;
    virtual void ShowBuildMessage(const std::string& text, MessageIcon icon) = 0;
};

}  // namespace quenlor::ide
