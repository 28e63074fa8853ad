// The OTP job in the simulated programmer: what goes down, the verdicts that
// come back and the programmer's small queries.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/burners/otp/otp_burner.h"
#include "programmer/burners/otp/tests/otp_test_fixture.h"
#include "programmer/core/log_output.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/testing/fake_main_window_services.h"
#include "programmer/core/testing/text_log_pane.h"
#include "sim/programmer/otp_packet_handler.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"

namespace quenlor {
namespace {

using Transfers = std::vector<sim::OtpTransfer>;

class OtpJobTest : public testing_otp::OtpTestBase {
protected:
    // The burner and its backend are dropped here, before the base class's teardown, because the
    // burner was built on the base's profile store.
    void TearDown() override {
        disconnect();
        OtpTestBase::TearDown();
    }

    // A connected burner for the shipped 14-bit chip, its code `words` long.
    void connect(sim::ProgrammerKind kind, uint16_t words = 40) {
        // Dropping any earlier connection first lets one test call connect once per case; the new
        // programmer gets the same handler_ object, so handler settings made before this call are
        // still attached afterwards.
        disconnect();
        programmer_ = std::make_shared<sim::SimulatedProgrammer>(kind, "P1", &clock_);
        programmer_->addHandler(handler_);
        // The journal runs from the start, but it is cleared at the end of connect, so traffic()
        // sees only what a test does after Open, Choice and Connect.
        programmer_->keepJournal();
        // The scoped backend sends the burner's link calls to this simulated programmer until
        // backend_ is reset.
        backend_ = std::make_unique<corvix::ScopedBackend>(corvix::makeSimulatedBackend(programmer_));
        burner_ = std::make_unique<COtpBurner>(*profile_);
        burner_->m_language = 1033;
        burner_->m_pMainWnd = &window_;
        // A TQ programmer is selected as device index 1 and the LINK probe as index 0, matching
        // the fault matrix drive.
        burner_->m_device = DeviceSelection::fromIndex(kind == sim::ProgrammerKind::Tq ? 1 : 0);
        burner_->m_strChipName = "VX16P508";
        ASSERT_TRUE(burner_->LoadConfig(QUENLOR_DEV_DIR, true));
        burner_->Head().head.codeSize.set(words);
        // Each code word is 0x1000 plus three times its index, so word 39 is 0x1075; distinct
        // words let a read-back or a burned chip be checked word by word.
        for (uint16_t i = 0; i < words; ++i) burner_->CodeImage()[i] = static_cast<uint16_t>(0x1000 + i * 3);
        // Open, Choice and Connect must succeed in that order; the && stops at the first that
        // fails.
        ASSERT_TRUE(burner_->Open() && burner_->Choice(burner_->ChoiceFamily()) && burner_->Connect());
        programmer_->clearJournal();
        // The log is emptied with the journal so text() holds only the test's own lines.
        log_.content.clear();
    }
    // The link closes before its device goes.
    void disconnect() {
        // With no burner there is nothing to close, and only the backend is reset.
        if (burner_) burner_->Close();
        burner_.reset();
        backend_.reset();
    }
    // Keeps the journal's memory transfers for one command byte, in their journal order; the tests
    // compare 0x12 writes against 0x13 reads of the same address and size.
    Transfers traffic(uint8_t command) const {
        Transfers out;
        for (const auto& t : sim::otpMemoryTraffic(programmer_->journal()))
            if (t.command == command) out.push_back(t);
        return out;
    }
    // A chip word is two bytes, low byte first: word n is byte 2n plus byte 2n+1 shifted up by
    // eight.
    uint16_t chipWord(uint32_t wordAddress) const {
        return static_cast<uint16_t>(programmer_->chip().memory.at(wordAddress * 2) |
                                     programmer_->chip().memory.at(wordAddress * 2 + 1) << 8);
    }
    std::string text() const { return log_.text(); }

