// The Flash burner against the simulated LINK probe and its virtual chip,
// driven the way the operation worker drives a burner.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <numeric>

#include "platform/crc16.h"
#include "programmer/burners/flash/flash_sheet_request.h"
#include "programmer/burners/flash/tests/flash_test_support.h"
#include "programmer/core/image_file.h"
#include "programmer/core/operation_codes.h"
#include "programmer/core/resource_texts.h"
#include "programmer/core/testing/recording_operation_events.h"
#include "programmer/core/testing/run_as_window.h"
#include "protocol/flash_protocol.h"
#include "sim/programmer/flash_link_chip.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"
#include "sim/programmer/tq_area_handler.h"

using namespace quenlor;
using namespace quenlor::testing_flash;
using sim::FaultKind;
using sim::Message;

namespace {

// The link's part in a failure, told after the step's own line: the fault
// matrix and the runner's tests hold it; these tests read the steps' lines.
bool isLinkCause(const std::string& line) {
    for (const StepCause cause : {StepCause::Refused, StepCause::NoAnswer, StepCause::DeviceGone, StepCause::NotSent,
                                  StepCause::OutOfTime})
        if (line == LinkCauseText(cause, 1033)) return true;
    return false;
}

// The log's lines without their stamps and, unless `causes`, without the
// link's cause lines.
std::vector<std::string> logLines(const std::string& text, bool causes = false) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        // Drop the "hh:mm:ss " stamp, or the "hh:mm:ss：" of a timed line.
        if (line.size() > 8 && line[2] == ':' && line[5] == ':') {
            line.erase(0, 8);
            if (line.starts_with(" ")) line.erase(0, 1);
            else if (line.starts_with("\xEF\xBC\x9A")) line.erase(0, 3);
        }
        if (!line.empty() && (causes || !isLinkCause(line))) lines.push_back(line);
        at = end + 2;
    }
    return lines;
}

bool isCode(const Message& m) { return m[1] == 0 && m[3] == 0; }

// Why a download of code that ends past the chip's ROM is refused.
std::string codeBeyondRomText(uint32_t rom) {
    char text[80];
    std::snprintf(text, sizeof text, "Code size is 0x%04X, exceed the rom size!", rom + 1);
    return text;
}

// A chip of 12 KB (not a multiple of the 8 KB erase block) erased sector by sector.
constexpr const char* kOddChip = "VX8T0012";
constexpr const char* kOddDeviceFile =
    "[MCU]\r\nSERIES=0\r\n[ROM]\r\nSIZE=0x3000\r\n"
    "[PM51_MODE0]\r\nCODE_E=1\r\nDATA_E=0\r\nOPTION_E=0\r\nCODE_B=1\r\nDATA_B=0\r\nOPTION_B=0\r\n"
    "CODE_P=1\r\nDATA_P=0\r\nOPTION_P=0\r\nCODE_V=1\r\nDATA_V=0\r\nOPTION_V=0\r\nCodeEraseMode=0\r\n"
    "[COMMU_TYPE]\r\nINIT_VALUE=1\r\n[PowerSelect]\r\nValue=5\r\n";

// One trouble at one request of a run: a fault of the simulated programmer,
// the programmer pulled out there, or every reply from there on slower than
// the link waits.
struct RequestTrouble {
    enum class Way { Fault, Unplug, Slow };
    const char* name;
    Way way;
    FaultKind kind;
};
constexpr RequestTrouble kRequestTroubles[] = {
    {"no reply", RequestTrouble::Way::Fault, FaultKind::NoReply},
    {"wrong acknowledge", RequestTrouble::Way::Fault, FaultKind::WrongAck},
    {"garbage", RequestTrouble::Way::Fault, FaultKind::Garbage},
    {"short reply", RequestTrouble::Way::Fault, FaultKind::ShortReply},
    {"late reply", RequestTrouble::Way::Fault, FaultKind::LateReply},
    {"write fails", RequestTrouble::Way::Fault, FaultKind::WriteFails},
    {"unplugged", RequestTrouble::Way::Unplug, FaultKind::NoReply},
    {"slow from here on", RequestTrouble::Way::Slow, FaultKind::NoReply},
};

// A programmer back to answering well, with `trouble` waiting at its
// `at`-th request from now.
void armAt(sim::SimulatedProgrammer& programmer, const RequestTrouble& trouble, int at) {
    programmer.clearFaults();
    programmer.setReplyLatency(std::chrono::milliseconds(0));
    programmer.plug();
    const auto hit = [seen = std::make_shared<int>(0), at](const Message&) { return ++*seen == at; };
    sim::SimulatedProgrammer* pulled = &programmer;
    switch (trouble.way) {
    case RequestTrouble::Way::Fault: programmer.scriptFault({trouble.kind, 1, hit, 1}); break;
    case RequestTrouble::Way::Unplug:
        programmer.scriptFault({FaultKind::NoReply, 1, [=](const Message& m) {
                                    if (hit(m)) pulled->unplug();
                                    return false;
                                }, 1});
        break;
    case RequestTrouble::Way::Slow:
        programmer.scriptFault({FaultKind::NoReply, 1, [=](const Message& m) {
                                    if (hit(m)) pulled->setReplyLatency(std::chrono::milliseconds(1200));
                                    return false;
                                }, 1});
        break;
    }
}

}  // namespace

class FlashOperationsTest : public FlashBurnerTest {
protected:
    void SetUp() override {
        FlashBurnerTest::SetUp();
        probe->keepJournal();
        profile_->writeInt("Settings", "LANGID", 1033);
        // The shipped chip, sealed with this test's key.
        const auto shipped = readFile(QUENLOR_DEV_SOURCE_DIR "/FLASH/VX8F1016.dev");
        ASSERT_TRUE(shipped.has_value());
        sealDevice("VX8F1016", *shipped);
        sealDevice(kOddChip, kOddDeviceFile);
        chip = probe->handler<sim::FlashLinkChip>();
        ASSERT_NE(chip, nullptr);
    }

    // The shipped chip with a loaded image: code in every page but the last,
    // an EEPROM image and the option block of the device file.
    std::unique_ptr<CFlashBurner> loadedBurner(const std::string& name = "VX8F1016", uint8_t stepMask = 0x0F) {
        auto burner = makeBurner(name);
        image.assign(burner->RomSize(), 0);
        for (size_t i = 0; i + 1024 < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + 7);
        CBinFile bin;
        EXPECT_TRUE(bin.Write(image, path("image.bin"), false, 0, std::nullopt));
        window_.pageDialog = [](PageDialogRequest&) { return true; };
        dialogs_.fake.dataType = kDataTypeCode;
        EXPECT_EQ(burner->LoadCodeFile(path("image.bin")), 1);
        for (size_t i = 0; i < kFlashEepromSize; ++i) burner->Eeprom()[i] = static_cast<uint8_t>(0xE0 ^ i);
        burner->Config().stepMask = stepMask;
        burner->RefreshView();
        return burner;
    }

    // One operation as the operation worker runs it: through the runner,
    // with the firmware check of the window (no version list).
    bool runOperation(CFlashBurner& burner, uint8_t opCode) {
        return runAsTheWindow(burner, events_, opCode, readBuffer_);
    }
    bool runAuto(CFlashBurner& burner) { return runOperation(burner, kOpAutomatic); }
    // The failure line the runner logged for the run just ended: the one
    // before its end line.
    std::string runFailure() const {
        const auto lines = logLines(log_.content);
        return lines.size() < 2 ? std::string("<no failure line>") : lines[lines.size() - 2];
    }
    // The last line of the log: where a step called outside a run reports
    // its failure.
    std::string lastLine() const {
        const auto lines = logLines(log_.content);
        return lines.empty() ? std::string("<empty log>") : lines.back();
    }
    // A body's failure that nobody reported: the text it recorded.
    static std::string recorded(CBurner& burner) {
        const std::optional<StepResult> failure = burner.TakeStepFailure();
        return failure ? failure->text : std::string("<none recorded>");
    }
    // A burner call that is no operation of the worker, on a connected chip.
    bool connected(CFlashBurner& burner, const std::function<bool()>& call) {
        if (!burner.Open() || !burner.Choice(burner.ChoiceFamily()) || !burner.Connect()) return false;
        const bool ok = call();
        burner.EndOperation(ok, false);
        burner.Close();
        return ok;
    }

    std::vector<std::vector<uint8_t>> requestsWithCode(uint8_t code) const {
        std::vector<std::vector<uint8_t>> out;
        for (auto& r : probe->requests())
            if (r.size() > 1 && r[1] == code) out.push_back(r);
        return out;
    }

    std::shared_ptr<sim::SimulatedProgrammer> probe =
        std::make_shared<sim::SimulatedProgrammer>(sim::ProgrammerKind::Link, "L1", &clock_);
    corvix::ScopedBackend backend{corvix::makeSimulatedBackend(probe)};
    std::shared_ptr<sim::FlashLinkChip> chip;
    std::vector<uint8_t> image;
    std::vector<uint8_t> readBuffer_ = std::vector<uint8_t>(kReadBufferSize);
    RecordingOperationEvents events_{&window_};
};

TEST_F(FlashOperationsTest, AutomaticOperationProgramsTheShippedChip) {
    auto burner = loadedBurner();
    chip->preload(0, 0x0800, std::vector<uint8_t>(0x1000, 0x77));  // an older program
    window_.resultStates.clear();
    EXPECT_TRUE(runAuto(*burner));

    EXPECT_EQ(window_.resultStates, (std::vector<unsigned>{kResultWait, kResultPass}));
    const std::vector<std::string> expected = {
        "Start Erase ...", "Erase Success",  "Start Blank ...",  "Blank Success",
        "Start Program ...", "Program Success", "Start Verify ...", "Verify Success",
        "Automatic operation End"};
    EXPECT_EQ(logLines(log_.content), expected);

    const auto& code = chip->code();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), code.begin())) << "the chip holds the image";
    EXPECT_TRUE(std::equal(chip->eeprom().begin(), chip->eeprom().end(), burner->Eeprom()));
    EXPECT_TRUE(std::equal(chip->option().begin(), chip->option().end(), burner->Options().bytes));
    EXPECT_EQ(chip->refusedWrites(), 0);
    EXPECT_EQ(chip->commType(), 1) << "SWD";
    const auto cpuProgram = requestsWithCode(0x98);
    ASSERT_EQ(cpuProgram.size(), 1u);
    EXPECT_EQ(cpuProgram[0][3], flash::kCpuModeNormal) << "device-file Cpu 1";
    EXPECT_EQ(window_.progressPos, window_.progressRange);

    // The end: the probe hears the automatic end, then the power goes off
    // into the idle state of a passed operation.
    const auto requests = probe->requests();
    const auto end = std::find_if(requests.begin(), requests.end(), [](auto& r) { return r[1] == 0x5A; });
    ASSERT_NE(end, requests.end());
    std::vector<uint8_t> states;
    for (auto it = end; it != requests.end(); ++it)
        if ((*it)[1] == 0x70) states.push_back((*it)[2]);
    EXPECT_EQ(states, (std::vector<uint8_t>{3, 8}));
    EXPECT_EQ(chip->powerState(), 8);
}

