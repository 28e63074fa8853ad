// The MTP job in the simulated programmer, the burn it starts and the chip
// read back afterwards; the views that show the burner's own image.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/crc16.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/burners/otp/mtp_burner.h"
#include "programmer/burners/otp/tests/otp_test_fixture.h"
#include "programmer/core/log_output.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/testing/fake_main_window_services.h"
#include "programmer/core/testing/fake_settings_dialogs.h"
#include "programmer/core/testing/text_log_pane.h"
#include "sim/programmer/mtp_firmware.h"
#include "sim/programmer/otp_packet_handler.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"

namespace quenlor {
namespace {

using Bytes = std::vector<uint8_t>;
using Transfers = std::vector<sim::OtpTransfer>;

constexpr const char* kOrdinary = "VX18M1620";  // 14 bits, option words from 0x2000
constexpr const char* kSpecial = "VX18M3208";   // 16 bits, from 0x4000, EEPROM as words

// Copies a byte span into a vector so that EXPECT_EQ can compare it and print it.
Bytes bytesOf(std::span<const uint8_t> s) { return Bytes(s.begin(), s.end()); }

// Each test gets its own copy of the shipped MTP tree and setting.ini in its temporary folder, so
// tweak can change device files. The window lists both chips as MTP chips, so names taken from a
// head can resolve.
class MtpJobTest : public testing_otp::OtpTestBase {
protected:
    MtpJobTest() : OtpTestBase("config") {}
    void SetUp() override {
        OtpTestBase::SetUp();
        // The shipped chips in a DEV tree of the test's own, so a test may change their files.
        dev_ = joinPath(dir_.path(), "DEV");
        std::filesystem::create_directories(dev_);
        std::filesystem::copy(joinPath(QUENLOR_DEV_DIR, "MTP"), joinPath(dev_, "MTP"),
                              std::filesystem::copy_options::recursive);
        std::filesystem::copy(joinPath(QUENLOR_DEV_DIR, "setting.ini"), joinPath(dev_, "setting.ini"));
        window_.chips[kBurnerMtp] = {kOrdinary, kSpecial};
    }
    // The burner is closed and dropped before the backend it reaches the simulated programmer
    // through.
    void TearDown() override {
        disconnect();
        OtpTestBase::TearDown();
    }

    // Replaces the values of `keys` in a chip's device file.
    void tweak(const std::string& chip, const std::map<std::string, std::string>& keys) {
        const std::string path = joinPath(dev_, "MTP/CH_DEV/" + chip + ".dev");
        std::istringstream in(*readFile(path));
        std::string out, line;
        while (std::getline(in, line)) {
            for (const auto& [key, value] : keys)
                if (line.rfind(key + "=", 0) == 0) line = key + "=" + value;
            out += line + "\n";
        }
        ASSERT_TRUE(writeFileAtomically(path, out));
    }

    // A connected burner for `chip` with its code filled; `words` of code and
    // `eeprom` bytes of EEPROM in its device file.
    void connect(sim::ProgrammerKind kind, const char* chip, uint16_t words, uint32_t eeprom, bool run = false) {
        disconnect();
        tweak(chip, {{"Size", std::to_string(words)}, {"size", std::to_string(eeprom)}});
        profile_->writeInt("Settings", "emulatorRunAfterProgram", run ? 1 : 0);
        programmer_ = std::make_shared<sim::SimulatedProgrammer>(kind, "P1", &clock_);
        programmer_->addHandler(handler_);
        programmer_->keepJournal();
        backend_ = std::make_unique<corvix::ScopedBackend>(corvix::makeSimulatedBackend(programmer_));
        burner_ = std::make_unique<CMtpBurner>(*profile_);
        burner_->m_language = 1033;
        burner_->m_pMainWnd = &window_;
        // Index 1 selects a TQ and 0 a LINK.
        burner_->m_device = DeviceSelection::fromIndex(kind == sim::ProgrammerKind::Tq ? 1 : 0);
        burner_->m_strChipName = chip;
        ASSERT_TRUE(burner_->LoadConfig(dev_, true)) << log_.history;
        for (uint16_t i = 0; i < words; ++i) burner_->CodeImage()[i] = static_cast<uint16_t>((0x1000 + i * 3) & 0x3FFF);
        for (uint32_t i = 0; i < eeprom; ++i) burner_->EepromImage()[i] = static_cast<uint8_t>(0xA0 ^ i);
        // The && chain stops at the first step that fails, and the single ASSERT then ends the
        // test.
        ASSERT_TRUE(burner_->Open() && burner_->Choice(burner_->ChoiceFamily()) && burner_->Connect());
        // The journal and logs are cleared after connecting, so tests see only what their own
        // calls produce.
        programmer_->clearJournal();
        log_.content.clear();
        log_.history.clear();
    }
    void disconnect() {
        if (burner_) burner_->Close();
        burner_.reset();
        backend_.reset();
    }
    // Keeps the memory transfers of one command from the journal, in the order they happened.
    Transfers traffic(uint8_t command) const {
        Transfers out;
        for (const auto& t : sim::otpMemoryTraffic(programmer_->journal()))
            if (t.command == command) out.push_back(t);
        return out;
    }
    // Chip memory is bytes with each word stored low byte first at twice its address; word 0x2001
    // comes from bytes 0x4002 and 0x4003.
    uint16_t chipWord(uint32_t wordAddress) const {
        return static_cast<uint16_t>(programmer_->chip().memory.at(wordAddress * 2) |
                                     programmer_->chip().memory.at(wordAddress * 2 + 1) << 8);
    }
    // Sets how the simulated handler answers a burn: which verdict code it gives, how many empty
    // polls come before it, and whether it acknowledges the command.
    void behave(std::optional<uint8_t> code, int polls, bool ack = true) {
        sim::OtpBurnBehaviour b;
        b.verdictCode = code;
        b.emptyPolls = polls;
        b.acknowledge = ack;
        handler_->setBurnBehaviour(b);
    }
    Bytes info(uint32_t address, size_t length) const {
        Bytes bytes(length);
        programmer_->informationMemory().read(address, bytes);
        return bytes;
    }
    std::string text() const { return log_.history; }

