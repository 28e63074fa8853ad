/*
 * The base every chip family's burner derives from. It passes link requests (open, version, UID,
 * family choice, on and off line) to the USB package it holds, and sends progress, questions,
 * results and read fields to the operation runner's events during a run or to the main window
 * outside one. It records why a step failed, so that the runner or the log tells it once. It also
 * updates the programmer's own firmware: it finds the boot loader, reads and pads the image, has
 * the application hand over when needed, then erases, writes and reads back the image piece by
 * piece. A keyed registry maps family codes to makers for CreateBurner.
 */
#include "programmer/core/burner.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "platform/keyed_registry.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "programmer/core/log_output.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/operation_runner.h"
#include "programmer/core/port.h"
#include "programmer/core/resource_texts.h"
#include "standins/corvix/corvix.h"

namespace quenlor {

namespace {

// The wait, in milliseconds, each call to the link's Open is given.
constexpr uint32_t kOpenTimeoutMs = 1000;
// The page dialog's rows.
constexpr size_t kMaxPageEntries = 128;

// A function-local static is built on first use, so a family may register from any static
// initialiser without depending on initialisation order.
KeyedRegistry<int, BurnerMaker>& makers() {
    static KeyedRegistry<int, BurnerMaker> r;
    return r;
}

}  // namespace

// The language comes from the profile's Settings/LANGID, Chinese when the key is absent.
CBurner::CBurner(ProfileStore& profile)
    : m_device(profile),
      m_language(static_cast<uint16_t>(profile.getInt("Settings", "LANGID", kLangChinese))),
      m_profile(profile) {}

CBurner::~CBurner() = default;

// Only the device names TQ and LINK are known; each picks its vendor id and its own failure text,
// and any other name fails without logging anything.
bool CBurner::Open() {
    uint16_t vendorId = 0;
    int failureText = 0;
    if (m_device.name == "TQ") {
        vendorId = kTqVendorId;
        failureText = IDS_CONNECT_PROGRAMMER_FAILED;
    } else if (m_device.name == "LINK") {
        vendorId = kLinkVendorId;
        failureText = IDS_CONNECT_EMULATOR_FAILED;
    } else {
        return false;
    }
    // During a run the run's programmer path is used, else the window's selected port, else an
    // empty path.
    const RunContext* run = Run();
    const std::string path =
        run ? run->ProgrammerPath() : m_pMainWnd ? m_pMainWnd->Port().GetSelectedPath() : std::string();
    // Without a link this falls through to the failure lines, as a failed Open does.
    if (m_pLink && m_pLink->Open(vendorId, kProgrammerProductId, path, kOpenTimeoutMs)) return true;
    CLogOutput::Instance().PrintText(1, programmerTexts().text(failureText, m_language));
    // Real hardware that is not there: say what to check.
    if (!corvix::isSimulated())
        CLogOutput::Instance().PrintText(1, programmerTexts().text(IDS_CHECK_PROGRAMMER, m_language));
    return false;
}

void CBurner::Close() {
    if (m_pLink) m_pLink->Close();
}

// Each forwarding call below gives an empty text or false when there is no link.
std::string CBurner::GetVersion() { return m_pLink ? m_pLink->GetVersion() : std::string(); }

std::string CBurner::GetUid() {
    std::string text;
    if (m_pLink) m_pLink->GetUid(text);
    return text;
}

// The base has nothing to do after programming and reports success.
bool CBurner::AfterProgram() { return true; }

bool CBurner::Choice(uint8_t family) { return m_pLink && m_pLink->Choice(family); }

bool CBurner::Connect() { return m_pLink && m_pLink->OnLine(); }

bool CBurner::Disconnect() { return m_pLink && m_pLink->OffLine(); }

bool CBurner::RunTest() { return true; }

void CBurner::ReadOperationCount() {}

namespace {

// The erase page and the write/read piece sizes in bytes, and how many times the boot loader's
// version is polled after the hand-over, 500 ms apart.
constexpr uint32_t kFirmwarePage = 1024;
constexpr uint32_t kFirmwarePiece = 32;
constexpr int kBootLoaderPolls = 10;

// A plain substring test; the version texts below are matched by fragments, not compared whole.
bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// The firmware update's lines, in the burner's language.
struct UpdateLog {
    CLogOutput& log;
    int lang;
    // pickText chooses between the two texts by the burner's language.
    void say(const char* chinese, const char* english) const { log.PrintText(1, pickText(lang, chinese, english)); }
    void sayText(int id) const { log.PrintText(1, programmerTexts().text(id, lang)); }
    void notSupported() const {
        say("软件不支持当前硬件设备,请使用TZ-Programmer V1.0.5.4或更早版本进行此操作",
            "The software does not support current hardware devices, please use TZ-Programmer V1.0.5.4 or earlier to "
            "do so");
    }
};

// Which boot loader answers, the image it takes, and whether the application
// must first hand over to it. False, logged, when no update is possible; then
// `cause` is that of the request whose text the refusal rests on.
bool identifyBootLoader(CUsbPackage& link, const UpdateLog& out, std::string& loader, std::string& image,
                        bool& needUpdateWord, StepCause& cause) {
    // The running application is asked first; a V2.0 answer means it must be sent the update word
    // before its boot loader takes the image.
    loader = link.GetIapVersion();
    // What the application said of its boot loader, or why it said nothing.
    const StepCause applicationCause = link.Session().LastCause();
    needUpdateWord = true;
    if (contains(loader, "LINK_IAP V2.0")) {
        image = "LINK.bin";
        return true;
    }
    if (contains(loader, "TQ_IAP V2.0")) {
        image = "TQ.bin";
        return true;
    }
    // A V1.0 boot loader is refused outright, with the application's cause.
    if (contains(loader, "LINK_IAP V1.0") || contains(loader, "TQ_IAP V1.0")) {
        out.notSupported();
        cause = applicationCause;
        return false;
    }
    // The application named no known loader, so the boot loader itself is asked; when it answers,
    // the device already runs it and no update word is needed.
    loader = link.IapGetVersion();
    needUpdateWord = false;
    // Any LINK_IAP version is taken here, while TQ still needs V2.0.
    if (contains(loader, "LINK_IAP")) {
        image = "LINK.bin";
        return true;
    }
    if (contains(loader, "TQ_IAP V2.0")) {
        image = "TQ.bin";
        return true;
    }
    if (contains(loader, "TQ_IAP V1.0")) {
        out.notSupported();
        cause = link.Session().LastCause();
        return false;
    }
    // Neither answered usefully: a version naming TQ or LINK means the application runs but did
    // not name its loader, and the application's cause explains the refusal; otherwise the last
    // request's cause does.
    const std::string version = link.GetVersion();
    if (contains(version, "TQ") || contains(version, "LINK")) {
        // The application runs, and did not name its boot loader.
        out.say("当前下位机不处于固件更新状态，请按照旧版本操作方式进入固件更新模式，操作步骤参照帮助文档",
                "Currently, the lower computer is not in the firmware update state, Please follow the old version "
                "operation method to enter firmware update mode, and refer to the help documentation for the "
                "operation procedure");
        cause = applicationCause;
    } else {
        out.say("无法识别的固件", "Unrecognized firmware");
        cause = link.Session().LastCause();
    }
    return false;
}

// The image file padded with 0xFF to `imageSize`; nothing, logged, when it is
// missing, empty or larger than the application. Its own length in `length`.
std::optional<std::vector<uint8_t>> readFirmwareImage(const std::string& path, size_t imageSize, const UpdateLog& out,
                                                      size_t& length) {
    // A missing file is logged with its path.
    if (!fileExists(path)) {
        out.log.PrintText(1, programmerText(IDS_FIRMWARE_NOT_FOUND, out.lang, {path}));
        return std::nullopt;
    }
    // The size is known before anything is read, and nothing is erased for a
    // file that cannot fill the application.
    std::error_code sizeError;
    // The error_code form does not throw; on a size error the check is skipped and the file is not
    // read, so the failure falls into the read branch below.
    const auto fileSize = std::filesystem::file_size(path, sizeError);
    if (!sizeError && fileSize > imageSize) {
        out.sayText(IDS_FIRMWARE_TOO_LARGE);
        return std::nullopt;
    }
    const std::optional<std::string> bytes = sizeError ? std::nullopt : readFile(path);
    // The length is checked again on the bytes themselves, which covers a file that grew between
    // the size query and the read.
    if (!bytes || bytes->size() > imageSize) {
        if (bytes) out.sayText(IDS_FIRMWARE_TOO_LARGE);
        else out.log.PrintText(1, " " + path);
        return std::nullopt;
    }
    if (bytes->empty()) {
        out.sayText(IDS_FIRMWARE_EMPTY);
        return std::nullopt;
    }
    // The buffer always spans the whole application; for example, a 100-byte TQ image gives
    // 0x2D000 bytes, the first 100 from the file and the rest 0xFF, with length 100.
    std::vector<uint8_t> buffer(imageSize, 0xFF);
    std::copy(bytes->begin(), bytes->end(), buffer.begin());
    length = bytes->size();
    return buffer;
}

}  // namespace

// The update word restarts the application into its boot loader; the following wait and polls give
// it time to come back.
bool CBurner::EnterBootLoader() {
    const UpdateLog out{CLogOutput::Instance(), m_language};
    if (!m_pLink->SendUpdateWord()) {
        out.say("update指令发送失败", "update command failed");
        // The word restarts the application into its boot loader: one that
        // left the bus and is back on it went without its answer, it was not
        // pulled out.
        StepCause cause = LinkCause();
        // DeviceGone only counts as a missing answer while a device of the same kind is seen on
        // the bus again.
        if (cause == StepCause::DeviceGone && m_pLink->Session().KindOnTheBus()) cause = StepCause::NoAnswer;
        return KeepCallCause(cause);
    }
    // Two seconds for the restart, then the link is opened again; a failed Open has already logged
    // its lines.
    processClock().sleepFor(std::chrono::milliseconds(2000));
    if (!Open()) return false;
    std::string polled;
    // Up to 10 polls about 5 s in all; any answer containing "_IAP" counts as the boot loader.
    for (int i = 0; i < kBootLoaderPolls; ++i) {
        polled = m_pLink->IapGetVersion();
        if (contains(polled, "_IAP")) return true;
        processClock().sleepFor(std::chrono::milliseconds(500));
    }
    out.say("进入bootloader update失败", "Failed to enter bootloader update");
    // The last poll's: no answer, or a text that names no boot loader.
    return KeepCallCause();
}

bool CBurner::WriteFirmware(const std::vector<uint8_t>& buffer, size_t length, const std::string& loader) {
    const UpdateLog out{CLogOutput::Instance(), m_language};
    // The progress control counts to 65535: larger images move it in coarser steps.
    const auto range = static_cast<size_t>(static_cast<double>(length) * 1.1);
    size_t unit = 1;
    while (range / unit > 0xFFFF) unit *= 2;
    ProgressRange(static_cast<int>(range / unit));
    // The log is cleared so the update's lines start on their own.
    out.log.Clear();
    out.log.PrintText(1, programmerTexts().text(IDS_FIRMWARE_UPDATE_START, out.lang) + loader);

    // The start, the erases and the writes are not judged by their results:
    // the read-back decides. The first of them the link failed is why a
    // read-back that came differs: a page left as it was, or a reply that
    // came late and was taken for a later request's.
    std::optional<StepCause> unjudged;
    // Only the first failure is kept: it is the most likely reason a later read-back differs.
    const auto note = [&](bool ok) {
        if (!ok && !unjudged) unjudged = LinkCause();
    };
    note(m_pLink->IapStart());
    // The erase covers the whole padded image in 1024-byte pages, not just the file's length; for
    // TQ that is 0x2D000 / 0x400 = 180 pages.
    for (uint32_t offset = 0; offset < buffer.size(); offset += kFirmwarePage)
        note(m_pLink->IapErasePage(kFirmwareBase + offset));

    std::array<uint8_t, kReplySize> back{};
    // Writes stop at the file's length; the last 32-byte piece may carry 0xFF padding past it, and
    // it stays inside the buffer because both image sizes are multiples of 32.
    for (size_t p = 0; p < length; p += kFirmwarePiece) {
        const uint32_t address = kFirmwareBase + static_cast<uint32_t>(p);
        note(m_pLink->IapWrite(address, &buffer[p], kFirmwarePiece, 2000));
        back.fill(0);
        // A piece that cannot be read back is not verified.
        const bool read = m_pLink->IapRead(address, back.data(), kFirmwarePiece, 1000);
        if (!read || !std::equal(back.begin(), back.begin() + kFirmwarePiece,
                                 buffer.begin() + static_cast<std::ptrdiff_t>(p))) {
            out.say("校验失败", "Verify error");
            // With the piece read back but different, the first failed unjudged request is the
            // cause, else Mismatch; a failed read keeps the read's own cause.
            return read ? KeepCallCause(unjudged.value_or(StepCause::Mismatch)) : KeepCallCause();
        }
        ProgressPos(static_cast<int>(p / unit));
    }
    // Neither result is checked; the user is told to wait for the reset.
    m_pLink->IapFinish();
    m_pLink->IapRunApplication();
    out.sayText(IDS_FIRMWARE_WAIT_RESET);
    return true;
}

bool CBurner::UpdateFirmware(const std::string& firmwareFolder) {
    const UpdateLog out{CLogOutput::Instance(), m_language};
    out.log.Clear();
    // Without a link, or when Open fails (Open logs why), no cause is kept.
    if (!m_pLink || !Open()) return false;
    std::string loader, image;
    bool needUpdateWord = true;
    // Replaced by identifyBootLoader whenever it refuses.
    StepCause refusedOn = StepCause::Mismatch;
    if (!identifyBootLoader(*m_pLink, out, loader, image, needUpdateWord, refusedOn)) return KeepCallCause(refusedOn);
    out.say("状态初始化中，等待固件下载...", "Status initialization, waiting for firmware to download...");

    // Any LINK_IAP loader takes the LINK size; every other accepted loader takes the TQ size.
    const size_t imageSize = contains(loader, "LINK_IAP") ? kLinkFirmwareSize : kTqFirmwareSize;
    size_t length = 0;
    // The image is read before any hand-over, so a missing or oversized file stops the update
    // while the application still runs.
    const auto buffer = readFirmwareImage(joinPath(firmwareFolder, image), imageSize, out, length);
    if (!buffer) return false;
    if (needUpdateWord && !EnterBootLoader()) return false;
    out.say("固件文件开始下载中", "The firmware file is starting to download");
    return WriteFirmware(*buffer, length, loader);
}

void CBurner::Attach(MainWindowServices* window, const std::string& chip, const DeviceSelection& device) {
    m_pMainWnd = window;
    m_strChipName = chip;
    m_device = device;
}

// Returns 0 when there is neither a run nor a window.
int CBurner::AskUser(const std::string& text, const std::string& caption, unsigned style) {
    if (const RunContext* run = Run()) return run->Events().AskUser(text, caption, style);
    return m_pMainWnd ? m_pMainWnd->MessageBox(text, caption, style) : 0;
}

uint8_t CBurner::RunningOperation() const {
    const RunContext* run = Run();
    return run ? run->OpCode() : 0;
}

// Returning the void call ends the method, so the window is only used outside a run.
void CBurner::ProgressRange(int steps) {
    if (const RunContext* run = Run()) return run->Events().ProgressRange(steps);
    if (m_pMainWnd) m_pMainWnd->SetProgressRange(steps);
}

void CBurner::ProgressPos(int position) {
    if (const RunContext* run = Run()) return run->Events().Progress(position);
    if (m_pMainWnd) m_pMainWnd->SetProgressPos(position);
}

void CBurner::ShowResult(ResultState state) {
    // During a run a FAIL tells at most one reason: a recorded step failure first, else the kept
    // call cause, and the kept cause only until a FAIL has been shown in this run.
    if (const RunContext* run = Run()) {
        // A FAIL the family shows itself comes after its reason, never before:
        // the step failure it recorded, or the line it logged and the cause of
        // the call it failed on, kept where that call returned.
        if (state == kResultFail) {
            // The kept cause is cleared on every FAIL, even when a step failure is the one told.
            const std::optional<StepResult> kept = std::exchange(m_callCause, std::nullopt);
            if (const std::optional<StepResult> failure = TakeStepFailure())
                run->Events().TellStepFailure(*failure, run->LangId());
            else if (!m_failShown && kept) {
                run->Events().TellCause(kept->cause, run->LangId(), kept->via);
                if (!kept->leftBehind.empty()) run->Events().LogLine(kept->leftBehind);
            }
            m_failShown = true;
        }
        return run->Events().Verdict(state);
    }
    // Outside a run no cause is told; what the failure left behind still is.
    if (state == kResultFail && m_callCause && !m_callCause->leftBehind.empty())
        CLogOutput::Instance().PrintText(1, std::exchange(m_callCause->leftBehind, {}));
    if (m_pMainWnd) m_pMainWnd->SetResultState(state);
}

BurnerViews* CBurner::Views() const {
    if (const RunContext* run = Run()) return run->Events().Views();
    return m_pMainWnd;
}

ReadFields CBurner::CurrentReadFields() const {
    if (const RunContext* run = Run()) return run->Fields();
    // Without a window every field is empty.
    if (!m_pMainWnd) return {};
    return {m_pMainWnd->AddressText(), m_pMainWnd->SizeText(), m_pMainWnd->DataWidthIndex()};
}

// ParseReadSize rejects sizes beyond kReadBufferSize; only the first %s and the first %u of the
// text are filled, with the typed text and the limit.
std::optional<uint32_t> CBurner::RequestedReadSize() {
    const std::string typed = CurrentReadFields().sizeText;
    const std::optional<uint32_t> size = ParseReadSize(typed, kReadBufferSize);
    if (!size) {
        std::string line = programmerTexts().text(IDS_SIZE_TOO_LARGE, Run() ? Run()->LangId() : m_language);
        if (auto at = line.find("%s"); at != std::string::npos) line.replace(at, 2, typed);
        if (auto at = line.find("%u"); at != std::string::npos) line.replace(at, 2, std::to_string(kReadBufferSize));
        CLogOutput::Instance().PrintText(1, line);
    }
    return size;
}

bool CBurner::StepFailed(std::string step, std::string text, std::optional<uint32_t> address,
                         std::optional<StepCause> cause) {
    if (!cause) cause = LinkCause();
    // Only the link's own part names the port it went through.
    const bool linkPart = !LinkCauseText(*cause, m_language).empty();
    m_stepFailure = StepResult{std::move(step), address, *cause, std::move(text), linkPart ? LinkPort() : "", {}};
    return false;
}

bool CBurner::StepFailed(StepResult failure) {
    m_stepFailure = std::move(failure);
    return false;
}

bool CBurner::StepFailedLeaving(std::optional<StepResult> failure, std::string leftBehind) {
    // With no failure taken, the left-behind text becomes the failure's own text, under an unnamed
    // step.
    if (!failure) return StepFailed({}, std::move(leftBehind));
    // A left-behind line equal to the failure's text is dropped, so it is not logged twice.
    if (failure->text != leftBehind) failure->leftBehind = std::move(leftBehind);
    return StepFailed(std::move(*failure));
}

// Example: NoAnswer stays NoAnswer when the request went to the programmer, but becomes Mismatch
// over a serial port, where it says no more than the chip's line.
StepCause CBurner::ChipCause(StepCause cause, bool overPort) {
    switch (cause) {
    case StepCause::Refused:
    case StepCause::WrongReply:
    case StepCause::NoAnswerThrough: return StepCause::Mismatch;
    case StepCause::NoAnswer: return overPort ? StepCause::Mismatch : cause;
    default: return cause;
    }
}

bool CBurner::KeepCallCause(std::optional<StepCause> cause) {
    // This replaces any cause kept earlier; unlike StepFailed, the port is always recorded.
    m_callCause = StepResult{{}, std::nullopt, cause.value_or(LinkCause()), {}, LinkPort(), {}};
    return false;
}

void CBurner::KeepLeftBehind(std::string line) {
    // Without a kept cause the line is dropped.
    if (m_callCause) m_callCause->leftBehind = std::move(line);
}

bool CBurner::CheckFilePassword() { return true; }

bool CBurner::CheckModeAccessCode() { return false; }

uint8_t CBurner::ChoiceFamily() const { return static_cast<uint8_t>(m_family); }

BurnerMenuFacts CBurner::MenuFacts() const { return {}; }

BurnerCapabilities CBurner::Capabilities() const { return {}; }

bool CBurner::ConfigureVdd() { return true; }

bool CBurner::RechecksProgrammer(uint8_t) const { return false; }

bool CBurner::CheckProgrammerData() { return true; }

// The base ends every operation by going off line, whatever the result.
void CBurner::EndOperation(bool, bool) { Disconnect(); }

bool CBurner::FailStep(std::string step, std::string text, std::optional<uint32_t> address,
                       std::optional<StepCause> cause) {
    StepFailed(std::move(step), std::move(text), address, cause);
    // LogStepFailure takes the failure, so it is never logged both here and by a runner.
    if (!InRun()) LogStepFailure();
    return false;
}

// The order is: the failure's text, then the link's part in it, then what it left behind.
void CBurner::LogStepFailure() {
    const std::optional<StepResult> failure = TakeStepFailure();
    if (!failure) return;
    CLogOutput::Instance().PrintText(1, failure->text);
    LogCause(failure->cause, failure->via);
    if (!failure->leftBehind.empty()) CLogOutput::Instance().PrintText(1, failure->leftBehind);
}

void CBurner::LogCause(StepCause cause, const std::string& via) const {
    // The run's language is used during a run, the burner's own outside one.
    if (const std::string line = LinkCauseText(cause, Run() ? Run()->LangId() : m_language, via); !line.empty())
        CLogOutput::Instance().PrintText(1, line);
}

// Without a link the cause is Mismatch.
StepCause CBurner::LinkCause() const { return m_pLink ? m_pLink->Session().LastCause() : StepCause::Mismatch; }

std::string CBurner::LinkPort() const { return m_pLink ? m_pLink->Session().LastPort() : std::string(); }

std::optional<StepResult> CBurner::TakeStepFailure() { return std::exchange(m_stepFailure, std::nullopt); }

std::string CBurner::TakeOperationNotice() { return {}; }

void CBurner::SelectSerialPort(const std::string&) {}

void CBurner::UseSerialLink(bool) {}

void CBurner::ToggleOfflineIspFirmware() {}

void CBurner::ToggleClearIsp() {}

int CBurner::GetCodeSize() { return m_codeSize; }

void CBurner::UpdateChecksums() {}

void CBurner::EditCode(int) {}

void CBurner::EditEeprom() {}

bool CBurner::ReadOption(uint32_t, uint8_t*, size_t, int) { return false; }

bool CBurner::SetMode(int, int) { return true; }

void CBurner::ToggleClearPassword() {}

std::string CBurner::ReportImageCut(size_t fileSize, size_t chipSize, const std::string& path) const {
    const std::string format = programmerTexts().text(IDS_IMAGE_EXCEEDS_ROM, m_language);
    // 64 extra bytes leave room for the three numbers; snprintf truncates anything longer.
    std::vector<char> text(format.size() + path.size() + 64);
    // The sizes are passed as unsigned, chipSize twice, then the path.
    std::snprintf(text.data(), text.size(), format.c_str(), static_cast<unsigned>(fileSize),
                  static_cast<unsigned>(chipSize), static_cast<unsigned>(chipSize), path.c_str());
    CLogOutput::Instance().PrintText(1, text.data());
    return text.data();
}

bool CBurner::SelectPages(uint8_t* flags, size_t flagCount, const std::string& caption, uint32_t pageSize,
                          uint32_t grouping) {
    // A null flags pointer is accepted only with flagCount 0.
    if (pageSize == 0 || grouping == 0 || !m_pMainWnd || (flagCount != 0 && !flags)) return false;
    const std::string nothingChosen = programmerTexts().text(IDS_NO_REGION_SELECTED, m_language);
    const uint32_t codeSize = m_codeSize > 0 ? static_cast<uint32_t>(m_codeSize) : 0;
    // Example: code size 65536, page 512 and grouping 4 give 32 entries; with 64 flags, 32 are
    // offered, and never more than 128.
    const size_t count = std::min<size_t>({codeSize / pageSize / grouping, kMaxPageEntries, flagCount});

    PageDialogRequest request;
    request.title = caption;
    request.rowUnit = grouping;
    request.codeSize = codeSize;
    request.langId = m_language;
    request.states.assign(flags, flags + count);
    if (!m_pMainWnd->RunPageDialog(request)) {
        m_pMainWnd->MessageBox(nothingChosen, {}, 0);
        return false;
    }
    // The dialog's states are cut or padded to count, so only count flags are read.
    request.states.resize(count, 0);
    const bool any = std::any_of(request.states.begin(), request.states.end(), [](int s) { return s != 0; });
    if (!any) {
        // Nothing to import: the caller's choice stays as it was.
        m_pMainWnd->MessageBox(nothingChosen, {}, 0);
        return false;
    }
    // Flags are written only on success, and entries past count keep their values.
    for (size_t i = 0; i < count; ++i) flags[i] = request.states[i] ? 1 : 0;
    return true;
}

void RegisterBurnerFamily(BurnerType family, BurnerMaker maker) {
    // An empty maker removes the family, so IsBurnerFamilyBuilt then gives false.
    if (maker) makers().set(family, std::move(maker));
    else makers().erase(family);
}

bool IsBurnerFamilyBuilt(int familyCode) {
    return makers().contains(familyCode);
}

std::string BurnerFamilyName(int familyCode) {
    static const char* const names[kBurnerFamilyCount] = {"Flash", "OTP", "ARM", "MTP", "RISC-V"};
    // Codes outside 0 to 4 give an empty name.
    return familyCode >= 0 && familyCode < kBurnerFamilyCount ? names[familyCode] : "";
}

std::unique_ptr<CBurner> CreateBurner(int familyCode, ProfileStore& profile, std::string* failure, int langId) {
    if (failure) failure->clear();
    const auto code = static_cast<int8_t>(familyCode);
    // The code must fit a non-negative signed byte: 300 becomes 44 as int8_t, so it is refused,
    // and the failure text stays empty.
    if (code != familyCode || code < 0) return nullptr;
    const std::optional<BurnerMaker> registered = makers().find(code);
    // An unregistered code 0 to 4 goes on with an empty maker and is reported as not built; a
    // higher unregistered code is no family and gets no text.
    if (!registered && code >= kBurnerFamilyCount) return nullptr;
    const BurnerMaker maker = registered.value_or(BurnerMaker{});
    std::unique_ptr<CBurner> burner;
    if (maker) {
        try {
            burner = maker(profile);
        } catch (const std::bad_alloc&) {
            burner.reset();
        }
    }
    if (!burner && failure) {
        // A maker that returned null, or threw bad_alloc, gives the create-failed text; %s takes
        // the family name.
        std::string text = programmerTexts().text(maker ? IDS_BURNER_CREATE_FAILED : IDS_BURNER_NOT_BUILT, langId);
        if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, BurnerFamilyName(code));
        *failure = std::move(text);
    }
    return burner;
}

}  // namespace quenlor