TEST_F(FlashOperationsTest, AFaultInEachStepEndsInFailWithThatStepsText) {
    struct Case {
        const char* step;
        std::function<bool(const Message&)> match;
        FaultKind kind;
        std::string text;
        size_t successLines;  // steps that passed before
    };
    // Faults that hit only once the program step has written code.
    auto afterProgram = [] {
        auto written = std::make_shared<bool>(false);
        return [written](const Message& m) {
            if (m[0] == 0x87 && isCode(m)) *written = true;
            return *written && m[0] == 0x86 && isCode(m);
        };
    };
    const std::vector<Case> cases = {
        {"connect", [](const Message& m) { return m[0] == 0x30; }, FaultKind::NoReply, "SWD set fail!", 0},
        {"chip", [](const Message& m) { return m[0] == 0x90; }, FaultKind::WrongAck,
         "Failed to connect the chip! Please check the password,external reset and chip model.", 0},
        {"CPU mode", [](const Message& m) { return m[0] == 0x98; }, FaultKind::WrongAck, "MCU RunInstruct Fail!", 0},
        {"erase", [](const Message& m) { return m[0] == 0x88; }, FaultKind::WrongAck, "Erase CODE Fail!", 0},
        {"erase EEPROM", [](const Message& m) { return m[0] == 0x87 && m[1] == 0x0B; }, FaultKind::WriteFails,
         "Erase EEPROM0 Fail!", 0},
        {"blank", [](const Message& m) { return m[0] == 0x86 && isCode(m); }, FaultKind::Garbage,
         "Failed to read CODE!", 1},
        {"program", [](const Message& m) { return m[0] == 0x87 && isCode(m); }, FaultKind::NoReply,
         "Failed to write CODE!", 2},
        {"program EEPROM", [](const Message& m) { return m[0] == 0x87 && m[1] == 0x0B && m[8] != 0x88; },
         FaultKind::WrongAck, "写EEPROM失败!", 2},
        {"verify", afterProgram(), FaultKind::WrongAck, "Failed to read CODE!", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        log_.content.clear();
        window_.resultStates.clear();
        probe->clearFaults();
        probe->addHandler(chip = std::make_shared<sim::FlashLinkChip>());
        probe->scriptFault({c.kind, 1, c.match, 1});
        auto burner = loadedBurner();
        log_.content.clear();
        EXPECT_FALSE(runAuto(*burner));
        EXPECT_EQ(window_.resultStates.back(), kResultFail);
        EXPECT_EQ(runFailure(), c.text);
        const auto lines = logLines(log_.content);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], c.text) << "logged once by the automatic operation";
        EXPECT_EQ(lines.back(), "Automatic operation Failed");
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.ends_with("Success"); }),
                  static_cast<long>(c.successLines));
        EXPECT_EQ(std::count(lines.begin(), lines.end(), c.text), 1);
        EXPECT_EQ(chip->powerState(), 4) << "a failed operation leaves the target in state 4";
    }
}

TEST_F(FlashOperationsTest, TheStepMaskChoosesTheStepsInTheirOrder) {
    struct Case {
        uint8_t mask;
        std::vector<std::string> steps;
    };
    const std::vector<Case> cases = {
        {0x00, {}},
        {0x01, {"Erase"}},
        {0x02, {"Blank"}},
        {0x04, {"Program"}},
        {0x08, {"Verify"}},
        {0x0C, {"Program", "Verify"}},
        {0x05, {"Erase", "Program"}},
        {0x0F, {"Erase", "Blank", "Program", "Verify"}},
        {0xF0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mask));
        log_.content.clear();
        probe->addHandler(chip = std::make_shared<sim::FlashLinkChip>());
        auto burner = loadedBurner("VX8F1016", c.mask);
        if (!(c.mask & kStepProgram) && (c.mask & kStepVerify)) {
            // Something to verify against first.
            burner->Config().stepMask = kStepErase | kStepProgram;
            ASSERT_TRUE(runAuto(*burner));
            burner->Config().stepMask = c.mask;
        }
        log_.content.clear();
        probe->clearJournal();
        ASSERT_TRUE(runAuto(*burner)) << log_.content;
        std::vector<std::string> expected;
        for (const auto& s : c.steps) {
            expected.push_back("Start " + s + " ...");
            expected.push_back(s + " Success");
        }
        expected.push_back("Automatic operation End");
        EXPECT_EQ(logLines(log_.content), expected);
        EXPECT_EQ(requestsWithCode(0x90).size(), 1u) << "one connect on LINK";
        EXPECT_EQ(!requestsWithCode(0x88).empty(), (c.mask & kStepErase) != 0);
        EXPECT_EQ(!requestsWithCode(0x87).empty(), (c.mask & (kStepErase | kStepProgram)) != 0);
    }
}

TEST_F(FlashOperationsTest, EraseCoversTheLastPartialBlockOfTheCode) {
    auto burner = loadedBurner(kOddChip, kStepErase | kStepBlank | kStepProgram | kStepVerify);
    ASSERT_EQ(burner->RomSize(), 0x3000u);
    ASSERT_EQ(burner->Config().modeFlags & kModeWholeChipErase, 0);
    std::fill(image.begin(), image.end(), 0x3C);  // every page holds code
    std::copy(image.begin(), image.end(), burner->Code());
    burner->Config().dataPageMask[0] = 0xFF;
    burner->Config().dataPageMask[1] = 0x0F;
    chip->preload(0, 0, std::vector<uint8_t>(0x3000, 0x55));  // a chip programmed before

    EXPECT_TRUE(runAuto(*burner)) << log_.content;
    EXPECT_EQ(chip->refusedWrites(), 0);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), chip->code().begin()));
    // Eight 128-byte pages for each of the twelve 1 KB sectors, the last four
    // in the partial block.
    const auto erases = requestsWithCode(0x88);
    ASSERT_EQ(erases.size(), 96u);
    EXPECT_EQ(erases.back()[6] | erases.back()[7] << 8, 11 * 1024 + 7 * 128);
}

TEST_F(FlashOperationsTest, SingleStepsConnectThenRunTheirBody) {
    auto burner = loadedBurner();
    EXPECT_TRUE(runOperation(*burner, kOpErase));
    EXPECT_TRUE(runOperation(*burner, kOpProgram));
    EXPECT_TRUE(runOperation(*burner, kOpVerify));
    EXPECT_EQ(requestsWithCode(0x90).size(), 3u);
    EXPECT_TRUE(requestsWithCode(0x5A).empty()) << "only the automatic operation tells the probe it ended";

    // A failing single step logs its own reason once, before the end line.
    auto failsOnceWith = [&](const std::string& reason, const char* end) {
        const auto lines = logLines(log_.content);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), reason), 1) << log_.content;
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], reason);
        EXPECT_EQ(lines.back(), end);
    };
    // A blank check on a programmed chip: its mismatch.
    log_.content.clear();
    EXPECT_FALSE(runOperation(*burner, kOpBlank));
    EXPECT_EQ(runFailure(), "CODE BlankCheck Fail!");
    failsOnceWith("CODE BlankCheck Fail!", "Blank Failed");
    EXPECT_EQ(window_.progressPos, window_.progressRange);

    // A verify against a changed image names the failure; the chip is not touched.
    burner->Code()[5] ^= 0xFF;
    log_.content.clear();
    EXPECT_FALSE(runOperation(*burner, kOpVerify));
    EXPECT_EQ(runFailure(), "CODE Verify Fail!");
    failsOnceWith("CODE Verify Fail!", "Verify Failed");
    EXPECT_EQ(chip->code()[5], image[5]);

    // A program step whose write gets no answer says so, not only that it failed.
    probe->scriptFault({FaultKind::NoReply, 1, [](const Message& m) { return m[0] == 0x87 && isCode(m); }, 1});
    log_.content.clear();
    EXPECT_FALSE(runOperation(*burner, kOpProgram));
    failsOnceWith("Failed to write CODE!", "Program Failed");

    // Inside a run the failure is a value for the runner: the step, where it
    // stopped, why, its text. The first code write goes unanswered.
    probe->scriptFault({FaultKind::NoReply, 1, [](const Message& m) { return m[0] == 0x87 && isCode(m); }, 1});
    ASSERT_TRUE(burner->Open() && burner->Choice(0) && burner->Connect());
    const RunContext run(kOpProgram, events_, 1033);
    burner->SetRun(&run);
    log_.content.clear();
    EXPECT_FALSE(burner->Program());
    const auto failure = burner->TakeStepFailure();
    burner->SetRun(nullptr);
    burner->Close();
    EXPECT_EQ(log_.content.find("Failed to write CODE!"), std::string::npos) << "the runner logs it, not the step";
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->step, "Program");
    EXPECT_EQ(failure->cause, StepCause::NoAnswer);
    EXPECT_EQ(failure->text, "Failed to write CODE!");
    EXPECT_EQ(failure->address, std::optional<uint32_t>(0u)) << "where the write stopped";
    EXPECT_FALSE(burner->TakeStepFailure().has_value()) << "taken once";
}

