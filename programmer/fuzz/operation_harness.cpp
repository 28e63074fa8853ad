/*
 * Drives one whole burner operation per fuzz input through the operation runner and checks what
 * the run reported. runInput parses the head with readHead, builds the burner with makeBurner and
 * runs it against a ScriptedProgrammer fed with the rest of the input, under a BudgetClock.
 * RunRecord captures each event the runner emits; checkEnd, the light, progress and read-guard
 * checks then judge the run. recordClean runs the same choice against the simulated programmer
 * through RecordingBackend, whose written-down replies serve as seeds and whose lines, cached by
 * cleanLines, tell a failure's reason apart from routine output. Ground holds the process-wide
 * folder, profile and log pane; each run installs its clock first and removes it and clears the
 * log afterwards.
 */
#include "programmer/fuzz/operation_harness.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/message_box_styles.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/burners/arm/arm_burner.h"
#include "programmer/burners/arm/arm_usb_pack.h"
#include "programmer/burners/arm/rsicv_burner.h"
#include "programmer/burners/flash/flash_burner.h"
#include "programmer/burners/otp/mtp_burner.h"
#include "programmer/burners/otp/otp_burner.h"
#include "programmer/core/burner_family_files.h"
#include "programmer/core/image_file.h"
#include "programmer/core/log_output.h"
#include "programmer/core/operation_runner.h"
#include "programmer/core/port.h"
#include "programmer/core/resource_texts.h"
#include "programmer/core/testing/fake_main_window_services.h"
#include "programmer/core/testing/fake_settings_dialogs.h"
#include "programmer/core/testing/text_log_pane.h"
#include "programmer/fuzz/scripted_programmer.h"
#include "sim/programmer/arm_target.h"
#include "sim/programmer/flash_link_chip.h"
#include "sim/programmer/otp_packet_handler.h"
#include "sim/programmer/rsicv_bridge_handler.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"
#include "sim/programmer/tq_area_handler.h"
#include "standins/encryption/device_cipher.h"

namespace quenlor::operation_fuzz {

namespace {

// What the run told so far, shown with a property that does not hold.
std::vector<std::string> g_told;

// Prints the failed property and every event of the current run from g_told, then aborts, so the
// crash report carries the run's trace; the default "setup" marks checks on the harness's own
// preparation.
void check(bool condition, const char* property = "setup") {
    if (condition) return;
    std::fprintf(stderr, "operation_fuzz: %s\n", property);
    for (const std::string& line : g_told) std::fprintf(stderr, "  %s\n", line.c_str());
    std::abort();
}

// kOperations and kOperationNames are parallel arrays: entry i of one names entry i of the other,
// which readHead, headOf, nameOf and opIndex all rely on.
constexpr uint8_t kOperations[] = {kOpProgram, kOpVerify, kOpErase, kOpBlank, kOpRead, kOpAutomatic};
constexpr const char* kOperationNames[] = {"program", "verify", "erase", "blank", "read", "auto"};
constexpr const char* kFlashChip = "VX8F1016";
constexpr size_t kImageBytes = 0x1800;
// Virtual time a run may take before it counts as hung: every wait of the
// session and the links is bounded, so even a programmer that never answers
// ends an operation long before this.
constexpr std::chrono::hours kRunBudget{2};

// Bits of the byte after the head line; readHead reads all four, while headOf writes only the
// first three because refusal is not part of a Choice.
enum Flag : uint8_t { kFlagTq = 1, kFlagChinese = 2, kFlagService = 4, kFlagRefuse = 8 };

int langOf(const Choice& c) { return c.chinese ? 2052 : 1033; }

// registerFamilies runs first so the lookup works however early it is called; a family without
// files or with an empty fuzz name aborts, since heads and names could not be written for it.
std::string_view familyName(int family) {
    registerFamilies();
    const std::optional<BurnerFamilyFiles> files = FamilyFiles(family);
    check(files && !files->fuzzName.empty(), "the family has a fuzz name");
    return files->fuzzName;
}

// Position of op in kOperations, e.g. kOpErase gives 2; an unknown code aborts instead of
// returning the past-the-end index 6.
size_t opIndex(uint8_t op) {
    const size_t at = std::find(std::begin(kOperations), std::end(kOperations), op) - std::begin(kOperations);
    check(at < std::size(kOperations), "a known operation");
    return at;
}

// The program folder (the Flash device files are sealed there), the profile
// and the log pane outside a run, made once.
struct Ground {
    // Points the executable directory at the temporary folder, seals the Flash chip's plain device
    // file and stores it as a .dll under DEV/FLASH, writes the shared code image and routes log
    // output into the pane.
    Ground() {
        setExecutableDirForTesting(dir.path());
        check(makeDirectories(dir.path() + "/DEV/FLASH"));
        // The key text written to DEV.key next to the device folder is the same one the device
        // file below is sealed with.
        const std::string keyText(64, 'b');
        check(writeFileAtomically(dir.path() + "/DEV.key", keyText + "\n"));
        const auto plain = readFile(QUENLOR_DEV_SOURCE_DIR "/FLASH/" + std::string(kFlashChip) + ".dev");
        check(plain.has_value());
        const auto sealed = encryption::encipher(*plain, *encryption::parseKeyText(keyText));
        check(sealed.has_value());
        check(writeFileAtomically(dir.path() + "/DEV/FLASH/" + kFlashChip + ".dll", *sealed));
        std::string image(kImageBytes, '\0');
        // Byte i is i*7+3 cut to 8 bits, e.g. bytes 0, 1, 2 are 3, 10, 17, so the image is neither
        // blank nor uniform.
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + 3);
        check(writeFileAtomically(imagePath(), image));
        // The pane receives the log for the whole process; recordClean and runInput clear its
        // history and content after each run.
        CLogOutput::Instance().SetSink(&log.sink);
    }
    std::string imagePath() const { return dir.path() + "/image.bin"; }

