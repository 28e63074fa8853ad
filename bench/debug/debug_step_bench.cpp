// Source-level Step Into and Step Over through the debugger engine on the
// simulated USB emulator, on virtual time with 1 ms per reply. Each line is
// many instructions long; every third line calls a routine of its own. The
// floor is two exchanges per instruction stepped (step, read the PC) and one
// read of each program word the first time it is stepped; the ratio to it
// comes last.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/debug/emulator_link_bench.h"
#include "ide/debug/ice_debugger.h"
#include "isa/opcode_table.h"
#include "ide/model/project.h"
#include "platform/clock.h"
#include "sim/emulator/emulator_sim.h"

using namespace quenlor;
using namespace quenlor::ide;
using std::chrono::milliseconds;

namespace {

constexpr int kLines = 60;
constexpr int kWordsPerLine = 24;
constexpr int kRoutineWords = 40;
constexpr uint16_t kPcRegister = 0x8002;

struct Program {
    std::vector<uint16_t> words;
    std::vector<LineAddrInfo> lines;
    uint16_t routine = 0;
};

// main: kLines lines, then a goto back to the start; the routine after it.
Program makeProgram() {
    Program p;
    const uint16_t routine = kLines * kWordsPerLine + 1;
    p.routine = routine;
    for (int line = 0; line < kLines; ++line) {
        p.lines.push_back({static_cast<uint32_t>(p.words.size()), 0, 0, static_cast<uint32_t>(line + 1)});
        for (int w = 0; w < kWordsPerLine; ++w) {
            if (line % 3 == 2 && w == kWordsPerLine - 1) p.words.push_back(isa::callWord(14, routine));
            else if (w % 2) p.words.push_back(isa::fileWord(isa::MOVWF, 0x20));
            else p.words.push_back(isa::literalWord(isa::MOVLW, static_cast<uint8_t>(w)));
        }
    }
    p.words.push_back(isa::gotoWord(14, 0));
    for (int w = 0; w < kRoutineWords; ++w) p.words.push_back(isa::fileWord(isa::INCF, 0x21));
    p.words.push_back(isa::kReturnWord);
    return p;
}

struct Tally {
    int steps = 0;
    long instructions = 0;
    long words = 0;   // distinct program words stepped
    long exchanges = 0;
    milliseconds simulated{0};
};

}  // namespace

int main() {
    ManualClock clock;
    setProcessClockForTesting(&clock);
    auto sim = std::make_shared<sim::EmulatorSim>();
    if (!bench::openSimulatedEmulator(sim)) return 1;

    const Program program = makeProgram();
    bench::loadProgram(*sim, program.words);
    sim->setPcRegisterAddress(kPcRegister);

    CProject project;
    project.AddFile("/bench/main.c");
    project.lines = program.lines;
    CDeviceInfo device;
    device.byteWidth = 2;
    device.cpuBits = 14;
    device.breakpointLimit = 32;
    RegisterGroup group;
    group.registers.resize(1);
    group.registers[0].address = kPcRegister;
    device.registerGroups.push_back(group);
    CIceDebugger engine;
    engine.SetDevice(&device);
    engine.SetLineMap(LineMapOf(project));
    sim->addFault({sim::EmuFault::LateReply, -1, -1, milliseconds(1)});

    auto run = [&](bool stepInto, Tally& tally) {
        // Each run starts as a session does: nothing held, the target reset.
        engine.SetDevice(&device);
        engine.Reset();
        sim->clearJournal();
        const auto start = clock.monotonic();
        StopFlag stop{0};
        StepRequest request;
        request.stepInto = stepInto;
        request.isCall = [](uint16_t word) { return isa::isCallWord(14, word); };
        request.stop = &stop;
        for (int line = 1; line < kLines; ++line) {
            int code = 0;
            if (!engine.StepToNextLine(request, code)) {
                std::fprintf(stderr, "step %d ended with %d\n", line, code);
                return false;
            }
            ++tally.steps;
        }
        tally.exchanges = static_cast<long>(sim->journal().size());
        tally.simulated = std::chrono::duration_cast<milliseconds>(clock.monotonic() - start);
        return true;
    };
    Tally into, over;
    if (!run(true, into) || !run(false, over)) return 1;
    // Instructions each mode steps one by one: all of main's lines; Step Into
    // also every routine word, Step Over none of them.
    const long calls = (kLines - 1) / 3;
    into.instructions = long(kLines - 1) * kWordsPerLine + calls * (kRoutineWords + 1);
    over.instructions = long(kLines - 1) * kWordsPerLine;
    into.words = long(kLines - 1) * kWordsPerLine + kRoutineWords + 1;
    over.words = long(kLines - 1) * kWordsPerLine;
    bench::closeSimulatedEmulator();
    setProcessClockForTesting(nullptr);

    std::printf("Source-level steps over the simulated USB emulator, 1 ms per reply (virtual time)\n");
    std::printf("%d lines of %d instructions, every third calling a routine of %d\n\n", kLines, kWordsPerLine,
                kRoutineWords + 1);
    std::printf("%-10s %6s %12s %10s %14s %12s %10s\n", "mode", "steps", "instructions", "exchanges", "exch/instr",
                "ms/step", "x floor");
    for (const auto& [name, t] : {std::pair{"step into", into}, std::pair{"step over", over}}) {
        const double perInstruction = double(t.exchanges) / double(t.instructions);
        const double floor = double(2 * t.instructions + t.words);
        std::printf("%-10s %6d %12ld %10ld %14.2f %12.1f %10.2f\n", name, t.steps, t.instructions, t.exchanges,
                    perInstruction, double(t.simulated.count()) / t.steps, double(t.exchanges) / floor);
    }
    return 0;
}
