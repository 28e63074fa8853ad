// The ARM chip operations against a scripted link (call journals, faults),
// code files, the views, and the simulated chip behind the real link.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/file_io.h"
#include "programmer/burners/arm/arm_burner.h"
#include "programmer/burners/arm/tests/arm_test_fixture.h"
#include "programmer/core/image_file.h"
#include "programmer/core/testing/recording_operation_events.h"
#include "protocol/corvix_protocol.h"
#include "sim/programmer/arm_target.h"
#include "sim/programmer/simulated_backend.h"

namespace quenlor {
namespace {

using Calls = std::vector<std::string>;

// The chip description the fixture loads: 64 KB of code at 0x08000000, 16 option bytes at
// 0x1FFFF800 and 1024-byte sectors. That gives 64 sectors in the page dialog and puts sector n at
// 0x08000000 + n*0x400, so sector 9 is at 0x08002400. The ReadProtection value is the 0xA5 that
// later shows up as the first option byte written.
constexpr const char* kChipFile =
    "[MCU]\nSerial=1\n[ROM]\nSIZE =0x10000\nCodeStartAddr=0x08000000\nOptionStartAddr=0x1FFFF800\nOptionSize=16\n"
    "[SIZE]\nSECTOR=1024\n[OPTION_INIT]\nReadProtection=0xA5\n";

// Each test starts with a burner attached to a fake window, its device loaded, and the scripted
// link's chip holding 64 KB of 0xFF, so nothing has been programmed yet.
class ArmOperationsTest : public ArmBurnerTest {
protected:
    void SetUp() override {
        ArmBurnerTest::SetUp();
        device("TZ32TEST", kChipFile);
        ASSERT_TRUE(load("TZ32TEST"));
        ASSERT_TRUE(load("TZ32TEST"));  // the second load completes the sector map
        burner_->Attach(&window_, "TZ32TEST", DeviceSelection{});
        // The link's chip starts erased, so an unarranged blank check passes and reads of the code
        // area give 0xFF.
        link_->chipCode.assign(0x10000, 0xFF);
    }
    // Runs `step` as the runner does: a failure becomes the step's report.
    bool inRun(const std::function<bool()>& step) {
        // The read fields as the window hands them over when a run starts.
        const RunContext run(kOpProgram, events_, 1033,
                             {window_.addressText, window_.sizeText, window_.dataWidthIndex});
        // The burner is handed the address of a RunContext on this frame. It must be cleared again
        // before the function returns, or the burner would keep a pointer to a dead object.
        burner_->SetRun(&run);
        // Inside a run, a failing step leaves its reason for TakeStepFailure instead of writing it
        // to the log; the fault test checks both paths.
        const bool ok = step();
        burner_->SetRun(nullptr);
        return ok;
    }
    // Makes exactly the first call whose journal text equals `call` fail. The mutable `done` flag
    // lets later identical calls succeed, so a case can fail, for example, only one of several
    // Init calls.
    void failOn(const std::string& call) {
        link_->fails = [call, done = false](const std::string& c) mutable {
            if (done || c != call) return false;
            return done = true;
        };
    }
    std::string imagePath(const std::string& name) const { return dir_.path() + "/" + name; }

