/*
 * Checks FlashCommands against a simulated programmer. Responder answers every request with the
 * acknowledge 3, the status 0x5A and counting bytes from 0x10 at byte 2, so each test sees both
 * the exact report a command writes and which reply bytes it keeps. The fixture makes a
 * ManualClock the process clock, so every timeout is measured exactly instead of waited out. It
 * also reads the simulator's journal of writes and reads. The tests cover each command's byte
 * layout, the splitting of blocks into 32-byte pieces, refusals before sending, reply faults and
 * their outcomes, per-session outcomes and operation deadlines.
 */
#include "programmer/burners/flash/flash_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <thread>

#include "platform/clock.h"
#include "programmer/core/device_selection.h"
#include "programmer/core/testing/plain_link.h"
#include "protocol/flash_protocol.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"

namespace quenlor {
namespace {

using namespace std::chrono_literals;
using sim::FaultKind;
using sim::JournalEntry;
using sim::Message;
using Bytes = std::vector<uint8_t>;

// Builds an expected 65-byte write with head from byte 0, tail right after it and the rest zero;
// report({0, 0x20}) is 0, 0x20 and 63 zeros.
Bytes report(std::initializer_list<uint8_t> head, const Bytes& tail = {}) {
    Bytes r(65, 0);
    std::copy(head.begin(), head.end(), r.begin());
    std::copy(tail.begin(), tail.end(), r.begin() + static_cast<std::ptrdiff_t>(head.size()));
    return r;
}

// Returns n consecutive byte values starting at from.
Bytes counting(size_t n, uint8_t from) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), from);
    return b;
}

// Answers every request with the acknowledge, the status 0x5A and a
// counting pattern, so each command's reply handling shows.
class Responder final : public sim::CommandHandler {
public:
    bool handle(sim::SimulatedProgrammer&, const Message&, std::vector<std::vector<uint8_t>>& replies) override {
        // Byte i of the reply is 0x0E + i, so byte 2 is 0x10 and byte 33 is 0x2F; bytes 0 and 1
        // are then overwritten with the acknowledge and the status.
        Bytes r = counting(64, 0x0E);
        r[0] = 3;
        r[1] = 0x5A;
        replies.push_back(r);
        return true;
    }
};

// Takes the request and leaves the bus before answering.
class Departing final : public sim::CommandHandler {
public:
    bool handle(sim::SimulatedProgrammer& p, const Message&, std::vector<std::vector<uint8_t>>&) override {
        // Unplugs instead of replying, so the command sees the device leave rather than a timeout.
        p.unplug();
        return true;
    }
};

class FlashCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The ManualClock becomes the process clock before anything waits, and TearDown removes it
        // before the fixture's clock is destroyed.
        setProcessClockForTesting(&clock);
        sim->addHandler(std::make_shared<Responder>());
        // Responder is in place before Open, and the journal starts only after Open succeeds.
        ASSERT_TRUE(link.Open(kLinkVendorId, kProgrammerProductId, "", 1000));
        sim->keepJournal();
    }
    void TearDown() override { setProcessClockForTesting(nullptr); }

    std::vector<JournalEntry> writes() const {
        std::vector<JournalEntry> out;
        for (const auto& e : sim->journal())
            if (e.kind == JournalEntry::Kind::Write) out.push_back(e);
        return out;
    }
    // Reads that waited for a reply (reads of 0 ms only drop stale input).
    int waitingReads() const {
        int n = 0;
        for (const auto& e : sim->journal()) n += e.kind == JournalEntry::Kind::Read && e.timeout.count() > 0;
        return n;
    }
    std::chrono::milliseconds elapsed() const { return std::chrono::duration_cast<std::chrono::milliseconds>(clock.monotonic() - start); }

    // Declared before start and sim, which both read it during construction; members are
    // initialised in declaration order.
    ManualClock clock;
    std::chrono::steady_clock::time_point start = clock.monotonic();
    std::shared_ptr<sim::SimulatedProgrammer> sim =
        std::make_shared<sim::SimulatedProgrammer>(sim::ProgrammerKind::Link, "L1", &clock);
    corvix::ScopedBackend backend{corvix::makeSimulatedBackend(sim)};
    PlainLink link;
    // Built on link's session, so a deadline set on link.Session() also bounds these commands and
    // both read the same outcome.
    FlashCommands session{link.Session()};
};

