// What the watch, SFR and stack windows add to a source-level step: 1000
// Step Overs on the simulated USB emulator, on virtual time with 1 ms per
// reply, once with the three bars hidden (the step and the PC read, as the
// frame does after every step) and once with three watch pages of 16 symbols
// (arrays among them), register group 0 of the shipped 14-bit device and the
// stack refreshed after each step, as the frame's fan-out does. The floor is
// one full-speed report per 1 ms frame for each request; the ratios come last.
#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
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
constexpr int kSymbolsPerPage = 16;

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

// 48 symbols over the RAM: chars, ints, longs, floats and arrays of them.
std::vector<SymbolInfo> makeSymbols() {
    struct Kind {
        uint8_t type;
        uint32_t size;
    };
    const Kind kinds[] = {{1, 1}, {3 | 0x80, 2}, {4, 4}, {5 | 0x80, 3}, {3 | 0x80, 8}, {1, 6}};
    std::vector<SymbolInfo> symbols;
    uint32_t address = 0x20;
    for (int i = 0; i < 3 * kSymbolsPerPage; ++i) {
        const Kind& k = kinds[i % std::size(kinds)];
        SymbolInfo s;
        s.name = "v" + std::to_string(i);
        s.memoryClass = 2;
        s.typeCode = k.type;
        s.size = k.size;
        s.address = address;
        address += k.size;
        if (address >= 0x7F) address = 0x20;
        symbols.push_back(s);
    }
    return symbols;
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
    for (int page = 0; page < 3; ++page)
        for (int i = 0; i < kSymbolsPerPage; ++i)
            engine.watches()[size_t(page)].push_back({"v" + std::to_string(page * kSymbolsPerPage + i), 0});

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
        sim->setPc(0);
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
            engine.ReadPc();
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
    std::printf("shown: 3 watch pages of %d symbols, %zu registers of QN14F02's group 0, %u stack levels\n\n",
                kSymbolsPerPage, project.device.registerGroups[0].registers.size(), project.device.stackSize);
    std::printf("%-14s %14s %16s %16s %16s\n", "bars", "wall ms/step", "requests/step", "virtual ms/step",
                "floor ms/step");
    for (const auto& [name, t] : {std::pair{"hidden", hidden}, std::pair{"shown", shown}}) {
        const double requests = double(t.requests) / kSteps;
        std::printf("%-14s %14.3f %16.1f %16.1f %16.1f\n", name, t.wallMs / kSteps, requests,
                    double(t.simulated.count()) / kSteps, requests);
    }
    const double added = double(shown.simulated.count() - hidden.simulated.count()) / kSteps;
    std::printf("\nthe windows add %.1f requests and %.1f virtual ms per step\n",
                double(shown.requests - hidden.requests) / kSteps, added);
    std::printf("shown vs hidden: %.2f x the virtual time; shown vs its floor: %.2f x\n",
                double(shown.simulated.count()) / double(hidden.simulated.count()),
                double(shown.simulated.count()) / double(shown.requests));
    return 0;
}