TEST_F(FlashOperationsTest, OptionPageZeroIsPutBackWhenTheVerifyFailsAroundIt) {
    auto burner = loadedBurner();
    burner->Options()[FlashOptionBlock::kRvcfg0] = 0x01;  // the chip needs page 0 rewritten to verify
    ASSERT_TRUE(runAuto(*burner)) << log_.content;
    const std::vector<uint8_t> page0(chip->option().begin(), chip->option().begin() + 128);
    ASSERT_EQ(page0[FlashOptionBlock::kRvcfg0], 0x01);

    struct Case {
        const char* where;
        FaultKind kind;
        std::function<std::function<bool(const Message&)>()> match;
        std::string text;
    };
    const auto nth = [](uint8_t code, int n) {
        return [code, n] {
            auto seen = std::make_shared<int>(0);
            return std::function<bool(const Message&)>([=](const Message& m) { return m[0] == code && ++*seen == n; });
        };
    };
    const std::vector<Case> cases = {
        {"reconnect refused", FaultKind::WrongAck, nth(0x90, 2),
         "Failed to connect the chip! Please check the password,external reset and chip model."},
        {"reconnect never sent", FaultKind::WriteFails, nth(0x90, 2),
         "Failed to connect the chip! Please check the password,external reset and chip model."},
        {"write-back refused", FaultKind::WrongAck,
         [] {
             return std::function<bool(const Message&)>(
                 [](const Message& m) { return m[0] == 0x87 && m[1] == 0x0E && m[5] == 0x20; });
         },
         "Write OPTION0 Fail!"},
        {"lock refused", FaultKind::WrongAck,
         [] {
             return std::function<bool(const Message&)>(
                 [](const Message& m) { return m[0] == 0x81 && m[1] == 0x95 && m[4] == 0; });
         },
         "MemoryWriteData[0x0095:0x00] Fail!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        probe->clearFaults();
        probe->scriptFault({c.kind, 1, c.match(), 1});
        EXPECT_FALSE(runOperation(*burner, kOpVerify));
        EXPECT_EQ(runFailure(), c.text);
        EXPECT_TRUE(std::equal(page0.begin(), page0.end(), chip->option().begin())) << "page 0 restored";
    }
    probe->clearFaults();
    EXPECT_TRUE(runOperation(*burner, kOpVerify));

    // The write-back refused and its putting back refused too: page 0 stays
    // unwritten, and the user is told so once.
    auto optionWrites = std::make_shared<int>(0);  // the first is the erase trigger
    probe->scriptFault({FaultKind::WrongAck, 100, [optionWrites](const Message& m) {
                            return m[0] == 0x87 && m[1] == 0x0E && ++*optionWrites > 1;
                        }});
    log_.content.clear();
    EXPECT_FALSE(runOperation(*burner, kOpVerify));
    const size_t said = log_.content.find("Write OPTION0 Fail!");
    ASSERT_NE(said, std::string::npos) << log_.content;
    EXPECT_EQ(log_.content.find("Write OPTION0 Fail!", said + 1), std::string::npos) << log_.content;
}

// A read or verify of a chip that asks for its option page to be refreshed,
// through the probe, with one fault of every kind at each request of the
// refresh from the erase on: page 0 comes back in every run where the
// programmer stays, each run ends within the operation's budget, the
// write-back's 80 s (two series of 40 s) and 30 s for the power-off (two
// requests of at most 10 s and the pauses between), and a page that cannot
// come back is told after the failed step's line and its cause.
class FlashOptionRefreshTest : public FlashOperationsTest, public ::testing::WithParamInterface<uint8_t> {};

TEST_P(FlashOptionRefreshTest, PageZeroComesBackWhateverFailsFromTheEraseOn) {
    const uint8_t op = GetParam();
    auto burner = loadedBurner();
    burner->Options()[FlashOptionBlock::kRvcfg0] = 0x01;  // programmed so, the chip asks for the refresh
    ASSERT_TRUE(runAuto(*burner)) << log_.content;
    // A small code area keeps each run short: the refresh comes first.
    burner->Config().romSize.set(0x400);
    const std::vector<uint8_t> option = chip->option();
    ASSERT_EQ(option[FlashOptionBlock::kRvcfg0], 0x01);
    ASSERT_NE(std::vector<uint8_t>(option.begin(), option.begin() + 128), std::vector<uint8_t>(128, 0))
        << "page 0 holds something to lose";
    const auto bound = std::chrono::minutes(2) + std::chrono::seconds(1) + std::chrono::seconds(80) +
                       std::chrono::seconds(30);

    probe->clearJournal();
    ASSERT_TRUE(runOperation(*burner, op)) << log_.content;
    ASSERT_EQ(chip->option(), option);
    // The refresh's requests: the erase trigger (one byte at option address
    // 0) to the last of the four writes of page 0.
    const auto requests = probe->requests();
    const auto isOptionWrite = [](const std::vector<uint8_t>& r, uint8_t count) {
        return r[1] == 0x87 && r[2] == 0x0E && r[8] == count;
    };
    const auto erase = std::find_if(requests.begin(), requests.end(), [&](const auto& r) { return isOptionWrite(r, 1); });
    const auto lastWrite =
        std::find_if(requests.rbegin(), requests.rend(), [&](const auto& r) { return isOptionWrite(r, 0x20); });
    ASSERT_NE(erase, requests.end());
    ASSERT_NE(lastWrite, requests.rend());
    const int first = static_cast<int>(erase - requests.begin()) + 1;
    const int last = static_cast<int>(requests.rend() - lastWrite);
    ASSERT_LT(first, last);

    const std::string notBack = "Write OPTION0 Fail!";
    int toldNotBack = 0;
    for (int at = first; at <= last; ++at) {
        for (const RequestTrouble& k : kRequestTroubles) {
            SCOPED_TRACE(std::string(k.name) + " at request " + std::to_string(at) + " of " + std::to_string(last));
            chip->preload(2, 0, option);
            armAt(*probe, k, at);
            log_.content.clear();
            const auto start = clock_.monotonic();
            runOperation(*burner, op);
            EXPECT_LE(clock_.monotonic() - start, bound);
            const bool back = chip->option() == option;
            const auto lines = logLines(log_.content, true);
            const auto told = std::find(lines.begin(), lines.end(), notBack);
            // Followed by a cause, the line is the failed write-back's own.
            const bool asStep = told != lines.end() && told + 1 != lines.end() && isLinkCause(*(told + 1));
            EXPECT_LE(std::count(lines.begin(), lines.end(), notBack), 1) << log_.content;
            if (k.way != RequestTrouble::Way::Unplug) {
                EXPECT_TRUE(back) << log_.content;
                EXPECT_TRUE(told == lines.end() || asStep) << log_.content;
                continue;
            }
            // A pulled programmer may have taken the last write and gone
            // before it answered; a page not back is always told, by the
            // failed write-back's own line or after the step's line and the
            // programmer gone.
            if (asStep || (back && told == lines.end())) continue;
            ++toldNotBack;
            EXPECT_TRUE(told != lines.end() && told - lines.begin() >= 2 &&
                        *(told - 1) == LinkCauseText(StepCause::DeviceGone, 1033) && !isLinkCause(*(told - 2)))
                << log_.content;
        }
    }
    EXPECT_GT(toldNotBack, 0) << "a pulled programmer leaves the page erased somewhere";
    probe->clearFaults();
    probe->setReplyLatency(std::chrono::milliseconds(0));
    probe->plug();

    // The erase refused, then the first write-back's lock: the second series
    // puts the page back, and nothing more is said.
    chip->preload(2, 0, option);
    probe->scriptFault({FaultKind::WrongAck, 1, [](const Message& m) { return m[0] == 0x87 && m[1] == 0x0E && m[7] == 1; }, 1});
    probe->scriptFault(
        {FaultKind::WrongAck, 1, [](const Message& m) { return m[0] == 0x81 && m[1] == 0x95 && m[4] == 0; }, 1});
    log_.content.clear();
    EXPECT_FALSE(runOperation(*burner, op));
    EXPECT_EQ(chip->option(), option);
    const auto lines = logLines(log_.content, true);
    ASSERT_GE(lines.size(), 3u) << log_.content;
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end() - 1),
              (std::vector<std::string>{"Erase OPTION0 Fail!", LinkCauseText(StepCause::Refused, 1033)}))
        << log_.content;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), notBack), 0) << log_.content;
    probe->clearFaults();
    EXPECT_TRUE(runOperation(*burner, op)) << log_.content;
}

INSTANTIATE_TEST_SUITE_P(ReadAndVerify, FlashOptionRefreshTest, ::testing::Values(kOpRead, kOpVerify),
                         [](const ::testing::TestParamInfo<uint8_t>& info) {
                             return info.param == kOpRead ? std::string("Read") : std::string("Verify");
                         });

TEST_F(FlashOperationsTest, TargetPowerFollowsThePowerModeAndTheResult) {
    auto burner = loadedBurner();
    struct Case {
        uint8_t powerMode;
        bool runAfterDownload;
        uint8_t opCode;
        bool ok;
        std::vector<uint8_t> states;  // power states after the operation
        uint8_t targetMode;           // of the chip-id command
    };
    const std::vector<Case> cases = {
        {5, false, kOpAutomatic, true, {3, 8}, 0xC2},
        {5, true, kOpAutomatic, true, {3, 10}, 0xC2},
        {9, true, kOpAutomatic, true, {3, 9}, 0x81},
        {3, true, kOpAutomatic, true, {3, 8}, 0x00},
        {5, true, kOpProgram, true, {3, 8}, 0xC2},
        {5, true, kOpAutomatic, false, {3, 4}, 0xC2},
        {0, false, kOpAutomatic, true, {3, 8}, 0x00},
        {14, false, kOpAutomatic, true, {3, 8}, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.powerMode));
        burner->Config().powerMode = c.powerMode;
        burner->m_runAfterDownload = c.runAfterDownload;
        const RunContext run(c.opCode, events_, 1033);
        burner->SetRun(&run);
        probe->clearJournal();
        ASSERT_TRUE(burner->Open());
        EXPECT_TRUE(burner->ConnectTarget());
        const auto connect = requestsWithCode(0x90);
        ASSERT_EQ(connect.size(), 1u);
        EXPECT_EQ(connect[0][14], c.targetMode);
        EXPECT_EQ(connect[0][15], c.powerMode == 3 ? 0 : burner->Config().resetDuration);
        probe->clearJournal();
        burner->EndOperation(c.ok, false);
        std::vector<uint8_t> states;
        for (auto& r : requestsWithCode(0x70)) states.push_back(r[2]);
        EXPECT_EQ(states, c.states);
        burner->Close();
        burner->SetRun(nullptr);
    }
    // A download leaves the power as it is.
    const RunContext download(kOpDownload, events_, 1033);
    burner->SetRun(&download);
    probe->clearJournal();
    ASSERT_TRUE(burner->Open());
    EXPECT_TRUE(burner->DisconnectTarget());
    burner->EndOperation(true, false);
    EXPECT_TRUE(probe->requests().empty());
    burner->Close();
    burner->SetRun(nullptr);

    // An external supply that never comes: the user is asked, then told.
    burner->Config().powerMode = 3;
    chip->externalPower = false;
    log_.content.clear();
    ASSERT_TRUE(burner->Open());
    EXPECT_FALSE(burner->ConnectTarget());
    EXPECT_EQ(logLines(log_.content), (std::vector<std::string>{"Power on please..."}));
    EXPECT_EQ(recorded(*burner), "Power on failed.") << "the step's failure, reported once by its caller";
    EXPECT_EQ(requestsWithCode(0x71).size(), 300u);
    burner->Close();
}