    // Declared before events_ because events_ is built with its address; member order fixes the
    // construction order.
    FakeMainWindowServices window_;
    RecordingOperationEvents events_{&window_};
};

// The flags select the areas: 0x20 erases the option area (algorithm 1/1) and 0x01 erases code
// (algorithm 1/0). In mode 2 the whole chip goes in one Erase:…:1, while mode 1 erases the sectors
// set in the map. Map byte i, bit j is sector i*8+j: {1,0x02} is sector 9, and {15,0x80} is sector
// 127 at 0x0801FC00, beyond this 64 KB chip.
TEST_F(ArmOperationsTest, EraseJournalsByAreaModeAndSectorMap) {
    struct Case {
        const char* name;
        uint8_t flags;
        uint8_t mode;
        std::vector<std::pair<size_t, uint8_t>> map;  // sector-map bytes to set, after clearing it
        Calls calls;
    };
    const Calls option = {"Algorithm:1/1", "Init", "Erase:0x1FFFF800:1"};
    const Case cases[] = {
        {"option and whole chip", 0x25, 2, {{0, 0xFF}},
         {"Algorithm:1/1", "Init", "Erase:0x1FFFF800:1", "Algorithm:1/0", "Init", "Init", "Erase:0x08000000:1",
          "UnInit"}},
        {"sectors 0 and 9; bytes past 16 are not looked at", 0x01, 1, {{0, 0x01}, {1, 0x02}, {16, 0xFF}},
         {"Algorithm:1/0", "Init", "Init", "Erase:0x08000000:0", "Erase:0x08002400:0", "UnInit"}},
        {"empty sector map", 0x01, 1, {}, {"Algorithm:1/0", "Init", "Init", "UnInit"}},
        {"last sector of the map", 0x01, 1, {{15, 0x80}},
         {"Algorithm:1/0", "Init", "Init", "Erase:0x0801FC00:0", "UnInit"}},
        {"option area only", 0x20, 2, {}, option},
        {"code erase mode 0", 0x21, 0, {}, option},
        {"unknown erase mode erases nothing", 0x01, 3, {}, {"Algorithm:1/0", "Init", "UnInit"}},
        {"no erase area", 0x04, 2, {}, {}},
    };
    // One burner serves all cases, so every field that a case depends on is set again here, and
    // the sector map is zeroed, before the case's own bytes go in.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ArmChipConfig& config = burner_->Config();
        config.areaFlags = c.flags;
        config.codeEraseMode = c.mode;
        std::memset(config.sectorSelect, 0, sizeof config.sectorSelect);
        for (const auto& [at, bits] : c.map) config.sectorSelect[at] = bits;
        link_->calls.clear();
        EXPECT_TRUE(burner_->Erase());
        EXPECT_EQ(link_->calls, c.calls);
    }
}

// A failing call ends the operation at once: the calls stop there (no
// UnInitMCU), the run gets the reason once, and outside a run it is logged.
TEST_F(ArmOperationsTest, AFaultAtEachCallEndsTheOperation) {
    // `failing` is the one journal entry made to fail. `calls` is the whole journal expected up to
    // and including it. `text` and `address` are the report the run should receive.
    struct Case {
        const char* name;
        uint8_t flags;
        uint8_t mode;
        std::function<bool(CArmBurner&)> step;
        std::string failing;
        Calls calls;
        std::string text;
        std::optional<uint32_t> address;
    };
    const auto erase = [](CArmBurner& b) { return b.Erase(); };
    const auto program = [](CArmBurner& b) { return b.Program(); };
    const auto automatic = [](CArmBurner& b) { return b.AutoProgram(); };
    // The report given whenever Init fails, in every operation; it comes with no address.
    const std::string connect = "Failed to connect chip! Please check whether the chip is connected properly.";
    const Case cases[] = {
        {"option erase", 0x25, 2, erase, "Erase:0x1FFFF800:1", {"Algorithm:1/1", "Init", "Erase:0x1FFFF800:1"},
         "Failed to erase! Address 0x1FFFF800", 0x1FFFF800},
        {"option connect", 0x25, 2, erase, "Init", {"Algorithm:1/1", "Init"}, connect, std::nullopt},
        {"chip erase", 0x25, 2, erase, "Erase:0x08000000:1",
         {"Algorithm:1/1", "Init", "Erase:0x1FFFF800:1", "Algorithm:1/0", "Init", "Init", "Erase:0x08000000:1"},
         "Failed to erase! Address 0x08000000", 0x08000000},
        {"second sector", 0x01, 1, erase, "Erase:0x08000400:0",
         {"Algorithm:1/0", "Init", "Init", "Erase:0x08000000:0", "Erase:0x08000400:0"},
         "Failed to erase! Address 0x08000400", 0x08000400},
        {"second code block", 0x04, 2, program, "Write:0x08000400:1024:10000",
         {"Algorithm:1/0", "Init", "Write:0x08000000:1024:10000", "Write:0x08000400:1024:10000"},
         "Failed to write CODE!", 0x08000400},
        {"program connect", 0x24, 2, program, "Init", {"Algorithm:1/0", "Init"}, connect, std::nullopt},
        {"option write fails the program step", 0x24, 2, program, "WriteOption:16",
         {"Algorithm:1/0", "Init", "Write:0x08000000:1024:10000", "Write:0x08000400:1024:10000", "UnInit",
          "Algorithm:1/1", "Init", "WriteOption:16", "UnInit"},
         "Failed to write OPTION!", std::nullopt},
        {"automatic stops before the run command", 0x25, 2, automatic, "Erase:0x08000000:1",
         {"Algorithm:1/1", "Init", "Erase:0x1FFFF800:1", "Algorithm:1/0", "Init", "Init", "Erase:0x08000000:1"},
         "Failed to erase! Address 0x08000000", 0x08000000},
    };
    // 2048 bytes of image means two 1024-byte writes, so the "second code block" case can fail at
    // 0x08000400. Setting sectorSelect[0] to 0x03 picks sectors 0 and 1, which gives the "second
    // sector" erase at 0x08000400.
    burner_->DeviceInfo().imageLength.set(2048);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        burner_->Config().areaFlags = c.flags;
        burner_->Config().codeEraseMode = c.mode;
        burner_->Config().sectorSelect[0] = 0x03;
        // Each case runs twice. Inside a run the reason must come back as the step failure and
        // stay out of the log. Outside a run no step failure is left and the reason must be in the
        // log.
        for (bool run : {true, false}) {
            link_->calls.clear();
            log_.history.clear();
            failOn(c.failing);
            // The option-write case expects code writing to finish with UnInit first, and its
            // journal also ends in UnInit after the failing WriteOption.
            const bool ok = run ? inRun([&] { return c.step(*burner_); }) : c.step(*burner_);
            EXPECT_FALSE(ok);
            EXPECT_EQ(link_->calls, c.calls);
            const std::optional<StepResult> failure = burner_->TakeStepFailure();
            if (run) {
                ASSERT_TRUE(failure);
                EXPECT_EQ(failure->text, c.text);
                EXPECT_EQ(failure->address, c.address);
                EXPECT_EQ(log_.history.find(c.text), std::string::npos);
            } else {
                EXPECT_FALSE(failure);
                EXPECT_NE(log_.history.find(c.text), std::string::npos);
            }
        }
    }
}

