// What the watch, SFR and stack windows add to a source-level step: 1000
// Step Overs on the simulated USB emulator, on virtual time with 1 ms per
// reply, once with the bars hidden (the step and the PC for the execution
// mark, as the frame takes it after every step) and once with the three
// watch pages (the first watching eight scattered bytes and two 16-byte
// arrays), register group 0 of the shipped 14-bit device and the stack
// refreshed after each step, as the frame's fan-out does. The step itself
// reads only what the engine does not hold: a program word once until code
// memory is written, the PC after each instruction step and not again until
// something can have moved it. The floor is the hidden step plus, for each
// window, the fewest reads of the engine's block size that cover the
// locations it shows; requests and milliseconds per step come first, the
// ratios last.
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "bench/debug/emulator_link_bench.h"
#include "ide/debug/debug_list_host.h"
#include "ide/debug/ice_debugger.h"
#include "ide/debug/register_wnd.h"
#include "ide/debug/stack_wnd.h"
#include "ide/debug/watch_wnd.h"
#include "isa/opcode_table.h"
#include "ide/model/project.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "sim/emulator/emulator_sim.h"

using namespace quenlor;
using namespace quenlor::ide;
using std::chrono::milliseconds;

namespace {

constexpr int kSteps = 1000;
constexpr int kLines = 40;
constexpr int kWordsPerLine = 6;

class BenchHost final : public DebugListHost {
public:
    BenchHost(CIceDebugger& engine, CProject& project, ProfileStore& profile)
        : engine_(engine), project_(project), profile_(profile) {}
    bool IsTargetRunning() const override { return false; }
    CIceDebugger& debugger() override { return engine_; }
    CProject& project() override { return project_; }
    uint32_t backgroundColor() const override { return 13430215; }
    ProfileStore& profile() override { return profile_; }
    void RefreshViews(unsigned, intptr_t) override {}
    void ReloadSfrWindow() override {}

private:
    CIceDebugger& engine_;
    CProject& project_;
    ProfileStore& profile_;
};

// main: kLines lines of moves into the watched data, then a goto back to the start.
std::vector<uint16_t> makeProgram(std::vector<LineAddrInfo>& lines) {
    std::vector<uint16_t> words;
    for (int line = 0; line < kLines; ++line) {
        lines.push_back({static_cast<uint32_t>(words.size()), 0, 0, static_cast<uint32_t>(line + 1)});
        for (int w = 0; w < kWordsPerLine; ++w) {
            if (w % 2) words.push_back(isa::fileWord(isa::MOVWF, static_cast<uint8_t>(0x20 + (line * 3 + w) % 0x50)));
            else words.push_back(isa::literalWord(isa::MOVLW, static_cast<uint8_t>(line + w)));
        }
    }
    words.push_back(isa::gotoWord(14, 0));
    return words;
}

// Eight chars scattered over the RAM and two 16-byte arrays between them.
std::vector<SymbolInfo> makeSymbols() {
    std::vector<SymbolInfo> symbols;
    auto add = [&](const std::string& name, uint32_t address, uint32_t size) {
        SymbolInfo s;
        s.name = name;
        s.memoryClass = 2;
        s.typeCode = 1;
        s.size = size;
        s.address = address;
        symbols.push_back(s);
    };
    const uint32_t scattered[] = {0x21, 0x2B, 0x36, 0x44, 0x4B, 0x72, 0x79, 0x7E};
    for (size_t i = 0; i < std::size(scattered); ++i) add("b" + std::to_string(i), scattered[i], 1);
    add("left", 0x50, 16);
    add("right", 0x60, 16);
    return symbols;
}

// The fewest reads of `perRead` locations that cover `locations`: each read
// starts at the lowest location not yet covered.
long fewestReads(std::vector<uint32_t> locations, uint32_t perRead) {
    std::sort(locations.begin(), locations.end());
    long reads = 0;
    uint64_t coveredTo = 0;
    for (uint32_t at : locations) {
        if (reads > 0 && at < coveredTo) continue;
        ++reads;
        coveredTo = uint64_t{at} + perRead;
    }
    return reads;
}

struct Tally {
    long requests = 0;
    milliseconds simulated{0};
    double wallMs = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ManualClock clock;
    setProcessClockForTesting(&clock);
    auto sim = std::make_shared<sim::EmulatorSim>();
    if (!bench::openSimulatedEmulator(sim)) return 1;

    CProject project;
    project.AddFile("/bench/main.c");
    if (!project.device.ReadDeviceFile("QN14F02", DeviceFolders{executableDir(), {}})) {
        std::fprintf(stderr, "the shipped device QN14F02 is not in %s/Device\n", executableDir().c_str());
        return 1;
    }
    project.device.hasCFiles = true;
    const std::vector<uint16_t> words = makeProgram(project.lines);
    bench::loadProgram(*sim, words);
    sim->setPcRegisterAddress(static_cast<uint16_t>(project.device.registerGroups[0].registers[0].address));
    sim->setDataBase(static_cast<uint16_t>(project.device.ramStart));
    sim->setStackAddress(static_cast<uint16_t>(project.device.stackStart));
    project.symbols = makeSymbols();

