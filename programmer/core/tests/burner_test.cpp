/*
 * Tests the burner base class and its factory through a FakeBurner, using a profile kept in a
 * temporary config directory, a fake main window and a text pane that receives every log line. The
 * fixture points the shared log output at its pane for each test, so tests read pane.content to
 * see what was logged. makeBurner writes the language into the profile before building the burner
 * and then attaches the fake window. The Open and SelectPages tests set up window.port or
 * window.pageDialog before calling the burner. Simulated programmers, installed through a scoped
 * backend, answer the Open tests.
 */
#include "programmer/core/burner.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/core/log_output.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/testing/fake_burner.h"
#include "programmer/core/testing/fake_main_window_services.h"
#include "programmer/core/testing/recording_operation_events.h"
#include "programmer/core/testing/text_log_pane.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"

namespace quenlor {
namespace {

using sim::ProgrammerKind;
using sim::SimulatedProgrammer;

using TextPane = TextLogPane;

class BurnerTest : public ::testing::Test {
protected:
    // The log output is one shared instance, so the sink is set for each test and reset to null in
    // the destructor. Otherwise a later test would write into a pane that has already been
    // destroyed.
    BurnerTest() { CLogOutput::Instance().SetSink(&pane.sink); }
    ~BurnerTest() override { CLogOutput::Instance().SetSink(nullptr); }

    // The language id goes into Settings/LANGID before construction because the burner takes
    // m_language from the profile then. 2052 selects the Chinese texts and 1033 the English ones.
    std::unique_ptr<FakeBurner> makeBurner(int langId = 2052) {
        profile.writeInt("Settings", "LANGID", langId);
        auto b = std::make_unique<FakeBurner>(profile, kBurnerArm);
        // The window is attached after construction because a new burner starts with no window, as
        // the factory test checks.
        b->m_pMainWnd = &window;
        return b;
    }