// Every command must go out as exactly one write with a 1000 ms timeout and wait for exactly one
// reply. Multi-byte fields travel little-endian, so FlashTqErase's 0x1234 becomes 0x34, 0x12.
TEST_F(FlashCommandsTest, EachCommandIsOneByteExactReport) {
    const Bytes id12 = counting(12, 0x40);
    const Bytes data32 = counting(32, 0xA0);
    uint8_t status = 0;
    uint8_t buffer[32] = {};
    std::array<uint8_t, 32> record{};
    std::array<uint8_t, 3> tqReply{};
    const std::array<uint8_t, 8> block8 = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::array<uint8_t, 11> block11 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const std::array<uint8_t, 8> serial = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18};
    const std::array<uint8_t, 8> id = {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28};
    const uint8_t three[3] = {0xAA, 0xBB, 0xCC};

    struct Case {
        const char* name;
        std::function<bool()> call;
        Bytes expected;
    };
    const std::vector<Case> cases = {
        {"offline", [&] { return session.FlashCmdSetOfflineMode(); }, report({0, 0x20})},
        {"online", [&] { return session.FlashCmdSetOnlineMode(); }, report({0, 0x21})},
        {"tq parameter", [&] { return session.FlashCmdTqSetParameter(3, 244, 1000); },
         report({0, 0x22, 3, 0xF4, 0xE8, 0x03, 0x01, 0x00})},
        {"tq connect", [&] { return session.FlashCmdTqConnect(id12.data(), 5, 4, tqReply); },
         report({0, 0x24},
                [&] {
                    Bytes t = id12;
                    t.push_back(5);
                    t.push_back(4);
                    return t;
                }())},
        {"tq erase", [&] { return session.FlashCmdTqErase(block8, 0x1234, 0x5678, 0x0400, 8, 0x28, 12, status); },
         report({0, 0x25, 1, 2, 3, 4, 5, 6, 7, 8, 0x34, 0x12, 0x78, 0x56, 0, 0, 0x00, 0x04, 8, 0x28, 12})},
        {"tq blank", [&] { return session.FlashCmdTqBlankCheck(block8, 0x0908, 0x0A0B, 0x0080, 1, 0xFF, 32, status); },
         report({0, 0x26, 1, 2, 3, 4, 5, 6, 7, 8, 0x08, 0x09, 0x0B, 0x0A, 0, 0, 0x80, 0x00, 1, 0xFF, 32})},
        {"tq program", [&] { return session.FlashCmdTqProgram(block11, 8, status); },
         report({0, 0x27, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 8})},
        {"tq verify", [&] { return session.FlashCmdTqVerify(block11, 2, status); },
         report({0, 0x28, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 2})},
        {"tq sn/id", [&] { return session.FlashCmdTqProgramSnId(0x13, serial, 0x0102, id, 0x0304, status); },
         report({0,    0x2D, 0x13, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x02,
                 0x01, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x04, 0x03})},
        {"tq finish", [&] { return session.FlashCmdTqFinish(); }, report({0, 0x2F})},
        {"comm type", [&] { return session.FlashCmdSetCommType(1); }, report({0, 0x30, 1})},
        {"end automatic", [&] { return session.FlashCmdEndAutomatic(); }, report({0, 0x5A})},
        {"power state", [&] { return session.FlashCmdSetPowerState(9); }, report({0, 0x70, 9})},
        {"power on", [&] { return session.FlashCmdPowerOnTarget(0x0103, 0x00F4, 0x03E8, 0x80, 0, 0x37, 0); },
         report({0, 0x71, 0x03, 0x01, 0xF4, 0x00, 0xE8, 0x03, 0x80, 0x00, 0x37, 0x00})},
        {"write byte", [&] { return session.FlashCmdMemoryWriteByte(0x0D, 0x94); },
         report({0, 0x81, 0x94, 0x00, 1, 0x0D})},
        {"mem read", [&] { return session.FlashCmdMemRead(buffer, 0x0E, 0x69, 0x003E, 2); },
         report({0, 0x86, 0x0E, 0x94, 0x69, 0x95, 0x3E, 0x00, 2})},
        {"mem write", [&] { return session.FlashCmdMemWrite(three, 0x0B, 0x3C, 0x0010, 3); },
         report({0, 0x87, 0x0B, 0x94, 0x3C, 0x95, 0x10, 0x00, 3, 0xAA, 0xBB, 0xCC})},
        {"erase code", [&] { return session.FlashCmdLinkEraseCode(0x0D, 0x5A, 0x0480); },
         report({0, 0x88, 0x0D, 0x94, 0x5A, 0x95, 0x80, 0x04, 0x01, 0x88})},
        {"read mode", [&] { return session.FlashCmdSetReadMode(0x1234, 2, status); }, report({0, 0x89, 0x34, 0x12, 2})},
        {"read channel", [&] { return session.FlashCmdReadChannel(record, 7, status); }, report({0, 0x8A, 7})},
        {"fast write", [&] { return session.FlashCmdFastWrite(data32.data(), 0x0400); },
         report({0, 0x8C, 0x00, 0x94, 0x00, 0x95, 0x00, 0x04, 0x20}, data32)},
        {"connect chip", [&] { return session.FlashCmdConnectChip(id12.data(), 0xC2, 4); },
         report({0, 0x90},
                [&] {
                    Bytes t = id12;
                    t.push_back(0xC2);
                    t.push_back(4);
                    return t;
                }())},
        {"run instruction",
         [&] {
             return session.FlashCmdRunInstruction({1, 2, 3, 4, 5, 6}, status);
         },
         report({0, 0x98, 0x02, 1, 2, 3, 4, 5, 6})},
        {"cpu-mode program",
         [&] { return session.FlashCmdExecInstructions(flash::cpuModeProgram(flash::kCpuModeFast)); },
         report({0, 0x98, 0x04, 0xA5, 0xB1, 0x75, 0x01, 0x00, 0x74, 0x00, 0xFE, 0x90, 0x00, 0x00, 0xF0})},
    };
    // The journal is cleared for each case so that case's single write is counted alone. The
    // outputs are checked after the loop because all cases fill the same status and buffers.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->clearJournal();
        EXPECT_TRUE(c.call());
        EXPECT_EQ(session.LastOutcome(), LinkOutcome::Acknowledged);
        const auto w = writes();
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(w[0].bytes, c.expected);
        EXPECT_EQ(w[0].timeout, 1000ms);
        EXPECT_EQ(waitingReads(), 1);
    }
    // What the replies hand back: status byte 1, data from byte 1 or byte 2.
    EXPECT_EQ(status, 0x5A);
    // Memory read data starts at reply byte 1, so buffer gets 0x5A then 0x10. The channel record
    // starts at byte 2 (0x10 through 0x2F over 32 bytes), and the TQ connect reply is bytes 0-2.
    EXPECT_EQ(buffer[0], 0x5A);
    EXPECT_EQ(buffer[1], 0x10);
    EXPECT_EQ(record[0], 0x10);
    EXPECT_EQ(record[31], 0x2F);
    EXPECT_EQ(tqReply, (std::array<uint8_t, 3>{3, 0x5A, 0x10}));
}