TEST_F(FlashOperationsTest, ASilentProgrammerEndsTheOperationInSeconds) {
    auto burner = loadedBurner();
    probe->scriptFault({FaultKind::NoReply, 1000000, {}, 1});
    const auto before = clock_.monotonic();
    ASSERT_TRUE(burner->Open());
    EXPECT_FALSE(burner->AutoProgram());
    EXPECT_EQ(lastLine(), "SWD set fail!");
    burner->EndOperation(false, true);
    EXPECT_LT(clock_.monotonic() - before, std::chrono::minutes(1));
    burner->Close();

    // Power cycling stops retrying once the programmer is silent.
    probe->clearFaults();
    probe->scriptFault({FaultKind::NoReply, 1000000, [](const Message& m) { return m[0] == 0x71; }, 1});
    burner->Config().powerMode = 2;
    ASSERT_TRUE(burner->Open());
    EXPECT_FALSE(burner->ConnectTarget());
    EXPECT_EQ(recorded(*burner), "Power down failed.");
    EXPECT_EQ(requestsWithCode(0x71).size(), 1u);
    burner->Close();
}

// A programmer that answers each read only just before it times out would
// hold a read or verify for most of an hour: the operation's own deadline
// ends it with a text that says so.
TEST_F(FlashOperationsTest, AReadOrVerifyEndsAtItsDeadlineAgainstAJustInTimeProgrammer) {
    auto burner = loadedBurner();
    ASSERT_TRUE(runAuto(*burner)) << log_.content;
    const auto budget = std::chrono::minutes(2) + std::chrono::seconds(burner->RomSize() / 1024);
    for (const uint8_t op : {kOpRead, kOpVerify}) {
        SCOPED_TRACE(static_cast<int>(op));
        probe->scriptFault({FaultKind::LateReply, 1000000, [](const Message& m) { return m[0] == 0x86; }, 1});
        log_.content.clear();
        const auto before = clock_.monotonic();
        EXPECT_FALSE(runOperation(*burner, op));
        const auto took = clock_.monotonic() - before;
        EXPECT_GE(took, budget);
        EXPECT_LT(took, budget + std::chrono::seconds(30));
        EXPECT_EQ(runFailure(), "Failed to read CODE!");
        EXPECT_NE(log_.content.find(programmerText(IDS_OPERATION_TIMED_OUT, 1033)), std::string::npos) << log_.content;
        EXPECT_EQ(window_.resultStates.back(), kResultFail);
        probe->clearFaults();
    }
    EXPECT_TRUE(runOperation(*burner, kOpVerify)) << "the deadline ends with its operation";
}

TEST_F(FlashOperationsTest, SerialNumbersAreWrittenOnlyWhenEnabledAndAdvance) {
    auto burner = loadedBurner();
    FlashChipConfig& c = burner->Config();
    // The shipped chip's places.
    EXPECT_EQ(c.snAddress.get(), 0xF0u);
    EXPECT_EQ(c.idAddress.get(), 0xE0u);
    EXPECT_EQ(c.snSize, 4);
    EXPECT_EQ(c.idSize, 4);
    c.snStep.set(2);
    c.idStep.set(1);
    c.modeFlags = static_cast<uint8_t>((c.modeFlags & 0xF0) | 0x01 | 0x02);  // SN on, counting up; ID off
    burner->m_snData = {0xFE, 0xFF, 0, 0, 0, 0, 0, 0};
    burner->m_idData.fill(0x99);
    burner->Options()[0xE0] = 0x44;
    burner->Options()[0xF0] = 0x33;
    EXPECT_TRUE(runAuto(*burner)) << log_.content;
    EXPECT_EQ(chip->refusedWrites(), 0) << "each cell is written once";
    EXPECT_EQ(chip->option()[0xF0], 0xFE);
    EXPECT_EQ(chip->option()[0xF1], 0xFF);
    EXPECT_EQ(chip->option()[0xE0], 0x44) << "ID disabled: the option bytes at its address are written";
    EXPECT_EQ(burner->m_snData[0], 0x00);
    EXPECT_EQ(burner->m_snData[1], 0x00);
    EXPECT_EQ(burner->m_snData[2], 0x01) << "64-bit carry";

    // Without the option step the numbers do not advance.
    burner->Config().programVerifyAreas &= static_cast<uint8_t>(~0x88);
    probe->addHandler(chip = std::make_shared<sim::FlashLinkChip>());
    const auto sn = burner->m_snData;
    EXPECT_TRUE(runAuto(*burner)) << log_.content;
    EXPECT_EQ(burner->m_snData, sn);
}

TEST_F(FlashOperationsTest, TqConnectsOnLineBeforeEachStep) {
    profile_->writeInt("Settings", "Device", 1);
    auto tq = std::make_shared<sim::SimulatedProgrammer>(sim::ProgrammerKind::Tq, "T1", &clock_);
    struct Ack final : sim::CommandHandler {
        bool handle(sim::SimulatedProgrammer&, const Message& m, std::vector<std::vector<uint8_t>>& r) override {
            if (m[0] != 0x20 && m[0] != 0x21 && m[0] != 0x22 && m[0] != 0x24) return false;
            r.push_back(sim::replyByte(3));
            return true;
        }
    };
    tq->addHandler(std::make_shared<Ack>());
    tq->keepJournal();
    corvix::ScopedBackend tqBackend{corvix::makeSimulatedBackend(tq)};
    auto burner = loadedBurner();
    ASSERT_EQ(burner->m_device.name, "TQ");
    ASSERT_TRUE(burner->Open());
    tq->clearJournal();
    EXPECT_FALSE(burner->Erase());
    EXPECT_EQ(lastLine(), "Erase CODE Fail!") << "the erase command got no answer";
    const auto requests = tq->requests();
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[5][1], 0x25);
    EXPECT_EQ(requests[0][1], 0x21);
    const FlashChipConfig& c = burner->Config();
    const std::vector<uint8_t> parameter = {0, 0x22, c.tckTime, c.porTime, c.dackMaxCount.b[0], c.dackMaxCount.b[1], 1, 0};
    for (size_t i = 1; i <= 3; ++i)
        EXPECT_TRUE(std::equal(parameter.begin(), parameter.end(), requests[i].begin())) << "0x22 three times alike";
    EXPECT_EQ(requests[4][1], 0x24);
    EXPECT_TRUE(std::equal(c.bytes().begin() + 36, c.bytes().begin() + 48, requests[4].begin() + 2));
    EXPECT_EQ(requests[4][14], c.powerMode);
    EXPECT_EQ(requests[4][15], c.resetDuration);

    tq->clearJournal();
    burner->EndOperation(false, true);
    ASSERT_EQ(tq->requests().size(), 1u);
    EXPECT_EQ(tq->requests()[0][1], 0x20) << "TQ leaves on-line mode";
    burner->Close();
}

TEST_F(FlashOperationsTest, OnlyAnIapEwpChipAsksBeforeTheAutomaticOperation) {
    sealDevice("VX8F2032", kOddDeviceFile);
    auto burner = loadedBurner("VX8F2032");
    ASSERT_TRUE(burner->Options()[FlashOptionBlock::kIapEwp] & 0x10);
    window_.messageAnswer = 2;  // Cancel
    probe->clearJournal();
    log_.content.clear();
    EXPECT_FALSE(burner->AutoProgram());
    ASSERT_EQ(window_.messages.size(), 1u);
    EXPECT_EQ(window_.messages[0].text, "已勾选IAP_EWP（影响IAP擦写功能）\r\n               请确认是否继续");
    EXPECT_EQ(window_.messages[0].caption, "提示");
    EXPECT_EQ(window_.messages[0].flags, 0x31u);
    EXPECT_TRUE(probe->requests().empty());
    EXPECT_TRUE(log_.content.empty());

    window_.messageAnswer = 1;
    events_.clear();
    EXPECT_TRUE(runAuto(*burner)) << log_.content;
    EXPECT_EQ(window_.messages.size(), 2u);
    const auto events = events_.events();
    EXPECT_EQ(std::count_if(events.begin(), events.end(), [](const std::string& e) { return e.starts_with("ask:"); }),
              1)
        << "a question during a run goes through the runner";

    // Any other chip runs without asking, whatever the option byte holds.
    auto other = loadedBurner();
    other->Options()[FlashOptionBlock::kIapEwp] |= 0x10;
    probe->addHandler(chip = std::make_shared<sim::FlashLinkChip>());
    EXPECT_TRUE(runAuto(*other)) << log_.content;
    EXPECT_EQ(window_.messages.size(), 2u);
}

// The TQ stand-alone programmer: the project downloaded into it, each step run
// from its own copy.
class FlashTqTest : public FlashOperationsTest {
protected:
    void SetUp() override {
        FlashOperationsTest::SetUp();
        profile_->writeInt("Settings", "Device", 1);
        tq->addHandler(area);
        tq->keepJournal();
    }

    std::vector<uint8_t> chipBytes(uint64_t base, size_t size) const {
        std::vector<uint8_t> out(size);
        tq->chip().memory.read(base, out);
        return out;
    }

    std::vector<uint8_t> projectBytes(uint32_t address, size_t size) const {
        std::vector<uint8_t> out(size);
        tq->projectMemory().read(address, out);
        return out;
    }

    std::shared_ptr<sim::SimulatedProgrammer> tq =
        std::make_shared<sim::SimulatedProgrammer>(sim::ProgrammerKind::Tq, "T1", &clock_);
    std::shared_ptr<sim::TqAreaHandler> area = std::make_shared<sim::TqAreaHandler>();
    corvix::ScopedBackend tqBackend{corvix::makeSimulatedBackend(tq)};
};

