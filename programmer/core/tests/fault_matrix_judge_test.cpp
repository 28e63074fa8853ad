// The fault matrix's judge on logs made by hand: how it reads a log, which
// cause a failure must carry, and what its plants make of a run.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "programmer/core/testing/fault_matrix.h"

using namespace quenlor;
using namespace quenlor::fault_matrix;

namespace {

const std::string kNoAnswer = cause::line(StepCause::NoAnswer);
const std::string kChipLine = programmerText(IDS_CONNECT_CHIP_FAILED, 1033);

TEST(FaultMatrixJudge, ReadsEachStampedLineOfTheLog) {
    // A line that ended without its break runs into the next; some families
    // stamp with a full-width colon.
    const std::string log = "10:00:01 Start Read\r\n10:00:02 Download finished10:00:03 Start Verify \r\n"
                            "10:00:04\xEF\xBC\x9A"
                            "Failed to write, address = 0x1CC00, size = 0x0400!\r\n\r\nno stamp\r\n";
    EXPECT_EQ(logLines(log), (std::vector<std::string>{"Start Read", "Download finished", "Start Verify ",
                                                       "Failed to write, address = 0x1CC00, size = 0x0400!",
                                                       "no stamp"}));
}

TEST(FaultMatrixJudge, ASilentProgrammerIsToldAfterALineNamingTheChip) {
    Road road;
    constexpr uint32_t kFrame = 0x1001, kOwn = 0x20;
    road.framed = [](uint32_t command) { return command == kFrame; };
    struct Case {
        const char* what;
        Trouble trouble;
        uint32_t command;
        std::vector<std::string> reasons;
        bool fits;
    };
    const Case cases[] = {
        {"no reply, chip line only", Trouble::NoReply, kOwn, {kChipLine}, false},
        {"short reply, chip line only", Trouble::ShortReply, kOwn, {kChipLine}, false},
        {"late reply, chip line only", Trouble::LateReply, kOwn, {kChipLine}, false},
        {"no reply, chip line and cause", Trouble::NoReply, kOwn, {kChipLine, kNoAnswer}, true},
        {"no reply through the programmer, chip line only", Trouble::NoReply, kFrame, {kChipLine}, true},
        {"a refusal, chip line only", Trouble::WrongAck, kOwn, {kChipLine}, true},
        {"slow replies, chip line only", Trouble::Latency, kOwn, {kChipLine}, true},
        {"no reply, another step's line only", Trouble::NoReply, kOwn, {"Failed to read CODE!"}, false},
        {"no reply, the cause twice", Trouble::NoReply, kOwn, {kChipLine, kNoAnswer, kNoAnswer}, false},
        {"the empty socket, chip line only", Trouble::NoChip, 0, {kChipLine}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cause::fits(c.trouble, c.command, c.reasons, road), c.fits) << c.what;
}

TEST(FaultMatrixJudge, PlantsChangeOnlyWhatTheirFaultWould) {
    const std::map<std::string, std::string> cleanEnd{{"Read Failed", "Read End"}};
    const Shown failed{false, {"Start Read", "Failed to read CODE!", kNoAnswer, "Read Failed"}, {kResultWait, kResultFail}};

    const auto asPass = planted(Plant::FailureAsPass, failed, cleanEnd);
    ASSERT_TRUE(asPass);
    EXPECT_EQ(*asPass, (Shown{true, {"Start Read", "Failed to read CODE!", kNoAnswer, "Read End"}, {kResultWait, kResultPass}}));
    const auto dropped = planted(Plant::CausesDropped, failed, cleanEnd);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->lines, (std::vector<std::string>{"Start Read", "Failed to read CODE!", "Read Failed"}));
    const auto first = planted(Plant::CauseFirst, failed, cleanEnd);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->lines, (std::vector<std::string>{"Start Read", kNoAnswer, "Failed to read CODE!", "Read Failed"}));

    // A run that passed, or failed without a cause line, gives a plant nothing to change.
    const Shown passed{true, {"Start Read", "Read End"}, {kResultPass}};
    const Shown causeless{false, {"Start Read", kChipLine, "Read Failed"}, {kResultFail}};
    for (const Plant p : kPlants) EXPECT_FALSE(planted(p, passed, cleanEnd)) << plantName(p);
    EXPECT_FALSE(planted(Plant::CausesDropped, causeless, cleanEnd));
    EXPECT_FALSE(planted(Plant::CauseFirst, causeless, cleanEnd));
}

}  // namespace