// An image length of 0xC00 gives three 1024-byte writes, and the progress range and position both
// end at 3. Only the first 0x900 bytes are set, and the comparison covers the whole 0xC00 that was
// written. The option bytes go in one 16-byte write at the option start, and 0xA5 is the
// ReadProtection value from the chip file.
TEST_F(ArmOperationsTest, ProgramWritesTheImageThenTheOptionBytes) {
    for (size_t i = 0; i < 0x900; ++i) burner_->CodeImage()[i] = static_cast<uint8_t>(i * 7);
    burner_->DeviceInfo().imageLength.set(0xC00);
    burner_->Config().areaFlags = 0x25;
    EXPECT_TRUE(burner_->Program());
    EXPECT_EQ(link_->calls,
              (Calls{"Algorithm:1/0", "Init", "Write:0x08000000:1024:10000", "Write:0x08000400:1024:10000",
                     "Write:0x08000800:1024:10000", "UnInit", "Algorithm:1/1", "Init", "WriteOption:16", "UnInit"}));
    EXPECT_TRUE(std::equal(link_->chipCode.begin(), link_->chipCode.begin() + 0xC00, burner_->CodeImage().begin()));
    EXPECT_EQ(window_.progressRange, 3);
    EXPECT_EQ(window_.progressPos, 3);
    EXPECT_EQ(link_->writtenAt, 0x1FFFF800u);
    EXPECT_EQ(link_->written[0], 0xA5);
    EXPECT_EQ(link_->written[1], 0x5A);

    // Option bytes only; then code only.
    const std::pair<uint8_t, Calls> cases[] = {
        {0x20, {"Algorithm:1/1", "Init", "WriteOption:16", "UnInit"}},
        {0x04,
         {"Algorithm:1/0", "Init", "Write:0x08000000:1024:10000", "Write:0x08000400:1024:10000",
          "Write:0x08000800:1024:10000", "UnInit"}},
    };
    for (const auto& [flags, calls] : cases) {
        link_->calls.clear();
        burner_->Config().areaFlags = flags;
        EXPECT_TRUE(burner_->Program());
        EXPECT_EQ(link_->calls, calls);
    }
}

// After the option bytes and UnInit, the automatic operation sends Run with 3 and then the other
// command 232. The second half shows that failures of either call do not fail the operation.
TEST_F(ArmOperationsTest, AutomaticOperationEndsWithTheRunCommandAnd232) {
    burner_->Config().areaFlags = 0x25;
    burner_->DeviceInfo().imageLength.set(1024);
    EXPECT_TRUE(burner_->AutoProgram());
    const Calls tail(link_->calls.end() - 4, link_->calls.end());
    EXPECT_EQ(tail, (Calls{"WriteOption:16", "UnInit", "Run:3", "Other:232"}));

    // Neither answer matters.
    link_->calls.clear();
    link_->fails = [](const std::string& c) { return c.starts_with("Run") || c.starts_with("Other"); };
    EXPECT_TRUE(burner_->AutoProgram());
    EXPECT_EQ(link_->calls.back(), "Other:232");
}