TEST_F(FlashTqTest, DownloadThenAutoRunsFromTheProgrammersCopy) {
    auto burner = loadedBurner();
    ASSERT_EQ(burner->m_device.name, "TQ");
    EXPECT_TRUE(runOperation(*burner, kOpAutomatic)) << log_.content;
    EXPECT_EQ(area->startCount(), 1) << "a programmer without the project gets it first";
    EXPECT_EQ(projectBytes(sim::kTqCodeAddress, image.size()), image);
    EXPECT_EQ(projectBytes(sim::kTqOptionAddress, 256),
              std::vector<uint8_t>(burner->Options().bytes, burner->Options().bytes + 256));
    EXPECT_EQ(projectBytes(sim::kTqEepromImageAddress, 128), std::vector<uint8_t>(burner->Eeprom(), burner->Eeprom() + 128));
    EXPECT_TRUE(std::equal(tq->uid.begin(), tq->uid.end(), burner->Config().programmerUid)) << "the receiver is named";
    EXPECT_EQ(chipBytes(sim::kFlashChipCodeBase, image.size()), image) << "the programmer burnt the chip";
    EXPECT_NE(log_.history.find("Download finished"), std::string::npos)
        << "logged before the firmware check cleared the pane";

    // The same project again: no download.
    EXPECT_TRUE(runOperation(*burner, kOpAutomatic)) << log_.content;
    EXPECT_EQ(area->startCount(), 1);

    // Edits outside the configuration's marked bytes still force a download.
    struct Edit {
        const char* what;
        std::function<void()> apply;
    };
    const std::vector<Edit> edits = {
        {"option byte", [&] { burner->Options()[0x80] ^= 0x01; }},
        {"code byte", [&] { burner->Code()[5] ^= 0x01; }},
        {"EEPROM byte", [&] { burner->Eeprom()[3] ^= 0x01; }},
    };
    int downloads = 1;
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.what);
        const uint16_t mark = burner->Config().projectMark.get();
        edit.apply();
        EXPECT_EQ(burner->Config().projectMark.get(), mark);
        // Any chip step checks the project first; an erase succeeds on a programmed chip.
        EXPECT_TRUE(runOperation(*burner, kOpErase)) << log_.content;
        EXPECT_EQ(area->startCount(), ++downloads);
    }
    EXPECT_EQ(projectBytes(sim::kTqOptionAddress + 0x80, 1)[0], burner->Options()[0x80]);
}

TEST_F(FlashTqTest, AFailedStatusFailsTheStep) {
    auto burner = loadedBurner();
    ASSERT_TRUE(burner->Open());
    ASSERT_TRUE(burner->DownloadToProgrammer()) << log_.content;
    struct Case {
        const char* step;
        std::function<bool()> run;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"erase", [&] { return burner->Erase(); }, "Erase CODE Fail!"},
        {"blank check", [&] { return burner->BlankCheck(); }, "CODE BlankCheck Fail!"},
        {"program", [&] { return burner->Program(); }, "CODE program fail!"},
        {"verify", [&] { return burner->Verify(); }, "CODE verify fail!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        EXPECT_TRUE(c.run()) << log_.content;
        area->forceNextStatus(sim::kTqStatusFail);
        const size_t finishes = area->finishCount();
        EXPECT_FALSE(c.run());
        EXPECT_EQ(lastLine(), c.text);
        EXPECT_EQ(area->finishCount(), finishes) << "no finish after a failed step";
    }
    // Unprogrammed flash under a program: the programmer's own verify fails.
    EXPECT_TRUE(burner->Erase());
    burner->Code()[0] = 0x00;
    ASSERT_TRUE(burner->DownloadToProgrammer());
    EXPECT_TRUE(burner->Program());
    burner->Code()[0] = 0xFF;
    ASSERT_TRUE(burner->DownloadToProgrammer());
    EXPECT_FALSE(burner->Program()) << "0x00 cannot be programmed back to 0xFF";
    EXPECT_FALSE(burner->Verify());
    burner->Close();
}

TEST_F(FlashTqTest, TheDownloadLimitCountsDownAndRefusesAtZero) {
    auto burner = loadedBurner();
    burner->Limit().downloadLimit = 2;
    burner->Limit().limitStamp = 0x5F000000;
    ASSERT_TRUE(burner->Open());
    EXPECT_TRUE(burner->DownloadToProgrammer()) << log_.content;
    EXPECT_NE(log_.content.find("limited to 2 times, and there is 1 left."), std::string::npos) << log_.content;
    EXPECT_TRUE(burner->DownloadToProgrammer()) << log_.content;
    EXPECT_NE(log_.content.find("there is 0 left."), std::string::npos);
    log_.content.clear();
    window_.resultStates.clear();
    EXPECT_FALSE(burner->DownloadToProgrammer());
    const std::string refusal = "The number of downloads has exceeded the maximum limit 2, please regenerate the file!";
    EXPECT_EQ(lastLine(), refusal);
    EXPECT_NE(log_.content.find(refusal), std::string::npos) << "the refusal reaches the log";
    ASSERT_FALSE(window_.resultStates.empty());
    EXPECT_EQ(window_.resultStates.back(), kResultFail);
    EXPECT_EQ(area->startCount(), 2);
    burner->Close();
}

TEST_F(FlashTqTest, OnlyABoundProgrammerTakesTheProject) {
    auto burner = loadedBurner();
    ASSERT_TRUE(burner->Open());
    FlashLimitRecord& limit = burner->Limit();
    limit.boundUidCount = 1;
    limit.boundUids[0].fill(0x42);
    EXPECT_FALSE(burner->DownloadToProgrammer());
    EXPECT_EQ(lastLine(), "当前烧录文件不包括此U_ID，请重新配置烧录文件！");
    EXPECT_NE(log_.content.find("00: 42 42"), std::string::npos) << "each compared id is listed";
    EXPECT_EQ(projectBytes(sim::kTqConfigAddress, 4), std::vector<uint8_t>(4, 0xFF)) << "nothing was written";

    // A count beyond the list is refused, not read past it.
    limit.boundUidCount = kMaxBoundUids + 1;
    EXPECT_FALSE(burner->DownloadToProgrammer());
    EXPECT_NE(log_.content.find("more than its list holds"), std::string::npos);

    limit.boundUidCount = 2;
    std::copy(tq->uid.begin(), tq->uid.end(), limit.boundUids[1].begin());
    EXPECT_TRUE(burner->DownloadToProgrammer()) << log_.content;
    EXPECT_EQ(area->startCount(), 1);

    // A programmer that does not answer the U_ID request is no bound one,
    // even for a list that holds an id of zeros.
    limit.boundUids[0].fill(0);
    tq->scriptFault({FaultKind::NoReply, 1, [](const Message& m) {
                         const std::string_view word = "GetUid";
                         return std::search(m.begin(), m.end(), word.begin(), word.end()) != m.end();
                     }, 1});
    log_.content.clear();
    EXPECT_FALSE(burner->DownloadToProgrammer());
    EXPECT_EQ(lastLine(), "The programmer did not answer the U_ID request");
    EXPECT_NE(log_.content.find("did not answer the U_ID request"), std::string::npos) << log_.content;
    EXPECT_EQ(area->startCount(), 1) << "nothing more was started";
    burner->Close();
}

// A garbled, short or missing U_ID reply never binds the download to a wrong
// id: the download fails with its text before the programmer's memory changes.
TEST_F(FlashTqTest, AnUntrustedUidReplyFailsTheDownload) {
    struct Case {
        FaultKind kind;
        const char* text;
    };
    const Case cases[] = {
        {FaultKind::NoReply, "The programmer did not answer the U_ID request"},
        {FaultKind::ShortReply, "The programmer did not answer the U_ID request"},
        {FaultKind::Garbage, "The programmer's U_ID replies do not agree: nothing was downloaded"},
        {FaultKind::WrongAck, "The programmer's U_ID replies do not agree: nothing was downloaded"},
    };
    auto burner = loadedBurner();
    ASSERT_TRUE(burner->Open());
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        tq->projectMemory().erase();
        tq->scriptFault({c.kind, 1, [](const Message& m) {
                             const std::string_view word = "GetUid";
                             return std::equal(word.begin(), word.end(), m.begin());
                         }, 1});
        EXPECT_FALSE(burner->DownloadToProgrammer());
        EXPECT_EQ(lastLine(), c.text);
        EXPECT_EQ(projectBytes(sim::kTqConfigAddress, 512), std::vector<uint8_t>(512, 0xFF)) << "nothing was written";
        tq->clearFaults();
    }
    EXPECT_TRUE(burner->DownloadToProgrammer()) << log_.content;
    EXPECT_TRUE(std::equal(tq->uid.begin(), tq->uid.end(), burner->Config().programmerUid));
    burner->Close();
}

TEST_F(FlashTqTest, ACodeEndBeyondTheRomFailsBeforeAnyTransfer) {
    auto burner = loadedBurner();
    ASSERT_TRUE(burner->Open());
    burner->Config().lastCodeAddr.set(burner->RomSize());
    tq->clearJournal();
    EXPECT_FALSE(burner->DownloadToProgrammer());
    EXPECT_EQ(lastLine(), codeBeyondRomText(burner->RomSize()));
    EXPECT_TRUE(tq->requests().empty());
    burner->Close();
}

// A chip with option byte 62 set has its option page saved, erased and
// written back around the code read: every option byte the erase takes comes
// back, also when the read fails while the programmer still answers.
TEST_F(FlashTqTest, AReadThatRefreshesTheOptionPageLeavesEveryOptionByteAsFound) {
    auto burner = loadedBurner();
    ASSERT_TRUE(runOperation(*burner, kOpAutomatic)) << log_.content;
    const uint8_t set = 0x01;
    tq->chip().memory.write(sim::kFlashChipOptionBase + FlashOptionBlock::kRvcfg0, {&set, 1});
    const auto option = chipBytes(sim::kFlashChipOptionBase, 256);
    ASSERT_NE(std::vector<uint8_t>(option.begin() + 128, option.end()), std::vector<uint8_t>(128, 0xFF))
        << "the second half of the option sector holds something to lose";
    // The request of `command` that comes after the option erase.
    const auto afterErase = [](uint8_t command) {
        return [erased = std::make_shared<bool>(false), command](const Message& m) {
            if (m[0] == 0x25) *erased = true;
            return *erased && m[0] == command;
        };
    };
    struct Case {
        const char* what;
        std::optional<sim::Fault> fault;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"clean", std::nullopt, ""},
        {"the code read refused", sim::Fault{FaultKind::WrongAck, 1, afterErase(0x8A)},
         programmerText(IDS_READ_CODE_FAILED, 1033)},
        {"one write-back refused", sim::Fault{FaultKind::WriteFails, 1, afterErase(0x8B)}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tq->chip().memory.write(sim::kFlashChipOptionBase, option);
        tq->clearFaults();
        if (c.fault) tq->scriptFault(*c.fault);
        log_.content.clear();
        const bool ok = runOperation(*burner, kOpRead);
        EXPECT_EQ(ok, !c.fault) << log_.content;
        EXPECT_NE(tq->requests().size(), 0u);
        EXPECT_EQ(chipBytes(sim::kFlashChipOptionBase, 256), option) << log_.content;
        EXPECT_EQ(log_.content.find("Write OPTION0 Fail!"), std::string::npos) << log_.content;
        if (!c.reason.empty()) {
            EXPECT_NE(log_.content.find(c.reason), std::string::npos) << log_.content;
        }
    }
}

