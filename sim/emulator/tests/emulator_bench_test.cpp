// The IDE's simulated bench as its control drives it: every knob by its line,
// and lines that are not understood change nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com_port.h"
#include "sim/emulator/emulator_bench.h"

namespace quenlor::sim {
namespace {

// One request over USB; true when a whole reply came.
bool answered(EmulatorSim& emulator, uint8_t opcode) {
    // A 65-byte report with byte 0 left zero and the opcode at byte 1.
    std::vector<uint8_t> report(65, 0);
    report[1] = opcode;
    // A negative write result counts as no answer. The read waits 0 ms, so only a reply already
    // present counts, and anything short of 64 bytes fails.
    if (emulator.usbWrite(report.data(), report.size()) < 0) return false;
    uint8_t reply[64];
    return emulator.usbRead(reply, sizeof reply, 0) == 64;
}

TEST(EmulatorBenchControl, FaultsHitTheNamedRequestsAsOftenAsAsked) {
    EmulatorBench bench;
    EmulatorSim& emulator = *bench.emulator();
    // The fault names StepInto by word; the Run request before it still goes through, so only the
    // named request is hit.
    EXPECT_EQ(bench.apply("fault no-reply cmd=step"), "scripted");
    EXPECT_TRUE(answered(emulator, op::Run)) << "another command";
    EXPECT_FALSE(answered(emulator, op::StepInto));
    EXPECT_TRUE(answered(emulator, op::StepInto)) << "once by default";

    // Keywords match regardless of case and cmd also takes a number. With count=2 the next two Run
    // requests fail and the third passes.
    EXPECT_EQ(bench.apply("Fault SHORT-REPLY cmd=0x07 count=2"), "scripted");
    EXPECT_FALSE(answered(emulator, op::Run));
    EXPECT_FALSE(answered(emulator, op::Run));
    EXPECT_TRUE(answered(emulator, op::Run));

    // With no cmd, the fault hits every request, and count=always keeps it on until clear.
    EXPECT_EQ(bench.apply("fault no-reply count=always"), "scripted");
    for (uint8_t code : {op::Status, op::Halt, op::Status}) EXPECT_FALSE(answered(emulator, code));
    EXPECT_EQ(bench.apply("clear"), "cleared");
    EXPECT_TRUE(answered(emulator, op::Status));

    // A late reply waits past a read that does not wait for it.
    EXPECT_EQ(bench.apply("fault late-reply cmd=halt delay=50"), "scripted");
    // The read waits 0 ms, so a reply held back for 50 ms is not there yet and the request counts
    // as unanswered.
    EXPECT_FALSE(answered(emulator, op::Halt));
}

TEST(EmulatorBenchControl, EachRoadLeavesAndComesBack) {
    EmulatorBench bench;
    EmulatorSim& emulator = *bench.emulator();
    ASSERT_TRUE(bench.plugCom());
    const std::string first = bench.comPath();
    // The plugged pseudo-terminal becomes the platform's path for the simulated COM port.
    EXPECT_EQ(comPortPath(kSimulatedComPort), first);

    EXPECT_EQ(bench.apply("unplug USB"), "unplugged USB");
    EXPECT_FALSE(emulator.usbAttached());
    EXPECT_FALSE(answered(emulator, op::Status));
    EXPECT_EQ(bench.apply("unplug driver"), "unplugged DRIVER");
    EXPECT_FALSE(emulator.driverAttached());
    EXPECT_EQ(bench.apply("unplug COM"), "unplugged COM");
    EXPECT_TRUE(bench.comPath().empty());
    // Unplugging COM takes away the bench's path, and the platform no longer reports the old one.
    EXPECT_NE(comPortPath(kSimulatedComPort), first);

    EXPECT_EQ(bench.apply("plug ALL"), "plugged in ALL");
    EXPECT_TRUE(emulator.usbAttached());
    EXPECT_TRUE(emulator.driverAttached());
    EXPECT_FALSE(bench.comPath().empty());
    // Plugging in again gives a path that the platform then reports, not necessarily the first
    // one.
    EXPECT_EQ(comPortPath(kSimulatedComPort), bench.comPath());
    EXPECT_TRUE(answered(emulator, op::Status));
    // A plugged road plugged again stays as it is.
    const std::string second = bench.comPath();
    EXPECT_EQ(bench.apply("plug COM"), "plugged in COM");
    EXPECT_EQ(bench.comPath(), second);
}

TEST(EmulatorBenchControl, LinesNotUnderstoodSayWhyAndChangeNothing) {
    EmulatorBench bench;
    EmulatorSim& emulator = *bench.emulator();
    // Each line is malformed in one way: a missing or unknown fault kind, a bad or out-of-range
    // cmd, a zero count, an unknown key, a stray word, a bad delay, a missing or unknown road, an
    // extra argument or an unknown verb.
    for (const char* line :
         {"fault", "fault bogus", "fault no-reply cmd=nothing", "fault no-reply cmd=0x100", "fault no-reply count=0",
          "fault no-reply skip=1", "fault no-reply step", "fault late-reply delay=soon", "unplug", "unplug FLOPPY",
          "plug USB COM", "clear now", "frobnicate"}) {
        SCOPED_TRACE(line);
        const std::string answer = bench.apply(line);
        EXPECT_FALSE(answer.empty());
        EXPECT_NE(answer, "scripted");
        EXPECT_TRUE(emulator.usbAttached());
        // After each refused line USB stays attached and StepInto is still answered, so no partial
        // fault or unplug took effect.
        EXPECT_TRUE(answered(emulator, op::StepInto));
    }
    // Blank lines and lines starting with # get an empty answer, and the USB check shows the
    // commented unplug did not run.
    EXPECT_EQ(bench.apply("   "), "");
    EXPECT_EQ(bench.apply("# unplug USB"), "");
    EXPECT_TRUE(emulator.usbAttached());
}

}  // namespace
}  // namespace quenlor::sim
