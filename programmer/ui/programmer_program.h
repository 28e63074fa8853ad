#pragma once
// The program as main runs it: the settings dialogs installed for as long as
// the application object lives. The start-up tests build exactly this.
#include "platform/file_io.h"
#include "programmer/settings/qt_settings_dialogs.h"
#include "programmer/ui/programmer_app.h"

namespace quenlor {

struct ProgrammerProgram {
    // A save past the file-size limit fails with its reason instead of
    // killing the program.
    struct FileSizeLimit {
        FileSizeLimit() { ignoreFileSizeLimitSignal(); }
    } fileSizeLimit;
    // Takes the UI language that start-up sets from the profile.
    ScopedQtSettingsDialogs dialogs;
    CProgrammerApp app;
};

}  // namespace quenlor