    // Members are built in declaration order, so the temporary directory exists before the profile
    // that stores its files under that path.
    ScopedTempDir config;
    ProfileStore profile{kCompanyKey, "vx-programmer", config.path()};
    FakeMainWindowServices window;
    TextPane pane;
};

// Walks the factory over three kinds of code: unknown codes, the five named family codes while
// unregistered, and registered codes. Code 5 is built only once a family is registered for it.
TEST_F(BurnerTest, FactoryMakesOnlyTheRegisteredFamilies) {
    struct Case {
        int code;
        bool registered;
        bool made;
        const char* failure;  // part of the reason; nullptr: no reason
    } cases[] = {
        {-1, false, false, nullptr}, {5, false, false, nullptr},    {255, false, false, nullptr},
        {0, false, false, "Flash"},  {1, false, false, "OTP"},      {2, false, false, "ARM"},
        {3, false, false, "MTP"},    {4, false, false, "RISC-V"},   {0, true, true, nullptr},
        {3, true, true, nullptr},    {4, true, true, nullptr},
        {5, true, true, nullptr},  // a sixth family, once it registers
    };
    // plugged holds the family's registration for this iteration only. Unregistered cases are
    // listed before the registered ones.
    for (const auto& c : cases) {
        std::unique_ptr<ScopedBurnerFamily> plugged;
        if (c.registered) plugged = std::make_unique<ScopedBurnerFamily>(static_cast<BurnerType>(c.code));
        // failure starts as "stale" so the test can show that CreateBurner clears the reason when
        // it has none to give, rather than leaving the old text in place.
        std::string failure = "stale";
        // Language 1033 asks for the English reason. Codes with no name, such as -1, 5 and 255,
        // give no burner and an empty reason while unregistered. A named but unregistered family
        // gives a reason that names it and says it is not built yet.
        auto burner = CreateBurner(c.code, profile, &failure, 1033);
        EXPECT_EQ(burner != nullptr, c.made) << c.code;
        EXPECT_EQ(IsBurnerFamilyBuilt(c.code), c.registered) << c.code;
        if (c.made) {
            // A burner that was made carries the requested code as m_family and starts in mode 0.
            EXPECT_EQ(burner->m_family, c.code);
            EXPECT_EQ(burner->Mode(), 0);
            EXPECT_EQ(burner->m_pMainWnd, nullptr);  // the window sets it and the chip name
            EXPECT_TRUE(burner->m_strChipName.empty());
        }
        if (c.failure) {
            EXPECT_NE(failure.find(c.failure), std::string::npos) << failure;
            EXPECT_NE(failure.find("not built yet"), std::string::npos) << failure;
        } else {
            EXPECT_TRUE(failure.empty()) << c.code << ": " << failure;
        }
    }
    // The same OTP failure in language 2052 gives the whole translated sentence, not just the
    // family name.
    std::string chinese;
    CreateBurner(1, profile, &chinese, 2052);
    EXPECT_EQ(chinese, "OTP 烧录器尚未实现：无法烧录此芯片");
}

TEST_F(BurnerTest, FailedConstructionIsReportedAsSuch) {
    // A factory that returns null makes CreateBurner report a failed construction instead of an
    // unbuilt family.
    RegisterBurnerFamily(kBurnerOtp, [](ProfileStore&) { return std::unique_ptr<CBurner>(); });
    std::string failure;
    EXPECT_EQ(CreateBurner(1, profile, &failure, 1033), nullptr);
    EXPECT_EQ(failure, "The OTP burner could not be created");
    // Registering an empty function leaves code 1 unbuilt again, so later tests start without this
    // family.
    RegisterBurnerFamily(kBurnerOtp, {});
    EXPECT_FALSE(IsBurnerFamilyBuilt(1));
}

TEST_F(BurnerTest, MembersStartFromTheProfile) {
    // Device index 3 in the profile selects the device named TQ, and the language comes from the
    // LANGID that makeBurner wrote.
    profile.writeInt("Settings", "Device", 3);
    auto b = makeBurner(1033);
    EXPECT_EQ(b->m_device.name, "TQ");
    EXPECT_EQ(b->m_device.index, 3);
    EXPECT_EQ(b->m_language, 1033);
    EXPECT_EQ(b->RowWidth(), 0);
    // Base bodies every family keeps unless it overrides them.
    uint8_t buffer[64] = {};
    // The base ReadOption refuses, while RunTest and AfterProgram succeed, so a family without its
    // own versions passes those two steps.
    EXPECT_FALSE(b->ReadOption(kArmOptionAddress, buffer, sizeof buffer, 0));
    EXPECT_TRUE(b->RunTest());
    EXPECT_TRUE(b->AfterProgram());
    b->m_codeSize = 4096;
    EXPECT_EQ(b->GetCodeSize(), 4096);
}

// Adds a manual clock and two simulated programmers, one LINK and one TQ, which each case plugs
// into a fresh backend as it needs them.
class OpenTest : public BurnerTest {
protected:
    ManualClock clock;
    std::shared_ptr<SimulatedProgrammer> link = std::make_shared<SimulatedProgrammer>(ProgrammerKind::Link, "L1", &clock);
    std::shared_ptr<SimulatedProgrammer> tq = std::make_shared<SimulatedProgrammer>(ProgrammerKind::Tq, "T1", &clock);
};

// Open connects only the programmer kind named by m_device.name, and the name is matched
// case-sensitively. When that kind is absent, Open logs a time-stamped line in the burner's
// language. Lowercase names fail without any log line.
TEST_F(OpenTest, OpensTheChosenHardwareByVendorIdAndLogsEachFailure) {
    struct Case {
        const char* name;
        bool linkPresent, tqPresent;
        int langId;
        bool opened;
        const char* log;  // expected line ending; "" no line
    } cases[] = {
        {"LINK", true, true, 1033, true, ""},
        {"TQ", true, true, 1033, true, ""},
        {"LINK", false, true, 1033, false, "Failed to connect the emulator!"},
        {"LINK", false, true, 2052, false, "仿真器连接失败！"},
        {"TQ", true, false, 1033, false, "Failed to connect the progarmmer device!"},
        {"TQ", true, false, 2052, false, "烧录设备连接失败！"},
        {"link", true, true, 1033, false, ""},
        {"tq", true, true, 2052, false, ""},
    };
    for (const auto& c : cases) {
        std::vector<std::shared_ptr<SimulatedProgrammer>> devices;
        if (c.linkPresent) devices.push_back(link);
        if (c.tqPresent) devices.push_back(tq);
        // The backend is installed for this iteration only, so each case sees exactly the devices
        // it lists.
        corvix::ScopedBackend backend{std::make_unique<corvix::SimulatedBackend>(devices)};
        auto b = makeBurner(c.langId);
        b->m_device.name = c.name;
        pane.content.clear();
        // The port list names the device the user chose.
        window.port.SetDevice(DeviceSelection::fromIndex(std::string(c.name) == "TQ" ? 1 : 0));
        window.port.Refresh(false);
        window.port.Select(0);

        EXPECT_EQ(b->Open(), c.opened) << c.name;
        const bool isTq = std::string(c.name) == "TQ";
        EXPECT_EQ(link->isOpen(), c.opened && !isTq) << c.name;
        EXPECT_EQ(tq->isOpen(), c.opened && isTq) << c.name;
        if (*c.log) {
            EXPECT_TRUE(pane.content.ends_with(c.log)) << pane.content;
            // A stamp such as 10:00:01 puts the first colon at index 2.
            EXPECT_EQ(pane.content.find(':'), 2u) << "time-stamped: " << pane.content;
        } else {
            EXPECT_EQ(pane.content, "") << c.name;
        }
        // Close must release whichever programmer was opened, because both are reused by the next
        // case.
        b->Close();
        EXPECT_FALSE(link->isOpen());
        EXPECT_FALSE(tq->isOpen());
    }
}

// With two TQ programmers present, selecting port 1 makes Open take the second one. This shows
// that Open follows the selected port rather than the first device of its kind.
TEST_F(OpenTest, OpensTheSelectedPortsPath) {
    auto tq2 = std::make_shared<SimulatedProgrammer>(ProgrammerKind::Tq, "T2", &clock);
    corvix::ScopedBackend backend{std::make_unique<corvix::SimulatedBackend>(
        std::vector<std::shared_ptr<SimulatedProgrammer>>{tq, tq2})};
    auto b = makeBurner();
    b->m_device = DeviceSelection::fromIndex(1);
    window.port.SetDevice(b->m_device);
    window.port.Refresh(false);
    window.port.Select(1);
    ASSERT_TRUE(b->Open());
    EXPECT_FALSE(tq->isOpen());
    EXPECT_TRUE(tq2->isOpen());
    b->Close();
}

// A burner as a family sees it: the run's read fields and its light.
class RunProbe : public FakeBurner {
public:
    using FakeBurner::FakeBurner;
    using CBurner::RequestedReadSize;
    using CBurner::ShowResult;
    using CBurner::StepFailed;
};

// The requested read size is parsed as hex from the run's own fields. Unparsable text gives 0. A
// size above the 1048576-byte read buffer gives no value and a log line, so 100001 (0x100001) is
// refused while 0x100000 passes.
TEST_F(BurnerTest, TheReadSizeComesFromTheRunsFieldsBoundedByTheReadBuffer) {
    RunProbe burner(profile, kBurnerArm);
    burner.m_pMainWnd = &window;
    RecordingOperationEvents events;
    struct Case {
        const char* typed;
        std::optional<uint32_t> size;
    } cases[] = {{"0x100000", 0x100000}, {"400", 0x400}, {"zz", 0}, {"100001", std::nullopt}, {"FFFFFFFF", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The window's field is set to a different value so that a read from the window instead of
        // the run would show up as a wrong size.
        window.sizeText = "1";  // the window's field now is not the run's
        ReadFields fields;
        fields.sizeText = c.typed;
        const RunContext run(kOpRead, events, 1033, fields);
        // The run is attached only while the size is asked for, and it is detached before run goes
        // out of scope, since the burner was handed its address.
        burner.SetRun(&run);
        EXPECT_EQ(burner.RequestedReadSize(), c.size);
        burner.SetRun(nullptr);
    }
    EXPECT_NE(pane.content.find("The size FFFFFFFF is larger than the read buffer (1048576 bytes)"), std::string::npos)
        << pane.content;
}

TEST_F(BurnerTest, AFailTheFamilyShowsItselfComesAfterItsReason) {
    RunProbe burner(profile, kBurnerArm);
    RecordingOperationEvents events;
    const RunContext run(kOpDownload, events, 1033);
    burner.SetRun(&run);
    // The step failure is held until ShowResult, which sends its log line before the FAIL verdict.
    // After that TakeStepFailure finds nothing, so the reason is sent only once.
    burner.StepFailed("download", "Download Fail!", std::nullopt, StepCause::Mismatch);
    burner.ShowResult(kResultFail);
    burner.SetRun(nullptr);
    EXPECT_EQ(events.events(), (std::vector<std::string>{"log:Download Fail!", "verdict:FAIL"}));
    EXPECT_FALSE(burner.TakeStepFailure()) << "reported once";

    // A failure left from outside a run is not the next run's reason.
    burner.StepFailed("read", "Read Fail!", std::nullopt, StepCause::NoAnswer);
    // A failure recorded while no run was attached is not taken when the next run attaches.
    burner.SetRun(&run);
    EXPECT_FALSE(burner.TakeStepFailure());
    burner.SetRun(nullptr);
}

class SelectPagesTest : public BurnerTest {
protected:
    std::unique_ptr<FakeBurner> burner = makeBurner(1033);
    // This is the message the window shows when no page ends up chosen.
    static constexpr const char* kNothing = "No region was selected for data import";
};

TEST_F(SelectPagesTest, OkWritesTheTicksBack) {
    burner->m_codeSize = 8 * 1024;
    uint8_t flags[8] = {1, 0, 1, 0, 0, 0, 0, 0};
    // The dialog receives the current flags as states, and its answer is written back as 0 or 1,
    // so a state of 7 becomes flag 1.
    window.pageDialog = [](PageDialogRequest& r) {
        r.states = {0, 1, 1, 0, 0, 0, 0, 7};
        return true;
    };
    EXPECT_TRUE(burner->SelectPages(flags, 8, "Pages", 1024, 1));
    const uint8_t expected[8] = {0, 1, 1, 0, 0, 0, 0, 1};
    EXPECT_TRUE(std::equal(flags, flags + 8, expected));
    ASSERT_EQ(window.pageDialogsRun.size(), 1u);
    const auto& shown = window.pageDialogsRun[0];
    EXPECT_EQ(shown.title, "Pages");
    EXPECT_EQ(shown.codeSize, 8u * 1024);
    EXPECT_EQ(shown.rowUnit, 1u);
    EXPECT_EQ(shown.langId, 1033);
    // There is one state per flag here, copied from the flags as they were before the call.
    EXPECT_EQ(shown.states, (std::vector<int>{1, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(window.messages.empty());
}

TEST_F(SelectPagesTest, CancelOrNothingChosenTellsTheUserAndKeepsTheFlags) {
    struct Case {
        int codeSize;
        bool ok;
    } cases[] = {{8192, false}, {8192, true}, {512, true}, {0, true}};
    for (const auto& c : cases) {
        burner->m_codeSize = c.codeSize;
        window.messages.clear();
        uint8_t flags[8] = {1, 1, 0, 0, 0, 0, 0, 0};
        // The dialog clears every state, so even OK chooses nothing. Each case must return false,
        // show the message once and leave the flags untouched.
        window.pageDialog = [&](PageDialogRequest& r) {
            std::fill(r.states.begin(), r.states.end(), 0);
            return c.ok;
        };
        EXPECT_FALSE(burner->SelectPages(flags, 8, "t", 1024, 1)) << c.codeSize;
        EXPECT_EQ(flags[0], 1);
        EXPECT_EQ(flags[1], 1);
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_EQ(window.messages[0].text, kNothing);
    }
}

// The dialog gets at most 128 rows and at most the caller's flag count, and a grouping combines
// pages into rows. For example, 64 KiB with 1 KiB pages is 64 pages, and grouping 4 gives 16 rows.
// A page size or grouping of 0 returns false without running a dialog.
TEST_F(SelectPagesTest, EntriesAreClampedAndZeroSizesRefused) {
    struct Case {
        int codeSize;
        uint32_t pageSize, grouping;
        size_t flagCount;
        size_t shown;  // rows given to the dialog; SIZE_MAX: no dialog
    } cases[] = {
        {256 * 1024, 1024, 1, 200, 128},    // the dialog's 128 rows
        {64 * 1024, 1024, 1, 10, 10},       // the caller's list
        {64 * 1024, 1024, 4, 64, 16},       // grouped pages
        {64 * 1024, 0, 1, 64, SIZE_MAX},    // page size 0
        {64 * 1024, 1024, 0, 64, SIZE_MAX}, // grouping 0
    };
    for (const auto& c : cases) {
        window.pageDialogsRun.clear();
        window.pageDialog = [](PageDialogRequest& r) {
            // The answer has 50 more entries than asked for, so only the rows that were shown may
            // reach the flags.
            r.states.assign(r.states.size() + 50, 1);  // a dialog that answers too much
            return true;
        };
        // Every byte starts at 9, so any write past the shown rows or past the end of the list
        // stays visible.
        std::vector<uint8_t> flags(c.flagCount + 1, 9);  // one guard byte past the list
        burner->m_codeSize = c.codeSize;
        const bool chosen = burner->SelectPages(flags.data(), c.flagCount, "t", c.pageSize, c.grouping);
        if (c.shown == SIZE_MAX) {
            EXPECT_FALSE(chosen);
            EXPECT_TRUE(window.pageDialogsRun.empty());
            continue;
        }
        ASSERT_EQ(window.pageDialogsRun.size(), 1u);
        EXPECT_EQ(window.pageDialogsRun[0].states.size(), c.shown);
        EXPECT_EQ(window.pageDialogsRun[0].rowUnit, c.grouping);
        EXPECT_TRUE(chosen);
        EXPECT_EQ(flags[c.shown - 1], 1);
        if (c.shown < c.flagCount) {
            EXPECT_EQ(flags[c.shown], 9);
        }
        EXPECT_EQ(flags[c.flagCount], 9);
    }
}

// The ratio of memory view to log picks the row width. In the cases shown, 60/100 gives 4, 61 to
// 99 give 8, 100 to 180 give 16, 181 to 260 give 32, and 261 or more give 48. A zero on either
// side gives 0.
TEST(MemoryRowWidth, FollowsTheRatioOfViewToLog) {
    struct Case {
        int memory, log;
        uint8_t width;
    } cases[] = {
        {0, 100, 0},  {100, 0, 0},  {60, 100, 4},   {61, 100, 8},   {99, 100, 8},  {100, 100, 16},
        {180, 100, 16}, {181, 100, 32}, {260, 100, 32}, {261, 100, 48}, {1000, 100, 48},
    };
    for (const auto& c : cases) EXPECT_EQ(MemoryRowWidthFor(c.memory, c.log), c.width) << c.memory << "/" << c.log;
}

}  // namespace
}  // namespace quenlor
