// Wall time of program + verify of an image through the Flash burner over the
// simulated LINK probe, with a real UI thread (a Qt event loop on the main
// thread) behind every window call, three ways in the same run:
//
//   before  the worker calls the burner itself, and every progress step waits
//           for the UI thread (the window's progress before the runner);
//   anchor  the same with progress posted without waiting;
//   runner  the operation runner runs each operation (firmware check, pause,
//           second check, connect, step, end line, verdict, close), its events
//           rendered on the UI thread and progress posted without waiting.
//
//   bench_flash_runner [--kib N] [--rounds R]   (defaults 128 and 5)
//
// Reply latencies and pauses run on virtual time, so the wall time is the
// work of the two threads. Each round runs the runner between the other two,
// so it pairs with each, one right after the other; each ratio is the median
// of the pairs' ratios, with their spread. The ratio runner / anchor, what
// the runner and its events add, comes last.
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "bench/paired_ratio.h"
#include "platform/clock.h"
#include "platform/profile_store.h"
#include "platform/qt/ui_thread.h"
#include "platform/temp_files.h"
#include "programmer/burners/flash/flash_burner.h"
#include "programmer/core/log_output.h"
#include "programmer/core/operation_runner.h"
#include "programmer/core/port.h"
#include "programmer/core/testing/text_log_pane.h"
#include "sim/programmer/flash_link_chip.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"

namespace {

using namespace quenlor;
using std::chrono::milliseconds;

constexpr uint32_t kChipSize = 0x10000;

// The window as the burner sees it: every call runs on the UI thread, the
// progress position waited for (anchor) or posted (runner).
class UiThreadWindow final : public MainWindowServices {
public:
    bool postProgress = false;
    std::atomic<int> shownPosition{0};

    void SetResultState(unsigned) override { callOnUiThread([] {}); }
    void SetProgressRange(int) override { callOnUiThread([] {}); }
    void SetProgressPos(int position) override {
        if (!postProgress) return callOnUiThread([&] { shownPosition = position; });
        latest_ = position;
        if (posted_.exchange(true)) return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this] {
                posted_ = false;
                shownPosition = latest_.load();
            },
            Qt::QueuedConnection);
    }
    void ResetProgress() override { callOnUiThread([] {}); }
    void SetMemoryText(const std::string&) override { callOnUiThread([] {}); }
    void AppendMemoryText(const std::string&) override { callOnUiThread([] {}); }
    void SetMemoryHeading(const std::string&) override { callOnUiThread([] {}); }
    void ResetTitle() override { callOnUiThread([] {}); }
    void ClearChecksums() override { callOnUiThread([] {}); }
    void AddChecksumRow(const std::string&, const std::string&) override { callOnUiThread([] {}); }
    void SetStatusPane(int, const std::string&) override { callOnUiThread([] {}); }
    void ShowReadyState(bool) override { callOnUiThread([] {}); }
    void ShowOptionRead(const OptionReadback&) override {}
    std::string AddressText() const override { return {}; }
    void SetAddressItems(const std::vector<std::string>&, const std::string&) override {}
    std::string SizeText() const override { return {}; }
    void SetSizeText(const std::string&) override {}
    int DataWidthIndex() const override { return 0; }
    void SetDataWidthIndex(int) override {}
    void SetReadFieldsEnabled(bool) override {}
    bool AutoMassMode() const override { return false; }
    int LangId() const override { return 1033; }
    CPort& Port() override { return port_; }
    std::vector<std::string> ListChips(uint8_t) const override { return {}; }
    std::string BurnFileSuffix(int) const override { return "vx"; }
    int MessageBox(const std::string&, const std::string&, unsigned) override {
        return callOnUiThread([] { return 1; });
    }
    bool RunPageDialog(PageDialogRequest&) override { return false; }
    bool ApplyBurnMode(int, int) override { return true; }

private:
    CPort port_{[] { return std::vector<SerialPortInfo>{}; }};
    std::atomic<int> latest_{0};
    std::atomic<bool> posted_{false};
};

// The runner's events rendered as the window renders them.
class UiThreadEvents final : public OperationEvents {
public:
    explicit UiThreadEvents(UiThreadWindow& window) : window_(window) {}
    void Log(const LogEntry& entry) override { CLogOutput::Instance().Sink()->Post(entry); }
    void ProgressRange(int steps) override { window_.SetProgressRange(steps); }
    void Progress(int position) override { window_.SetProgressPos(position); }
    void Verdict(ResultState state) override {
        CLogOutput::Instance().Sink()->AfterLines([this, state] { window_.SetResultState(state); });
    }
    int AskUser(const std::string& text, const std::string& caption, unsigned style) override {
        return window_.MessageBox(text, caption, style);
    }
    void ControlsBack() override { callOnUiThread([] {}); }
    BurnerViews* Views() override { return &window_; }

private:
    UiThreadWindow& window_;
};

// A log pane on the UI thread, posted to as the window's is.
class UiThreadPane final : public TextLogPane {
public:
    bool onPaneThread() const override { return QThread::currentThread() == QCoreApplication::instance()->thread(); }
    void post(std::function<void()> step) override {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(step), Qt::QueuedConnection);
    }
};

struct Setup {
    ManualClock clock;
    std::shared_ptr<sim::SimulatedProgrammer> probe;
    ScopedTempDir config;
    std::unique_ptr<ProfileStore> profile;
    std::unique_ptr<CFlashBurner> burner;
    UiThreadWindow window;
    UiThreadPane pane;
};