// The fields are read as hex without a prefix, so "100" is 0x100 and "8000000" is 0x08000000. The
// reads journal as Read:low-word-in-decimal:high-word:length, with 134217728 equal to 0x08000000,
// in four 64-byte pieces that drive progress to 4. The size and address are saved to the profile
// and written back to the fields as 0x-prefixed text.
TEST_F(ArmOperationsTest, ReadTakesTheSizeAndAddressFieldsAndShowsTheChip) {
    for (size_t i = 0; i < 0x100; ++i) link_->chipCode[i] = static_cast<uint8_t>(i);
    window_.sizeText = "100";
    window_.addressText = "8000000";
    window_.dataWidthIndex = 2;  // 32-bit, reversed: the algorithm is not 0
    burner_->Config().algorithm = 1;
    EXPECT_TRUE(inRun([&] { return burner_->Read(0, nullptr, 0, 0); }));
    EXPECT_EQ(link_->calls, (Calls{"Algorithm:1/0", "Init", "Read:134217728:0:64", "Read:134217792:0:64",
                                   "Read:134217856:0:64", "Read:134217920:0:64", "UnInit"}));
    EXPECT_EQ(profile_->getInt("SET", "ReadSize", 0), 0x100);
    EXPECT_EQ(window_.sizeText, "0x100");
    EXPECT_EQ(profile_->getInt("SET", "ReadArr0", 0), 0x08000000);
    EXPECT_EQ(window_.addressItems.front(), "0x08000000");
    EXPECT_EQ(window_.addressText, "0x08000000");
    EXPECT_EQ(burner_->ReadStart(), 0x08000000u);
    EXPECT_TRUE(std::equal(link_->chipCode.begin(), link_->chipCode.begin() + 0x100, burner_->ReadImage().begin()));
    EXPECT_EQ(window_.progressRange, 4);
    EXPECT_EQ(window_.progressPos, 4);
    // Each view line holds 16 bytes, four 32-bit groups. With algorithm 1 the bytes show in stored
    // order, 00010203, while the main-view test shows algorithm 0 turning 01 FF FF 04 into
    // 04FFFF01. The line at 0x100 is missing because the view covers only the bytes read.
    EXPECT_TRUE(window_.memoryText.starts_with("0x00000000 00010203    04050607    ")) << window_.memoryText;
    EXPECT_NE(window_.memoryText.find("0x000000f0 F0F1F2F3"), std::string::npos);
    EXPECT_EQ(window_.memoryText.find("0x00000100"), std::string::npos);
    EXPECT_EQ(window_.titleResets, 1);

    // The same address again, written with its prefix: the list stays.
    profile_->writeInt("SET", "ReadArr1", 7);
    window_.addressText = "0x08000000";
    link_->calls.clear();
    EXPECT_TRUE(burner_->Read(0, nullptr, 0, 0));
    EXPECT_EQ(profile_->getInt("SET", "ReadArr1", 0), 7);

    // Size 0 reads nothing and shows an empty view.
    window_.sizeText = "0";
    link_->calls.clear();
    EXPECT_TRUE(burner_->Read(0, nullptr, 0, 0));
    EXPECT_EQ(link_->calls, (Calls{"Algorithm:1/0", "Init", "UnInit"}));
    EXPECT_EQ(window_.memoryText, "");

    // The 64-bit address carries into the high word.
    window_.sizeText = "0x80";
    window_.addressText = "FFFFFFC0";
    link_->calls.clear();
    EXPECT_TRUE(burner_->Read(0, nullptr, 0, 0));
    EXPECT_EQ(link_->calls[2], "Read:4294967232:0:64");
    EXPECT_EQ(link_->calls[3], "Read:0:1:64");
}

// "100001" is 0x100001, one byte over the 1 MB (0x100000) read image. It is refused before any
// link call and leaves no step failure, while exactly 0x100000 is accepted.
TEST_F(ArmOperationsTest, ReadRefusalsAndFailures) {
    window_.addressText = "0x08000000";
    // A size beyond the 1 MB read image: refused before the chip is touched,
    // the window saying why.
    window_.sizeText = "100001";
    EXPECT_FALSE(inRun([&] { return burner_->Read(0, nullptr, 0, 0); }));
    EXPECT_TRUE(link_->calls.empty());
    EXPECT_FALSE(burner_->TakeStepFailure());
    window_.sizeText = "100000";
    EXPECT_TRUE(burner_->Read(0, nullptr, 0, 0));

    struct Case {
        const char* name;
        std::string failing;
        std::string text;
    };
    // 134217792 is 0x08000040, the second 64-byte piece of the 0x100 read.
    const Case cases[] = {
        {"no chip", "Init", "Failed to connect chip! Please check whether the chip is connected properly."},
        {"second piece", "Read:134217792:0:64", "Failed to read CODE!"},
    };
    window_.sizeText = "0x100";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link_->calls.clear();
        failOn(c.failing);
        EXPECT_FALSE(inRun([&] { return burner_->Read(0, nullptr, 0, 0); }));
        // The journal ends at the failing call, so after a failed connect or read no UnInit
        // follows.
        EXPECT_EQ(link_->calls.back(), c.failing);
        const std::optional<StepResult> failure = burner_->TakeStepFailure();
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->text, c.text);
    }
}