    // Members are built in declaration order, so dir exists before profile takes its config path
    // from it.
    ScopedTempDir dir{"operation-fuzz"};
    ProfileStore profile{kCompanyKey, "vx-programmer", dir.path() + "/config"};
    TextLogPane log;
    ScopedFakeSettingsDialogs dialogs;
};

// A function-local static: the ground is made on first use and shared by every later run in the
// process.
Ground& ground() {
    static Ground g;
    return g;
}

// The run's clock: waits pass at once; a run still waiting after its budget hangs.
class BudgetClock final : public Clock {
public:
    // Neither clock moves except through sleepFor, so a wait costs no real time and a run's timing
    // does not depend on the host.
    std::chrono::system_clock::time_point now() const override { return wall_; }
    std::chrono::steady_clock::time_point monotonic() const override { return mono_; }
    void sleepFor(std::chrono::milliseconds d) override {
        wall_ += d;
        mono_ += d;
        // The monotonic clock starts at its epoch, so its time since epoch is exactly the virtual
        // time this run has waited; more than kRunBudget aborts as a hang.
        check(mono_.time_since_epoch() <= kRunBudget, "the run ends within its budget");
    }

private:
    // A fixed starting wall time keeps what a run sees identical from one run to the next.
    std::chrono::system_clock::time_point wall_ = std::chrono::system_clock::from_time_t(1797235509);
    std::chrono::steady_clock::time_point mono_{};
};

// The lines of a log entry, without the pane's stamps.
void splitLines(std::string_view text, std::vector<std::string>& out) {
    // Each CR or LF ends a line; trailing spaces are trimmed and empty lines dropped, so "a \r\nb"
    // gives "a" and "b". The <= keeps a final unterminated line; after it at becomes size+1 and
    // the loop stops, and empty text yields nothing.
    size_t at = 0;
    while (at <= text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
        if (!line.empty()) out.emplace_back(line);
        at = end + 1;
    }
}

// What a run told, in order, rendered on the fake window as the real one
// would. The harness's one coupling to the runner's events.
class RunRecord final : public OperationEvents {
public:
    // Line comes from the log, OwnLine from the runner's LogLine, Wait, Pass and Fail from
    // verdicts, Ask from questions, and Controls marks the controls handed back.
    enum class Kind { Line, OwnLine, Progress, Wait, Pass, Fail, Ask, Controls };
    struct Event {
        Kind kind;
        std::string text;
    };

