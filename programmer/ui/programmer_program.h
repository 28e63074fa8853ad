#pragma once
// The program as main runs it. The start-up tests build exactly this.
#include "platform/file_io.h"
#include "programmer/ui/programmer_app.h"
#include "programmer/ui/qt_settings_dialogs.h"

namespace quenlor {

struct ProgrammerProgram {
    // A save past the file-size limit fails with its reason instead of
    // killing the program.
    struct FileSizeLimit {
        FileSizeLimit() { ignoreFileSizeLimitSignal(); }
    } fileSizeLimit;
    CProgrammerApp app{MakeQtSettingsDialogs};
};

}  // namespace quenlor