// Once the refresh may have erased the option page, a read puts it back
// whatever fails after, while the programmer stays: one fault of every kind
// at each request from the erase on. Every run ends within the read's budget,
// the write-back's 80 s (two series of 40 s) and the closing off-line
// command's 8 s. A page that cannot come back is told after the failed
// step's line and its cause.
TEST_F(FlashTqTest, AReadPutsTheErasedOptionPageBackWhateverFailsAfter) {
    auto burner = loadedBurner();
    ASSERT_TRUE(runOperation(*burner, kOpAutomatic)) << log_.content;
    // A small code area keeps the walk short: the code read's requests are
    // all alike.
    burner->Config().romSize.set(0x400);
    const auto bound = std::chrono::minutes(2) + std::chrono::seconds(1) + std::chrono::seconds(80) +
                       std::chrono::seconds(8);
    const uint8_t set = 0x01;
    tq->chip().memory.write(sim::kFlashChipOptionBase + FlashOptionBlock::kRvcfg0, {&set, 1});
    const auto option = chipBytes(sim::kFlashChipOptionBase, 256);
    ASSERT_NE(std::vector<uint8_t>(option.begin() + 128, option.end()), std::vector<uint8_t>(128, 0xFF))
        << "the second half of the option sector holds something to lose";

    tq->clearJournal();
    ASSERT_TRUE(runOperation(*burner, kOpRead)) << log_.content;
    const auto requests = tq->requests();
    const auto erase = std::find_if(requests.begin(), requests.end(), [](const auto& r) { return r[1] == 0x25; });
    ASSERT_NE(erase, requests.end());
    const int first = static_cast<int>(erase - requests.begin()) + 1;
    const int last = static_cast<int>(requests.size());

    const std::string writeBackFailed = "Write OPTION0 Fail!";
    const std::string gone = LinkCauseText(StepCause::DeviceGone, 1033);
    for (int at = first; at <= last; ++at) {
        for (const RequestTrouble& k : kRequestTroubles) {
            SCOPED_TRACE(std::string(k.name) + " at request " + std::to_string(at) + " of " + std::to_string(last));
            tq->chip().memory.write(sim::kFlashChipOptionBase, option);
            armAt(*tq, k, at);
            log_.content.clear();
            const auto start = clock_.monotonic();
            runOperation(*burner, kOpRead);
            EXPECT_LE(clock_.monotonic() - start, bound);
            const bool back = chipBytes(sim::kFlashChipOptionBase, 256) == option;
            const auto lines = logLines(log_.content, true);
            const auto told = std::find(lines.begin(), lines.end(), writeBackFailed);
            if (k.way != RequestTrouble::Way::Unplug) {
                EXPECT_TRUE(back) << log_.content;
                EXPECT_EQ(told, lines.end()) << log_.content;
                continue;
            }
            // A pulled programmer may have taken the last write and gone
            // before it answered; a page not back is always told.
            if (back && told == lines.end()) continue;
            // The step's line, the programmer gone, then the page, once.
            EXPECT_TRUE(told != lines.end() && told - lines.begin() >= 2 && *(told - 1) == gone &&
                        !isLinkCause(*(told - 2)) && std::count(told + 1, lines.end(), writeBackFailed) == 0)
                << log_.content;
        }
    }
}

// A programmer that answers every request only after a read's time-out, from
// the erase on, spends the read's time and then each write-back series'
// own: the read ends within its bound and says, after the failed step's line
// and its cause, that the page is not back.
TEST_F(FlashTqTest, AReadAgainstALateProgrammerTellsThePageItCouldNotPutBack) {
    auto burner = loadedBurner();
    ASSERT_TRUE(runOperation(*burner, kOpAutomatic)) << log_.content;
    const uint8_t set = 0x01;
    tq->chip().memory.write(sim::kFlashChipOptionBase + FlashOptionBlock::kRvcfg0, {&set, 1});
    const auto option = chipBytes(sim::kFlashChipOptionBase, 256);
    const auto budget = std::chrono::minutes(2) + std::chrono::seconds(burner->RomSize() / 1024);
    tq->scriptFault({FaultKind::LateReply, 1000000, [erased = std::make_shared<bool>(false)](const Message& m) {
                         *erased = *erased || m[0] == 0x25;
                         return *erased;
                     }, 1});
    log_.content.clear();
    const auto start = clock_.monotonic();
    EXPECT_FALSE(runOperation(*burner, kOpRead));
    const auto took = clock_.monotonic() - start;
    EXPECT_GE(took, budget + std::chrono::seconds(80)) << "each series had time of its own";
    EXPECT_LE(took, budget + std::chrono::seconds(80) + std::chrono::seconds(8));
    const auto lines = logLines(log_.content, true);
    const std::vector<std::string> tail = {programmerText(IDS_READ_CODE_FAILED, 1033),
                                           programmerText(IDS_OPERATION_TIMED_OUT, 1033), "Write OPTION0 Fail!",
                                           "Read Failed"};
    ASSERT_GE(lines.size(), tail.size()) << log_.content;
    EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(tail.size()), lines.end()), tail)
        << log_.content;
    EXPECT_NE(chipBytes(sim::kFlashChipOptionBase, 256), option) << "the line tells what happened";
}

TEST_F(FlashTqTest, TheChipReadsBackAsProgrammed) {
    auto burner = loadedBurner();
    ASSERT_TRUE(runOperation(*burner, kOpAutomatic)) << log_.content;
    const auto option = chipBytes(sim::kFlashChipOptionBase, 256);
    log_.content.clear();
    ASSERT_TRUE(runOperation(*burner, kOpRead))
        << log_.content;
    EXPECT_EQ(burner->m_readCode, image);
    EXPECT_TRUE(std::equal(option.begin(), option.end(), burner->m_readOption.begin()));
    EXPECT_EQ(chipBytes(sim::kFlashChipOptionBase, 256), option) << "a refreshed option page is put back";
    ASSERT_TRUE(burner->Config().DataAreaUsed());
    EXPECT_TRUE(std::equal(burner->m_readEeprom.begin(), burner->m_readEeprom.end(), burner->Eeprom()));
    char crc[40];
    std::snprintf(crc, sizeof crc, "CODE   CRC: 0x%04X", crc16Xmodem(image));
    EXPECT_NE(log_.content.find(crc), std::string::npos) << log_.content;
    EXPECT_NE(log_.content.find("MCU    CRC: 0x"), std::string::npos);
    EXPECT_TRUE(window_.memoryText.starts_with("OPTION:"));
    EXPECT_NE(window_.memoryText.find("\r\nCODE:"), std::string::npos);

    // The option read logs the numbers the chip holds.
    log_.content.clear();
    ASSERT_TRUE(runOperation(*burner, kOpReadOption))
        << log_.content;
    char stored[40];
    std::snprintf(stored, sizeof stored, "CODE    CRC: 0x%04X", option[16] | option[17] << 8);
    EXPECT_NE(log_.content.find(stored), std::string::npos) << log_.content;
    EXPECT_NE(log_.content.find("SN_DATA[HEX]:"), std::string::npos);
    EXPECT_NE(log_.content.find("CHIP_ID[HEX]:"), std::string::npos);

    // The EEPROM read on its own logs the CRC of the bytes the chip holds.
    log_.content.clear();
    ASSERT_TRUE(connected(*burner, [&] { return burner->ReadEepromCrc(); })) << log_.content;
    char eepromCrc[40];
    std::snprintf(eepromCrc, sizeof eepromCrc, "CRC16 = 0x%04X", referenceCrc(burner->Eeprom(), kFlashEepromSize));
    EXPECT_NE(log_.content.find(eepromCrc), std::string::npos) << log_.content;

    // A ROM larger than 64 KB reads into a buffer of its own size.
    burner->Config().romSize.set(0x18000);
    ASSERT_TRUE(runOperation(*burner, kOpRead))
        << log_.content;
    EXPECT_EQ(burner->m_readCode.size(), 0x18000u);
}

TEST_F(FlashOperationsTest, TheLinkChipReadsBackAsProgrammed) {
    auto burner = loadedBurner();
    ASSERT_TRUE(runAuto(*burner)) << log_.content;
    window_.titleResets = 0;
    ASSERT_TRUE(runOperation(*burner, kOpRead))
        << log_.content;
    EXPECT_EQ(burner->m_readCode, std::vector<uint8_t>(chip->code().begin(), chip->code().begin() + image.size()));
    EXPECT_EQ(burner->m_readCode, image);
    EXPECT_TRUE(std::equal(chip->option().begin(), chip->option().end(), burner->m_readOption.begin()));
    EXPECT_TRUE(window_.memoryText.starts_with("CODE:"));
    EXPECT_EQ(window_.titleResets, 1);  // the read's view ends with the window's own title

    log_.content.clear();
    ASSERT_TRUE(connected(*burner, [&] { return burner->ReadEepromCrc(); })) << log_.content;
    char eepromCrc[40];
    std::snprintf(eepromCrc, sizeof eepromCrc, "CRC16 = 0x%04X", referenceCrc(chip->eeprom().data(), kFlashEepromSize));
    EXPECT_NE(log_.content.find(eepromCrc), std::string::npos) << log_.content;
}

TEST_F(FlashOperationsTest, TheLinkProbeKeepsTheDownloadedProject) {
    auto memory = std::make_shared<sim::TqAreaHandler>();
    probe->addHandler(memory);
    auto burner = loadedBurner();
    ASSERT_TRUE(burner->Open());
    EXPECT_TRUE(burner->DownloadToProgrammer()) << log_.content;
    std::vector<uint8_t> code(image.size());
    probe->projectMemory().read(sim::kTqCodeAddress, code);
    EXPECT_EQ(code, image);
    std::vector<uint8_t> eeprom(kFlashEepromSize);
    probe->projectMemory().read(sim::kTqEepromImageAddress, eeprom);
    EXPECT_TRUE(std::equal(eeprom.begin(), eeprom.end(), burner->Eeprom()));
    EXPECT_EQ(probe->requests().back()[1], 0x35) << "the probe is told the download ended";
    EXPECT_EQ(memory->startCount(), 0) << "only a TQ programmer is started";
    burner->Close();
}