    RunRecord(FakeMainWindowServices& window, bool refuse) : window_(window), refuse_(refuse) {}

    std::vector<Event> events;

    // A Clear entry adds nothing; any other entry adds each of its non-empty lines as a Line
    // event.
    void Log(const LogEntry& entry) override {
        std::vector<std::string> lines;
        if (entry.kind != LogEntry::Kind::Clear) splitLines(entry.text, lines);
        for (std::string& line : lines) add(Kind::Line, std::move(line));
    }
    void LogLine(const std::string& text) override {
        std::vector<std::string> lines;
        splitLines(text, lines);
        for (std::string& line : lines) add(Kind::OwnLine, std::move(line));
    }
    void ProgressRange(int steps) override { window_.SetProgressRange(steps); }
    // The position must be kProgressToEnd or lie from 0 up to the range the runner last gave the
    // fake window through ProgressRange.
    void Progress(int position) override {
        add(Kind::Progress, std::to_string(position));
        check(position == kProgressToEnd || (position >= 0 && position <= window_.progressRange),
              "progress within its range");
    }
    // Any state other than pass or fail records as Wait; the state also reaches the window, whose
    // last state runInput compares with the runner's result.
    void Verdict(ResultState state) override {
        add(state == kResultPass ? Kind::Pass : state == kResultFail ? Kind::Fail : Kind::Wait, {});
        window_.SetResultState(state);
    }
    // Answers by the low four bits of the style, the button set: with refuse the negative button
    // (Cancel or No), otherwise OK or Yes; any other set gets OK.
    int AskUser(const std::string& text, const std::string&, unsigned style) override {
        add(Kind::Ask, text);
        switch (style & 0xF) {
        case MB_OKCANCEL: return refuse_ ? IDCANCEL : IDOK;
        case MB_YESNO:
        case MB_YESNOCANCEL: return refuse_ ? IDNO : IDYES;
        default: return IDOK;
        }
    }
    void ControlsBack() override { add(Kind::Controls, {}); }
    BurnerViews* Views() override { return &window_; }

    // Only Line and OwnLine events, in order, become an outcome's lines and the candidate reasons
    // runInput checks a failure against.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const Event& e : events)
            if (e.kind == Kind::Line || e.kind == Kind::OwnLine) out.push_back(e.text);
        return out;
    }

private:
    // kNames is indexed by the Kind's value, so it must keep the enum's order; each event also
    // goes to g_told for check's trace.
    void add(Kind kind, std::string text) {
        static constexpr const char* kNames[] = {"line: ",   "runner: ", "progress: ", "WAIT", "PASS",
                                                 "FAIL", "ask: ",    "controls"};
        g_told.push_back(kNames[static_cast<int>(kind)] + text);
        events.push_back({kind, std::move(text)});
    }

    FakeMainWindowServices& window_;
    bool refuse_;
};

// One operation as the window's worker starts it: the harness's one coupling
// to how a run is set up.
bool runOperation(CBurner& burner, RunRecord& record, FakeMainWindowServices& window, const Choice& c,
                  std::vector<uint8_t>& readBuffer, size_t readSize) {
    // Read fields come from the window's address, size and data-width controls, the programmer
    // path from its port at the time it is asked, and the firmware version check is off. Only
    // readSize bytes of readBuffer are offered, which lets runInput keep a guard behind them.
    window.langId = langOf(c);
    OperationContext context;
    context.readFields = {window.addressText, window.sizeText, window.dataWidthIndex};
    context.programmerPath = [&window] { return window.Port().GetSelectedPath(); };
    context.firmware.checkVersion = false;
    context.readBuffer = readBuffer.data();
    context.readBufferSize = readSize;
    context.langId = langOf(c);
    return OperationRunner(burner, record, std::move(context)).RunOperation(c.op);
}