// The hex file holds 0x1004 bytes at the code start. The dialog offers 64 pages of 1024 bytes, and
// the user clears page 2 (0x800–0xBFF), so 0x800 stays 0xFF while page 4 at 0x1000 loads. The
// length 0x1004 is rounded up to whole kilobytes, giving 0x1400.
TEST_F(ArmOperationsTest, LoadCodeStagesTheCodeAreaAndTakesTheChosenSectors) {
    std::vector<uint8_t> image(0x10000, 0xFF);
    for (size_t i = 0; i < 0x10; ++i) image[i] = static_cast<uint8_t>(0x10 + i);
    for (size_t i = 0x800; i < 0x810; ++i) image[i] = 0x22;
    for (size_t i = 0x1000; i < 0x1004; ++i) image[i] = 0x33;
    ASSERT_TRUE(CHexFile().Write32({image.data(), 0x1004}, imagePath("a.hex"), 0x08000000, uint8_t{0xFF}));

    // The user leaves sector 2 out.
    window_.pageDialog = [](PageDialogRequest& r) {
        r.states[2] = 0;
        return true;
    };
    // A byte planted far past the file's data shows that a load first clears the whole image to
    // 0xFF.
    burner_->CodeImage()[0x5000] = 0x44;
    EXPECT_EQ(burner_->LoadCode(imagePath("a.hex")), LoadResult::Loaded);
    ASSERT_EQ(window_.pageDialogsRun.size(), 1u);
    EXPECT_EQ(window_.pageDialogsRun[0].title, "Load CODE");
    EXPECT_EQ(window_.pageDialogsRun[0].states.size(), 64u);
    EXPECT_EQ(burner_->CodeImage()[0], 0x10);
    EXPECT_EQ(burner_->CodeImage()[0x800], 0xFF);
    EXPECT_EQ(burner_->CodeImage()[0x1000], 0x33);
    EXPECT_EQ(burner_->CodeImage()[0x5000], 0xFF);  // the rest of the image is cleared
    EXPECT_EQ(burner_->DeviceInfo().imageLength.get(), 0x1400u);

    // A cancelled page choice and refused files leave the image as it was.
    const std::vector<uint8_t> before = burner_->CodeImage();
    // With no dialog handler the page choice counts as cancelled, and the load reports Cancelled.
    window_.pageDialog = nullptr;
    EXPECT_EQ(burner_->LoadCode(imagePath("a.hex")), LoadResult::Cancelled);
    image[0x10000 - 1] = 0x55;
    ASSERT_TRUE(CHexFile().Write32({image.data(), image.size()}, imagePath("full.hex"), 0x08000000, uint8_t{0xFF}));
    // The hex file ends past the burner's whole code image, so it is refused with a logged line.
    // huge.bin is one byte over that image, and its expected line is empty, so only a non-empty
    // log is required. a.txt is refused because of its extension.
    std::vector<uint8_t> pastImage(kArmCodeImageSize + 0x10, 0xFF);
    pastImage.back() = 0x66;
    ASSERT_TRUE(CHexFile().Write32(pastImage, imagePath("past.hex"), 0x08000000, uint8_t{0xFF}));
    ASSERT_TRUE(writeFileAtomically(imagePath("huge.bin"), std::string(kArmCodeImageSize + 1, '\x01')));
    ASSERT_TRUE(writeFileAtomically(imagePath("a.txt"), "x"));
    struct Refusal {
        const char* name;
        std::string line;
    };
    const Refusal refusals[] = {
        {"past.hex", "hex文件code地址存在问题，超出了芯片ROM大小"},
        {"huge.bin", ""},
        {"a.txt", "Only HEX and BIN files can be loaded: "},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        log_.history.clear();
        EXPECT_EQ(burner_->LoadCode(imagePath(r.name)), LoadResult::Failed);
        EXPECT_FALSE(log_.history.empty());
        EXPECT_NE(log_.history.find(r.line), std::string::npos) << log_.history;
        // Every refusal leaves the image exactly as it was before the cancelled load.
        EXPECT_EQ(burner_->CodeImage(), before);
    }

    // Larger than the chip but within the image: the chip's part loads and
    // the log names both sizes; nothing past the chip is sent.
    std::vector<uint8_t> beyond(0x10010, 0x77);
    beyond.back() = 0x66;
    ASSERT_TRUE(CHexFile().Write32(beyond, imagePath("beyond.hex"), 0x08000000, uint8_t{0xFF}));
    ASSERT_TRUE(writeFileAtomically(imagePath("big.bin"), std::string(0x10001, '\x77')));
    window_.pageDialog = [](PageDialogRequest&) { return true; };
    for (const auto& [name, size] : {std::pair{"beyond.hex", "0x10010"}, std::pair{"big.bin", "0x10001"}}) {
        SCOPED_TRACE(name);
        log_.history.clear();
        EXPECT_EQ(burner_->LoadCode(imagePath(name)), LoadResult::Loaded);
        EXPECT_EQ(burner_->CodeImage()[0xFFFF], 0x77);
        EXPECT_EQ(burner_->CodeImage()[0x10000], 0xFF);
        EXPECT_EQ(burner_->DeviceInfo().imageLength.get(), 0x10000u);
        EXPECT_NE(log_.history.find(std::string("File size ") + size +
                                    " exceeds the chip's 0x10000 bytes, only the first 0x10000 bytes were loaded: " +
                                    imagePath(name)),
                  std::string::npos)
            << log_.history;
    }

    // The whole code area fits; its length is a whole number of KB already.
    window_.pageDialog = [](PageDialogRequest&) { return true; };
    // full.hex ends at 0x10000, already a whole number of kilobytes, so the length needs no
    // rounding.
    EXPECT_EQ(burner_->LoadCode(imagePath("full.hex")), LoadResult::Loaded);
    EXPECT_EQ(burner_->CodeImage()[0xFFFF], 0x55);
    EXPECT_EQ(burner_->DeviceInfo().imageLength.get(), 0x10000u);
}

