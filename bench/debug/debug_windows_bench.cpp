// What the debug windows add to a source-level step: 1000 Step Overs on the
// simulated USB emulator, on virtual time with 1 ms per reply, with the
// windows hidden (the step and the PC for the execution mark, as the frame
// takes it after every step), with the watch, SFR and stack bars shown (the
// three watch pages, the first watching eight scattered bytes and two 16-byte
// arrays, register group 0 of the shipped 14-bit device and the stack), and
// with every window shown (those, the Memory bar's code and data pages, the
// EEPROM page and the disassembly window). After each step the windows are
// refreshed together, as the frame's fan-out does: the locations they ask for
// are read once, neighbours sharing a request only over general-purpose RAM.
// The step itself reads only what the engine does not hold. The floor is the
// hidden step plus, for each refresh, the fewest requests of the engine's
// block size that cover the locations the windows ask for without reading any
// other location than general-purpose RAM; requests and milliseconds per step
// come first, the ratios last.
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "bench/debug/emulator_link_bench.h"
#include "ide/debug/debug_list_host.h"
#include "ide/debug/debug_view_reads.h"
#include "ide/debug/ice_debugger.h"
#include "ide/debug/ide_dis_wnd.h"
#include "ide/debug/ide_memory.h"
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

class BenchHost final : public DebugViewHost {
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
    const std::vector<uint8_t>& eepromImage() const override { return eeprom_; }
    void RunCommand(unsigned) override {}
    void DisassemblyDoubleClick(uint32_t, bool) override {}
    // What the windows ask for is the floor's.
    void ReadLocations(TargetRead read) override {
        for (const LocationRead& r : read.locations)
            for (uint64_t at = r.from; at <= r.to; ++at) asked.insert(uint32_t(at));
        DebugListHost::ReadLocations(std::move(read));
    }

    std::set<uint32_t> asked;

private:
    CIceDebugger& engine_;
    CProject& project_;
    ProfileStore& profile_;
    std::vector<uint8_t> eeprom_ = std::vector<uint8_t>(128, 0xFF);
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

// The fewest requests of at most `perRead` locations that cover `locations`
// and read no other location than general-purpose RAM: each starts at the
// lowest location not yet covered and goes as far as it may.
long fewestReads(const std::set<uint32_t>& locations, uint32_t perRead, const CDeviceInfo& device) {
    long reads = 0;
    for (auto at = locations.begin(); at != locations.end();) {
        ++reads;
        const uint64_t limit = uint64_t{*at} + perRead - 1;
        uint64_t next = uint64_t{*at} + 1;
        while (next <= limit && (locations.count(uint32_t(next)) || IsGeneralPurposeRam(device, uint32_t(next)))) ++next;
        at = locations.lower_bound(uint32_t(std::min<uint64_t>(next, UINT32_MAX)));
        if (next > UINT32_MAX) break;
    }
    return reads;
}

struct Tally {
    long requests = 0;
    long windowFloor = 0;   // summed over the refreshes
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
    engine.SetLineMap(LineMapOf(project));
    for (const SymbolInfo& s : project.symbols) engine.watches()[0].push_back({s.name, 0});
    const CDeviceInfo& device = project.device;
    const uint32_t perRead = engine.LocationsPerRead();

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
    registers.FillRegisters(device.registerGroups[0].registers);
    stack.FillStack();
    registers.show();
    stack.show();
    // The Memory bar's pages and the EEPROM page at the frame's set-up, and
    // the disassembly window as it opens.
    CIDEMemory codePage(host), dataPage(host), eepromPage(host);
    codePage.SetMemoryArea(CIDEMemory::kCode, 0, device.romSize, 16);
    dataPage.SetMemoryArea(CIDEMemory::kData, 0, device.ramSize, 8);
    eepromPage.SetMemoryArea(CIDEMemory::kEeprom, 0, device.eepromSize, 8);
    CIDEDisWnd disassembly(host, 0);
    for (QWidget* w : std::initializer_list<QWidget*>{&codePage, &dataPage, &eepromPage}) {
        w->resize(w->minimumSizeHint().width(), 160);
        w->show();
    }
    disassembly.resize(600, 400);
    disassembly.show();
    QCoreApplication::processEvents();