    FakeMainWindowServices window_;
    std::shared_ptr<sim::OtpPacketHandler> handler_ = std::make_shared<sim::OtpPacketHandler>();
    std::shared_ptr<sim::SimulatedProgrammer> programmer_;
    std::unique_ptr<corvix::ScopedBackend> backend_;
    std::unique_ptr<COtpBurner> burner_;
};

// Head, code (the last transfer short when the size is no multiple of 16
// words), signature, calibration, open/short, rolling code when flagged,
// checksum, trailer and CIF; each part read back as it was written.
TEST_F(OtpJobTest, TheJobGoesDownPieceByPieceInItsLayout) {
    struct Case {
        const char* what;
        uint16_t words;
        bool rolCode;
        Transfers front;  // up to the trailer
    };
    // After a 32-byte piece at 0, 32 words give 64 code bytes in two full transfers; 40 words give
    // 80 bytes, ending in a short 16-byte transfer at 96, which moves every later piece back by
    // 16; the rolling code adds one 10-byte transfer at 114 and moves the last two back by 10.
    const Case cases[] = {
        {"32 words", 32, false,
         {{0x12, 0, 32}, {0x12, 32, 32}, {0x12, 64, 32}, {0x12, 96, 2}, {0x12, 98, 4}, {0x12, 102, 12},
          {0x12, 114, 10}, {0x12, 124, 2}}},
        {"rolling code", 32, true,
         {{0x12, 0, 32}, {0x12, 32, 32}, {0x12, 64, 32}, {0x12, 96, 2}, {0x12, 98, 4}, {0x12, 102, 12},
          {0x12, 114, 10}, {0x12, 124, 10}, {0x12, 134, 2}}},
        {"40 words", 40, false,
         {{0x12, 0, 32}, {0x12, 32, 32}, {0x12, 64, 32}, {0x12, 96, 16}, {0x12, 112, 2}, {0x12, 114, 4},
          {0x12, 118, 12}, {0x12, 130, 10}, {0x12, 140, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        connect(sim::ProgrammerKind::Link, c.words);
        if (c.rolCode) {
            burner_->Head().head.flags |= kOtpFlagRolCode;
            burner_->RollingCode().bytes[0] = 1;  // 10 bytes
        }
        ASSERT_TRUE(burner_->LoadCif());
        ASSERT_TRUE(burner_->DownloadJob()) << text();
        Transfers want = c.front;
        // The 32-byte piece at 0x4FDE and the 64 transfers of 32 bytes from 0x5000 stay at the
        // same addresses whatever the code size.
        want.push_back({0x12, 0x4FDE, 32});
        for (uint32_t i = 0; i < 64; ++i) want.push_back({0x12, 0x5000 + 32 * i, 32});
        EXPECT_EQ(traffic(0x12), want);
        // Every write is expected to come back as a read of the same address and size, in the same
        // order as the writes.
        for (auto& t : want) t.command = 0x13;
        EXPECT_EQ(traffic(0x13), want);
        // The progress bar's end: two positions per code transfer, 188 more.
        const int transfers = (c.words * 2 + 31) / 32;
        EXPECT_EQ(window_.progressRange, 2 * transfers + 188);
        EXPECT_EQ(window_.progressPos, 2 * transfers + 128);
    }
}

// 8192 words fills the code image in connect; a size one word past that must fail with the message
// and with no memory transfer at all in the journal.
TEST_F(OtpJobTest, ACodeSizeBeyondTheJobIsRefusedBeforeAnyTransfer) {
    connect(sim::ProgrammerKind::Link, 8192);
    burner_->Head().head.codeSize.set(8193);
    EXPECT_FALSE(burner_->DownloadJob());
    EXPECT_NE(text().find("The code size 8193 words is more than a job holds"), std::string::npos) << text();
    EXPECT_TRUE(sim::otpMemoryTraffic(programmer_->journal()).empty());
}

// What the programmer says after CMD_PROGRAM, and what the user reads.
TEST_F(OtpJobTest, TheVerdictDecidesTheAutomaticOperation) {
    // arrange runs after the case's behaviour is installed, so it can change the chip or replace
    // that behaviour.
    struct Case {
        const char* what;
        sim::OtpBurnBehaviour behaviour;
        bool ok;
        const char* line;
        std::function<void()> arrange = [] {};
    };
    // with() builds a burn behaviour from a verdict code, a count of empty polls and whether
    // CMD_PROGRAM is acknowledged; the cases pass -1 polls for a verdict that never comes.
    const auto with = [](std::optional<uint8_t> code, int polls, bool ack = true) {
        sim::OtpBurnBehaviour b;
        b.verdictCode = code;
        b.emptyPolls = polls;
        b.acknowledge = ack;
        return b;
    };
    sim::OtpBurnBehaviour otherChip = with(std::nullopt, 0);
    const Case cases[] = {
        {"burned", with(std::nullopt, 3), true, "Burn completed"},
        {"on the last read", with(std::nullopt, 59), true, "Burn completed"},
        {"Err.F", with(0x0F, 0), false, "Err.F, "},
        {"code 16", with(0x10, 0), false, "Failed to connect the emulator!"},
        {"no verdict", with(std::nullopt, -1), false, "Download timeout!"},
        {"no acknowledge", with(std::nullopt, -1, false), false, "SendCmd(CMD_PROGRAM) fail!"},
        {"acknowledge not 0", with(std::nullopt, 0), false, "SendCmd(CMD_PROGRAM) fail!"},
        // The simulated firmware's own verdicts are the table's.
        {"empty socket", with(std::nullopt, 0), false, "Err.1, 放置错误，没有放置芯片，或者芯片损坏。",
         [&] { programmer_->chip().present = false; }},
        {"another chip model", otherChip, false, "Err.C, CHIP_ID 错误，芯片型号检查失败。",
         [&] { handler_->setBurnBehaviour(otherChip); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        connect(sim::ProgrammerKind::Link);
        // The cases array copied otherChip before this line ran, so only the arrange lambda, which
        // reads otherChip by reference, installs the chip id that is one past the job's.
        otherChip.chipId = static_cast<uint8_t>(burner_->Head().trailer.chipId + 1);
        handler_->setBurnBehaviour(c.behaviour);
        c.arrange();
        // Only the "acknowledge not 0" case gets this knob; the behaviour for that case alone
        // would pass the acknowledge.
        if (std::string(c.what) == "acknowledge not 0") handler_->addKnob({66, sim::OtpKnob::Kind::WrongAck});
        // Clearing the results makes back() the verdict of this AutoProgram call alone.
        window_.resultStates.clear();
        EXPECT_EQ(burner_->AutoProgram(), c.ok) << text();
        EXPECT_EQ(window_.resultStates.back(), c.ok ? kResultPass : kResultFail);
        EXPECT_NE(text().find(c.line), std::string::npos) << text();
        // The timeout line must appear in the "no verdict" case and in no other.
        EXPECT_EQ(text().find("Download timeout!") != std::string::npos, std::string(c.line) == "Download timeout!");
        if (c.ok) {
            EXPECT_EQ(window_.progressPos, window_.progressRange);
            // On success every one of the 40 words connect wrote must be on the chip.
            for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(chipWord(i), burner_->CodeImage()[i]) << i;
        }
        // The LINK start flags went first.
        std::vector<uint8_t> flags(32);
        // Bytes 96 to 127 of the information memory hold 0x01 and then 31 bytes of 0xFF in every
        // case, failures included, because the flags are written before CMD_PROGRAM.
        programmer_->informationMemory().read(96, flags);
        std::vector<uint8_t> want(32, 0xFF);
        want[0] = 0x01;
        EXPECT_EQ(flags, want);
    }
}

TEST_F(OtpJobTest, ACorruptedReadBackEndsTheJobBeforeTheBurn) {
    connect(sim::ProgrammerKind::Link);
    sim::OtpBurnBehaviour b;
    b.corruptReadAddress = 0x45;
    handler_->setBurnBehaviour(b);
    // Because the read-back fails at word 0x45, the log names that address and no plain command,
    // CMD_PROGRAM included, is sent.
    EXPECT_FALSE(burner_->AutoProgram());
    EXPECT_NE(text().find("Failed to verify, address = 0x0045, data = 0x"), std::string::npos) << text();
    EXPECT_TRUE(handler_->plainCommands().empty());
    EXPECT_EQ(window_.resultStates.back(), kResultFail);
}

// On a stand-alone programmer the automatic operation arms the job and
// resets; the programmer's start key burns it.
TEST_F(OtpJobTest, OnATqTheFlagBlockAndTheResetStartTheProgrammer) {
    connect(sim::ProgrammerKind::Tq);
    ASSERT_TRUE(burner_->AutoProgram()) << text();
    // The TQ run sends exactly one plain command, 53, and nothing burns until the start key.
    EXPECT_EQ(handler_->plainCommands(), std::vector<uint8_t>{53});
    std::vector<uint8_t> flags(128);
    programmer_->informationMemory().read(0, flags);
    std::vector<uint8_t> want(128, 0);
    // Of the first 128 flag bytes, bytes 0 to 3 and 97 to 99 are 0xFF, byte 96 is 0x01 and the
    // rest are zero.
    for (size_t i : {0, 1, 2, 3, 97, 98, 99}) want[i] = 0xFF;
    want[96] = 0x01;
    EXPECT_EQ(flags, want);
    EXPECT_EQ(handler_->pressStartKey(*programmer_), std::optional<uint8_t>(0));
    // Word 39 is the last of the 40 code words, so matching it shows the start key burned the
    // whole job.
    EXPECT_EQ(chipWord(39), burner_->CodeImage()[39]);
}

// A start-flag write the programmer refuses says where, once, and fails
// before anything starts the burn.
TEST_F(OtpJobTest, ARefusedFlagWriteSaysWhere) {
    struct Case {
        const char* what;
        sim::ProgrammerKind kind;
        bool download;
        const char* line;
    };
    const Case cases[] = {
        {"LINK automatic", sim::ProgrammerKind::Link, false, "Failed to write, address = 0x0060, size = 0x0020!"},
        {"LINK download", sim::ProgrammerKind::Link, true, "Failed to write, address = 0x0060, size = 0x0020!"},
        {"TQ automatic", sim::ProgrammerKind::Tq, false, "Failed to write, address = 0x0000, size = 0x0100!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        connect(c.kind);
        // The knob makes the programmer refuse a 0x14 write; the expected lines say the LINK write
        // of 0x20 bytes at 0x60 and the TQ write of 0x100 bytes at 0 fail.
        handler_->addKnob({0x14, sim::OtpKnob::Kind::WrongAck, 0, 1});
        window_.resultStates.clear();
        EXPECT_FALSE(c.download ? burner_->DownloadToProgrammer() : burner_->AutoProgram());
        const std::string log = text();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        // find and rfind agree only when the line appears once.
        EXPECT_EQ(log.find(c.line), log.rfind(c.line)) << log;
        EXPECT_TRUE(handler_->plainCommands().empty());
        EXPECT_EQ(window_.resultStates.back(), kResultFail);
    }
}

TEST_F(OtpJobTest, BoundIdsLetOnlyTheirProgrammersTakeTheJob) {
    struct Case {
        const char* what;
        std::vector<uint8_t> ids;  // fill bytes of the bound ids
        bool ok;
    };
    // The programmer's id is twelve bytes of 0xA5; an empty list takes any programmer, and a list
    // holding that id at any position takes this one.
    const Case cases[] = {{"none", {}, true}, {"second of two", {0x11, 0xA5}, true}, {"others", {0x11, 0x22}, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        connect(sim::ProgrammerKind::Link);
        programmer_->uid.fill(0xA5);
        for (uint8_t fill : c.ids) {
            TQ_ID id{};
            id.fill(fill);
            ASSERT_TRUE(burner_->BoundIds().Append(id));
        }
        EXPECT_EQ(burner_->ReadUid(), c.ok);
        EXPECT_EQ(burner_->AutoProgram(), c.ok) << text();
        EXPECT_EQ(text().find("not available available for this programmer") != std::string::npos, !c.ok) << text();
        if (!c.ok) {
            // A refused programmer gets no 0x12 write at all.
            EXPECT_TRUE(traffic(0x12).empty());
        }
    }
    // A bound job on a programmer that does not answer the U_ID request says so.
    connect(sim::ProgrammerKind::Link);
    TQ_ID id{};
    id.fill(0xA5);
    ASSERT_TRUE(burner_->BoundIds().Append(id));
    // The scripted fault sends no reply to messages that begin with "GetUid", so the burner cannot
    // compare ids.
    programmer_->scriptFault(
        {sim::FaultKind::NoReply, 2, [](const sim::Message& m) { return std::memcmp(m.data(), "GetUid", 6) == 0; }});
    EXPECT_FALSE(burner_->AutoProgram());
    EXPECT_NE(text().find("The programmer did not answer the U_ID request"), std::string::npos) << text();
    // A silent programmer gives its own message, not the refusal that a wrong id gives.
    EXPECT_EQ(text().find("not available available for this programmer"), std::string::npos) << text();
}

TEST_F(OtpJobTest, TheQualityCommandShowsTheYield) {
    struct Case {
        uint32_t total, successful;
        const char* line;
    };
    for (const Case c : {Case{0, 0, "Total number of program: 0, number of successful program: 0, yield: 0.00%."},
                         Case{8, 6, "Total number of program: 8, number of successful program: 6, yield: 75.00%."}}) {
        SCOPED_TRACE(c.total);
        connect(sim::ProgrammerKind::Link);
        handler_->setBurnCounts(c.total, c.successful);
        burner_->ReadOperationCount();
        // A step that succeeds leaves no failure behind.
        EXPECT_FALSE(burner_->TakeStepFailure());
        EXPECT_NE(text().find(c.line), std::string::npos) << text();
        EXPECT_NE(text().find("Read firmware version: LINK_V1.0.0."), std::string::npos) << text();
        EXPECT_EQ(window_.resultStates.back(), kResultPass);
    }
    // No reply: no yield at all, and the failure for the runner to tell.
    connect(sim::ProgrammerKind::Link);
    // With this knob the programmer gives no reply; ReadOperationCount then logs no yield and
    // leaves a failure that TakeStepFailure returns once.
    handler_->addKnob({0x18, sim::OtpKnob::Kind::NoReply});
    burner_->ReadOperationCount();
    const auto failure = burner_->TakeStepFailure();
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->text.find("SendCmd(CMD_GET_OPER_NUM) fail!"), std::string::npos);
    EXPECT_EQ(text().find("yield"), std::string::npos) << text();
}

TEST_F(OtpJobTest, TheFirmwareVersionRequestNamesTheDeviceAndItsId) {
    connect(sim::ProgrammerKind::Tq);
    // The id follows at byte 9, so the text is short.
    programmer_->firmwareVersion = "TQ_V2.1";
    programmer_->uid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_TRUE(burner_->ReadFirmwareVersion());
    // The burner takes the version text as the device's name and logs the twelve id bytes as
    // two-digit uppercase hex separated by spaces.
    EXPECT_EQ(burner_->m_device.name, "TQ_V2.1");
    EXPECT_NE(text().find("Read firmware version: TQ_V2.1."), std::string::npos) << text();
    EXPECT_NE(text().find("ID: 01 02 03 04 05 06 07 08 09 0A 0B 0C"), std::string::npos) << text();
}

}  // namespace
}  // namespace quenlor