// With 256-byte sectors a 64 KB chip has 256 pages, but the dialog offers only 128. Sector 1
// (0x100) is cleared by the user and dropped. Sector 144 (0x9000/0x100) lies past the dialog and
// loads whole, with no choice applied.
TEST_F(ArmOperationsTest, SectorsPastThePageChoiceLoadWhole) {
    device("TZ32SMALL", "[ROM]\nSIZE =0x10000\n[SIZE]\nSECTOR=256\n");
    ASSERT_TRUE(load("TZ32SMALL"));
    std::vector<uint8_t> image(0x9100, 0xFF);
    image[0x100] = 0x01;   // sector 1, left out by the user
    image[0x9000] = 0x02;  // sector 144, past the 128 the dialog offers
    ASSERT_TRUE(CHexFile().Write32(image, imagePath("b.hex"), 0x08000000, uint8_t{0xFF}));
    window_.pageDialog = [](PageDialogRequest& r) {
        r.states[1] = 0;
        return true;
    };
    EXPECT_EQ(burner_->LoadCode(imagePath("b.hex")), LoadResult::Loaded);
    EXPECT_EQ(window_.pageDialogsRun.back().states.size(), 128u);
    EXPECT_EQ(burner_->CodeImage()[0x100], 0xFF);
    EXPECT_EQ(burner_->CodeImage()[0x9000], 0x02);
}

