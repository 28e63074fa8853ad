// An OTP chip read back (service mode's Read) from a programmer whose replies
// are the fuzzer's. Input: the chip (one of the shipped ones), the burner's
// mode, the code size in words (u16), then the programmer's replies
// (scripted_programmer.h). A failed read says why, in the log or as the
// step's failure, and lights FAIL; a read that passes shows its report and
// keeps the progress within its range.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/burners/otp/otp_burner.h"
#include "programmer/core/log_output.h"
#include "programmer/core/testing/fake_main_window_services.h"
#include "programmer/core/testing/text_log_pane.h"
#include "programmer/fuzz/scripted_programmer.h"

using namespace quenlor;

namespace {

constexpr size_t kHeadBytes = 4;
constexpr const char* kChips[] = {"VX16P508", "VX16P1604", "QN14F02"};

void check(bool condition) {
    if (!condition) std::abort();
}

struct Ground {
    Ground() { CLogOutput::Instance().SetSink(&log.sink); }
    ScopedTempDir dir;
    ProfileStore profile{kCompanyKey, "vx-programmer", dir.path()};
    TextLogPane log;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeadBytes) return 0;
    static Ground g;
    ManualClock clock;
    setProcessClockForTesting(&clock);
    {
        corvix::ScopedBackend backend(
            std::make_unique<ScriptedProgrammer>(data + kHeadBytes, size - kHeadBytes, clock));
        FakeMainWindowServices window;
        COtpBurner burner(g.profile);
        burner.m_language = (data[1] & 2) ? 2052 : 1033;
        burner.m_pMainWnd = &window;
        burner.m_device = DeviceSelection::fromIndex(0);
        burner.m_strChipName = kChips[data[0] % std::size(kChips)];
        check(burner.LoadConfig(QUENLOR_DEV_DIR, true));
        burner.SetModeValue((data[1] & 1) ? kModeService : kModeRnd);
        burner.Head().head.codeSize.set(static_cast<uint16_t>(data[2] | data[3] << 8));
        g.log.history.clear();
        check(burner.Open());

        if (burner.Read(0, nullptr, 0, 0)) {
            check(!window.memoryText.empty());
            check(window.progressPos <= window.progressRange);
            check(window.optionViews.size() == ((data[1] & 1) ? 1u : 0u));
        } else {
            const std::optional<StepResult> failure = burner.TakeStepFailure();
            check(!g.log.history.empty() || (failure && !failure->text.empty()));
            check(!window.resultStates.empty() && window.resultStates.back() == kResultFail);
        }
        burner.Close();
    }
    setProcessClockForTesting(nullptr);
    return 0;
}