    std::string dev_;
    FakeMainWindowServices window_;
    // Shared with the programmer through addHandler in connect. A test that replaces it must do so
    // before the next connect, or the new programmer keeps the old handler.
    std::shared_ptr<sim::OtpPacketHandler> handler_ = std::make_shared<sim::OtpPacketHandler>();
    std::shared_ptr<sim::SimulatedProgrammer> programmer_;
    std::unique_ptr<corvix::ScopedBackend> backend_;
    std::unique_ptr<CMtpBurner> burner_;
};

// Head, OPTION block, signature, calibration, open/short, rolling code when
// flagged, checksum, trailer, CIF, the EEPROM job block (also without an
// EEPROM) and the code behind 0x10000; each part read back as written.
TEST_F(MtpJobTest, TheJobGoesDownPieceByPieceInItsLayout) {
    struct Case {
        const char* what;
        uint16_t words;
        uint32_t eeprom;
        bool rolCode;
    };
    // 32 and 40 words give full and partial code chunks; the second case also flags the rolling
    // code.
    for (const Case c : {Case{"no EEPROM", 32, 0, false}, Case{"4 EEPROM bytes, rolling code", 40, 4, true}}) {
        SCOPED_TRACE(c.what);
        connect(sim::ProgrammerKind::Link, kOrdinary, c.words, c.eeprom);
        if (c.rolCode) burner_->Head().head.flags |= kOtpFlagRolCode;
        ASSERT_TRUE(burner_->LoadCif());
        ASSERT_TRUE(burner_->DownloadJob()) << text();
        Transfers want{{0x12, 0, 32}};
        // The 64 chunks of 32 bytes from 0x20 cover 0x20 to 0x81F, so the calibration writes start
        // at 0x820.
        for (uint32_t i = 0; i < 64; ++i) want.push_back({0x12, 0x20 + 32 * i, 32});
        // One calibration item in the shipped file.
        want.insert(want.end(), {{0x12, 0x820, 2}, {0x12, 0x822, 4}, {0x12, 0x826, 12}, {0x12, 0x832, 10}});
        // The four calibration writes end at 0x832 + 10 = 0x83C. A 14-byte rolling code moves the
        // 2-byte write that follows it to 0x84A.
        uint32_t at = 0x83C;
        if (c.rolCode) {
            want.push_back({0x12, at, 14});  // Len 8: the length byte and 13 more
            at += 14;
        }
        want.push_back({0x12, at, 2});
        want.push_back({0x12, 0x4FDE, 32});
        for (uint32_t i = 0; i < 64; ++i) want.push_back({0x12, 0x5000 + 32 * i, 32});
        for (uint32_t i = 0; i < 32; ++i) want.push_back({0x12, 0x5800 + 32 * i, 32});
        // Code goes from 0x10000 in 32-byte chunks, the last one shorter: 40 words are 80 bytes,
        // sent as 32, 32 and 16.
        for (uint32_t i = 0; i < c.words * 2u; i += 32) want.push_back({0x12, 0x10000 + i, std::min(32u, c.words * 2u - i)});
        EXPECT_EQ(traffic(0x12), want);
        // Every write is read back at the same address and length, so the 0x13 list is the 0x12
        // list with only the command changed.
        for (auto& t : want) t.command = 0x13;
        EXPECT_EQ(traffic(0x13), want);

        // n is the number of code chunks: 40 words give (80 + 31) / 32 = 3, so the range must be
        // 4530 and the position 4230.
        const int n = (c.words * 2 + 31) / 32;
        EXPECT_EQ(window_.progressRange, 2 * n + 4524);
        EXPECT_EQ(window_.progressPos, 2 * n + 4224);
        EXPECT_EQ(text().find("Downloading EEPROM...") != std::string::npos, c.eeprom != 0) << text();
        EXPECT_EQ(text().find("EEPROM was successfully downloaded.") != std::string::npos, c.eeprom != 0);
        EXPECT_NE(text().find("OPTION was successfully downloaded."), std::string::npos);
        // The block, the EEPROM bytes in use, then zeros.
        Bytes block(1024);
        programmer_->projectMemory().read(0x5800, block);
        Bytes want_block(1024, 0);
        const auto b = burner_->EepromBlock().Bytes();
        std::copy(b.begin(), b.end(), want_block.begin());
        std::copy_n(burner_->EepromImage().begin(), c.eeprom, want_block.begin() + 16);
        EXPECT_EQ(block, want_block);
    }
}

// 8192 words and 1008 EEPROM bytes load; the code size is then raised to 8193 by hand. 1008 is the
// 1024-byte block less the 16 bytes that come before the EEPROM bytes, so 1009 is refused by
// AutoProgram before any write and lights the fail state.
TEST_F(MtpJobTest, ACodeOrEepromBeyondTheJobIsRefusedBeforeAnyTransfer) {
    connect(sim::ProgrammerKind::Link, kOrdinary, 8192, 1008);
    ASSERT_TRUE(burner_->LoadCif());
    burner_->Head().head.codeSize.set(8193);
    EXPECT_FALSE(burner_->DownloadJob());
    EXPECT_NE(text().find("The code size 8193 words is more than a job holds"), std::string::npos) << text();

    connect(sim::ProgrammerKind::Link, kOrdinary, 16, 1009);
    EXPECT_FALSE(burner_->AutoProgram());
    EXPECT_NE(text().find("The EEPROM size 1009 bytes is more than a job holds (1008 bytes)!"), std::string::npos)
        << text();
    EXPECT_TRUE(traffic(0x12).empty());
    EXPECT_EQ(window_.resultStates.back(), kResultFail);
}

// What the programmer says after CMD_PROGRAM, the start word before it and
// the run command after a burn.
TEST_F(MtpJobTest, TheVerdictDecidesTheAutomaticOperation) {
    struct Case {
        const char* what;
        std::optional<uint8_t> code;
        int polls;
        bool ack;
        bool ok;
        const char* line;
    };
    // 13 or 14 empty polls still end in "Burn completed", while -1 brings the timeout. A verdict
    // code is reported instead of completion, and a missing acknowledgement fails at the send
    // itself.
    const Case cases[] = {
        {"on the 14th poll", std::nullopt, 13, true, true, "Burn completed"},
        {"on the 15th poll", std::nullopt, 14, true, true, "Burn completed"},
        {"none", std::nullopt, -1, true, false, "Download timeout!"},
        {"Err.3", 3, 0, true, false, "Err.3, "},
        {"code 16", 16, 0, true, false, "Failed to connect the emulator!"},
        {"no reply to CMD_PROGRAM", std::nullopt, -1, false, false, "SendCmd(CMD_PROGRAM) fail!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        connect(sim::ProgrammerKind::Link, kOrdinary, 32, 4, true);
        behave(c.code, c.polls, c.ack);
        window_.resultStates.clear();
        EXPECT_EQ(burner_->AutoProgram(), c.ok) << text();
        EXPECT_EQ(window_.resultStates.back(), c.ok ? kResultPass : kResultFail);
        EXPECT_NE(text().find(c.line), std::string::npos) << text();
        EXPECT_EQ(text().find("Read firmware version"), std::string::npos);
        // Information memory from byte 96 must hold the start word 3 and three 0xFF bytes, with
        // zeros after them, whatever the verdict.
        Bytes start(32, 0);
        start[0] = 3;
        start[1] = start[2] = start[3] = 0xFF;
        EXPECT_EQ(info(96, 32), start);
        // The single plain command is 66, and a run command (one run argument) follows only a
        // successful burn, since connect turned the run switch on.
        EXPECT_EQ(handler_->plainCommands(), Bytes{66});
        EXPECT_EQ(handler_->runArguments().size(), c.ok ? 1u : 0u);
        // A fresh handler for the next case, so its burn behaviour and recorded commands do not
        // carry over; connect registers it with the next programmer.
        handler_ = std::make_shared<sim::OtpPacketHandler>();
    }
}

// The special chip starts with 5 and runs with its block's argument + 1;
// the ordinary one with 3 and 2.
TEST_F(MtpJobTest, StartWordAndRunArgumentFollowTheChip) {
    // The special chip's run argument is the block's 4 plus 1, 5. The ordinary chip sends 2
    // whatever the block holds.
    for (const auto& [chip, start, argument] : {std::tuple{kOrdinary, 3, 2}, std::tuple{kSpecial, 5, 5}}) {
        SCOPED_TRACE(chip);
        connect(sim::ProgrammerKind::Link, chip, 32, 16, true);
        burner_->EepromBlock().runArgument = 4;
        ASSERT_TRUE(burner_->AutoProgram()) << text();
        EXPECT_EQ(info(96, 1)[0], start);
        EXPECT_EQ(handler_->runArguments().back(), argument);
        // The last code word, 31, must be on the chip, so the whole code was burned.
        EXPECT_EQ(chipWord(31), burner_->CodeImage()[31]);
    }
    // Without the switch no run command follows.
    connect(sim::ProgrammerKind::Link, kOrdinary, 32, 16, false);
    // With the run switch off, the burn adds no run argument.
    const size_t runs = handler_->runArguments().size();
    ASSERT_TRUE(burner_->AutoProgram()) << text();
    EXPECT_EQ(handler_->runArguments().size(), runs);
}

// A refused start word or flag block says where, once, and fails.
TEST_F(MtpJobTest, ARefusedFlagWriteSaysWhere) {
    // On a LINK the refused write is at 0x0060, which is byte 96, where the start word lives. On a
    // TQ it is the 0x100 bytes from 0.
    for (const auto& [kind, line] :
         {std::pair{sim::ProgrammerKind::Link, "Failed to write, address = 0x0060, size = 0x0020!"},
          std::pair{sim::ProgrammerKind::Tq, "Failed to write, address = 0x0000, size = 0x0100!"}}) {
        SCOPED_TRACE(line);
        connect(kind, kOrdinary, 32, 4);
        // Makes one write of a message whose first byte is 0x14 fail.
        programmer_->scriptFault({sim::FaultKind::WriteFails, 1, [](const sim::Message& m) { return m[0] == 0x14; }});
        window_.resultStates.clear();
        EXPECT_FALSE(burner_->AutoProgram());
        const std::string log = text();
        EXPECT_NE(log.find(line), std::string::npos) << log;
        // The first and last hits being equal means the line appears exactly once.
        EXPECT_EQ(log.find(line), log.rfind(line)) << log;
        EXPECT_EQ(window_.resultStates.back(), kResultFail);
    }
}

// 0x10005 lies in the code area (0x10000 + 5, the high byte of word 2). A bad read-back there must
// stop the job before any plain command, so nothing is burned.
TEST_F(MtpJobTest, ACorruptedReadBackEndsTheJobBeforeTheBurn) {
    connect(sim::ProgrammerKind::Link, kOrdinary, 32, 4);
    sim::OtpBurnBehaviour b;
    b.corruptReadAddress = 0x10005;
    handler_->setBurnBehaviour(b);
    EXPECT_FALSE(burner_->AutoProgram());
    EXPECT_NE(text().find("Failed to verify, address = 0x10005, data = 0x"), std::string::npos) << text();
    EXPECT_TRUE(handler_->plainCommands().empty());
    EXPECT_EQ(window_.resultStates.back(), kResultFail);
}

// On a TQ the automatic operation arms the job and leaves the light to its
// caller; the start key burns it. The download leaves the job on either and
// closes the link whatever happens.
TEST_F(MtpJobTest, OnATqTheJobIsArmedAndTheDownloadClosesTheLink) {
    // On a TQ, AutoProgram sends plain command 53 and leaves only the wait state. It writes 0xFF
    // flags at bytes 0 to 3, zeros at bytes 4 to 11 and the start word 3 at byte 96. The burn
    // happens only when the start key is pressed.
    connect(sim::ProgrammerKind::Tq, kOrdinary, 32, 4);
    window_.resultStates.clear();
    ASSERT_TRUE(burner_->AutoProgram()) << text();
    EXPECT_EQ(window_.resultStates, std::vector<unsigned>{kResultWait});
    EXPECT_EQ(handler_->plainCommands(), Bytes{53});
    Bytes flags(4, 0xFF);
    EXPECT_EQ(info(0, 4), flags);
    EXPECT_EQ(info(4, 8), Bytes(8, 0));
    EXPECT_EQ(info(96, 1)[0], 3);
    EXPECT_EQ(handler_->pressStartKey(*programmer_), std::optional<uint8_t>(0));
    EXPECT_EQ(chipWord(31), burner_->CodeImage()[31]);

    struct Case {
        const char* what;
        sim::ProgrammerKind kind;
        bool fail;
    };
    for (const Case c : {Case{"LINK", sim::ProgrammerKind::Link, false}, Case{"TQ", sim::ProgrammerKind::Tq, false},
                         Case{"LINK, reset lost", sim::ProgrammerKind::Link, true},
                         Case{"TQ, reset lost", sim::ProgrammerKind::Tq, true}}) {
        SCOPED_TRACE(c.what);
        connect(c.kind, kOrdinary, 32, 4);
        // A failed write of a message starting with 53 makes the download log the soft-reset
        // failure and light the fail state. In every case the link is closed afterwards and the
        // start word is still 3.
        if (c.fail) programmer_->scriptFault({sim::FaultKind::WriteFails, 1, [](const sim::Message& m) { return m[0] == 53; }});
        window_.resultStates.clear();
        EXPECT_EQ(burner_->DownloadToProgrammer(), !c.fail) << text();
        EXPECT_EQ(window_.resultStates.back(), c.fail ? kResultFail : kResultPass);
        EXPECT_EQ(text().find("SendCmd(CMD_SoftReset) fail!") != std::string::npos, c.fail) << text();
        EXPECT_FALSE(programmer_->isOpen());
        EXPECT_EQ(info(96, 1)[0], 3);
        EXPECT_TRUE(handler_->plainCommands().empty() || handler_->plainCommands().back() == 53);
    }
}

// The stand-alone programmer burns one chip per start key from the same
// job, its rolling code a step further each time, and refuses a job whose
// CRCs no longer hold.
TEST_F(MtpJobTest, TheSimulatedProgrammerChecksTheJobOnEveryChip) {
    // A special chip on a TQ with the rolling code at address 4, starting at 0xFE with step 1
    // (byte 9), and with the EEPROM flagged.
    connect(sim::ProgrammerKind::Tq, kSpecial, 32, 8);
    CMtpBurner& b = *burner_;
    b.Head().head.flags |= kOtpFlagRolCode | kOtpFlagEeprom;
    b.EepromBlock().SetRolCodeAddress(4);
    b.RollingCode().bytes[8] = 0xFE;
    b.RollingCode().bytes[9] = 1;
    ASSERT_TRUE(b.AutoProgram()) << text();
    std::vector<uint16_t> rolling;
    for (int chip = 0; chip < 3; ++chip) {
        // Each chip after a soft reset, the job left as it was.
        if (chip > 0) {
            // Each chip after the first is preceded by a 65-byte message whose second byte is 53,
            // sent as the stand-alone programmer would between chips.
            std::array<uint8_t, 65> reset{0, 53};
            ASSERT_TRUE(programmer_->write(reset.data(), reset.size(), std::chrono::milliseconds(1000)));
        }
        ASSERT_EQ(handler_->pressStartKey(*programmer_), std::optional<uint8_t>(0)) << chip;
        rolling.push_back(chipWord(7));  // 16 bits: the value's last two bytes
        Bytes marker(2);
        programmer_->projectMemory().read(4, marker);
        // The two bytes at project memory 4 read 00 04 before every chip, while the chips still
        // get rising rolling values.
        EXPECT_EQ(marker, (Bytes{0x00, 0x04}));
    }
    // Step 1 from 0xFE gives 0xFE, 0xFF and then 0x100, carrying into the high byte on the third
    // chip.
    EXPECT_EQ(rolling, (std::vector<uint16_t>{0x00FE, 0x00FF, 0x0100}));
    EXPECT_EQ(chipWord(0x4001), *b.OptionArea().Word(1));
    Bytes eeprom(8);
    programmer_->chip().memory.read(sim::kMtpEepromBase, eeprom);
    EXPECT_EQ(eeprom, Bytes(b.EepromImage().begin(), b.EepromImage().begin() + 8));

    struct Case {
        const char* what;
        uint32_t address;
        uint8_t verdict;
    };
    // A spoiled job does not load (Err.9), whichever CRC finds it.
    for (const Case c : {Case{"code", 0x10002, sim::kOtpJobNotLoaded}, Case{"option word", 0x20, sim::kOtpJobNotLoaded},
                         Case{"EEPROM", 0x5810, sim::kOtpJobNotLoaded}, Case{"open/short", 0x832, sim::kOtpJobNotLoaded},
                         Case{"EEPROM block", 0x5808, sim::kOtpJobNotLoaded}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(b.AutoProgram()) << text();
        std::array<uint8_t, 1> byte{};
        programmer_->projectMemory().read(c.address, byte);
        byte[0] ^= 0x40;
        programmer_->projectMemory().write(c.address, byte);
        EXPECT_EQ(handler_->pressStartKey(*programmer_), std::optional<uint8_t>(c.verdict));
    }
}

// ---- the read-back

// A burn with rolling code and EEPROM, read back: the option lines, the
// file's signature, the masked code checksum and the dumps.
TEST_F(MtpJobTest, ABurnedOrdinaryChipReadsBackWithItsFilesSignature) {
    connect(sim::ProgrammerKind::Link, kOrdinary, 64, 16);
    CMtpBurner& b = *burner_;
    // The rolling code sits at word 0x10 and starts with bytes 0x12, 0, 0, 0xF0, with step 3 from
    // byte 9.
    b.Head().head.flags |= kOtpFlagRolCode | kOtpFlagEeprom;
    b.EepromBlock().SetRolCodeAddress(0x10);
    b.RollingCode().bytes[1] = 0x12;
    b.RollingCode().bytes[4] = 0xF0;
    b.RollingCode().bytes[9] = 3;  // step 3
    b.OptionArea().SetWord(1, 0x1234);
    // ShowInfo runs before the burn, the same way the summary refresh fills the signature and CRC
    // words of the image.
    b.ShowInfo();
    ASSERT_TRUE(b.AutoProgram()) << text();
    // The signature is worked out from the burner's own image, to compare with the line each chip
    // reports.
    const uint16_t signature = b.CalcCodeCrc();

    std::map<int, std::string> views;
    // Chip 0 is read after the first burn; chip 1 after a second burn, which steps the rolling
    // value.
    for (int chip = 0; chip < 2; ++chip) {
        if (chip == 1) {
            ASSERT_TRUE(b.AutoProgram()) << text();
        }
        window_.memoryText.clear();
        ASSERT_TRUE(b.ReadChip()) << text();
        views[chip] = window_.memoryText;
    }
    const std::string& view = views[1];
    // The chips differ in their rolling words only.
    EXPECT_NE(views[0], views[1]);
    const size_t at = view.find("Chip signature: ");
    ASSERT_NE(at, std::string::npos) << view;
    char line[64];
    std::snprintf(line, sizeof line, "Chip signature: 0x%06X\r\n\r\nCODE:\r\n", signature);
    EXPECT_EQ(view.substr(at, std::strlen(line)), line);
    EXPECT_EQ(views[0].substr(views[0].find("Chip signature: "), std::strlen(line)), line);

    // The text as the read builds it.
    std::string want = "OPTION:\r\n";
    for (uint32_t i = 0; i < 32; ++i) {
        const uint16_t word = chipWord(0x2000 + i);
        std::snprintf(line, sizeof line, "%04X: 0x%04X\r\n", 0x2000 + i, word);
        want += line;
    }
    std::vector<uint16_t> code(64);
    Bytes codeBytes;
    for (uint32_t i = 0; i < 64; ++i) {
        code[i] = chipWord(i);
        codeBytes.push_back(static_cast<uint8_t>(code[i]));
        codeBytes.push_back(static_cast<uint8_t>(code[i] >> 8));
    }
    // The rolling words, second chip: 0x12 00 00 F0 + 3 in the low bytes.
    EXPECT_EQ(code[0x10] & 0xFF, 0x12);
    EXPECT_EQ(code[0x13] & 0xFF, 0xF3);
    EXPECT_EQ(code[0x13] >> 8, b.CodeImage()[0x13] >> 8);
    // The checksum is masked at the rolling-code word 0x10 with width 14, so it stays the same
    // when only the rolling words change.
    std::snprintf(line, sizeof line, "Code checksum: 0x%06X\r\n", CrcCcitt16Masked(codeBytes, 0x10, 14, 0));
    want += "\r\n" + std::string(line);
    std::snprintf(line, sizeof line, "Chip signature: 0x%06X", signature);
    want += line;
    want += "\r\n\r\nCODE:\r\n" + CMtpBurner::FormatWords(code);
    Bytes eeprom(16);
    programmer_->chip().memory.read(sim::kMtpEepromBase, eeprom);
    EXPECT_EQ(eeprom, Bytes(b.EepromImage().begin(), b.EepromImage().begin() + 16));
    want += "\r\nEEPROM:\r\n" + CMtpBurner::FormatBytes(eeprom, false);
    // The whole view must match the text built here, so the order, the blank lines and every
    // "\r\n" are fixed.
    EXPECT_EQ(view, want);
    EXPECT_EQ(chipWord(0x2001), 0x1234);
    EXPECT_TRUE(window_.optionViews.empty());
    EXPECT_EQ(b.EepromSize(), 16u);
    // The chip was powered off at the end.
    EXPECT_FALSE(handler_->powered());
}

// A special chip: 40 option lines from 0x4000, its EEPROM read as words with
// the size of 512 for the read only, and its second signature over the
// EEPROM bytes it has.
TEST_F(MtpJobTest, ASpecialChipReadsItsEepromAsWords) {
    // A special chip with a 256-byte EEPROM, read back after a burn with the EEPROM flagged; the
    // journal is cleared so the transfers below come from the read alone.
    connect(sim::ProgrammerKind::Link, kSpecial, 32, 256);
    CMtpBurner& b = *burner_;
    b.Head().head.flags |= kOtpFlagEeprom;
    ASSERT_TRUE(b.AutoProgram()) << text();
    programmer_->clearJournal();
    ASSERT_TRUE(b.ReadChip()) << text();
    const std::string& view = window_.memoryText;
    EXPECT_NE(view.find("4000: 0x"), std::string::npos);
    EXPECT_NE(view.find("4027: 0x"), std::string::npos);
    // 40 option lines from 0x4000 end at 0x4027; 0x4028 is not shown.
    EXPECT_EQ(view.find("4028: 0x"), std::string::npos);
    char line[80];
    std::snprintf(line, sizeof line, "芯片特征码(256Byte EEPROM)：0x%04X", b.CalcCodeCrc());
    EXPECT_NE(view.find(line), std::string::npos) << view;
    // The model's name hides the EEPROM dump.
    EXPECT_EQ(view.find("EEPROM:"), std::string::npos);
    Transfers want;
    // The EEPROM is read as words: 16 transfers of 16 words, 32 bytes each, give 512 bytes.
    // Afterwards EepromSize is back to 256.
    for (uint32_t w = 0; w < 256; w += 16) want.push_back({0x26, w, 32});
    EXPECT_EQ(traffic(0x26), want);
    Transfers options;
    for (uint32_t w = 0x4000; w < 0x4030; w += 16) options.push_back({0x16, w, 32});
    const Transfers reads = traffic(0x16);
    // The last three 0x16 reads fetch 48 option words from 0x4000, although only 40 are shown.
    EXPECT_EQ(Transfers(reads.end() - 3, reads.end()), options);
    EXPECT_EQ(b.EepromSize(), 256u);
}

// Each step that goes wrong says so once, then that the programmer did not
// answer (the chip's id, too, comes through the programmer), fails, and
// leaves the EEPROM size as it was.
TEST_F(MtpJobTest, AReadThatGoesWrongSaysWhere) {
    struct Case {
        const char* what;
        uint8_t command;
        const char* line;
    };
    // Each case silences one command. The read must log that step's line, then that the programmer
    // did not answer, and fail without touching the memory view, with the EEPROM size back to 256.
    const Case cases[] = {
        {"feature", 0x01, "Failed to SendCmd(m_byFeature)!"},
        {"power on", 0x20, "Failed to PowerOn!"},
        {"chip id", 0xEE, "Err.C, "},
        {"head", 0x13, "Failed to read, address = 0x0000, size = 0x0020!"},
        {"code", 0x16, "Failed to read CODE!"},
        {"EEPROM", 0x26, "Failed to read EEPROM!"},
        {"power off", 0x21, "Failed to PowerOff!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        connect(sim::ProgrammerKind::Link, kSpecial, 32, 256);
        handler_->addKnob({c.command, sim::OtpKnob::Kind::NoReply});
        window_.memoryText = "before";
        EXPECT_FALSE(burner_->ReadChip());
        EXPECT_EQ(window_.resultStates.back(), kResultFail);
        const size_t line = text().find(c.line);
        ASSERT_NE(line, std::string::npos) << text();
        EXPECT_NE(text().find("The programmer did not answer", line), std::string::npos) << text();
        EXPECT_EQ(window_.memoryText, "before");
        EXPECT_EQ(burner_->EepromSize(), 256u);
        handler_ = std::make_shared<sim::OtpPacketHandler>();
    }
    // The option words: the knob skips the code reads first.
    connect(sim::ProgrammerKind::Link, kOrdinary, 32, 4);
    // 32 code words are two 0x16 transfers. The knob lets 2 replies through, so the first option
    // read is the one that gets no answer.
    handler_->addKnob({0x16, sim::OtpKnob::Kind::NoReply, 2});
    EXPECT_FALSE(burner_->ReadChip());
    EXPECT_NE(text().find("Failed to read OPTION!"), std::string::npos) << text();

    // Another chip in the socket.
    sim::OtpBurnBehaviour other;
    other.chipId = 0x01;
    handler_->setBurnBehaviour(other);
    // The id reply comes back but does not match, so the read fails with Err.C and no
    // CMD_GET_CHIPID send failure is logged.
    connect(sim::ProgrammerKind::Link, kOrdinary, 32, 4);
    handler_->setBurnBehaviour(other);
    EXPECT_FALSE(burner_->ReadChip());
    EXPECT_NE(text().find("Err.C, "), std::string::npos) << text();
    EXPECT_EQ(text().find("SendCmd(CMD_GET_CHIPID) fail!"), std::string::npos);
}

// ---- the views of the burner's own image

TEST_F(MtpJobTest, TextFormats) {
    // As words, each pair of bytes prints high byte first, 8 per row, with the row address counted
    // in words (0x0008). As bytes, 16 print per row, addressed in bytes (0x0010). Every item ends
    // in a space and rows are joined by "\r\n".
    EXPECT_EQ(CMtpBurner::FormatBytes(Bytes{0x12, 0x34}, true), "0x0000:3412 ");
    EXPECT_EQ(CMtpBurner::FormatBytes(Bytes{0x12, 0x34}, false), "0x0000:12 34 ");
    Bytes eighteen(18);
    for (size_t i = 0; i < eighteen.size(); ++i) eighteen[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(CMtpBurner::FormatBytes(eighteen, true),
              "0x0000:0100 0302 0504 0706 0908 0B0A 0D0C 0F0E \r\n0x0008:1110 ");
    EXPECT_EQ(CMtpBurner::FormatBytes(eighteen, false),
              "0x0000:00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \r\n0x0010:10 11 ");
    const std::vector<uint16_t> words{0x3FFF, 1, 2, 3, 4, 5, 6, 7, 0xABCD};
    // Eight words per row, each row ending in "\r\n"; no words give an empty string.
    EXPECT_EQ(CMtpBurner::FormatWords(words),
              "0x0000  3FFF  0001  0002  0003  0004  0005  0006  0007\r\n0x0008  ABCD\r\n");
    EXPECT_EQ(CMtpBurner::FormatWords({}), "");
}

TEST_F(MtpJobTest, TheSummaryTheChecksumsAndTheViewModes) {
    // 1024 words of code, of which connect fills the first 100 with its pattern. The rest are set
    // to the 14-bit blank, so the summary shows a code size of 0x0064 (100) and a capacity of 1K.
    connect(sim::ProgrammerKind::Link, kOrdinary, 1024, 4);
    CMtpBurner& b = *burner_;
    std::fill(b.CodeImage().begin() + 100, b.CodeImage().begin() + 1024, uint16_t{0x3FFF});
    b.Head().head.flags |= kOtpFlagRolCode;
    b.Head().head.programLimit.set(0x1234);
    b.RollingCode().bytes[9] = 7;
    b.RefreshView();
    const std::string summary = log_.content;
    char want[512];
    std::snprintf(want, sizeof want,
                  "Width: 14 \r\nCapacity: 1K\r\nCode size: 0x0064\r\nCode CRC: 0x%04X\r\nChip signature: 0x%04X\r\n"
                  "File CRC: 0x%04X\r\n",
                  [&] {
                      Bytes bytes;
                      for (int i = 0; i < 1024; ++i) {
                          bytes.push_back(static_cast<uint8_t>(b.CodeImage()[i]));
                          bytes.push_back(static_cast<uint8_t>(b.CodeImage()[i] >> 8));
                      }
                      // Widening to unsigned keeps the value's type matching %X when it goes
                      // through snprintf's variable arguments.
                      return unsigned{CrcCcitt16Masked(bytes, 0, 14, 0)};
                  }(),
                  b.CalcCodeCrc(), b.CalcFileCrc());
    EXPECT_EQ(summary.substr(0, std::strlen(want)), want);
    EXPECT_NE(summary.find("OPTION[0x2007]: 0x"), std::string::npos) << summary;
    EXPECT_NE(summary.find("OPTION[0x200A]: 0x"), std::string::npos) << summary;
    EXPECT_NE(summary.find("IRC校准:   3V\r\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("滚码步长: 000007\r\n滚码初始值: 0x00000000\r\n滚码初始地址: 0x0000\r\nProgram limit: 0x1234"),
              std::string::npos)
        << summary;
    // The code CRC sits in the CRC word, the word's address in the block.
    Bytes code;
    for (int i = 0; i < 1024; ++i) {
        code.push_back(static_cast<uint8_t>(b.CodeImage()[i]));
        code.push_back(static_cast<uint8_t>(b.CodeImage()[i] >> 8));
    }
    // The CRC word 0x200A holds an XMODEM CRC over all 1024 words, low byte first, and the block
    // records 0x200A as its address.
    EXPECT_EQ(b.Head().OptionWord(0x200A), crc16Xmodem(code));
    EXPECT_EQ(b.EepromBlock().crcWordAddress.get(), 0x200A);
    ASSERT_EQ(window_.checksums.size(), 4u);
    char value[16];
    std::snprintf(value, sizeof value, "0x%04X", crc16Xmodem(code));
    EXPECT_EQ(window_.checksums[0], (std::pair<std::string, std::string>{"CODE CRC", value}));
    std::snprintf(value, sizeof value, "0x%04X", b.CalcFileCrc());
    EXPECT_EQ(window_.checksums[2].second, value);
    // The fourth checksum is the capacity, 1024 words, which is 0x0400.
    EXPECT_EQ(window_.checksums[3].second, "0x0400");
    EXPECT_EQ(window_.resultStates.back(), kResultChip);
    EXPECT_EQ(window_.memoryHeading, "0x0000   00    01    02    03    04    05    06    07");
    // The view ends with the 4 EEPROM bytes, 0xA0 ^ i for i from 0 to 3.
    EXPECT_TRUE(window_.memoryText.ends_with("EEPROM:\r\n0x0000:A0 A1 A2 A3 ")) << window_.memoryText;

    // A second refresh changes no byte, and what is saved then opens.
    const Bytes head = bytesOf(b.Head().Bytes());
    const Bytes block = bytesOf(b.EepromBlock().Bytes());
    b.RefreshView();
    EXPECT_EQ(bytesOf(b.Head().Bytes()), head);
    EXPECT_EQ(bytesOf(b.EepromBlock().Bytes()), block);
    EXPECT_EQ(log_.content, summary);
    const std::string path = joinPath(dir_.path(), "refreshed.vx");
    ASSERT_TRUE(b.SaveProject(path));
    CMtpBurner fresh(*profile_);
    fresh.m_language = 1033;
    fresh.m_pMainWnd = &window_;
    fresh.m_strChipName = kOrdinary;
    ASSERT_TRUE(fresh.LoadConfig(dev_, true));
    ASSERT_TRUE(fresh.OpenProject(path)) << text();
    EXPECT_EQ(fresh.CalcFileCrc(), b.CalcFileCrc());

    // The EEPROM alone, then the code alone, as a loaded image leaves them.
    ScopedFakeSettingsDialogs dialogs;
    const std::string bin = joinPath(dir_.path(), "e.bin");
    ASSERT_TRUE(writeFileAtomically(bin, std::string("\x01\x02", 2)));
    dialogs.fake.dataType = kDataTypeEeprom;
    // Loaded as EEPROM, the 2 bytes fill the first 2 of the chip's 4, and the view shows only the
    // EEPROM.
    ASSERT_EQ(b.LoadCode(bin), LoadResult::Loaded);
    b.RefreshView();
    EXPECT_EQ(window_.memoryText, "0x0000:01 02 00 00 ");
    dialogs.fake.dataType = kDataTypeCode;
    window_.pageDialog = [](PageDialogRequest&) { return true; };
    ASSERT_EQ(b.LoadCode(bin), LoadResult::Loaded);
    b.RefreshView();
    // Loaded as code, bytes 01 02 become word 0x0201, low byte first. 1024 words at 8 per row make
    // 128 lines.
    EXPECT_TRUE(window_.memoryText.starts_with("0x0000 0201  0000  ")) << window_.memoryText.substr(0, 40);
    EXPECT_EQ(std::count(window_.memoryText.begin(), window_.memoryText.end(), '\n'), 128);
}

// A CRC-word address beyond the image's sixteen words stores nothing.
TEST_F(MtpJobTest, ACrcWordOutsideTheImageStoresNothing) {
    // The key "code" matches only the [CRC] line, moving the CRC word to 0x2010, one past the
    // image's last word 0x200F.
    tweak(kOrdinary, {{"code", "0x2010"}});
    connect(sim::ProgrammerKind::Link, kOrdinary, 32, 4);
    // The signature goes into words 8 and 9; no other word changes.
    std::vector<std::optional<uint16_t>> before;
    for (uint32_t a = 0x2000; a < 0x2010; ++a) before.push_back(burner_->Head().OptionWord(a));
    burner_->ShowInfo();
    for (uint32_t a = 0x2000; a < 0x2010; ++a)
        if (a != 0x2008 && a != 0x2009) {
            EXPECT_EQ(burner_->Head().OptionWord(a), before[a - 0x2000]) << a;
        }
    EXPECT_EQ(burner_->EepromBlock().crcWordAddress.get(), 0);
    // Without a limit marker the summary has no limit line.
    EXPECT_EQ(log_.content.find("Program limit"), std::string::npos) << log_.content;
}

}  // namespace
}  // namespace quenlor