// SaveCode's second argument picks the image: 0 saves the code image and 1 the read image, shown
// by byte 0x77 coming back from r.bin.
TEST_F(ArmOperationsTest, SaveCodeWritesTheImageAndSaysWhenItCannot) {
    for (size_t i = 0; i < 0x300; ++i) burner_->CodeImage()[i] = static_cast<uint8_t>(i);
    burner_->ReadImage()[0] = 0x77;
    for (const char* name : {"s.hex", "s.bin"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(burner_->SaveCode(imagePath(name), 0));
        std::vector<uint8_t> back(0x10000, 0xFF);
        // name[2] tells "s.hex" from "s.bin". Reading the hex back yields 0x300 bytes because its
        // trailing erased data is left out. `back` starts as 0xFF, so the full 64 KB must still
        // equal the code image.
        const size_t end = name[2] == 'h' ? 0x300 : 0x10000;  // HEX leaves the erased chunks out
        ASSERT_EQ(CPFile::Create(name)->Read(back, imagePath(name), true, 0x08000000), end);
        EXPECT_TRUE(std::equal(back.begin(), back.end(), burner_->CodeImage().begin()));
    }
    ASSERT_TRUE(burner_->SaveCode(imagePath("r.bin"), 1));
    std::vector<uint8_t> read(0x10000);
    ASSERT_EQ(CBinFile().Read(read, imagePath("r.bin"), true, 0), 0x10000u);
    EXPECT_EQ(read[0], 0x77);

    // An unsupported extension is refused with a logged message and no file is created. A path
    // into a missing folder also fails.
    log_.history.clear();
    EXPECT_FALSE(burner_->SaveCode(imagePath("s.txt"), 0));
    EXPECT_FALSE(burner_->SaveCode(imagePath("missing/s.hex"), 0));
    EXPECT_NE(log_.history.find("Only HEX and BIN files can be saved"), std::string::npos);
    EXPECT_FALSE(fileExists(imagePath("s.txt")));
}

// InitMainView enables the read fields and resets the data width to 0. It shows the size 0x20000
// and fills the address list from ReadArr0 to ReadArr4, with unset entries as 0x00000000. The
// first entry becomes the field text and the read start.
TEST_F(ArmOperationsTest, MainViewReadFieldsAndRefresh) {
    window_.dataWidthIndex = 2;
    window_.readFieldsEnabled = false;
    profile_->writeInt("SET", "ReadArr0", 0x08001000);
    profile_->writeInt("SET", "ReadArr4", 0x20000000);
    burner_->InitMainView();
    EXPECT_TRUE(window_.readFieldsEnabled);
    EXPECT_EQ(window_.dataWidthIndex, 0);
    EXPECT_EQ(window_.sizeText, "0x20000");
    EXPECT_EQ(burner_->ReadSizeHeld(), 0x20000u);
    EXPECT_EQ(window_.addressItems,
              (std::vector<std::string>{"0x08001000", "0x00000000", "0x00000000", "0x00000000", "0x20000000"}));
    EXPECT_EQ(window_.addressText, "0x08001000");
    EXPECT_EQ(burner_->ReadStart(), 0x08001000u);

    burner_->Config().supply = 0;
    burner_->Config().algorithm = 0;
    window_.dataWidthIndex = 2;
    burner_->CodeImage()[0] = 0x01;
    burner_->CodeImage()[3] = 0x04;
    // Supply 0 shows as 3.3V in pane 3. The 64 KB code view has 0x10000/16 = 0x1000 lines, and the
    // checksum panel has four rows, from CODE CRC to FLASH SIZE.
    burner_->RefreshView();
    EXPECT_EQ(window_.resultStates.back(), kResultChip);
    EXPECT_EQ(window_.statusPanes[3], "3.3V");
    EXPECT_EQ(window_.statusPanes[2], "");
    EXPECT_TRUE(window_.memoryText.starts_with("0x00000000 04FFFF01    ")) << window_.memoryText.substr(0, 40);
    EXPECT_EQ(std::count(window_.memoryText.begin(), window_.memoryText.end(), '\n'), 0x1000);
    ASSERT_EQ(window_.checksums.size(), 4u);
    EXPECT_EQ(window_.checksums[0].first, "CODE CRC");
    EXPECT_EQ(window_.checksums[3], (std::pair<std::string, std::string>{"FLASH SIZE", "0x10000"}));
    EXPECT_EQ(window_.titleResets, 1);
}

// The dialog is given 65536 bytes, the chip's code size. Bytes the dialog adds past that are
// dropped, so image byte 0x10000 stays 0xFF and the length is 0x10000.
TEST_F(ArmOperationsTest, EditCodeTakesTheEditedBytesAndRefreshes) {
    dialogs_.fake.editData = [](std::vector<uint8_t>& data) {
        data[5] = 0x12;
        data.resize(0x20000, 0x34);  // longer than the code: the rest is dropped
    };
    burner_->EditCode(16);
    EXPECT_EQ(dialogs_.fake.calls.back(), "EditData:65536");
    EXPECT_EQ(burner_->CodeImage()[5], 0x12);
    EXPECT_EQ(burner_->CodeImage()[0x10000], 0xFF);
    EXPECT_EQ(burner_->DeviceInfo().imageLength.get(), 0x10000u);
    EXPECT_EQ(window_.checksums.size(), 4u);

    // A cancelled edit discards the dialog's changes, so byte 6 keeps its 0xFF.
    dialogs_.fake.result = kDialogCancel;
    dialogs_.fake.editData = [](std::vector<uint8_t>& data) { data[6] = 0x56; };
    burner_->EditCode(16);
    EXPECT_EQ(burner_->CodeImage()[6], 0xFF);
}

// Blank check reads the whole code area: only an erased chip passes; the
// first byte that is not 0xFF is named, a failed read or a missing chip says so.
TEST_F(ArmOperationsTest, BlankCheckReadsTheCodeArea) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool blank;
        std::string reason;
        std::optional<uint32_t> address;
    };
    // A failed read reports the code start address, and a missing chip reports no address. A
    // single byte at 0xFFFE is enough to fail the check, and the check names that byte's address.
    const Case cases[] = {
        {"erased chip", [] {}, true, {}, {}},
        {"a byte in the last piece", [&] { link_->chipCode[0xFFFE] = 0x7F; }, false,
         "CODE BlankCheck Fail! 0x0800FFFE", 0x0800FFFEu},
        {"a programmed chip", [&] { link_->chipCode.assign(0x10000, 0x00); }, false,
         "CODE BlankCheck Fail! 0x08000000", 0x08000000u},
        {"read fails", [&] { link_->readOk = false; }, false, "Failed to read CODE!", 0x08000000u},
        {"no chip", [&] { link_->initOk = false; }, false, "Failed to connect chip! Please check whether the chip is "
         "connected properly.", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        link_->chipCode.assign(0x10000, 0xFF);
        link_->readOk = link_->initOk = true;
        link_->calls.clear();
        c.arrange();
        EXPECT_EQ(inRun([&] { return burner_->BlankCheck(); }), c.blank);
        const std::optional<StepResult> failure = burner_->TakeStepFailure();
        EXPECT_EQ(failure.has_value(), !c.blank);
        if (failure) {
            EXPECT_EQ(failure->text, c.reason);
            EXPECT_EQ(failure->address, c.address);
        }
        // Every case, even a failed connect, begins by selecting algorithm 1/0.
        ASSERT_FALSE(link_->calls.empty());
        EXPECT_EQ(link_->calls.front(), "Algorithm:1/0");
        if (c.blank) {
            // 64 KB in pieces of 64 bytes, then the chip is let go.
            EXPECT_EQ(std::count_if(link_->calls.begin(), link_->calls.end(),
                                    [](const std::string& call) { return call.starts_with("Read:"); }),
                      0x10000 / 64);
            EXPECT_EQ(link_->calls.back(), "UnInit");
        }
    }
}