void prepare(Setup& s) {
    s.profile = std::make_unique<ProfileStore>(kCompanyKey, "bench-flash", s.config.path());
    s.profile->writeInt("Settings", "LANGID", 1033);
    s.burner = std::make_unique<CFlashBurner>(*s.profile);
    s.burner->Attach(&s.window, {}, s.burner->m_device);
    s.burner->LoadConfig({}, true);
    FlashChipConfig& c = s.burner->Config();
    c.romSize.set(kChipSize);
    c.commType = 1;
    c.powerMode = 2;
    c.modeFlags |= kModeWholeChipErase;
    c.eraseBlankAreas = 0x11;     // code only
    c.programVerifyAreas = 0x11;  // code only
    std::memset(c.pageMask, 0xFF, sizeof c.pageMask);
    std::memset(c.dataPageMask, 0xFF, sizeof c.dataPageMask);
}

// One way of running program + verify over `kib` KB; the wall seconds, or a
// negative value when a step failed.
enum class Way { Before, Anchor, Runner };

double runOnce(Setup& s, uint32_t kib, Way way, uint32_t seed) {
    std::mt19937 random(seed);
    const bool throughRunner = way == Way::Runner;
    s.window.postProgress = way != Way::Before;
    UiThreadEvents events(s.window);
    double wall = 0;
    for (uint32_t part = 0; part < kib / 64; ++part) {
        auto chip = std::make_shared<sim::FlashLinkChip>();  // blank: program needs no erase
        s.probe->addHandler(chip);
        for (uint32_t i = 0; i < kChipSize; ++i) s.burner->Code()[i] = static_cast<uint8_t>(random());
        const auto start = std::chrono::steady_clock::now();
        bool ok = true;
        if (throughRunner) {
            OperationContext context;
            context.firmware.checkVersion = false;
            context.langId = 1033;
            for (uint8_t op : {kOpProgram, kOpVerify}) {
                ok = ok && OperationRunner(*s.burner, events, context).RunOperation(op);
            }
        } else {
            for (bool verify : {false, true}) {
                ok = ok && s.burner->Open() && s.burner->Choice(0) && s.burner->Connect() &&
                     (verify ? s.burner->Verify() : s.burner->Program());
                s.burner->EndOperation(ok, false);
                s.burner->Close();
            }
        }
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!ok || !std::equal(chip->code().begin(), chip->code().end(), s.burner->Code())) {
            std::fprintf(stderr, "part %u failed\n", part);
            return -1;
        }
    }
    return wall;
}

}  // namespace

int main(int argc, char** argv) {
    uint32_t kib = 128;
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--kib") == 0 && i + 1 < argc) kib = static_cast<uint32_t>(std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = std::atoi(argv[++i]);
    }
    if (kib == 0 || kib % 64 != 0 || rounds <= 0) {
        std::fprintf(stderr, "--kib must be a positive multiple of 64, --rounds positive\n");
        return 2;
    }
    QCoreApplication app(argc, argv);

    Setup s;
    setProcessClockForTesting(&s.clock);
    s.probe = std::make_shared<sim::SimulatedProgrammer>(sim::ProgrammerKind::Link, "BENCH", &s.clock);
    s.probe->setReplyLatency(milliseconds(1));
    corvix::ScopedBackend backend{corvix::makeSimulatedBackend(s.probe)};
    CLogOutput::Instance().SetSink(&s.pane.sink);
    prepare(s);

    // The runner between the other two ways, whose ends swap each round, so
    // that it pairs with each and neither always runs first.
    std::vector<double> before, anchor, runner;
    bench::PairedRatio overBefore, overAnchor;
    int status = 0;
    std::thread worker([&] {
        for (int r = 0; r < rounds && status == 0; ++r) {
            const Way first = r % 2 == 0 ? Way::Before : Way::Anchor;
            const Way last = r % 2 == 0 ? Way::Anchor : Way::Before;
            const double f = runOnce(s, kib, first, 7 + r);
            const double b = runOnce(s, kib, Way::Runner, 7 + r);
            const double l = runOnce(s, kib, last, 7 + r);
            if (f < 0 || b < 0 || l < 0) status = 1;
            const double w = first == Way::Before ? f : l;
            const double a = first == Way::Anchor ? f : l;
            before.push_back(w);
            anchor.push_back(a);
            runner.push_back(b);
            overBefore.add(b, w);
            overAnchor.add(b, a);
        }
        QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    app.exec();
    worker.join();
    // Why, as the log pane holds it.
    if (status != 0) std::fprintf(stderr, "%s\n", s.pane.history.c_str());
    CLogOutput::Instance().SetSink(nullptr);
    setProcessClockForTesting(nullptr);
    if (status != 0) return status;

    std::printf("Flash program + verify over LINK, %u KB, real UI thread, median of %d rounds\n\n", kib, rounds);
    std::printf("before (worker calls the burner, progress waited for): %8.3f s\n", bench::median(before));
    std::printf("anchor (worker calls the burner, progress posted):     %8.3f s\n", bench::median(anchor));
    std::printf("runner (operation runner, events, progress posted):    %8.3f s\n", bench::median(runner));
    std::printf("runner / before: %s\n", overBefore.text(3).c_str());
    std::printf("runner / anchor: %s\n", overAnchor.text(3).c_str());
    return 0;
}
