#pragma once
// One operation or download as the window's workers start it: through the
// operation runner, in English, with the firmware check that takes any
// firmware version.
#include <cstdint>
#include <vector>

#include "programmer/core/burner.h"
#include "programmer/core/operation_codes.h"
#include "programmer/core/operation_runner.h"
#include "programmer/core/testing/recording_operation_events.h"

namespace quenlor {

// Not an operation code: the Download button.
inline constexpr uint8_t kDownloadButton = 0xFF;

inline bool runAsTheWindow(CBurner& burner, OperationEvents& events, uint8_t code, std::vector<uint8_t>& readBuffer) {
    OperationContext context;
    context.firmware.checkVersion = false;
    context.readBuffer = readBuffer.data();
    context.readBufferSize = readBuffer.size();
    context.langId = 1033;
    // The read fields as the window would hand them over.
    if (const auto* recording = dynamic_cast<const RecordingOperationEvents*>(&events))
        if (MainWindowServices* window = recording->window()) {
            context.readFields = {window->AddressText(), window->SizeText(), window->DataWidthIndex()};
            context.programmerPath = [window] { return window->Port().GetSelectedPath(); };
        }
    OperationRunner runner(burner, events, std::move(context));
    return code == kDownloadButton ? runner.RunDownload() : runner.RunOperation(code);
}

}  // namespace quenlor