    CIceDebugger engine;
    engine.SetDevice(&project.device);
    engine.SetProject(&project);
    for (const SymbolInfo& s : project.symbols) engine.watches()[0].push_back({s.name, 0});
    // The floor's reads: the watched bytes, the registers of group 0 (one
    // location each on this device) and the stack's levels.
    const uint32_t perRead = engine.LocationsPerRead();
    std::vector<uint32_t> watched, sfrs;
    for (const SymbolInfo& s : project.symbols)
        for (uint32_t k = 0; k < s.size; ++k) watched.push_back(project.device.ramStart + s.address + k);
    for (const SfrInfo& r : project.device.registerGroups[0].registers) sfrs.push_back(r.address);
    const long windowFloor = fewestReads(watched, perRead) + fewestReads(sfrs, perRead) + 1;

    ScopedTempDir profileDir;
    ProfileStore profile(kCompanyKey, "TZ-IDE", profileDir.path());
    BenchHost host(engine, project, profile);
    std::vector<std::unique_ptr<CWatchWnd>> watches;
    for (int page = 0; page < 3; ++page) {
        watches.push_back(std::make_unique<CWatchWnd>(host, QString("Watch%1").arg(page + 1)));
        watches.back()->Create();
        watches.back()->SetPage(page);
        watches.back()->resize(400, 300);
        watches.back()->show();
    }
    CRegisterWnd registers(host, " Reg ");
    CStackWnd stack(host, " Auto ");
    registers.Create();
    stack.Create();
    registers.FillRegisters(project.device.registerGroups[0].registers);
    stack.FillStack();
    registers.show();
    stack.show();

    sim->addFault({sim::EmuFault::LateReply, -1, -1, milliseconds(1)});
    auto run = [&](bool shown, Tally& tally) {
        // Each run starts as a session does: nothing held, the target reset.
        engine.SetDevice(&project.device);
        engine.Reset();
        sim->clearJournal();
        StopFlag stop{0};
        StepRequest request;
        request.isCall = [](uint16_t word) { return isa::isCallWord(14, word); };
        request.stop = &stop;
        const auto start = clock.monotonic();
        const auto wallStart = std::chrono::steady_clock::now();
        for (int step = 0; step < kSteps; ++step) {
            int code = 0;
            if (!engine.StepToNextLine(request, code)) {
                std::fprintf(stderr, "step %d ended with %d\n", step, code);
                return false;
            }
            // The frame's refresh of everything after the halted state comes back.
            if (shown) {
                registers.OnRefresh();
                stack.OnRefresh();
                for (auto& w : watches) w->OnRefresh();
            }
            engine.EnsurePc();
            QCoreApplication::processEvents();
        }
        tally.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
        tally.requests = static_cast<long>(sim->journal().size());
        tally.simulated = std::chrono::duration_cast<milliseconds>(clock.monotonic() - start);
        return true;
    };
    Tally hidden, shown;
    if (!run(false, hidden) || !run(true, shown)) return 1;
    watches.clear();
    bench::closeSimulatedEmulator();
    setProcessClockForTesting(nullptr);

    std::printf("%d Step Overs over the simulated USB emulator, 1 ms per reply (virtual time)\n", kSteps);
    std::printf("shown: 3 watch pages (8 scattered bytes and two 16-byte arrays on the first), %zu registers of "
                "QN14F02's group 0, %u stack levels\n",
                project.device.registerGroups[0].registers.size(), project.device.stackSize);
    std::printf("floor: the hidden step plus %ld block reads of %u locations\n\n", windowFloor, perRead);
    std::printf("%-8s %14s %16s %16s %16s\n", "bars", "wall ms/step", "requests/step", "virtual ms/step",
                "floor req/step");
    const double hiddenRequests = double(hidden.requests) / kSteps;
    const double floor = hiddenRequests + double(windowFloor);
    for (const auto& [name, t, f] : {std::tuple{"hidden", hidden, hiddenRequests}, std::tuple{"shown", shown, floor}}) {
        std::printf("%-8s %14.3f %16.1f %16.1f %16.1f\n", name, t.wallMs / kSteps, double(t.requests) / kSteps,
                    double(t.simulated.count()) / kSteps, f);
    }
    std::printf("\nthe windows add %.1f requests (floor %ld) and %.1f virtual ms per step\n",
                double(shown.requests - hidden.requests) / kSteps, windowFloor,
                double(shown.simulated.count() - hidden.simulated.count()) / kSteps);
    std::printf("shown vs hidden: %.2f x the virtual time; shown vs its floor: %.2f x the requests\n",
                double(shown.simulated.count()) / double(hidden.simulated.count()),
                double(shown.requests) / kSteps / floor);
    return 0;
}
