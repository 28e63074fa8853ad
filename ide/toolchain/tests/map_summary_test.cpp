#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ide/toolchain/map_summary.h"
#include "ide/toolchain/tests/recording_output.h"
#include "platform/paths.h"
#include "platform/testing/test_data.h"

namespace quenlor::ide::test {
namespace {

std::string fixtureFolder() { return testDataPath("tests/data"); }

CDeviceInfo device(bool bank1Empty) {
    CDeviceInfo d;
    d.romSize = 2048;
    d.bankStart = {0x00, 0xA0, 0x120, 0x1A0};
    d.bankEnd = {0x7F, 0xEF, 0x16F, 0x1EF};
    if (bank1Empty) d.bankStart[1] = d.bankEnd[1] = 0;
    return d;
}

TEST(MemorySummary, SizesFromTheMapAndTheDevice) {
    struct Case {
        const char* name;
        bool bank1Empty;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        // idata at 0 and 0x20 in BANK0, udata at 0xA0 in BANK1; the udata in
        // BANK2 and everything after the code-size line are not counted.
        {"four banks", false,
         {"Program Size: data = 28(idata:20 udata:8) code = 291 CODE_CRC: 0xBEEF",
          "MCU Size: BANK0 = 128 BANK1 = 80 BANK2 = 79 BANK3 = 79 ROM = 2048"}},
        // Without a BANK1 the section at address 0 is skipped.
        {"BANK1 start equals end", true,
         {"Program Size: data = 16(idata:16 udata:0) code = 291 CODE_CRC: 0xBEEF",
          "MCU Size: BANK0 = 128 BANK1 = 0 BANK2 = 79 BANK3 = 79 ROM = 2048"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingOutput out;
        RuntimeRoutines routines;
        routines.helpers = {1, 2, 3};
        routines.startAddress = 0x12;
        PrintMemorySummary(fixtureFolder(), "demo", device(c.bank1Empty), 0xBEEF, routines, out);
        EXPECT_EQ(out.lines, c.lines);
        // Every runtime routine in the map's order, cut to 16 bits; none past the code-size line.
        EXPECT_EQ(routines.helpers, (std::vector<uint16_t>{0x100, 0x110, 0x120, 0x130, 0x140, 0x150, 0x160, 0x170,
                                                            0x2180, 0x190}));
        // Only the runtime-routine list is emptied: the start routine stays.
        EXPECT_EQ(routines.startAddress, 0x12u);
    }
}

TEST(MemorySummary, MissingMapPrintsNothingAndEmptiesTheList) {
    RecordingOutput out;
    RuntimeRoutines routines;
    routines.helpers = {7};
    routines.startAddress = 9;
    PrintMemorySummary(fixtureFolder(), "absent", device(false), 0, routines, out);
    EXPECT_TRUE(out.lines.empty());
    EXPECT_TRUE(routines.helpers.empty());
    EXPECT_EQ(routines.startAddress, 9u);
}

TEST(MapLine, StartRoutineOnlyInCProjects) {
    const std::string line = "                    __main       code   0x000012    program     extern main.c";
    RuntimeRoutines c, assembler;
    ParseMapLine(line, true, c);
    ParseMapLine(line, false, assembler);
    EXPECT_EQ(c.startAddress, 0x12u);
    EXPECT_TRUE(c.helpers.empty());
    EXPECT_EQ(assembler.startAddress, 0u);
    EXPECT_TRUE(assembler.helpers.empty());
}

TEST(MapLine, RuntimeRoutineListIsBounded) {
    RuntimeRoutines routines;
    for (size_t i = 0; i < kMaxRuntimeHelpers + 10; ++i)
        ParseMapLine("S_fsdiv____fsdiv       code   0x000190", false, routines);
    EXPECT_EQ(routines.helpers.size(), kMaxRuntimeHelpers);
}

}  // namespace
}  // namespace quenlor::ide::test
