// The outside tools' logs and the linker's map file on arbitrary text. The
// first byte picks the reader (C compiler log, plain or verbose; assembler
// tools' log; map file, with or without C files) and the rest is the file.
// Counts never go below zero, the runtime routines stay within their bound,
// and every line printed is one line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ide/build/build_log.h"
#include "ide/build/map_summary.h"
#include "ide/model/device_info.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/temp_files.h"

using namespace quenlor;
using namespace quenlor::ide;

namespace {

struct Lines final : BuildOutput {
    void PrintBuildLine(const std::string& text) override {
        if (text.find('\n') != std::string::npos && text.find('\n') + 1 != text.size()) std::abort();
    }
};

struct Setup {
    ScopedTempDir dir{"fuzz"};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup;
    if (size == 0) return 0;
    const uint8_t choice = data[0];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    Lines out;
    BuildCounts counts;
    switch (choice % 3) {
        case 0: {
            const std::string path = joinPath(setup.dir.path(), "log.txt");
            if (!writeFileAtomically(path, text)) std::abort();
            ParseCompilerOutput(path, (choice & 8) != 0, 0x20, counts, out);
            break;
        }
        case 1: {
            const std::string path = joinPath(setup.dir.path(), "tools.err");
            if (!writeFileAtomically(path, text)) std::abort();
            ParseToolOutput(path, counts, out);
            break;
        }
        default: {
            if (!writeFileAtomically(joinPath(setup.dir.path(), "demo.map"), text)) std::abort();
            CDeviceInfo device;
            device.hasCFiles = (choice & 8) != 0;
            RuntimeRoutines routines;
            PrintMemorySummary(setup.dir.path(), "demo", device, 0xBEEF, routines, out);
            if (routines.helpers.size() > kMaxRuntimeHelpers) std::abort();
            break;
        }
    }
    if (counts.errors < 0 || counts.warnings < 0) std::abort();
    return 0;
}
