#pragma once
// The road of one chip operation, one download and the firmware update on
// the worker thread, in one place for every family: the firmware check, the
// connection, the family's operation, the end line, PASS or FAIL, the link
// closed and the controls given back. The runner knows no window: it reports
// through OperationEvents, which the main window renders and tests record.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "programmer/core/burner.h"
#include "programmer/core/firmware_check.h"
#include "programmer/core/log_output.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/operation_codes.h"
#include "programmer/core/run_context.h"

namespace quenlor {

// What a run tells whoever shows it. Called on the worker thread, in the
// order things happen; every log entry reaches the pane before the verdict,
// and none may make the worker wait.
class OperationEvents {
public:
    virtual ~OperationEvents() = default;
    // An entry of the log: the run's own and what the burner writes through
    // CLogOutput while the run lasts.
    virtual void Log(const LogEntry& entry) = 0;
    // One time-stamped line of the run's own.
    virtual void LogLine(const std::string& text) { Log(CLogOutput::Entry(1, text)); }
    // Why a step failed, told once per failure; the user reads its text.
    virtual void StepFailed(const StepResult& failure) { LogLine(failure.text); }
    // The one way a run tells a failed step: its text, then on a line of its
    // own the link's part in it, when the link is the cause, in the language
    // `langId`, then what it left behind, if anything.
    void TellStepFailure(const StepResult& failure, int langId);
    // The link's part in a failure just told, on a line of its own (naming
    // the serial port `via` the request went through, if any); nothing when
    // the link did its part.
    void TellCause(StepCause cause, int langId, const std::string& via = {});
    // The progress bar's range, 0 to `steps`; a position the run sets
    // later counts within it.
    virtual void ProgressRange(int steps) = 0;
    // The progress bar's position (kProgressToEnd: the top of its range);
    // the sink must not make the worker wait.
    virtual void Progress(int position) = 0;
    // kResultWait, kResultPass or kResultFail on the status light; the
    // runner alone sets it during a run.
    virtual void Verdict(ResultState state) = 0;
    // A message box shown where the user is; the worker waits for the
    // answer (MB_* styles in, ID* answers out).
    virtual int AskUser(const std::string& text, const std::string& caption, unsigned style) = 0;
    // The operation controls are free again; the last event of every run
    // that claimed them.
    virtual void ControlsBack() = 0;
    // Where the run shows what it read and the project's views; none: the
    // run shows nothing there.
    virtual BurnerViews* Views() { return nullptr; }
};

inline constexpr int kProgressToEnd = -1;

// After the TQ project check a Flash step waits this long before it asks the
// programmer again: a project download restarts the programmer's application.
inline constexpr std::chrono::milliseconds kProgrammerSettleTime{3000};

// What a run needs of the window besides the burner.
struct OperationContext {
    // What the firmware check that opens every operation and download accepts.
    FirmwareRules firmware;
    // The read buffer that Read and ReadOption fill.
    uint8_t* readBuffer = nullptr;
    size_t readBufferSize = 0;
    // The port list holds serial ports (a RISC-V chip on a COM port), as
    // the run starts: the run keeps this road to its end.
    bool serialLink = false;
    // The port combo's text, for a serial-link family.
    std::function<std::string()> serialPortName;
    int langId = 2052;
    // The read fields as the user left them, for Read and ReadOption.
    ReadFields readFields;
    // The programmer chosen in the port list, asked when the burner opens it.
    std::function<std::string()> programmerPath;
    // The whole operation's time, when it has a bound of its own.
    std::optional<std::chrono::milliseconds> budget;
};

class OperationRunner {
public:
    OperationRunner(CBurner& burner, OperationEvents& events, OperationContext context);

    // One chip operation; true when it ended in PASS.
    bool RunOperation(uint8_t opCode);
    // The download of a job into a stand-alone programmer.
    bool RunDownload();
    // The programmer's firmware update, then up to 20 looks, 500 ms apart,
    // for `applicationBack` (the programmer re-enumerated as itself).
    bool RunFirmwareUpdate(const std::string& firmwareFolder, const std::function<bool()>& applicationBack);

private:
    bool runOperation(uint8_t opCode);
    RunContext makeRun(uint8_t opCode) const;
    bool checkFirmware();
    bool connect();
    // The second look at the programmer a family asks for before a step.
    bool recheckProgrammer(uint8_t opCode);
    bool dispatch(uint8_t opCode, bool ok, std::string& name);
    // Logs the burner's step failure, when it has one not yet reported.
    void reportStepFailure();
    // Ends a run that did not reach the operation.
    bool abandon(bool fail);
    std::string text(int id) const;
    // Why a run whose target supply could not be set failed.
    std::string supplyFailedText() const;

    CBurner& burner_;
    OperationEvents& events_;
    OperationContext context_;
    // The serial port the run was started on, taken once: the run keeps it.
    std::string serialPort_;
    bool serialFamily_ = false;
};

}  // namespace quenlor
