// The fault matrix's judge on logs made by hand: how it reads a log, which
// cause a failure must carry, and what its plants make of a run.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "programmer/core/testing/fault_matrix.h"

using namespace quenlor;
using namespace quenlor::fault_matrix;

namespace {

// kNoAnswer is the cause line for a step that got no answer, and kChipLine is the English
// chip-connection failure line. The cases below build their logs from these two.
const std::string kNoAnswer = cause::line(StepCause::NoAnswer);
const std::string kChipLine = programmerText(IDS_CONNECT_CHIP_FAILED, 1033);

TEST(FaultMatrixJudge, ReadsEachStampedLineOfTheLog) {
    // A line that ended without its break runs into the next; some families
    // stamp with a full-width colon.
    const std::string log = "10:00:01 Start Read\r\n10:00:02 Download finished10:00:03 Start Verify \r\n"
                            "10:00:04\xEF\xBC\x9A"
                            "Failed to write, address = 0x1CC00, size = 0x0400!\r\n\r\nno stamp\r\n";
    // logLines drops each time stamp and splits a line where the next stamp begins, even without a
    // line break. It keeps trailing spaces, skips empty lines and keeps an unstamped line whole.
    EXPECT_EQ(logLines(log), (std::vector<std::string>{"Start Read", "Download finished", "Start Verify ",
                                                       "Failed to write, address = 0x1CC00, size = 0x0400!",
                                                       "no stamp"}));
}

// A no-reply, short-reply or late-reply trouble on the programmer's own command needs the chip
// line followed by exactly one NoAnswer cause. A refusal, slow replies, the empty socket and
// framed commands fit with the chip line alone.
TEST(FaultMatrixJudge, ASilentProgrammerIsToldAfterALineNamingTheChip) {
    Road road;
    constexpr uint32_t kFrame = 0x1001, kOwn = 0x20;
    // road.framed marks kFrame as a command passed through the programmer; kOwn is not framed.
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

// Each plant rewrites a failed run's shown result. FailureAsPass turns the verdict to PASS and
// replaces the end line through cleanEnd. CausesDropped removes the cause line, and CauseFirst
// moves the cause ahead of the step's own line.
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
    // When a plant has nothing to change, planted returns an empty result.
    for (const Plant p : kPlants) EXPECT_FALSE(planted(p, passed, cleanEnd)) << plantName(p);
    EXPECT_FALSE(planted(Plant::CausesDropped, causeless, cleanEnd));
    EXPECT_FALSE(planted(Plant::CauseFirst, causeless, cleanEnd));
}

// placement checks the order of a failed log's reason lines. The cause must follow the failed
// step's own line with no other reason between them, and a left-behind line must follow both. When
// the left-behind line is the only line before the cause, it stands as the failed step.
TEST(FaultMatrixJudge, ACauseFollowsTheFailedStepsOwnLineAndWhatWasLeftBehindFollowsBoth) {
    const std::string gone = cause::line(StepCause::DeviceGone);
    const std::string address = "Failed to write, address = 0x1CC00, size = 0x0400!";
    const std::string notBack = "Write OPTION0 Fail!";
    const std::set<std::string> leftBehind{notBack};
    const std::set<std::string> clean{"Start Read", "Read End"};
    // Every line except the clean start and end lines and the Read Failed end counts as a reason.
    const auto isReason = [&](const std::string& line) { return !clean.count(line) && line != "Read Failed"; };
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        Placement want;
    };
    const Case cases[] = {
        {"the step's line, its cause", {"Start Read", "Failed to read CODE!", kNoAnswer, "Read Failed"}, Placement::Right},
        {"a line before the step's, then the step's line and its cause",
         {"Start Read", address, "Failed to read CODE!", kNoAnswer, "Read Failed"}, Placement::Right},
        {"the cause after a line before the step's",
         {"Start Read", address, kNoAnswer, "Failed to read CODE!", "Read Failed"}, Placement::CauseMisplaced},
        {"the cause first", {"Start Read", kNoAnswer, "Failed to read CODE!", "Read Failed"}, Placement::CauseMisplaced},
        {"the page after the step's line and its cause",
         {"Start Read", "Erase OPTION0 Fail!", gone, notBack, "Read Failed"}, Placement::Right},
        {"the page before them",
         {"Start Read", notBack, "Erase OPTION0 Fail!", gone, "Read Failed"}, Placement::LeftBehindMisplaced},
        {"the page between a line before the step's and the step's line",
         {"Start Read", address, notBack, "Erase OPTION0 Fail!", gone, "Read Failed"}, Placement::LeftBehindMisplaced},
        {"the page's write as the failed step", {"Start Read", notBack, gone, "Read Failed"}, Placement::Right},
        {"the page after a chip's line with no cause", {"Start Read", kChipLine, notBack, "Read Failed"}, Placement::Right},
        {"the page before a chip's line with no cause", {"Start Read", notBack, kChipLine, "Read Failed"},
         Placement::LeftBehindMisplaced},
    };
    for (const Case& c : cases) EXPECT_EQ(placement(c.lines, isReason, leftBehind), c.want) << c.what;

