// The ARM burner against the simulated LINK probe and its ARM chip, on
// virtual time, and its memory view in the programmer's window.
//
//   bench_arm [pairs]
//
// Program and Read of a 1 MB image, and the download of a 1 MB project into
// the simulated TQ programmer: the HID reports each step exchanged and its
// simulated time, beside the floor, the image in 48-byte pieces (the data one
// report carries), one report out and one in per piece, 1 ms per reply. Then
// the memory view of 1 MB as the burner shows it (16 KB portions appended to
// the window's view) until the text stands in the view, beside one plain
// setPlainText of the same text, in pairs (9 by default), both views emptied
// before each; the median of the pairs' ratios comes last.
#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/paired_ratio.h"
#include "bench/programmer_reports.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/burners/arm/arm_burner.h"
#include "programmer/burners/arm/arm_view.h"
#include "programmer/core/testing/fake_main_window_services.h"
#include "programmer/ui/programmer_dlg.h"
#include "protocol/corvix_protocol.h"
#include "sim/programmer/arm_target.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"

namespace {

using namespace quenlor;
using std::chrono::milliseconds;

constexpr uint32_t kImageSize = 1024 * 1024;
constexpr uint32_t kPiece = 48;

struct Tally {
    long outReports = 0;
    long inReports = 0;
    milliseconds simulated{0};
    double wall = 0;
};

template <class Step>
bool measure(sim::SimulatedProgrammer& probe, ManualClock& clock, Tally& tally, Step&& step) {
    bench::startCounting(probe);
    const auto virtualStart = clock.monotonic();
    const auto wallStart = std::chrono::steady_clock::now();
    const bool ok = step();
    tally.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    tally.simulated = std::chrono::duration_cast<milliseconds>(clock.monotonic() - virtualStart);
    const bench::Count counted = bench::reports(probe);
    tally.outReports += counted.out;
    tally.inReports += counted.in;
    return ok;
}

void row(const char* name, const Tally& t, long floorReports) {
    const double kib = kImageSize / 1024.0;
    std::printf("%-8s %8ld %8ld %10.1f %12lld %10.2f %9.2f\n", name, t.outReports, t.inReports,
                (t.outReports + t.inReports) / kib, static_cast<long long>(t.simulated.count()),
                static_cast<double>(t.simulated.count()) / floorReports, t.wall);
}

double msSince(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int pairs = argc > 1 ? std::atoi(argv[1]) : 9;
    if (pairs < 1) {
        std::fprintf(stderr, "usage: bench_arm [pairs]\n");
        return 2;
    }

    ScopedTempDir dir;
    const std::string dev = dir.path() + "/DEV";
    makeDirectories(dev + "/ARM");
    writeFileAtomically(dev + "/ARM/BENCH1M.ini",
                        "[MCU]\nSerial=1\n[ROM]\nSIZE =0x100000\nCodeStartAddr=0x08000000\n[SIZE]\nSECTOR=2048\n");
    ProfileStore profile(kCompanyKey, "bench-arm", dir.path() + "/config");

    ManualClock clock;
    setProcessClockForTesting(&clock);
    auto probe = std::make_shared<sim::SimulatedProgrammer>(sim::ProgrammerKind::Link, "BENCH", &clock);
    probe->setReplyLatency(milliseconds(1));
    sim::ArmTarget::Geometry geometry;
    geometry.codeSize = kImageSize;
    geometry.sectorSize = 2048;
    probe->addHandler(std::make_shared<sim::ArmTarget>(geometry));
    Tally program, read, download;
    std::vector<uint8_t> image(kImageSize);
    {
        corvix::ScopedBackend backend{corvix::makeSimulatedBackend(probe)};
        CArmBurner burner(profile);
        FakeMainWindowServices window;
        burner.m_strChipName = "BENCH1M";
        if (!burner.LoadConfig(dev, true)) {
            std::fprintf(stderr, "the bench chip did not load\n");
            return 1;
        }
        burner.Attach(&window, "BENCH1M", DeviceSelection{});
        std::mt19937 random(7);
        for (auto& b : image) b = static_cast<uint8_t>(random());
        std::copy(image.begin(), image.end(), burner.CodeImage().begin());
        burner.DeviceInfo().imageLength.set(kImageSize);
        burner.Config().areaFlags = kArmAreaProgramCode;
        window.sizeText = "0x100000";
        window.addressText = "0x08000000";
        if (!burner.m_pLink->Open(corvix::protocol::kLinkVendorId, corvix::protocol::kProductId, "", 1000)) {
            std::fprintf(stderr, "the simulated probe did not open\n");
            return 1;
        }
        const bool ok = measure(*probe, clock, program, [&] { return burner.Program(); }) &&
                        measure(*probe, clock, read, [&] { return burner.Read(0, nullptr, 0, 0); });
        burner.Close();
        if (!ok || !std::equal(image.begin(), image.end(), burner.ReadImage().begin())) {
            std::fprintf(stderr, "program or read failed\n");
            return 1;
        }
    }
    {
        auto tq = std::make_shared<sim::SimulatedProgrammer>(sim::ProgrammerKind::Tq, "BENCHTQ", &clock);
        tq->setReplyLatency(milliseconds(1));
        corvix::ScopedBackend backend{corvix::makeSimulatedBackend(tq)};
        CArmBurner burner(profile);
        FakeMainWindowServices window;
        burner.m_strChipName = "BENCH1M";
        if (!burner.LoadConfig(dev, true)) return 1;
        burner.Attach(&window, "BENCH1M", DeviceSelection::fromIndex(1));
        std::copy(image.begin(), image.end(), burner.CodeImage().begin());
        burner.DeviceInfo().imageLength.set(kImageSize);
        if (!burner.m_pLink->Open(corvix::protocol::kTqVendorId, corvix::protocol::kProductId, "", 1000)) {
            std::fprintf(stderr, "the simulated TQ did not open\n");
            return 1;
        }
        const bool ok = measure(*tq, clock, download, [&] { return burner.DownloadToProgrammer(); });
        burner.Close();
        std::vector<uint8_t> held(kImageSize);
        tq->projectMemory().read(0x20000, held);
        if (!ok || held != image) {
            std::fprintf(stderr, "the download failed\n");
            return 1;
        }
    }
    setProcessClockForTesting(nullptr);

    const long floorReports = (kImageSize + kPiece - 1) / kPiece;
    std::printf("ARM over LINK (program, read) and into the TQ (download), 1 MB image, 1 ms per reply "
                "(virtual time)\n\n");
    std::printf("%-8s %8s %8s %10s %12s %10s %9s\n", "step", "out", "in", "reports/KB", "simulated ms", "x floor",
                "wall s");
    row("program", program, floorReports);
    row("read", read, floorReports);
    row("download", download, floorReports);
    std::printf("floor: %ld reports out + %ld in = %.1f reports/KB, %ld ms\n\n", floorReports, floorReports,
                2.0 * floorReports / (kImageSize / 1024.0), floorReports);

    // The memory view of 1 MB, as a refresh shows it, in the real window,
    // beside a plain view taking the same text at once.
    CProgrammerDlg window(profile, 1033);
    window.resize(1000, 700);
    window.show();
    QPlainTextEdit plain;
    plain.resize(800, 600);
    plain.show();
    QApplication::processEvents();
    // The anchor's text is the view's, made untimed.
    std::string text;
    for (const std::string& p : BuildMemoryView(image, image.size(), 0, false).portions) text += p;
    const QString same = QString::fromStdString(text);
    QElapsedTimer t;
    std::vector<double> builtMs, shownMs, anchorMs;
    bench::PairedRatio ratio;
    for (int pair = 0; pair < pairs; ++pair) {
        // Both start from an empty view: neither pays for clearing the last text.
        window.SetMemoryText({});
        plain.clear();
        QApplication::processEvents();
        double shown = 0, anchor = 0;
        bench::runPair(
            pair,
            [&] {
                t.start();
                const MemoryViewText view = BuildMemoryView(image, image.size(), 0, false);
                builtMs.push_back(msSince(t));
                ShowMemoryView(window, view);
                QApplication::processEvents();
                shown = msSince(t);
            },
            [&] {
                t.start();
                plain.setPlainText(same);
                QApplication::processEvents();
                anchor = msSince(t);
            });
        shownMs.push_back(shown);
        anchorMs.push_back(anchor);
        ratio.add(shown, anchor);
    }
    const int rows = window.findChild<QPlainTextEdit*>("1023")->document()->blockCount();

    std::printf("memory view of 1 MB: %d rows, text built in %.1f ms, in the view after %.1f ms (medians of %d)\n",
                rows, bench::median(builtMs), bench::median(shownMs), pairs);
    std::printf("one setPlainText of the same %zu characters: %.1f ms (median of %d)\n", text.size(),
                bench::median(anchorMs), pairs);
    std::printf("memory view / setPlainText: %s\n", ratio.text().c_str());
    return 0;
}