// A burner as the window sets one up for the choice: the chip's device file
// loaded, a code image in place.
std::unique_ptr<CBurner> makeBurner(const Choice& c, FakeMainWindowServices& window) {
    Ground& g = ground();
    // Device index 1 stands for the TQ programmer, 0 for LINK; the read buffer size and the 0x400
    // size text are the same for every family.
    const DeviceSelection device = DeviceSelection::fromIndex(c.tq ? 1 : 0);
    window.readBufferSize = kReadBufferSize;
    window.sizeText = "0x400";
    switch (c.family) {
    case kBurnerFlash: {
        auto burner = std::make_unique<CFlashBurner>(g.profile);
        burner->m_language = static_cast<uint16_t>(langOf(c));
        burner->Attach(&window, kFlashChip, device);
        burner->LoadConfig({}, true);
        // The page dialog is accepted and the fake settings dialog picks the code data type, so
        // loading image.bin proceeds without anyone answering.
        window.pageDialog = [](PageDialogRequest&) { return true; };
        g.dialogs.fake.dataType = kDataTypeCode;
        check(burner->LoadCodeFile(g.imagePath()) == 1);
        // EEPROM byte i is 0xE0 xor i cut to 8 bits, so the data to program is not blank.
        for (size_t i = 0; i < kFlashEepromSize; ++i) burner->Eeprom()[i] = static_cast<uint8_t>(0xE0 ^ i);
        burner->Config().stepMask = 0x0F;
        return burner;
    }
    case kBurnerOtp:
    case kBurnerMtp: {
        const bool mtp = c.family == kBurnerMtp;
        std::unique_ptr<COtpBurner> burner;
        if (mtp) burner = std::make_unique<CMtpBurner>(g.profile);
        else burner = std::make_unique<COtpBurner>(g.profile);
        burner->m_language = static_cast<uint16_t>(langOf(c));
        burner->Attach(&window, mtp ? "VX18M1620" : "VX16P508", device);
        check(burner->LoadConfig(QUENLOR_DEV_DIR, true));
        // A short program keeps each job small.
        constexpr uint16_t kWords = 48;
        // Word i is 0x100 + 5i kept to 14 bits, e.g. word 2 is 0x10A; the head's code size matches
        // the 48 words filled.
        burner->Head().head.codeSize.set(kWords);
        for (uint16_t i = 0; i < kWords; ++i) burner->CodeImage()[i] = static_cast<uint16_t>((0x0100 + i * 5) & 0x3FFF);
        // The service flag picks service mode, in which Read is offered; without it the burner
        // runs in kModeRnd.
        burner->SetModeValue(c.service ? kModeService : kModeRnd);
        return burner;
    }
    case kBurnerArm: {
        window.addressText = "0x08000000";
        auto burner = std::make_unique<CArmBurner>(g.profile);
        burner->m_language = static_cast<uint16_t>(langOf(c));
        // The ARM burner gets its USB link before Attach and before its configuration is loaded.
        burner->m_pLink = std::make_unique<CArmUsbPack>();
        burner->Attach(&window, "TZ32F030C8", device);
        check(burner->LoadConfig(QUENLOR_DEV_DIR, true));
        for (size_t i = 0; i < kImageBytes; ++i) burner->CodeImage()[i] = static_cast<uint8_t>(i * 31 + 7);
        // The image length equals the kImageBytes just filled from the pattern 31i+7.
        burner->DeviceInfo().imageLength.set(kImageBytes);
        // Option bytes, whole-chip erase, code program.
        burner->Config().areaFlags = 0x25;
        burner->Config().codeEraseMode = 2;
        return burner;
    }
    case kBurnerRsicv: {
        window.addressText = "0x10000000";
        // Cleared before the burner is made, as the link fuzzer does before it uses the RISC-V
        // link.
        g_bSerialLink = false;
        auto burner = std::make_unique<CRsicvBurner>(g.profile);
        burner->m_language = static_cast<uint16_t>(langOf(c));
        burner->Attach(&window, "TZR3201", device);
        check(burner->LoadConfig(QUENLOR_DEV_DIR, true));
        check(burner->LoadCode(g.imagePath()) == LoadResult::Loaded);
        return burner;
    }
    }
    // Each known family returns above; any other family value aborts.
    std::abort();
}