    // A line that tells a step's failure before its line may also tell,
    // after the cause, what a later failure left behind, where the road says
    // so; any other line of the failure there still misplaces the cause.
    const auto addressLine = [](const std::string& line) { return line.starts_with("Failed to write, address"); };
    // The write-address line comes after the erase failure and its cause, so whether it passes
    // depends only on the predicate given.
    const std::vector<std::string> areaAfter{"Start Read", "Failed to earse FLASH!", gone, address, "Read Failed"};
    EXPECT_EQ(placement(areaAfter, isReason, leftBehind, addressLine), Placement::Right);
    EXPECT_EQ(placement(areaAfter, isReason, leftBehind), Placement::CauseMisplaced);
    const std::vector<std::string> otherAfter{"Start Read", "Failed to earse FLASH!", gone, "Failed to read CODE!",
                                              "Read Failed"};
    EXPECT_EQ(placement(otherAfter, isReason, leftBehind, addressLine), Placement::CauseMisplaced);
}

// LeftBehindFirst moves the left-behind line ahead of the step's line and its cause. KeptChanged
// leaves the log alone and instead changes, through plantedState, what the run kept.
TEST(FaultMatrixJudge, PlantsTellWhatWasLeftBehindFirstAndChangeWhatAnOperationKeeps) {
    const std::string gone = cause::line(StepCause::DeviceGone);
    const std::string notBack = "Write OPTION0 Fail!";
    const Shown failed{false, {"Start Read", "Erase OPTION0 Fail!", gone, notBack, "Read Failed"}, {kResultFail}};
    const auto first = planted(Plant::LeftBehindFirst, failed, {}, {notBack});
    ASSERT_TRUE(first);
    EXPECT_EQ(first->lines,
              (std::vector<std::string>{"Start Read", notBack, "Erase OPTION0 Fail!", gone, "Read Failed"}));
    // The page's write as the failed step is no line of what was left behind.
    EXPECT_FALSE(planted(Plant::LeftBehindFirst, Shown{false, {"Start Read", notBack, gone}, {kResultFail}}, {}, {notBack}));
    EXPECT_FALSE(planted(Plant::KeptChanged, failed, {}, {notBack})) << "it changes what the run left, not its log";

    const State after{{1, 2, 3}, {0, 0, 0}, {9, 9}};
    const auto erased = plantedState(Plant::KeptChanged, after, {1, 2}, {-1, 0x00, 0xFF});
    ASSERT_TRUE(erased);
    EXPECT_EQ(*erased, (State{{1, 2, 3}, {0xFF, 0, 0}, {0xFF, 0xFF}})) << "erased, or changed where it was erased";
    EXPECT_FALSE(plantedState(Plant::KeptChanged, after, {}, {})) << "nothing kept";
    // CauseFirst changes only logs, so plantedState gives nothing for it.
    EXPECT_FALSE(plantedState(Plant::CauseFirst, after, {1}, {}));
}

}  // namespace
