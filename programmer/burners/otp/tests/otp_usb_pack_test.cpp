/*
 * Tests the OTP and MTP USB packet links against a simulated TQ programmer that has an OTP packet
 * handler. They check the exact 65-byte reports each operation writes and the size checks that
 * refuse before anything is sent. They also check how the acknowledge code and reply length decide
 * success, how long transfers split into 32-byte pieces and stop at the first failure, the read
 * timeouts, and the counter and status queries. The OtpLinkTest fixture opens the OTP link in
 * SetUp and clears the journal, so each test sees only its own traffic. Knobs added to the handler
 * bend the replies to one chosen command.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numeric>

#include "platform/clock.h"
#include "programmer/burners/otp/mtp_usb_pack.h"
#include "programmer/burners/otp/otp_usb_pack.h"
#include "programmer/core/device_selection.h"
#include "programmer/core/testing/simulated_link_test.h"
#include "sim/programmer/otp_packet_handler.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"

namespace quenlor {
namespace {

using sim::JournalEntry;
using sim::OtpKnob;
using sim::OtpTransfer;
using Bytes = std::vector<uint8_t>;

// A 65-byte report: id 0, then `message`.
Bytes report(std::initializer_list<uint8_t> message) {
    // Byte 0 stays the report id 0 and the message starts at byte 1, with the rest zero-padded;
    // messages must fit the 64 bytes after the id for the copy to stay inside the vector.
    Bytes r(65, 0);
    std::copy(message.begin(), message.end(), r.begin() + 1);
    return r;
}

// Consecutive byte values from `first`, wrapping modulo 256: counting(40) is 1..40 and
// counting(32, 0x40) is 0x40..0x5F, so a misplaced byte shows up in a comparison.
Bytes counting(size_t n, uint8_t first = 1) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), first);
    return b;
}

// `message` head followed by `tail` bytes.
Bytes reportWith(std::initializer_list<uint8_t> head, const Bytes& tail) {
    Bytes r = report(head);
    // The tail starts right after the head: with a 5-byte head it lands at index 6, after the id
    // byte and the head.
    std::copy(tail.begin(), tail.end(), r.begin() + 1 + static_cast<std::ptrdiff_t>(head.size()));
    return r;
}

class OtpLinkTest : public ::testing::Test {
protected:
    // The handler is added and the journal switched on before Open, so the simulated programmer
    // answers OTP packets and records traffic from the start.
    void SetUp() override {
        programmer->addHandler(handler);
        programmer->keepJournal();
        // setFamily picks which family's answers the simulated programmer gives; the MTP case
        // below switches it to 3.
        programmer->setFamily(1);
        // ASSERT so a failed open ends the test before any operation runs on a closed link.
        ASSERT_TRUE(otp.Open(kTqVendorId, kProgrammerProductId, "", 1000));
        // Drops the open's own traffic, so journal counts and request lists in each test start
        // from zero.
        programmer->clearJournal();
    }
    // Reads that delivered a report.
    size_t deliveredReads() const {
        size_t n = 0;
        for (const auto& e : programmer->journal())
            if (e.kind == JournalEntry::Kind::Read && e.ok) ++n;
        return n;
    }
    // Counts every read that was given a positive timeout, whether or not a report arrived;
    // CounterQuery uses this to count 1 + 80 waits where no data came.
    size_t waitingReads() const {
        size_t n = 0;
        for (const auto& e : programmer->journal())
            if (e.kind == JournalEntry::Kind::Read && e.timeout.count() > 0) ++n;
        return n;
    }

    ManualClock clock;
    std::shared_ptr<sim::SimulatedProgrammer> programmer =
        std::make_shared<sim::SimulatedProgrammer>(sim::ProgrammerKind::Tq, "SIMTQ01", &clock);
    std::shared_ptr<sim::OtpPacketHandler> handler = std::make_shared<sim::OtpPacketHandler>();
    // Members are built in declaration order, so the backend exists before `otp` and `mtp` are
    // constructed and is torn down after them; moving these lines would break that order.
    corvix::ScopedBackend backend{corvix::makeSimulatedBackend(programmer)};
    COtpUsbPack otp;
    COtpMtpUsbPack mtp;
};

TEST_F(OtpLinkTest, EachOperationWritesItsReportsByteForByte) {
    const Bytes data40 = counting(40);
    const Bytes block = counting(32, 0x40);
    const Bytes sixty = counting(60, 0x80);
    const uint8_t record[5] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    const uint8_t raw[3] = {0x11, 0x22, 0x33};
    Bytes buffer(64, 0);
    struct Case {
        const char* name;
        std::function<bool()> run;
        std::vector<Bytes> reports;
    };
    // Each case pairs one call with the full list of reports it must write. For example,
    // WriteFlash of 40 bytes at 0x012345 becomes a 32-byte piece and an 8-byte piece at 0x012365,
    // with the address sent low byte first. ReadFlash of 33 bytes becomes 32 bytes at 0x10 and 1
    // byte at 0x30. QueryCounter(0x01020304) sends 4, 3, 2, 1.
    const std::vector<Case> cases = {
        {"WriteFlash, a full and a short piece",
         [&] { return otp.WriteFlash(0x012345, data40.data(), 40, 0) == 1; },
         {reportWith({0x12, 0x45, 0x23, 0x01, 32}, Bytes(data40.begin(), data40.begin() + 32)),
          reportWith({0x12, 0x65, 0x23, 0x01, 8}, Bytes(data40.begin() + 32, data40.end()))}},
        {"WriteData32", [&] { return otp.WriteData32(0x1234, data40.data(), 5, 0); },
         {reportWith({0x14, 0x34, 0x12, 5}, Bytes(data40.begin(), data40.begin() + 5))}},
        {"ReadFlash", [&] { return otp.ReadFlash(0x10, buffer.data(), 33, 0) == 1; },
         {report({0x13, 0x10, 0, 0, 32}), report({0x13, 0x30, 0, 0, 1})}},
        {"ReadCode takes the low 24 bits", [&] { return otp.ReadCode(0x01000010, 7, buffer.data(), 16, 0) == 1; },
         {report({0x16, 0x10, 0, 0, 16})}},
        {"ReadData64", [&] { return otp.ReadData64(0x20, buffer.data(), 64, 0) == 1; },
         {report({0x15, 0x20, 0, 32}), report({0x15, 0x40, 0, 32})}},
        {"ReadBlockAck", [&] { return otp.ReadBlockAck(0x0100, buffer.data(), 4, 500); },
         {report({0x26, 0x00, 0x01, 0x00, 4})}},
        {"GetStatus", [&] { return otp.GetStatus() == 1; }, {report({0x04, 0x02})}},
        {"SendCmdAck", [&] { return otp.SendCmdAck(0x21); }, {report({0x21})}},
        {"SendFeature keeps to one value byte", [&] { return otp.SendFeature(record, 7, 9); },
         {report({0x20, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0, 7})}},
        {"MTP SendFeature adds the second", [&] { return mtp.SendFeature(record, 7, 9); },
         {report({0x20, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0, 7, 9})}},
        {"PowerOn", [&] { return otp.PowerOn(record); }, {report({0x20, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5})}},
        {"PowerOff", [&] { return otp.PowerOff(); }, {report({0x21})}},
        {"QueryCounter", [&] { return otp.QueryCounter(0x01020304) == 0; }, {report({0x06, 4, 3, 2, 1, 2})}},
        {"SendCmd", [&] { return otp.SendCmd(COtpUsbPack::kCmdProgram); }, {report({66})}},
        {"WriteRawReport", [&] { return otp.WriteRawReport(raw, 3); }, {report({0x11, 0x22, 0x33})}},
        {"WriteBlock32", [&] { return otp.WriteBlock32(block.data()); }, {reportWith({0x01}, block)}},
        {"OtherCmd", [&] { return otp.OtherCmd(0x55, sixty.data()) == 1; }, {reportWith({0x55}, sixty)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case so requests() holds only this case's reports.
        programmer->clearJournal();
        EXPECT_TRUE(c.run());
        // The whole list is compared, so an extra, missing or reordered report fails the case as
        // surely as a wrong byte.
        EXPECT_EQ(programmer->requests(), c.reports);
    }
    // The job start and soft reset reach the programmer without a reply.
    EXPECT_EQ(handler->plainCommands(), Bytes{COtpUsbPack::kCmdProgram});
    // Runs after the loop, so its traffic falls outside every case's comparison; the OTP link is
    // expected to return false here.
    EXPECT_FALSE(otp.SendRunCommand(1));
}

TEST_F(OtpLinkTest, RefusedBeforeSendingAnything) {
    Bytes data(80, 0);
    EXPECT_EQ(otp.WriteFlash(0, data.data(), 66, 0), 0);          // above 65 bytes
    EXPECT_FALSE(otp.WriteRawReport(data.data(), 65));             // above 64 bytes
    // 0xFFF0 + 32 is 0x10010, which does not fit the 16-bit address field.
    EXPECT_FALSE(otp.WriteData32(0xFFF0, data.data(), 32, 0));     // past the 16-bit field
    // 0xFFFFF0 + 32 is 0x1000010, which does not fit the 24-bit address field.
    EXPECT_EQ(otp.ReadFlash(0xFFFFF0, data.data(), 32, 0), 0);     // past the 24-bit field
    // The journal was cleared in SetUp, so this one check covers all four refusals: none of them
    // wrote a report.
    EXPECT_TRUE(programmer->requests().empty());
}

// Which replies count: only the acknowledge 1, arriving whole.
TEST_F(OtpLinkTest, RepliesJudgedByAcknowledgeAndLength) {
    const uint8_t five[5] = {1, 2, 3, 4, 5};
    const Bytes data = counting(32);
    struct Operation {
        const char* name;
        uint8_t command;
        std::function<bool()> run;
        size_t ackLength;
    };
    const std::vector<Operation> operations = {
        {"GetStatus", 0x04, [&] { return otp.GetStatus() != 0; }, 2},
        {"PowerOn", 0x20, [&] { return otp.PowerOn(five); }, 1},
        {"PowerOff", 0x21, [&] { return otp.PowerOff(); }, 1},
        {"WriteBlock32", 0x01, [&] { return otp.WriteBlock32(data.data()); }, 1},
        {"WriteFlash", 0x12, [&] { return otp.WriteFlash(0x100, data.data(), 32, 0) == 1; }, 2},
        {"WriteData32", 0x14, [&] { return otp.WriteData32(0x100, data.data(), 32, 0); }, 1},
    };
    struct Reply {
        const char* name;
        std::optional<OtpKnob> knob;  // none: the programmer's own reply
        bool oneByteAckPasses;
        bool twoByteAckPasses;
    };
    const std::vector<Reply> replies = {
        {"acknowledge 1", std::nullopt, true, true},
        {"acknowledge 3", OtpKnob{0, OtpKnob::Kind::WrongAck, 0, 1, 0, 3}, false, false},
        {"no reply", OtpKnob{0, OtpKnob::Kind::NoReply}, false, false},
        {"one byte", OtpKnob{0, OtpKnob::Kind::ShortReply, 0, 1, 0, 1}, true, false},
    };
    // Every operation meets every reply. The expected outcome is taken from the column that
    // matches the operation's acknowledge length, so a one-byte reply passes the one-byte-ack
    // operations and fails GetStatus and WriteFlash, which need two bytes.
    for (const auto& op : operations) {
        for (const auto& reply : replies) {
            SCOPED_TRACE(std::string(op.name) + ", " + reply.name);
            if (reply.knob) {
                // The table's knob is copied and aimed at this operation's command, so one reply
                // table serves all six operations.
                OtpKnob knob = *reply.knob;
                knob.command = op.command;
                handler->addKnob(knob);
            }
            EXPECT_EQ(op.run(), op.ackLength == 1 ? reply.oneByteAckPasses : reply.twoByteAckPasses);
        }
    }
}

TEST_F(OtpLinkTest, BlockWriteStopsAtTheFirstRefusedPiece) {
    const Bytes data = counting(65);
    handler->addKnob({0x12, OtpKnob::Kind::WrongAck, 1, 1, 0, 3});
    // 65 bytes would go as pieces of 32, 32 and 1 at 0x2000, 0x2020 and 0x2040; the refusal makes
    // the whole call return 0.
    EXPECT_EQ(otp.WriteFlash(0x2000, data.data(), 65, 0), 0);
    // Only the first two pieces appear in the memory traffic; the 1-byte piece at 0x2040 was never
    // sent.
    const std::vector<OtpTransfer> sent = {{0x12, 0x2000, 32}, {0x12, 0x2020, 32}};
    EXPECT_EQ(sim::otpMemoryTraffic(programmer->journal()), sent);
    // The first piece landed; nothing of the third was sent.
    Bytes stored(32);
    // Reads the simulated project memory directly, showing that a piece written before the refusal
    // stays written.
    programmer->projectMemory().read(0x2000, stored);
    EXPECT_EQ(stored, Bytes(data.begin(), data.begin() + 32));
}

TEST_F(OtpLinkTest, BlockReadsReturnTheMemoryAndStopAtAMissingPiece) {
    const Bytes image = counting(70, 3);
    ASSERT_TRUE(programmer->projectMemory().write(0x4000, image));
    ASSERT_TRUE(programmer->informationMemory().write(0x0200, image));
    Bytes buffer(70, 0);
    // 70 bytes are read as pieces of 32, 32 and 6; the buffer must equal the whole image,
    // including the short last piece.
    ASSERT_EQ(otp.ReadFlash(0x4000, buffer.data(), 70, 0), 1);
    EXPECT_EQ(buffer, image);
    buffer.assign(70, 0);
    ASSERT_EQ(otp.ReadData64(0x0200, buffer.data(), 70, 0), 1);
    EXPECT_EQ(buffer, image);

    programmer->clearJournal();
    handler->addKnob({0x13, OtpKnob::Kind::NoReply, 1});
    EXPECT_EQ(otp.ReadFlash(0x4000, buffer.data(), 70, 0), 0);
    // Two requests means the read gave up once a piece went unanswered and did not ask for the
    // rest.
    EXPECT_EQ(programmer->requests().size(), 2u);
}

TEST_F(OtpLinkTest, CodeReadWaitsLongerForItsShortLastPiece) {
    Bytes buffer(40, 0);
    // 40 bytes are read as a 32-byte piece and an 8-byte piece; the journal below shows waits of
    // 1000 ms and then 2000 ms.
    ASSERT_EQ(otp.ReadCode(0, 0, buffer.data(), 40, 0), 1);
    std::vector<std::chrono::milliseconds> waits;
    for (const auto& e : programmer->journal())
        if (e.kind == JournalEntry::Kind::Read && e.timeout.count() > 0) waits.push_back(e.timeout);
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(1000),
                                                              std::chrono::milliseconds(2000)}));
}

TEST_F(OtpLinkTest, BlockReadWithAcknowledgeTakesTwoReportsOnOtpAndOneOnMtp) {
    const Bytes image = counting(8, 0x61);
    ASSERT_TRUE(programmer->projectMemory().write(0x300, image));
    Bytes buffer(8, 0);
    ASSERT_TRUE(otp.ReadBlockAck(0x300, buffer.data(), 8, 500));
    EXPECT_EQ(buffer, image);
    // The OTP form of this read takes two delivered reports.
    EXPECT_EQ(deliveredReads(), 2u);

    // On an MTP programmer the read reaches the chip's EEPROM.
    programmer->chip().memory.write(sim::kMtpEepromBase + 0x300, image);
    // Family 3 makes the simulated programmer answer as MTP, and the read reaches the chip memory
    // at kMtpEepromBase + 0x300 written above.
    programmer->setFamily(3);
    programmer->clearJournal();
    buffer.assign(8, 0);
    ASSERT_TRUE(mtp.ReadBlockAck(0x300, buffer.data(), 8, 500));
    EXPECT_EQ(buffer, image);
    EXPECT_EQ(deliveredReads(), 1u);
    // The MTP form waits as long as its caller says.
    for (const auto& e : programmer->journal())
        if (e.kind == JournalEntry::Kind::Read && e.timeout.count() > 0) {
            EXPECT_EQ(e.timeout.count(), 500);
        }

    // The OTP form refuses data that comes without its acknowledge.
    programmer->clearJournal();
    // The programmer is still on family 3 from above, and under that family this OTP call fails.
    EXPECT_FALSE(otp.ReadBlockAck(0x300, buffer.data(), 8, 500));
}

TEST_F(OtpLinkTest, CounterQuery) {
    // QueryCounter returns the handler's 32-bit value unchanged.
    handler->setCounter(0x12345678);
    EXPECT_EQ(otp.QueryCounter(5), 0x12345678);

    // Acknowledged, but the answer never comes: 80 reads, then -1.
    handler->addKnob({0x06, OtpKnob::Kind::NoReply, 0, 1, 1});
    programmer->clearJournal();
    EXPECT_EQ(otp.QueryCounter(5), -1);
    // One waiting read takes the acknowledge and the other 80 are unanswered waits for the value.
    EXPECT_EQ(waitingReads(), 1u + 80u);

    handler->addKnob({0x06, OtpKnob::Kind::WrongAck, 0, 1, 0, 3});
    // A wrong acknowledge gives -1 as well, the same result as a missing answer.
    EXPECT_EQ(otp.QueryCounter(5), -1);
}

TEST_F(OtpLinkTest, StatusByteComesFromTheSecondReplyByte) {
    handler->setStatus(0x5A);
    EXPECT_EQ(otp.GetStatus(), 0x5A);
    handler->addKnob({0x04, OtpKnob::Kind::WrongAck, 0, 1, 0, 3});
    // A wrong acknowledge yields 0, the same value a status byte of zero would give.
    EXPECT_EQ(otp.GetStatus(), 0);
}

// The simulated programmers the program starts with: the OTP packets are
// answered only after the OTP family was chosen; the Flash family keeps its
// own acknowledge for the same command.
TEST(OtpSimulatedBus, AcknowledgeFollowsTheChosenFamily) {
    ManualClock clock;
    // This test has no fixture, so it installs the manual clock for the process itself and removes
    // it at the end.
    setProcessClockForTesting(&clock);
    {
        corvix::ScopedBackend backend{corvix::makeSimulatedBackend()};
        COtpUsbPack otp;
        ASSERT_TRUE(otp.Open(kTqVendorId, kProgrammerProductId, "", 1000));
        const Bytes data = counting(4);
        ASSERT_TRUE(otp.Choice(0));
        // With Choice(0) the write gets acknowledge 3 and counts as refused.
        EXPECT_EQ(otp.WriteFlash(0x100, data.data(), 4, 0), 0);  // acknowledge 3
        ASSERT_TRUE(otp.Choice(1));
        EXPECT_EQ(otp.WriteFlash(0x100, data.data(), 4, 0), 1);
        otp.Close();
    }
    setProcessClockForTesting(nullptr);
}

class MtpLinkRunTest : public SimulatedLinkTest<COtpMtpUsbPack> {};

TEST_F(MtpLinkRunTest, SendsNoRunCommand) {
    // The MTP link reports false and writes no report at all.
    EXPECT_FALSE(link.SendRunCommand(1));
    EXPECT_TRUE(sim->requests().empty());
}

}  // namespace
}  // namespace quenlor
