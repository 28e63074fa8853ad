#include "programmer/core/operation_runner.h"

#include <exception>

#include "platform/clock.h"
#include "platform/message_box_styles.h"
#include "platform/own_texts.h"
#include "programmer/core/link_session.h"
#include "programmer/core/resource_texts.h"
#include "programmer/core/shared_texts.h"

namespace quenlor {

namespace {

constexpr int kResetPolls = 20;
constexpr std::chrono::milliseconds kResetPollInterval{500};

}  // namespace

void OperationEvents::TellStepFailure(const StepResult& failure, int langId) {
    StepFailed(failure);
    TellCause(failure.cause, langId, failure.via);
    if (!failure.leftBehind.empty()) LogLine(failure.leftBehind);
}

void OperationEvents::TellCause(StepCause cause, int langId, const std::string& via) {
    if (const std::string line = LinkCauseText(cause, langId, via); !line.empty()) LogLine(line);
}

OperationRunner::OperationRunner(CBurner& burner, OperationEvents& events, OperationContext context)
    : burner_(burner),
      events_(events),
      context_(std::move(context)),
      serialPort_(context_.serialLink && burner.Capabilities().serialPorts && context_.serialPortName
                      ? context_.serialPortName()
                      : std::string()),
      // A list left with no port once the adapter went keeps the flag, yet
      // nothing is on that road: the programmer's road then tells what is missing.
      serialFamily_(!serialPort_.empty()) {}

std::string OperationRunner::text(int id) const { return programmerTexts().text(id, context_.langId); }

std::string OperationRunner::supplyFailedText() const {
    return text(IDS_SUPPLY_FAILED);
}

bool OperationRunner::abandon(bool fail) {
    if (fail) events_.Verdict(kResultFail);
    burner_.Close();
    events_.ControlsBack();
    return false;
}

bool OperationRunner::checkFirmware() { return CheckFirmware(burner_, context_.firmware, events_, context_.langId); }

bool OperationRunner::connect() {
    if (burner_.Connect()) return true;
    events_.LogLine(std::string(ResultText(2)));
    events_.TellCause(burner_.LinkCause(), context_.langId);
    return false;
}

void OperationRunner::reportStepFailure() {
    if (const std::optional<StepResult> failure = burner_.TakeStepFailure())
        events_.TellStepFailure(*failure, context_.langId);
}

bool OperationRunner::recheckProgrammer(uint8_t opCode) {
    if (!burner_.RechecksProgrammer(opCode)) return true;
    if (burner_.m_device.name == "TQ" && !burner_.CheckProgrammerData()) {
        reportStepFailure();
        return false;
    }
    processClock().sleepFor(kProgrammerSettleTime);
    // The programmer was there for the first look: not back on the bus after
    // the pause, it was pulled out, which follows the line of the failed open.
    const bool left = burner_.m_pLink && burner_.m_pLink->Session().LeftTheBus();
    // This look brings the programmer back to the family after a restart; one
    // it does not accept was never told the family, and its line says why.
    if (checkFirmware() && connect()) return true;
    if (left) events_.TellCause(StepCause::DeviceGone, context_.langId);
    return false;
}

bool OperationRunner::dispatch(uint8_t opCode, bool ok, std::string& name) {
    const auto named = [&](int id) {
        name = text(id);
        events_.LogLine(text(IDS_OP_START) + name);
    };
    switch (opCode) {
    case kOpErase: named(IDS_OP_ERASE); return ok && burner_.Erase();
    case kOpBlank: named(IDS_OP_BLANK); return ok && burner_.BlankCheck();
    case kOpProgram: named(IDS_OP_PROGRAM); return ok && burner_.Program();
    case kOpVerify: named(IDS_OP_VERIFY); return ok && burner_.Verify();
    case kOpRead:
        named(IDS_OP_READ);
        return ok && burner_.Read(0, context_.readBuffer, context_.readBufferSize, 0);
    case kOpReadOption:
        named(IDS_OP_READ_OPTION);
        return ok && burner_.ReadOption(kArmOptionAddress, context_.readBuffer, context_.readBufferSize, 0);
    case kOpAutomatic: name = text(IDS_OP_AUTO); return ok && burner_.AutoProgram();
    case kOpUid: {
        // A programmer that does not answer has no U_ID to show.
        const std::string uid = burner_.GetUid();
        if (!uid.empty()) {
            events_.LogLine(uid);
            return true;
        }
        events_.LogLine(text(IDS_PROGRAMMER_UID_NO_REPLY));
        // The line says the programmer did not answer; another cause follows
        // it, unless the supply's failure, told next, tells it.
        if (const StepCause cause = burner_.LinkCause(); ok && cause != StepCause::NoAnswer)
            events_.TellCause(cause, context_.langId);
        return false;
    }
    // The family logs the statistics; a failure it could not report
    // itself comes back as a step failure.
    case kOpQuality:
        burner_.ReadOperationCount();
        if (const std::optional<StepResult> failure = burner_.TakeStepFailure()) {
            events_.TellStepFailure(*failure, context_.langId);
            return false;
        }
        return true;
    case kOpTest: return ok && burner_.RunTest();
    default: return ok;
    }
}

bool OperationRunner::runOperation(uint8_t opCode) {
    if (!serialFamily_ && !checkFirmware()) return abandon(true);
    events_.Verdict(kResultWait);
    if (serialFamily_) {
        burner_.SelectSerialPort(serialPort_);
    } else if (!connect()) {
        return abandon(true);
    }
    const bool supplied = burner_.ConfigureVdd();
    if (!recheckProgrammer(opCode)) return abandon(true);

    std::string name;
    const bool ok = dispatch(opCode, supplied, name);
    if (!ok && !supplied) {
        events_.LogLine(supplyFailedText());
        events_.TellCause(burner_.LinkCause(), context_.langId);
    } else if (!ok) {
        reportStepFailure();
    }
    if (!serialFamily_) burner_.EndOperation(ok, opCode == kOpAutomatic);
    if (opCode != kOpReadOption) events_.LogLine(operationEndLine(name, ok, context_.langId));
    events_.Verdict(ok ? kResultPass : kResultFail);
    burner_.Close();
    // The user reads the notice before anything else can start.
    if (const std::string notice = burner_.TakeOperationNotice(); !notice.empty())
        events_.AskUser(notice, {}, MB_OK);
    events_.ControlsBack();
    return ok;
}

namespace {

// The burner works for the run while it lasts: its questions, progress and
// what it writes through CLogOutput on the run's thread go through the run's
// events, the run's deadline bounds its link, and its link keeps the road the
// run started on to the end, whatever the port list shows meanwhile.
class EventsAttached {
public:
    EventsAttached(CBurner& burner, const RunContext& run, bool serialLink)
        : burner_(burner), route_([&run](const LogEntry& entry) { run.Events().Log(entry); }) {
        if (run.OperationDeadline() && burner_.m_pLink)
            deadline_.emplace(burner_.m_pLink->Session(), *run.OperationDeadline());
        burner_.UseSerialLink(serialLink);
        burner_.SetRun(&run);
    }
    ~EventsAttached() { burner_.SetRun(nullptr); }
    EventsAttached(const EventsAttached&) = delete;
    EventsAttached& operator=(const EventsAttached&) = delete;

private:
    CBurner& burner_;
    ScopedLogRoute route_;
    std::optional<ScopedOperationDeadline> deadline_;
};

}  // namespace

RunContext OperationRunner::makeRun(uint8_t opCode) const {
    RunContext::Deadline deadline;
    if (context_.budget) deadline = processClock().monotonic() + *context_.budget;
    return RunContext(opCode, events_, context_.langId, context_.readFields, deadline, context_.programmerPath);
}

bool OperationRunner::RunOperation(uint8_t opCode) {
    const RunContext run = makeRun(opCode);
    const EventsAttached attached(burner_, run, serialFamily_);
    try {
        return runOperation(opCode);
    } catch (const std::exception& e) {
        // Whatever a step did not expect ends the operation, never the program.
        events_.LogLine(e.what());
        return abandon(true);
    }
}

bool OperationRunner::RunDownload() {
    const RunContext run = makeRun(kOpDownload);
    const EventsAttached attached(burner_, run, serialFamily_);
    try {
        if (!checkFirmware()) return abandon(true);
        events_.Verdict(kResultWait);
        if (!connect()) return abandon(true);
        if (!burner_.ConfigureVdd()) {
            events_.LogLine(supplyFailedText());
            events_.TellCause(burner_.LinkCause(), context_.langId);
            return abandon(true);
        }
        const bool ok = burner_.DownloadToProgrammer();
        if (!ok) reportStepFailure();
        if (!burner_.Capabilities().staysConnectedAfterDownload) burner_.Disconnect();
        burner_.Close();
        events_.ControlsBack();
        return ok;
    } catch (const std::exception& e) {
        events_.LogLine(e.what());
        return abandon(true);
    }
}

bool OperationRunner::RunFirmwareUpdate(const std::string& firmwareFolder,
                                        const std::function<bool()>& applicationBack) {
    const RunContext run = makeRun(kNoOperation);
    const EventsAttached attached(burner_, run, serialFamily_);
    bool back = false;
    try {
        const bool written = burner_.UpdateFirmware(firmwareFolder);
        burner_.Close();
        if (written) {
            for (int i = 0; i < kResetPolls && !(back = applicationBack()); ++i)
                processClock().sleepFor(kResetPollInterval);
            back = back || applicationBack();
            events_.LogLine(text(back ? IDS_DEVICE_RESET_OK : IDS_DEVICE_RESET_FAILED));
            if (back) events_.Progress(kProgressToEnd);
        }
        // The update's own last line said what failed; the link's part
        // follows: that of the call it failed on, kept where the call
        // returned (none for a failure of its own, as a missing image). A
        // programmer that never came back from its reset and is not on the
        // bus was pulled out; else the last request, the start of the new
        // application, tells.
        const std::optional<StepResult> kept = burner_.TakeCallCause();
        if (!back && !written) {
            if (kept) events_.TellCause(kept->cause, context_.langId, kept->via);
        } else if (!back) {
            const bool pulled = burner_.m_pLink && burner_.m_pLink->Session().LeftTheBus();
            events_.TellCause(pulled ? StepCause::DeviceGone : burner_.LinkCause(), context_.langId);
        }
    } catch (const std::exception& e) {
        events_.LogLine(e.what());
        back = false;
    }
    events_.Verdict(back ? kResultPass : kResultFail);
    events_.ControlsBack();
    return back;
}

}  // namespace quenlor