// The chip the simulated programmer holds in its socket, as the family's
// tests give it. True when that chip starts blank, so that a verify needs it
// programmed first.
bool simulateChip(const Choice& c, sim::SimulatedProgrammer& programmer, CBurner& burner) {
    // Flash on LINK adds the flash link chip to the TQ area handler, while Flash on TQ has only
    // the area handler; Flash and RISC-V report a blank chip, OTP, MTP and ARM do not.
    switch (c.family) {
    case kBurnerFlash:
        programmer.addHandler(std::make_shared<sim::TqAreaHandler>());
        if (!c.tq) programmer.addHandler(std::make_shared<sim::FlashLinkChip>());
        return true;
    case kBurnerOtp:
    case kBurnerMtp: {
        auto handler = std::make_shared<sim::OtpPacketHandler>();
        // An OTP socket holds a chip with the burner's own power-on bytes; an MTP socket is given
        // none.
        handler->setSocketChip(c.family == kBurnerMtp ? std::nullopt
                                                      : std::optional(static_cast<COtpBurner&>(burner).PowerOnBytes()),
                               1);
        sim::OtpBurnBehaviour burn;
        // Each simulated burn answers one empty poll before it finishes.
        burn.emptyPolls = 1;
        handler->setBurnBehaviour(burn);
        programmer.addHandler(handler);
        return false;
    }
    case kBurnerArm:
        programmer.addHandler(std::make_shared<sim::TqAreaHandler>());
        programmer.addHandler(std::make_shared<sim::ArmTarget>());
        return false;
    case kBurnerRsicv: programmer.addHandler(std::make_shared<sim::RsicvBridgeHandler>()); return true;
    }
    std::abort();
}

// The simulated programmer, its replies written down as an input's.
class RecordingBackend final : public corvix::Backend {
public:
    // Forwards every call to the wrapped simulated backend and writes each read with a positive
    // timeout into out as an input's reply: 0 when nothing came, 1 on an error, or 2, the count
    // and the bytes. For example a 3-byte reply AA BB CC is stored as 02 03 AA BB CC.
    RecordingBackend(std::unique_ptr<corvix::Backend> inner, std::vector<uint8_t>& out)
        : inner_(std::move(inner)), out_(out) {}
    bool simulated() const override { return true; }
    std::vector<std::string> enumerate(uint16_t v, uint16_t p) override { return inner_->enumerate(v, p); }
    bool open(uint16_t v, uint16_t p, const std::string& path) override { return inner_->open(v, p, path); }
    void close() override { inner_->close(); }
    bool write(const uint8_t* report, size_t size, std::chrono::milliseconds timeout) override {
        return inner_->write(report, size, timeout);
    }
    int read(uint8_t* buffer, size_t size, std::chrono::milliseconds timeout) override {
        const int n = inner_->read(buffer, size, timeout);
        // A scripted programmer has nothing stale to drain.
        check(timeout.count() > 0 || n == 0);
        if (timeout.count() == 0) return n;
        if (n <= 0) {
            out_.push_back(n == 0 ? 0 : 1);
        } else {
            // A reply of 65 bytes or more aborts, so the count always fits the byte after the 2
            // tag.
            check(n < 65);
            out_.push_back(2);
            out_.push_back(static_cast<uint8_t>(n));
            out_.insert(out_.end(), buffer, buffer + n);
        }
        return n;
    }

private:
    std::unique_ptr<corvix::Backend> inner_;
    std::vector<uint8_t>& out_;
};