TEST_F(FlashCommandsTest, BlocksTravelInAddressOrderedPiecesOf32) {
    const Bytes data = counting(70, 0);
    // 70 bytes at 0x1000 go as pieces of 32, 32 and 6 bytes at 0x1000, 0x1020 and 0x1040, each
    // address little-endian. Here the full pieces wait 2000 ms and the short last one 1000 ms.
    ASSERT_TRUE(session.FlashCmdWriteBlock16(data.data(), 0x1000, 70));
    auto w = writes();
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0].bytes, report({0, 0x14, 0x00, 0x10, 32}, Bytes(data.begin(), data.begin() + 32)));
    EXPECT_EQ(w[1].bytes, report({0, 0x14, 0x20, 0x10, 32}, Bytes(data.begin() + 32, data.begin() + 64)));
    EXPECT_EQ(w[2].bytes, report({0, 0x14, 0x40, 0x10, 6}, Bytes(data.begin() + 64, data.end())));
    EXPECT_EQ(w[0].timeout, 2000ms);
    EXPECT_EQ(w[1].timeout, 2000ms);
    EXPECT_EQ(w[2].timeout, 1000ms);

    sim->clearJournal();
    // The 24-bit form sends three address bytes, so 0x18000 becomes 0x00, 0x80, 0x01.
    ASSERT_TRUE(session.FlashCmdWriteBlock24(data.data(), 0x18000, 32));
    EXPECT_EQ(writes()[0].bytes, report({0, 0x12, 0x00, 0x80, 0x01, 32}, Bytes(data.begin(), data.begin() + 32)));

    sim->clearJournal();
    uint8_t back[40] = {};
    // Reading 40 bytes from 0x181B2 needs a 32-byte piece and an 8-byte piece at 0x181D2. Each
    // piece's reply is copied from byte 0, so back[0] and back[32] hold the acknowledge 3.
    ASSERT_TRUE(session.FlashCmdReadBlock24(back, 0x181B2, 40));
    w = writes();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].bytes, report({0, 0x13, 0xB2, 0x81, 0x01, 32}));
    EXPECT_EQ(w[1].bytes, report({0, 0x13, 0xD2, 0x81, 0x01, 8}));
    EXPECT_EQ(back[0], 3) << "block reads take the reply from byte 0";
    EXPECT_EQ(back[32], 3);

    sim->clearJournal();
    ASSERT_TRUE(session.FlashCmdReadBlock16(back, 0x0100, 40));
    w = writes();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0].bytes, report({0, 0x15, 0x00, 0x01, 32}));
    EXPECT_EQ(w[0].timeout, 2000ms);
    EXPECT_EQ(w[1].bytes, report({0, 0x15, 0x20, 0x01, 8}));
    EXPECT_EQ(w[1].timeout, 1000ms);

    // The first failed piece ends the block.
    sim->clearJournal();
    // The fault matches messages whose byte 1 is 0x20. Messages lack the report's leading 0, so
    // that byte is the second piece's address low byte, and the third piece is never written.
    sim->scriptFault({FaultKind::WrongAck, 1, [](const Message& m) { return m[1] == 0x20; }, 1});
    EXPECT_FALSE(session.FlashCmdWriteBlock16(data.data(), 0x1000, 70));
    EXPECT_EQ(writes().size(), 2u);
}