    enum class Shown { None, Lists, Every };
    // The frame's fan-out after the halted state comes back: SFR, the Memory
    // bar's pages, EEPROM, stack, the watch pages, then the disassembly window
    // (wParam 0, lParam 0), all read together.
    auto refresh = [&](Shown shown) {
        if (shown == Shown::None) return;
        const bool every = shown == Shown::Every;
        DebugListHost::RefreshScope together(host);
        registers.OnRefresh();
        if (every)
            for (CIDEMemory* page : {&codePage, &dataPage, &eepromPage}) page->OnRefresh(0);
        stack.OnRefresh();
        for (auto& w : watches) w->OnRefresh();
        if (every) disassembly.OnRefresh(0, 0);
    };

    sim->addFault({sim::EmuFault::LateReply, -1, -1, milliseconds(1)});
    auto run = [&](Shown shown, Tally& tally) {
        // Each run starts as a session does after its download: nothing held,
        // the target reset, the code page to be read.
        engine.SetDevice(&project.device);
        engine.Reset();
        codePage.SetDataValid(1);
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
            host.asked.clear();
            refresh(shown);
            tally.windowFloor += fewestReads(host.asked, perRead, device);
            engine.EnsurePc();
            QCoreApplication::processEvents();
        }
        tally.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wallStart).count();
        tally.requests = static_cast<long>(sim->journal().size());
        tally.simulated = std::chrono::duration_cast<milliseconds>(clock.monotonic() - start);
        return true;
    };
    Tally hidden, lists, every;
    if (!run(Shown::None, hidden) || !run(Shown::Lists, lists) || !run(Shown::Every, every)) return 1;
    const int dataCells = dataPage.m_nRows * dataPage.m_nCellsPerRow;
    const int disassemblyRows = disassembly.visibleRows();
    watches.clear();
    bench::closeSimulatedEmulator();
    setProcessClockForTesting(nullptr);

    std::printf("%d Step Overs over the simulated USB emulator, 1 ms per reply (virtual time)\n", kSteps);
    std::printf("watch, SFR, stack: 3 watch pages (8 scattered bytes and two 16-byte arrays on the first), %zu "
                "registers of QN14F02's group 0 (MaskOfAddr 0x%04X), %u stack levels\n",
                device.registerGroups[0].registers.size(), unsigned(uint16_t(device.addressMask)), device.stackSize);
    std::printf("every window: those, the code page (read after the download), %d data cells, the EEPROM page and "
                "%d disassembly rows\n",
                dataCells, disassemblyRows);
    std::printf("floor: the hidden step plus, per refresh, the fewest requests of %u locations that read what the "
                "windows ask for and nothing but general-purpose RAM besides\n\n",
                perRead);
    std::printf("%-16s %14s %16s %16s %16s %10s\n", "windows", "wall ms/step", "requests/step", "virtual ms/step",
                "floor req/step", "at most");
    const double hiddenRequests = double(hidden.requests) / kSteps;
    struct Line {
        const char* name;
        const Tally& tally;
        const char* bound;
    };
    for (const Line& line : {Line{"hidden", hidden, "-"}, Line{"watch, SFR, stack", lists, "21"},
                             Line{"every window", every, "25"}}) {
        const Tally& t = line.tally;
        std::printf("%-16s %14.3f %16.1f %16.1f %16.1f %10s\n", line.name, t.wallMs / kSteps,
                    double(t.requests) / kSteps, double(t.simulated.count()) / kSteps,
                    hiddenRequests + double(t.windowFloor) / kSteps, line.bound);
    }
    auto floorOf = [&](const Tally& t) { return hiddenRequests + double(t.windowFloor) / kSteps; };
    std::printf("\nwatch, SFR and stack add %.1f requests per step (floor %.1f); every window adds %.1f (floor %.1f)\n",
                double(lists.requests - hidden.requests) / kSteps, double(lists.windowFloor) / kSteps,
                double(every.requests - hidden.requests) / kSteps, double(every.windowFloor) / kSteps);
    std::printf("every window vs hidden: %.2f x the virtual time; vs its floor: %.2f x the requests; watch, SFR and "
                "stack vs their floor: %.2f x the requests\n",
                double(every.simulated.count()) / double(hidden.simulated.count()),
                double(every.requests) / kSteps / floorOf(every), double(lists.requests) / kSteps / floorOf(lists));
    return 0;
}