// The operation's localized name; any code not listed takes the automatic operation's name.
std::string opName(uint8_t op, int langId) {
    switch (op) {
    case kOpErase: return programmerTexts().text(IDS_OP_ERASE, langId);
    case kOpBlank: return programmerTexts().text(IDS_OP_BLANK, langId);
    case kOpProgram: return programmerTexts().text(IDS_OP_PROGRAM, langId);
    case kOpVerify: return programmerTexts().text(IDS_OP_VERIFY, langId);
    case kOpRead: return programmerTexts().text(IDS_OP_READ, langId);
    default: return programmerTexts().text(IDS_OP_AUTO, langId);
    }
}

// The lines a clean run of the choice writes: no reason for a failure.
const std::set<std::string>& cleanLines(const Choice& c) {
    // The cache key is nameOf(c), made of family, operation, programmer and language; choices that
    // differ only in service mode share one entry.
    static std::map<std::string, std::set<std::string>> cache;
    const std::string key = nameOf(c);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    std::set<std::string> lines;
    // recordClean clears g_told as it ends, so the first call for a choice must come before a run
    // starts its own trace.
    const Recording clean = recordClean(c);
    // A run that fails on the simulator says why; those lines are reasons.
    if (clean.outcome.pass) lines.insert(clean.outcome.lines.begin(), clean.outcome.lines.end());
    const int lang = langOf(c);
    const std::string name = opName(c.op, lang);
    // The start line and the passing end line are counted as clean even when the simulator run
    // failed.
    lines.insert(programmerTexts().text(IDS_OP_START, lang) + name);
    lines.insert(operationEndLine(name, true, lang));
    return cache.emplace(key, std::move(lines)).first->second;
}

// The run told its end in order: every line before the verdict, then at
// most a question, then the controls back. A step the
// family lights itself (the project a TQ takes before an operation) may show
// WAIT and PASS on the way; a FAIL on the way only before a failed end.
void checkEnd(const RunRecord& record, bool ok) {
    using Kind = RunRecord::Kind;
    // checkEnd: The last PASS or FAIL is the run's verdict; Wait never counts as one. For example
    // Pass, Line, Fail, Controls with ok false holds, while Fail, Pass, Controls with ok true
    // aborts as a PASS after a FAIL.
    const auto& e = record.events;
    check(!e.empty() && e.back().kind == Kind::Controls, "the controls given back last");
    size_t verdicts = 0, verdictAt = 0;
    bool failedOnTheWay = false;
    for (size_t i = 0; i < e.size(); ++i) {
        if (e[i].kind == Kind::Pass || e[i].kind == Kind::Fail) {
            // Set when an earlier verdict was a FAIL and a later one follows.
            if (verdicts > 0 && e[verdictAt].kind == Kind::Fail) failedOnTheWay = true;
            ++verdicts, verdictAt = i;
        }
        if (e[i].kind == Kind::Controls) check(i + 1 == e.size(), "the controls given back once");
    }
    check(verdicts >= 1, "a verdict");
    check((e[verdictAt].kind == Kind::Pass) == ok, "the verdict the runner returns");
    check(!(ok && failedOnTheWay), "no PASS after a FAIL");
    // Only questions may come between the verdict and the final Controls event.
    for (size_t i = verdictAt + 1; i + 1 < e.size(); ++i)
        check(e[i].kind == Kind::Ask, "nothing but a notice after the verdict");
}

}  // namespace

// The local static's initializer runs the five registrations once, even when several threads call
// this, since static local initialization is thread-safe in C++.
void registerFamilies() {
    static const bool registered = [] {
        registerFlashBurner();
        registerOtpBurner();
        registerArmBurner();
        registerMtpBurner();
        registerRsicvBurner();
        return true;
    }();
    (void)registered;
}