// Each case exceeds a size or address limit and must fail as NotSent with nothing in the journal.
// For example, 32 bytes at 0xFFF0 end at 0x10010, past the 16-bit field, while 32 bytes at 0xFFE0
// and 56 at 0xFFC8 end exactly at 0x10000 and are accepted.
TEST_F(FlashCommandsTest, TransfersThatDoNotFitAreRefusedBeforeSending) {
    const Bytes data(64, 0x11);
    uint8_t buffer[64] = {};
    struct Case {
        const char* name;
        std::function<bool()> call;
    };
    const std::vector<Case> cases = {
        {"read of 33 bytes", [&] { return session.FlashCmdMemRead(buffer, 0, 0, 0, 33); }},
        {"write of 57 bytes", [&] { return session.FlashCmdMemWrite(data.data(), 0, 0, 0, 57); }},
        {"read past 0xFFFF", [&] { return session.FlashCmdMemRead(buffer, 0, 0, 0xFFF0, 32); }},
        {"write past 0xFFFF", [&] { return session.FlashCmdMemWrite(data.data(), 0, 0, 0xFFE0, 33); }},
        {"fast write past 0xFFFF", [&] { return session.FlashCmdFastWrite(data.data(), 0xFFF0); }},
        {"16-bit block past its field", [&] { return session.FlashCmdWriteBlock16(data.data(), 0xFFF0, 32); }},
        {"16-bit read past its field", [&] { return session.FlashCmdReadBlock16(buffer, 0x10000, 1); }},
        {"24-bit block past its field", [&] { return session.FlashCmdWriteBlock24(data.data(), 0xFFFFF0, 32); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(session.LastOutcome(), LinkOutcome::NotSent);
    }
    EXPECT_TRUE(sim->journal().empty());
    EXPECT_TRUE(session.FlashCmdMemRead(buffer, 0, 0, 0xFFE0, 32)) << "the last 32 bytes of the field";
    EXPECT_TRUE(session.FlashCmdMemWrite(data.data(), 0, 0, 0xFFC8, 56));
}

TEST_F(FlashCommandsTest, TriesDeadlinesAndADepartedProgrammer) {
    uint8_t status = 0;
    // A late reply is taken by the next read.
    sim->scriptFault({FaultKind::LateReply, 1, {}, 1});
    // The first read times out and the delayed reply arrives for the second, so the command still
    // succeeds after two waiting reads.
    EXPECT_TRUE(session.FlashCmdSetOnlineMode());
    EXPECT_EQ(waitingReads(), 2);

    // A status reply that is not the acknowledge ends at once, tries left or not.
    sim->clearJournal();
    sim->scriptFault({FaultKind::WrongAck, 1, {}, 1});
    // A wrong acknowledge is Refused after a single read, with no retry.
    EXPECT_FALSE(session.FlashCmdTqErase({}, 0, 0, 0, 0, 0, 12, status));
    EXPECT_EQ(session.LastOutcome(), LinkOutcome::Refused);
    EXPECT_EQ(waitingReads(), 1);

    // A silent programmer costs a memory command seconds, not 10000 reads.
    struct Case {
        const char* name;
        std::function<bool()> call;
        std::chrono::milliseconds most;
    };
    uint8_t buffer[32] = {};
    const std::vector<Case> cases = {
        {"memory read", [&] { return session.FlashCmdMemRead(buffer, 0, 0, 0, 32); }, 5s},
        {"memory write", [&] { return session.FlashCmdMemWrite(buffer, 0, 0, 0, 32); }, 5s},
        {"fast write", [&] { return session.FlashCmdFastWrite(buffer, 0); }, 5s},
        {"code erase", [&] { return session.FlashCmdLinkEraseCode(0x0C, 0xA5, 0); }, 10s},
        {"chip connect", [&] { return session.FlashCmdConnectChip(buffer, 0, 0); }, 30s},
        {"mode", [&] { return session.FlashCmdSetOnlineMode(); }, 8s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->scriptFault({FaultKind::NoReply, 1, {}, 1});
        const auto before = clock.monotonic();
        EXPECT_FALSE(c.call());
        EXPECT_EQ(session.LastOutcome(), LinkOutcome::NoAnswer);
        // With the ManualClock the wait is exact: each command uses its whole no-reply budget,
        // from 5 s for memory commands to 30 s for the chip connect.
        EXPECT_EQ(clock.monotonic() - before, c.most);
    }

    // A programmer that leaves the bus ends the command without waiting,
    // and every later one of the session.
    sim->addHandler(std::make_shared<Departing>());
    const auto before = clock.monotonic();
    EXPECT_FALSE(session.FlashCmdMemRead(buffer, 0, 0, 0, 32));
    EXPECT_EQ(session.LastOutcome(), LinkOutcome::DeviceGone);
    // DeviceGone comes with no clock advance, and the next command fails the same way while the
    // programmer stays unplugged.
    EXPECT_EQ(clock.monotonic(), before);
    EXPECT_FALSE(session.FlashCmdSetPowerState(3));
    EXPECT_EQ(session.LastOutcome(), LinkOutcome::DeviceGone);
}

// The outcome belongs to the session, not to a thread: a worker's command is
// read afterwards from another thread, and another session keeps its own.
TEST_F(FlashCommandsTest, EachSessionKeepsItsOwnLastOutcome) {
    // The buffer is one byte over kFlashMemWriteMax, so the worker's write is refused before
    // sending and leaves NotSent in the session.
    const Bytes tooLong(kFlashMemWriteMax + 1, 0);
    std::thread worker(
        [&] { EXPECT_FALSE(session.FlashCmdMemWrite(tooLong.data(), 0x0D, 0x5A, 0, kFlashMemWriteMax + 1)); });
    worker.join();
    EXPECT_EQ(session.LastOutcome(), LinkOutcome::NotSent);
    PlainLink otherLink;
    FlashCommands other(otherLink.Session());
    // A second link's session keeps its own outcome; its success leaves the first session's
    // NotSent unchanged.
    EXPECT_TRUE(other.FlashCmdSetPowerState(1));
    EXPECT_EQ(other.LastOutcome(), LinkOutcome::Acknowledged);
    EXPECT_EQ(session.LastOutcome(), LinkOutcome::NotSent);
}

}  // namespace
}  // namespace quenlor

namespace quenlor {
namespace {

// The operation's deadline bounds every wait of the session, the link's own
// requests and the library's calls alike; it ends with its scope.
TEST_F(FlashCommandsTest, TheOperationsDeadlineEndsEveryWaitOfTheSession) {
    // A programmer that answers each memory read only after its first read timed out.
    sim->scriptFault({FaultKind::LateReply, 1000, [](const Message& m) { return m[0] == 0x86; }, 1});
    // The scripted fault delays replies to memory reads, matched by message byte 0 being the
    // command 0x86.
    uint8_t buffer[32] = {};
    {
        const ScopedOperationDeadline deadline(link.Session(), 3s);
        // The first read is answered late, after 2 s of clock time, which is within the 3 s
        // deadline.
        EXPECT_TRUE(session.FlashCmdMemRead(buffer, 0, 0, 0, 32)) << "answered late, within the deadline";
        EXPECT_EQ(elapsed(), 2s);
        // The second read's wait is cut at the 3 s deadline, before the memory read's own 5 s
        // budget runs out.
        EXPECT_FALSE(session.FlashCmdMemRead(buffer, 0, 0, 32, 32));
        EXPECT_EQ(session.LastOutcome(), LinkOutcome::OutOfTime);
        EXPECT_EQ(elapsed(), 3s) << "the wait ends with the deadline, not the command's own";
        const size_t sent = writes().size();
        // Once the deadline has passed, the link's own requests fail without writing and report
        // OutOfTime through the shared session.
        EXPECT_FALSE(link.OnLine());
        EXPECT_FALSE(link.InitMCU());
        EXPECT_EQ(writes().size(), sent) << "nothing more is sent";
        EXPECT_EQ(link.Session().LastOutcome(), LinkOutcome::OutOfTime);
    }
    // With the deadline's scope left and the faults cleared, the same session works again.
    sim->clearFaults();
    EXPECT_TRUE(session.FlashCmdMemRead(buffer, 0, 0, 0, 32));
    EXPECT_TRUE(link.OnLine());
    EXPECT_EQ(link.Session().LastOutcome(), LinkOutcome::Acknowledged);
}

// The link's own requests leave their outcome in the session too, so a
// family's step can say why it failed.
TEST_F(FlashCommandsTest, TheLinksRequestsLeaveTheirOutcomeInTheSession) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        LinkOutcome outcome;
    };
    const std::vector<Case> cases = {
        {"refused", [&] { sim->scriptFault({FaultKind::WrongAck, 1, {}, 1}); }, LinkOutcome::Refused},
        {"silent", [&] { sim->scriptFault({FaultKind::NoReply, 1, {}, 1}); }, LinkOutcome::NoAnswer},
        {"not written", [&] { sim->scriptFault({FaultKind::WriteFails, 1, {}, 1}); }, LinkOutcome::NotSent},
        // The report cannot go out, and the programmer is off the bus.
        {"unplugged", [&] { sim->unplug(); }, LinkOutcome::DeviceGone},
    };
    // Each fault hits the link's OnLine request and must leave the matching outcome. The
    // programmer is then plugged back and reopened, so the next case starts from a working link.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        EXPECT_FALSE(link.OnLine());
        EXPECT_EQ(link.Session().LastOutcome(), c.outcome);
        sim->clearFaults();
        sim->plug();
        ASSERT_TRUE(link.Open(kLinkVendorId, kProgrammerProductId, "", 1000));
        EXPECT_TRUE(link.OnLine());
        EXPECT_EQ(link.Session().LastOutcome(), LinkOutcome::Acknowledged);
    }
}

}  // namespace
}  // namespace quenlor