TEST_F(FlashTqTest, AnUnreadableProjectMarkIsLogged) {
    auto burner = loadedBurner();
    ASSERT_TRUE(burner->Open());
    tq->scriptFault({FaultKind::NoReply, 1, [](const Message& m) { return m[0] == 0x13; }, 1});
    log_.content.clear();
    EXPECT_FALSE(burner->CheckProgrammerData());
    EXPECT_EQ(lastLine(), "Failed to read the program information!");
    EXPECT_NE(log_.content.find("Failed to read the program information!"), std::string::npos);
    EXPECT_EQ(area->startCount(), 0);
    burner->Close();
}

// Numbers given with a project are never given again: they go on after a
// restart of the program, and only a new start value starts them over.
TEST_F(FlashOperationsTest, SerialNumbersGoOnAcrossARestartOfTheProject) {
    const std::string project = path("counted.qcf");
    const auto enableSn = [](CFlashBurner& b, uint8_t start) {
        FlashChipConfig& c = b.Config();
        c.snStep.set(1);
        c.modeFlags = static_cast<uint8_t>((c.modeFlags & 0xF0) | 0x03);  // SN on, counting up
        std::fill(std::begin(c.snInitial), std::end(c.snInitial), 0);
        c.snInitial[0] = start;
        b.m_snData = {start, 0, 0, 0, 0, 0, 0, 0};
    };
    const auto programChip = [&](CFlashBurner& b) {
        // The device file puts the number outside the option area.
        b.Config().snAddress.set(0xF0);
        b.Config().snSize = 4;
        probe->addHandler(chip = std::make_shared<sim::FlashLinkChip>());
        EXPECT_TRUE(runAuto(b)) << log_.content;
        return chip->option()[0xF0];
    };

    {
        auto first = loadedBurner();
        enableSn(*first, 0x10);
        ASSERT_TRUE(first->SaveProject(project));
        EXPECT_EQ(programChip(*first), 0x10);
        EXPECT_EQ(programChip(*first), 0x11);
    }
    // The program starts again.
    auto again = makeBurner("VX8F1016");
    log_.content.clear();
    ASSERT_TRUE(again->OpenProject(project)) << log_.content;
    EXPECT_EQ(again->m_snData[0], 0x12);
    EXPECT_NE(log_.content.find("The next numbers go on from this project's last use: SN 00000012"),
              std::string::npos)
        << log_.content;
    EXPECT_EQ(programChip(*again), 0x12);

    // Settings confirmed without a new start keep the count; a new ID size
    // starts both numbers over.
    dialogs_.fake.onSheet<FlashSheetRequest>(kBurnerFlash, [](FlashSheetRequest&) { return kDialogOk; });
    EXPECT_TRUE(again->ShowSettings());
    EXPECT_EQ(again->m_snData[0], 0x13);
    dialogs_.fake.onSheet<FlashSheetRequest>(kBurnerFlash, [](FlashSheetRequest& r) {
        r.config->idSize = 2;
        return kDialogOk;
    });
    EXPECT_TRUE(again->ShowSettings());
    EXPECT_EQ(again->m_snData[0], 0x10);

    // A file whose start changed elsewhere takes its own start.
    again->Config().snInitial[0] = 0x40;
    ASSERT_TRUE(again->WriteProjectFile(project));
    auto changed = makeBurner("VX8F1016");
    log_.content.clear();
    ASSERT_TRUE(changed->OpenProject(project));
    EXPECT_EQ(changed->m_snData[0], 0x40);
    EXPECT_EQ(log_.content.find("go on"), std::string::npos);
}