// readHead: For "otp program\n" followed by a flag byte, end is 11, head.size is 13 and the
// replies start at byte 13.
std::optional<Head> readHead(const uint8_t* data, size_t size) {
    registerFamilies();
    // A head line longer than any pair of names is none.
    constexpr size_t kLongestLine = 48;
    const std::string_view text(reinterpret_cast<const char*>(data), std::min(size, kLongestLine));
    const size_t end = text.find('\n');
    // No newline within the first 48 bytes, or no byte after it for the flags, means the input has
    // no head.
    if (end == std::string_view::npos || end + 2 > size) return std::nullopt;
    const std::string_view line = text.substr(0, end);
    const size_t space = line.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::optional<int> family = FamilyByFuzzName(line.substr(0, space));
    const std::string_view operation = line.substr(space + 1);
    const auto op = std::find(std::begin(kOperationNames), std::end(kOperationNames), operation);
    if (!family || op == std::end(kOperationNames)) return std::nullopt;
    Head head;
    head.choice.family = *family;
    head.choice.op = kOperations[op - std::begin(kOperationNames)];
    const uint8_t flags = data[end + 1];
    head.choice.tq = flags & kFlagTq;
    head.choice.chinese = flags & kFlagChinese;
    head.choice.service = flags & kFlagService;
    head.refuse = flags & kFlagRefuse;
    head.size = end + 2;
    return head;
}

// The refusal bit is never written, so a recorded seed answers questions affirmatively, as the
// clean run that recorded it did.
std::vector<uint8_t> headOf(const Choice& c) {
    const std::string line = std::string(familyName(c.family)) + " " + kOperationNames[opIndex(c.op)] + "\n";
    std::vector<uint8_t> head(line.begin(), line.end());
    head.push_back(static_cast<uint8_t>((c.tq ? kFlagTq : 0) | (c.chinese ? kFlagChinese : 0) |
                                        (c.service ? kFlagService : 0)));
    return head;
}

// The service flag is not part of the name, so it cannot tell choices that differ only in service
// mode apart.
std::string nameOf(const Choice& c) {
    return std::string(familyName(c.family)) + "_" + kOperationNames[opIndex(c.op)] + (c.tq ? "_tq" : "_link") +
           (c.chinese ? "_zh" : "_en");
}

// Yields kBurnerFamilyCount times 6 operations times 2 programmers, all in English and in service
// mode; family values are taken as 0 up to the count.
std::vector<Choice> everyChoice() {
    std::vector<Choice> out;
    for (int family = 0; family < kBurnerFamilyCount; ++family)
        for (const uint8_t op : kOperations)
            for (const bool tq : {false, true}) {
                Choice c;
                c.family = family;
                c.op = op;
                c.tq = tq;
                c.service = true;
                out.push_back(c);
            }
    return out;
}

// Wraps the simulated programmer, made on this run's clock, in a RecordingBackend, so every reply
// it gives the burner ends up in recording.replies.
Recording recordClean(const Choice& c) {
    Ground& g = ground();
    Recording recording;
    BudgetClock clock;
    setProcessClockForTesting(&clock);
    {
        auto programmer = std::make_shared<sim::SimulatedProgrammer>(c.tq ? sim::ProgrammerKind::Tq
                                                                          : sim::ProgrammerKind::Link,
                                                                     "P1", &clock);
        corvix::ScopedBackend backend(
            std::make_unique<RecordingBackend>(corvix::makeSimulatedBackend(programmer), recording.replies));
        FakeMainWindowServices window;
        auto burner = makeBurner(c, window);
        const bool blankChip = simulateChip(c, *programmer, *burner);
        std::vector<uint8_t> readBuffer(kReadBufferSize);
        // The program before a verify of a blank chip is no part of the
        // recording.
        if (c.op == kOpVerify && blankChip) {
            // The preparatory program runs under its own RunRecord, so its events are not part of
            // the clean run's lines.
            Choice program = c;
            program.op = kOpProgram;
            RunRecord before(window, false);
            runOperation(*burner, before, window, program, readBuffer, readBuffer.size());
            // Only replies of the verify itself stay, so a recorded seed replays a verify on a
            // chip already programmed.
            recording.replies.clear();
        }
        RunRecord record(window, false);
        recording.outcome.pass = runOperation(*burner, record, window, c, readBuffer, readBuffer.size());
        recording.outcome.lines = record.lines();
        // Clears the clean run's events so they do not appear in a later failure's trace.
        g_told.clear();
    }
    // The clock is removed only after the scope, so backend, window and burner are torn down while
    // it is still installed.
    setProcessClockForTesting(nullptr);
    g.log.history.clear();
    g.log.content.clear();
    return recording;
}