// The real link against the simulated chip: its code flash holds what was
// programmed, and a write over unerased bytes fails the program step.
TEST_F(ArmOperationsTest, SimulatedChipKeepsNorFlashRules) {
    // The simulated probe with an ARM target behind it stands in for the hardware. The scoped
    // backend routes the real CArmUsbPack to it for this test, replacing the scripted link the
    // fixture set.
    auto probe = std::make_shared<sim::SimulatedProgrammer>(sim::ProgrammerKind::Link, "SIMARM");
    auto target = std::make_shared<sim::ArmTarget>();
    probe->addHandler(target);
    corvix::ScopedBackend backend{corvix::makeSimulatedBackend(probe)};
    burner_->m_pLink = std::make_unique<CArmUsbPack>();
    ASSERT_TRUE(burner_->m_pLink->Open(corvix::protocol::kLinkVendorId, corvix::protocol::kProductId, "", 1000));
    const auto chipAt = [&](uint32_t offset) { return probe->chip().memory.at(0x08000000 + offset); };

    // 0x800 bytes of i^0x5A, programmed by the automatic operation with option and whole-chip
    // erase (mode 2). Afterwards the blank check fails at byte 0, which holds 0x5A.
    for (size_t i = 0; i < 0x800; ++i) burner_->CodeImage()[i] = static_cast<uint8_t>(i ^ 0x5A);
    burner_->DeviceInfo().imageLength.set(0x800);
    burner_->Config().areaFlags = 0x25;
    burner_->Config().codeEraseMode = 2;
    EXPECT_TRUE(inRun([&] { return burner_->BlankCheck(); }));
    ASSERT_TRUE(inRun([&] { return burner_->AutoProgram(); }));
    EXPECT_FALSE(inRun([&] { return burner_->BlankCheck(); }));
    EXPECT_EQ(burner_->TakeStepFailure()->address, 0x08000000u);
    for (uint32_t i : {0u, 0x3FFu, 0x7FFu}) EXPECT_EQ(chipAt(i), static_cast<uint8_t>(i ^ 0x5A));
    // The option area, the run value 3 and the other command 232 all reached the simulated chip.
    EXPECT_EQ(probe->chip().memory.at(0x1FFFF800), 0xA5);
    EXPECT_EQ(probe->runFlag(), 3);
    EXPECT_EQ(probe->chip().lastOtherCommand, 232u);

    // Programming other bytes without an erase: the chip does not hold them.
    burner_->CodeImage()[0x400] = 0xFF;
    burner_->CodeImage()[0x401] = static_cast<uint8_t>(~(0x401 ^ 0x5A));
    EXPECT_FALSE(inRun([&] { return burner_->Program(); }));
    const std::optional<StepResult> failure = burner_->TakeStepFailure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->address, 0x08000400u);

    // Erasing sector 1 only, then programming, succeeds; sector 0 stays.
    burner_->Config().areaFlags = 0x05;
    burner_->Config().codeEraseMode = 1;
    std::memset(burner_->Config().sectorSelect, 0, 16);
    burner_->Config().sectorSelect[0] = 0x02;
    ASSERT_TRUE(inRun([&] { return burner_->Erase(); }));
    EXPECT_EQ(chipAt(0x400), 0xFF);
    EXPECT_EQ(chipAt(0), 0x5A);
    // Sector 0 is written with what it holds already, which NOR flash allows.
    ASSERT_TRUE(inRun([&] { return burner_->Program(); }));
    EXPECT_EQ(chipAt(0x401), static_cast<uint8_t>(~(0x401 ^ 0x5A)));

    // Read back through the chip's read command, at the flash and at 0,
    // where a chip booting from its main flash shows it too.
    window_.sizeText = "0x800";
    for (const char* address : {"0x08000000", "0"}) {
        SCOPED_TRACE(address);
        window_.addressText = address;
        // The read image is zeroed first, so a read that stored nothing could not pass as a match.
        std::fill_n(burner_->ReadImage().begin(), 0x800, uint8_t{0});
        ASSERT_TRUE(inRun([&] { return burner_->Read(0, nullptr, 0, 0); }));
        EXPECT_TRUE(std::equal(burner_->ReadImage().begin(), burner_->ReadImage().begin() + 0x800,
                               burner_->CodeImage().begin()));
    }

    // No chip: InitMCU fails the read and the blank check.
    probe->chip().present = false;
    EXPECT_FALSE(inRun([&] { return burner_->Read(0, nullptr, 0, 0); }));
    EXPECT_FALSE(inRun([&] { return burner_->BlankCheck(); }));
    EXPECT_TRUE(burner_->TakeStepFailure().has_value());
    burner_->m_pLink->Close();
}

}  // namespace
}  // namespace quenlor