// A reopened project names only the numbers it writes, as the next Program
// writes them; numbers that are off count on unseen and are not named.
TEST_F(FlashOperationsTest, AReopenedProjectNamesOnlyTheNumbersItWrites) {
    struct Case {
        const char* what;
        uint8_t flags;  // SN on 0x01, counting up 0x02; ID on 0x04, counting up 0x08
        const char* numbers;  // the line's; none: no line
    };
    const Case cases[] = {
        {"both off", 0x0A, nullptr},
        {"SN on", 0x0B, "SN 00000012"},
        {"ID on, counting down", 0x04, "ID 0000002E"},
        {"both on", 0x0F, "SN 00000012, ID 00000032"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string project = path("numbers" + std::to_string(++n) + ".qcf");
        auto burner = loadedBurner();
        FlashChipConfig& config = burner->Config();
        config.modeFlags = static_cast<uint8_t>((config.modeFlags & 0xF0) | c.flags);
        config.snStep.set(1);
        config.idStep.set(1);
        config.snSize = 4;
        config.idSize = 4;
        // The device file puts the numbers outside the option area.
        config.snAddress.set(0xF0);
        config.idAddress.set(0xE0);
        std::fill(std::begin(config.snInitial), std::end(config.snInitial), 0);
        std::fill(std::begin(config.idInitial), std::end(config.idInitial), 0);
        config.snInitial[0] = 0x10;
        config.idInitial[0] = 0x30;
        burner->m_snData = {0x10, 0, 0, 0, 0, 0, 0, 0};
        burner->m_idData = {0x30, 0, 0, 0, 0, 0, 0, 0};
        ASSERT_TRUE(burner->SaveProject(project));
        for (int i = 0; i < 2; ++i) {
            probe->addHandler(chip = std::make_shared<sim::FlashLinkChip>());
            ASSERT_TRUE(runAuto(*burner)) << log_.content;
        }

        // Another chip, then the project again.
        burner->m_strChipName = kOddChip;
        burner->LoadConfig({}, true);
        log_.content.clear();
        ASSERT_TRUE(burner->OpenProject(project)) << log_.content;
        const std::string line = "The next numbers go on from this project's last use: ";
        if (c.numbers) {
            const auto lines = logLines(log_.content);
            EXPECT_EQ(std::count(lines.begin(), lines.end(), line + c.numbers), 1) << log_.content;
        } else {
            EXPECT_EQ(log_.content.find(line), std::string::npos) << log_.content;
        }
        const bool snUp = c.flags & 0x02, idUp = c.flags & 0x08;
        EXPECT_EQ(burner->m_snData[0], snUp ? 0x12 : 0x0E);
        EXPECT_EQ(burner->m_idData[0], idUp ? 0x32 : 0x2E);

        // The next Program writes the numbers the line gave.
        probe->addHandler(chip = std::make_shared<sim::FlashLinkChip>());
        ASSERT_TRUE(runAuto(*burner)) << log_.content;
        if (c.flags & 0x01) {
            EXPECT_EQ(chip->option()[0xF0], 0x12);
        }
        if (c.flags & 0x04) {
            EXPECT_EQ(chip->option()[0xE0], idUp ? 0x32 : 0x2E);
        }
    }
}

// Every Flash operation through the runner, as its events tell it: WAIT
// first, progress within the range last set (a passed run leaves the bar
// full), a failure's line once, the end line, then the verdict and the
// controls.
TEST_F(FlashOperationsTest, EachOperationsRunTellsItsEventsInOrder) {
    probe->addHandler(std::make_shared<sim::TqAreaHandler>());  // the probe keeps a downloaded project
    const auto fault = [this](FaultKind kind, std::function<bool(const Message&)> match) {
        return [this, kind, match](CFlashBurner&) { probe->scriptFault({kind, 1, match, 1}); };
    };
    const auto codeWrite = [](const Message& m) { return m[0] == 0x87 && isCode(m); };
    const auto codeRead = [](const Message& m) { return m[0] == 0x86 && isCode(m); };
    enum class Chip { Blank, Programmed };
    struct Case {
        const char* what;
        uint8_t op;
        Chip chip;
        std::function<void(CFlashBurner&)> arrange;
        std::string failure;  // empty: the run passes
        std::string endLine;  // the last line before the verdict; empty: the failure's
    };
    const std::string beyondRom = codeBeyondRomText(loadedBurner()->RomSize());
    const std::vector<Case> cases = {
        {"erase", kOpErase, Chip::Programmed, {}, "", "Erase End"},
        {"erase refused", kOpErase, Chip::Programmed,
         fault(FaultKind::WrongAck, [](const Message& m) { return m[0] == 0x88; }), "Erase CODE Fail!", "Erase Failed"},
        {"blank check", kOpBlank, Chip::Blank, {}, "", "Blank End"},
        {"blank check of a programmed chip", kOpBlank, Chip::Programmed, {}, "CODE BlankCheck Fail!", "Blank Failed"},
        {"program", kOpProgram, Chip::Blank, {}, "", "Program End"},
        {"program unanswered", kOpProgram, Chip::Blank, fault(FaultKind::NoReply, codeWrite), "Failed to write CODE!",
         "Program Failed"},
        {"verify", kOpVerify, Chip::Programmed, {}, "", "Verify End"},
        {"verify of a changed image", kOpVerify, Chip::Programmed, [](CFlashBurner& b) { b.Code()[5] ^= 0xFF; },
         "CODE Verify Fail!", "Verify Failed"},
        {"read", kOpRead, Chip::Programmed, {}, "", "Read End"},
        {"read refused", kOpRead, Chip::Programmed, fault(FaultKind::WrongAck, codeRead), "Failed to read CODE!",
         "Read Failed"},
        {"read option", kOpReadOption, Chip::Programmed, {}, "", ""},
        {"read option refused", kOpReadOption, Chip::Programmed,
         fault(FaultKind::WrongAck, [](const Message& m) { return m[0] == 0x86; }),
         programmerTexts().text(IDS_READ_OPTION_FAILED, 1033), ""},
        {"automatic", kOpAutomatic, Chip::Blank, {}, "", "Automatic operation End"},
        {"automatic, program unanswered", kOpAutomatic, Chip::Blank, fault(FaultKind::NoReply, codeWrite),
         "Failed to write CODE!", "Automatic operation Failed"},
        {"download", kDownloadButton, Chip::Blank, {}, "", "Download finished"},
        {"download of code beyond the ROM", kDownloadButton, Chip::Blank,
         [](CFlashBurner& b) { b.Config().lastCodeAddr.set(b.RomSize()); }, beyondRom, ""},
    };
    const auto isLine = [](const std::string& e) { return e.starts_with("log:") || e.starts_with("entry:"); };
    const auto lineText = [](const std::string& e) { return e.substr(e.find(':') + 1); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        probe->clearFaults();
        probe->addHandler(chip = std::make_shared<sim::FlashLinkChip>());
        auto burner = loadedBurner();
        if (c.chip == Chip::Programmed) {
            ASSERT_TRUE(runOperation(*burner, kOpProgram)) << log_.content;
        }
        if (c.arrange) c.arrange(*burner);
        events_.clear();
        const bool passed = c.failure.empty();
        EXPECT_EQ(runOperation(*burner, c.op), passed);
        const std::vector<std::string> events = events_.events();
        ASSERT_GE(events.size(), 3u);

        EXPECT_EQ(events.back(), "controls");
        EXPECT_EQ(events[events.size() - 2], passed ? "verdict:PASS" : "verdict:FAIL") << "the verdict comes last";
        const auto firstVerdict =
            std::find_if(events.begin(), events.end(), [](auto& e) { return e.starts_with("verdict:"); });
        ASSERT_NE(firstVerdict, events.end());
        EXPECT_EQ(*firstVerdict, "verdict:WAIT");
        EXPECT_TRUE(std::none_of(events.begin(), firstVerdict, [](auto& e) {
            return e.starts_with("range:") || e.starts_with("progress:") || e.starts_with("log:Start");
        })) << "nothing of the operation before WAIT";

        int range = -1;
        int position = -1;
        for (const std::string& e : events) {
            if (e.starts_with("range:")) {
                range = std::stoi(e.substr(6));
                position = 0;
            } else if (e.starts_with("progress:")) {
                position = std::stoi(e.substr(9));
                EXPECT_GE(range, 0) << "a position before any range";
                EXPECT_GE(position, 0);
                EXPECT_LE(position, range) << e;
            }
        }
        if (passed && range >= 0) {
            EXPECT_EQ(position, range) << "a passed run leaves the bar full";
        }

        std::vector<std::string> lines;  // the link's cause after the failure aside
        for (const std::string& e : events)
            if (isLine(e) && !isLinkCause(lineText(e))) lines.push_back(lineText(e));
        ASSERT_FALSE(lines.empty());
        if (!passed) {
            EXPECT_EQ(std::count(lines.begin(), lines.end(), c.failure), 1) << "the failure, once";
        }
        const std::string& expectedLast = c.endLine.empty() ? c.failure : c.endLine;
        if (!expectedLast.empty()) {
            EXPECT_EQ(lines.back(), expectedLast);
        }
        if (!passed && !c.endLine.empty()) {
            EXPECT_EQ(lines[lines.size() - 2], c.failure) << "right before the end line";
        }
        EXPECT_FALSE(burner->TakeStepFailure().has_value()) << "the run reported the step's failure";
    }
}

// How a step failed is a value: why comes from how the library's request
// ended, unless the data itself disagreed; where, when the step stopped at an
// address. The run takes it after the library call.
TEST_F(FlashOperationsTest, AFailedStepTellsItsCauseAndWhereItStopped) {
    const auto codeWrite = [](int nth) {
        return [nth, seen = std::make_shared<int>(0)](const Message& m) {
            return m[0] == 0x87 && isCode(m) && ++*seen == nth;
        };
    };
    const auto codeRead = [](const Message& m) { return m[0] == 0x86 && isCode(m); };
    struct Case {
        const char* what;
        uint8_t op;
        std::optional<sim::Fault> fault;
        std::function<void(CFlashBurner&)> arrange;  // on a programmed chip
        StepCause cause;
        std::optional<uint32_t> address;
        std::string text;
    };
    const std::string connectFailed =
        "Failed to connect the chip! Please check the password,external reset and chip model.";
    const std::vector<Case> cases = {
        {"no reply", kOpProgram, sim::Fault{FaultKind::NoReply, 1, codeWrite(1), 1}, {}, StepCause::NoAnswer, 0u,
         "Failed to write CODE!"},
        {"write failed", kOpProgram, sim::Fault{FaultKind::WriteFails, 1, codeWrite(1), 1}, {}, StepCause::NotSent, 0u,
         "Failed to write CODE!"},
        {"wrong reply", kOpProgram, sim::Fault{FaultKind::Garbage, 1, codeWrite(1), 1}, {}, StepCause::Refused, 0u,
         "Failed to write CODE!"},
        {"refused", kOpProgram, sim::Fault{FaultKind::WrongAck, 1, codeWrite(1), 1}, {}, StepCause::Refused, 0u,
         "Failed to write CODE!"},
        {"a later write unanswered", kOpProgram, sim::Fault{FaultKind::NoReply, 1, codeWrite(3), 1}, {},
         StepCause::NoAnswer, 64u, "Failed to write CODE!"},
        // The CPU-mode program after the chip-id command is acknowledged:
        // the chip-id command's own end is still the cause.
        {"connect unanswered", kOpProgram,
         sim::Fault{FaultKind::NoReply, 1, [](const Message& m) { return m[0] == 0x90; }, 1}, {}, StepCause::NoAnswer,
         std::nullopt, connectFailed},
        // The line names the chip: the programmer's refusal adds nothing to it.
        {"chip refused the connect", kOpProgram,
         sim::Fault{FaultKind::WrongAck, 1, [](const Message& m) { return m[0] == 0x90; }, 1}, {}, StepCause::Mismatch,
         std::nullopt, connectFailed},
        {"read refused", kOpRead, sim::Fault{FaultKind::WrongAck, 1, codeRead, 1}, {}, StepCause::Refused, std::nullopt,
         "Failed to read CODE!"},
        {"read out of time", kOpRead, sim::Fault{FaultKind::LateReply, 1000000, codeRead, 1}, {}, StepCause::OutOfTime,
         std::nullopt, "Failed to read CODE!"},
        {"verify of a changed byte", kOpVerify, std::nullopt, [](CFlashBurner& b) { b.Code()[0x105] ^= 0xFF; },
         StepCause::Mismatch, 0x105u, "CODE Verify Fail!"},
        {"blank check of a written byte", kOpBlank, std::nullopt,
         [this](CFlashBurner&) {
             chip->preload(0, 0, std::vector<uint8_t>(0x2000, 0));
             chip->preload(0, 0x203, {0x5A});
         },
         StepCause::Mismatch, 0x203u, "CODE BlankCheck Fail!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        probe->clearFaults();
        probe->addHandler(chip = std::make_shared<sim::FlashLinkChip>());
        auto burner = loadedBurner();
        if (c.arrange) {
            ASSERT_TRUE(runOperation(*burner, kOpProgram)) << log_.content;
            c.arrange(*burner);
        }
        if (c.fault) probe->scriptFault(*c.fault);
        ASSERT_TRUE(burner->Open() && burner->Choice(0) && burner->Connect());
        const RunContext run(c.op, events_, 1033);
        burner->SetRun(&run);
        const std::map<uint8_t, std::pair<std::string, std::function<bool()>>> steps = {
            {kOpProgram, {"Program", [&] { return burner->Program(); }}},
            {kOpVerify, {"Verify", [&] { return burner->Verify(); }}},
            {kOpBlank, {"BlankCheck", [&] { return burner->BlankCheck(); }}},
            {kOpRead, {"Read", [&] { return burner->Read(0, readBuffer_.data(), readBuffer_.size(), 0); }}},
        };
        const auto& [step, call] = steps.at(c.op);
        const bool ok = call();
        const std::optional<StepResult> failure = burner->TakeStepFailure();
        burner->SetRun(nullptr);
        burner->EndOperation(ok, false);
        burner->Close();
        EXPECT_FALSE(ok);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->step, step);
        EXPECT_EQ(failure->cause, c.cause) << "cause " << static_cast<int>(failure->cause);
        EXPECT_EQ(failure->address, c.address);
        EXPECT_EQ(failure->text, c.text);
    }
}

// Called outside a run, where no runner reports it, an entry point logs its
// step's failure itself: once, as the last line, and keeps nothing back.
TEST_F(FlashOperationsTest, OutsideARunEachEntryPointLogsItsFailureOnce) {
    probe->addHandler(std::make_shared<sim::TqAreaHandler>());
    const auto codeWrite = [](const Message& m) { return m[0] == 0x87 && isCode(m); };
    struct Case {
        const char* what;
        std::function<bool(CFlashBurner&)> call;
        std::function<void(CFlashBurner&)> arrange;  // on a programmed chip
        std::string text;
    };
    const auto fault = [this](FaultKind kind, std::function<bool(const Message&)> match) {
        return [this, kind, match](CFlashBurner&) { probe->scriptFault({kind, 1, match, 1}); };
    };
    const std::vector<Case> cases = {
        {"erase", [](CFlashBurner& b) { return b.Erase(); },
         fault(FaultKind::WrongAck, [](const Message& m) { return m[0] == 0x88; }), "Erase CODE Fail!"},
        {"blank check", [](CFlashBurner& b) { return b.BlankCheck(); }, [](CFlashBurner&) {}, "CODE BlankCheck Fail!"},
        {"program", [](CFlashBurner& b) { return b.Program(); }, fault(FaultKind::NoReply, codeWrite),
         "Failed to write CODE!"},
        {"verify", [](CFlashBurner& b) { return b.Verify(); }, [](CFlashBurner& b) { b.Code()[5] ^= 0xFF; },
         "CODE Verify Fail!"},
        {"read", [this](CFlashBurner& b) { return b.Read(0, readBuffer_.data(), readBuffer_.size(), 0); },
         fault(FaultKind::WrongAck, [](const Message& m) { return m[0] == 0x86 && isCode(m); }),
         "Failed to read CODE!"},
        {"read option",
         [this](CFlashBurner& b) { return b.ReadOption(0, readBuffer_.data(), readBuffer_.size(), 0); },
         fault(FaultKind::WrongAck, [](const Message& m) { return m[0] == 0x86; }),
         programmerTexts().text(IDS_READ_OPTION_FAILED, 1033)},
        {"automatic", [](CFlashBurner& b) { return b.AutoProgram(); }, fault(FaultKind::NoReply, codeWrite),
         "Failed to write CODE!"},
        {"download", [](CFlashBurner& b) { return b.DownloadToProgrammer(); },
         [](CFlashBurner& b) { b.Config().lastCodeAddr.set(b.RomSize()); },
         codeBeyondRomText(loadedBurner()->RomSize())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        probe->clearFaults();
        probe->addHandler(chip = std::make_shared<sim::FlashLinkChip>());
        auto burner = loadedBurner();
        ASSERT_TRUE(runOperation(*burner, kOpProgram)) << log_.content;
        c.arrange(*burner);
        log_.content.clear();
        EXPECT_FALSE(connected(*burner, [&] { return c.call(*burner); }));
        const auto lines = logLines(log_.content);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), c.text), 1) << log_.content;
        EXPECT_EQ(lastLine(), c.text);
        EXPECT_FALSE(burner->TakeStepFailure().has_value()) << "reported already";
    }
}