// runInput: An unreadable head or a family outside the pinned one returns the default outcome: no
// pass and no lines.
Outcome runInput(const uint8_t* data, size_t size) {
    Outcome outcome;
    const std::optional<Head> head = readHead(data, size);
    if (!head) return outcome;
    Ground& g = ground();
    const Choice c = head->choice;
    // A campaign may keep to one family, named as in the head; it skips the
    // other families' inputs rather than rename them, so an input it finds
    // replays as it ran.
    static const char* const pinnedName = std::getenv("QUENLOR_FUZZ_FAMILY");
    static const std::optional<int> pinned = pinnedName ? FamilyByFuzzName(pinnedName) : std::nullopt;
    // A variable naming no registered family aborts on the first input with a readable head.
    if (pinnedName) check(pinned.has_value(), "QUENLOR_FUZZ_FAMILY names a family");
    if (pinned && c.family != *pinned) return outcome;
    // Called before g_told is reset, because a first call records a clean run that clears g_told
    // itself.
    const std::set<std::string>& clean = cleanLines(c);
    g_told.clear();
    g_told.push_back(nameOf(c));
    BudgetClock clock;
    setProcessClockForTesting(&clock);
    {
        // The replies are every byte after the head and flag byte.
        corvix::ScopedBackend backend(std::make_unique<ScriptedProgrammer>(data + head->size, size - head->size, clock));
        FakeMainWindowServices window;
        auto burner = makeBurner(c, window);
        // The read buffer, and a guard behind it that no read may touch.
        constexpr size_t kGuard = 64;
        // The runner is offered only kReadBufferSize bytes; the 64 bytes of 0xA5 after them must
        // be unchanged when the run ends.
        std::vector<uint8_t> readBuffer(kReadBufferSize + kGuard, 0xA5);
        RunRecord record(window, head->refuse);
        // Cleared so the light check below judges only this run's states.
        window.resultStates.clear();
        const bool ok = runOperation(*burner, record, window, c, readBuffer, kReadBufferSize);

        checkEnd(record, ok);
        check(!window.resultStates.empty() && window.resultStates.back() == (ok ? kResultPass : kResultFail),
              "the light shows the verdict");
        check(window.progressOutOfRange == 0, "progress within its range");
        check(std::all_of(readBuffer.end() - kGuard, readBuffer.end(), [](uint8_t b) { return b == 0xA5; }),
              "a read within its buffer");
        // On a pass every line the runner wrote itself must also appear in a clean run, otherwise
        // it reports a failure the verdict hides.
        if (ok) {
            for (const auto& e : record.events)
                if (e.kind == RunRecord::Kind::OwnLine) check(clean.count(e.text) > 0, "no PASS after a failure line");
        } else {
            // The end line is no reason; a step's reason may read the same.
            auto lines = record.lines();
            // Only the last copy of the failing end line is removed, as std::next(at).base() names
            // the element at refers to; an earlier step line with the same text stays a candidate
            // reason.
            const std::string end = operationEndLine(opName(c.op, langOf(c)), false, langOf(c));
            if (const auto at = std::find(lines.rbegin(), lines.rend(), end); at != lines.rend())
                lines.erase(std::next(at).base());
            // At least one remaining line must be absent from the clean set to be the failure's
            // reason.
            check(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return !clean.count(l); }),
                  "a FAIL says why");
        }
        outcome.pass = ok;
        outcome.lines = record.lines();
    }
    // Uninstalls this run's clock and empties the log pane so the next input starts fresh.
    setProcessClockForTesting(nullptr);
    g.log.history.clear();
    g.log.content.clear();
    return outcome;
}

}  // namespace quenlor::operation_fuzz
