/*
 * Tests PlainLink against a simulated programmer. It covers the exact request bytes and reply
 * time-outs of each command word, the text made from replies, and address and length limits that
 * are checked before anything is sent. It also covers how each fault ends in a failure and a cause
 * on the session, the loss and return of the device, chip and programmer-memory transfers, the
 * boot loader's commands, and the choice of device from the profile. The LinkTest fixture supplies
 * the link, the simulated programmer sim and a clock. Tests clear the journal or the faults before
 * acting, because both carry over between calls.
 */
#include "programmer/core/usb_package.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numeric>
#include <optional>

#include "platform/clock.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "platform/text_encoding.h"
#include "programmer/core/device_selection.h"
#include "programmer/core/testing/plain_link.h"
#include "programmer/core/testing/simulated_link_test.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"

namespace quenlor {
namespace {

using sim::FaultKind;
using sim::JournalEntry;
using sim::ProgrammerKind;
using sim::SimulatedProgrammer;
using Bytes = std::vector<uint8_t>;

// A 65-byte request as the journal records it: the given leading bytes, then zeros; tests always
// pass 0x00 first.
Bytes report(std::initializer_list<uint8_t> head) {
    Bytes r(65, 0);
    std::copy(head.begin(), head.end(), r.begin());
    return r;
}

// A command-word request: a zero byte, the word's characters from index 1, any extra bytes right
// after the word, then zeros.
Bytes wordReport(std::string_view word, std::initializer_list<uint8_t> extra = {}) {
    Bytes r(65, 0);
    std::copy(word.begin(), word.end(), r.begin() + 1);
    std::copy(extra.begin(), extra.end(), r.begin() + 1 + static_cast<std::ptrdiff_t>(word.size()));
    return r;
}

class LinkTest : public SimulatedLinkTest<PlainLink> {};

TEST_F(LinkTest, CommandWordsAreSentByteExactWithTheirReplyTimeOuts) {
    Bytes data32(32);
    std::iota(data32.begin(), data32.end(), uint8_t{0xA0});
    uint8_t buffer[64] = {};
    std::string text;
    // 0x1234 goes out high byte first at indexes 4 and 5, and the 32 data bytes follow from index
    // 6.
    Bytes writeData32 = report({0x00, 0xF2, 0xE4, 0xFF, 0x12, 0x34});
    std::copy(data32.begin(), data32.end(), writeData32.begin() + 6);

    struct Case {
        const char* name;
        std::function<void()> call;
        Bytes expected;
        int replyMs;
    };
    // The 5000 passed to WriteData32 and ReadData64 does not set the wait: both wait 1000 ms for
    // the reply, and every request is written with a 1000 ms time-out.
    const Case cases[] = {
        {"OnLine", [&] { link.OnLine(); }, wordReport("OnLine"), 4000},
        {"OffLine", [&] { link.OffLine(); }, wordReport("OffLine"), 4000},
        {"Choice", [&] { link.Choice(4); }, wordReport("Choice", {0x04}), 10000},
        {"GetVersion", [&] { link.GetVersion(); }, wordReport("GetVersion"), 1000},
        {"GetIapVersion", [&] { link.GetIapVersion(); }, wordReport("GetIapVersion"), 1000},
        {"GetUid", [&] { link.GetUid(text); }, wordReport("GetUid"), 1000},
        {"GetUidInto", [&] { link.GetUidInto(text, buffer); }, wordReport("GetUid"), 1000},
        {"WriteData32", [&] { link.WriteData32(0x1234, data32.data(), 32, 5000); }, writeData32, 1000},
        {"ReadData64", [&] { link.ReadData64(0x1234, buffer, 8, 5000); }, report({0x00, 0xF2, 0xE3, 0xFF, 0x12, 0x34}), 1000},
        {"SendRunCommand", [&] { link.SendRunCommand(0x5A); }, report({0x00, 0xF2, 0xE7, 0xFF, 0x5A}), 4000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared per case, so onlyRequest sees this call's request alone.
        sim->clearJournal();
        c.call();
        EXPECT_EQ(onlyRequest(), c.expected);
        EXPECT_EQ(writeTimeout().count(), 1000);
        EXPECT_EQ(replyTimeout().count(), c.replyMs);
    }
}

TEST_F(LinkTest, GoodRepliesReachTheProgrammerAndComeBack) {
    EXPECT_TRUE(link.OnLine());
    EXPECT_TRUE(sim->online());
    EXPECT_TRUE(link.Choice(4));
    EXPECT_EQ(sim->family(), 4);
    EXPECT_TRUE(link.OffLine());
    EXPECT_FALSE(sim->online());
    EXPECT_EQ(link.GetVersion(), "LINK_V1.0.0");
    EXPECT_EQ(link.GetIapVersion(), "LINK_IAP V2.0");
    EXPECT_TRUE(link.SendRunCommand(7));
    EXPECT_EQ(sim->runFlag(), 7);

    // UID bytes 1 to 12 give the text below: each byte as two upper-case hex digits after "U_ID:
    // ", separated by spaces.
    for (uint8_t i = 0; i < 12; ++i) sim->uid[i] = static_cast<uint8_t>(i + 1);
    std::string text;
    uint8_t raw[64];
    // The 0xEE fill shows that the twelve raw bytes really come from the reply.
    std::fill(std::begin(raw), std::end(raw), 0xEE);
    EXPECT_TRUE(link.GetUidInto(text, raw));
    EXPECT_EQ(text, "U_ID: 01 02 03 04 05 06 07 08 09 0A 0B 0C");
    EXPECT_EQ(Bytes(raw, raw + 12), Bytes(sim->uid.begin(), sim->uid.end()));
    EXPECT_TRUE(link.GetUid(text));
    EXPECT_EQ(text, "U_ID: 01 02 03 04 05 06 07 08 09 0A 0B 0C");

    // A reply without a zero byte is 64 characters of text.
    sim->firmwareVersion = std::string(70, 'V');
    // Seventy characters are cut to 64, the size of one reply.
    EXPECT_EQ(link.GetVersion(), std::string(64, 'V'));
}

// Whatever bytes a programmer answers, its text is valid UTF-8: the Chinese
// code page where the bytes are that, else replacement characters.
TEST(ReplyTextTest, EveryReplyBecomesValidText) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::string> text;  // none: only that it is valid
    };
    // In the noise case the two bad bytes become two replacement characters after the A; in the
    // line-break case CR and LF are each replaced as well.
    const std::vector<Case> cases = {
        {"ASCII", "TQ V2.0", "TQ V2.0"},
        {"code page", "\xB1\xE0\xB3\xCC", "\xE7\xBC\x96\xE7\xA8\x8B"},
        {"a byte-order mark before noise", "\xEF\xBB\xBF\x81\x81\xFF", std::nullopt},
        {"noise", "A\xFF\x81", "A\xEF\xBF\xBD\xEF\xBF\xBD"},
        // One log line, whatever the programmer answers.
        {"line breaks", "LINK\r\nV1", "LINK\xEF\xBF\xBD\xEF\xBF\xBDV1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = ReplyText(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
        EXPECT_TRUE(isValidUtf8(text));
        if (c.text) {
            EXPECT_EQ(text, *c.text);
        }
    }
}

TEST_F(LinkTest, InformationMemoryWritesAndReadsBack) {
    Bytes data(32);
    std::iota(data.begin(), data.end(), uint8_t{1});
    // 0xFFE0 + 32 = 0x10000, the end of the sixteen-bit address field.
    ASSERT_TRUE(link.WriteData32(0xFFE0, data.data(), 32, 0));  // the last block that fits
    uint8_t back[64];
    // The read from 0xFFC0 covers the block, which starts 32 bytes in, so only back[32..64) is
    // compared.
    ASSERT_EQ(link.ReadData64(0xFFC0, back, 64, 0), 1);
    EXPECT_EQ(Bytes(back + 32, back + 64), data);
}

TEST_F(LinkTest, ShortDataIsPaddedNotOverread) {
    const auto data = std::make_unique<uint8_t[]>(5);  // exactly five bytes: any over-read is caught
    for (int i = 0; i < 5; ++i) data[i] = static_cast<uint8_t>(0x11 * (i + 1));
    ASSERT_TRUE(link.WriteData32(0x0100, data.get(), 5, 0));
    // Address 0x0100 goes out as 0x01, 0x00; after the five data bytes the request stays zero, so
    // the block is padded rather than read past the buffer.
    EXPECT_EQ(onlyRequest(), report({0x00, 0xF2, 0xE4, 0xFF, 0x01, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
}

TEST_F(LinkTest, AddressesOutsideTheSixteenBitFieldAreRefused) {
    uint8_t data[32] = {};
    uint8_t buffer[64] = {};
    struct Case {
        uint32_t address;
        bool write;
        bool ok;
    };
    // Writes need address + 32 <= 0x10000 and reads need address + 64 <= 0x10000; 0xFFE1 + 32 and
    // 0xFFC1 + 64 each miss by one.
    const Case cases[] = {
        {0x10000, true, false}, {0x12345, true, false}, {0xFFE1, true, false}, {0xFFE0, true, true},
        {0x10000, false, false}, {0xFFC1, false, false}, {0xFFC0, false, true}, {0x0000, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        sim->clearJournal();
        const bool ok = c.write ? link.WriteData32(c.address, data, 32, 0) : link.ReadData64(c.address, buffer, 64, 0) == 1;
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(sim->requests().size(), c.ok ? 1u : 0u);  // a refused block is never sent truncated
    }
}

// Every faulty reply ends in the failure result of the call.
TEST_F(LinkTest, FaultyRepliesEndInFailureResults) {
    uint8_t data[32] = {};
    uint8_t buffer[64];
    std::string text;
    struct Op {
        const char* name;
        std::function<bool()> fails;  // true when the call reported failure
        bool acknowledged;            // the call tests an acknowledge byte
    };
    const Op ops[] = {
        {"OnLine", [&] { return !link.OnLine(); }, true},
        {"OffLine", [&] { return !link.OffLine(); }, true},
        {"Choice", [&] { return !link.Choice(1); }, true},
        {"SendRunCommand", [&] { return !link.SendRunCommand(1); }, true},
        {"WriteData32", [&] { return !link.WriteData32(0x20, data, 32, 0); }, true},
        {"GetVersion", [&] { return link.GetVersion().empty(); }, false},
        {"GetIapVersion", [&] { return link.GetIapVersion().empty(); }, false},
        {"ReadData64", [&] { return link.ReadData64(0x20, buffer, 64, 0) == 0; }, false},
        {"GetUidInto",
         [&] {
             // Filled with 0xEE, so a failed call must have cleared it to zeros to pass.
             std::fill(std::begin(buffer), std::end(buffer), 0xEE);
             const bool ok = link.GetUidInto(text, buffer);
             // Never an identity made of whatever the buffer held.
             return !ok && text.empty() && std::all_of(std::begin(buffer), std::end(buffer), [](uint8_t b) { return b == 0; });
         },
         false},
    };
    const FaultKind faults[] = {FaultKind::NoReply, FaultKind::ShortReply, FaultKind::WriteFails, FaultKind::WrongAck,
                                FaultKind::Garbage};
    for (const auto& op : ops) {
        for (FaultKind f : faults) {
            SCOPED_TRACE(std::string(op.name) + " fault " + std::to_string(static_cast<int>(f)));
            // WrongAck and Garbage only matter to calls that check an acknowledge byte; the other
            // calls skip those two faults.
            const bool ackFault = f == FaultKind::WrongAck || f == FaultKind::Garbage;
            if (ackFault && !op.acknowledged) continue;
            // Faults are cleared first, so each pass injects exactly one.
            sim->clearFaults();
            fault(f);
            EXPECT_TRUE(op.fails());
        }
    }
    // Afterwards the same calls succeed again.
    sim->clearFaults();
    // Clearing the faults is enough for OnLine and GetVersion to work again; no reopen is needed.
    EXPECT_TRUE(link.OnLine());
    EXPECT_FALSE(link.GetVersion().empty());
}

// How the library's call failed is the step's cause: the session is the one
// place that says it, for a chip call as for a command word.
TEST_F(LinkTest, EachLibraryFailureGivesItsCause) {
    // The chip starts initialised; the "refused" case undoes that with UnInitMCU so that ReadCode
    // is turned down.
    ASSERT_TRUE(link.InitMCU());
    uint8_t back[64];
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<bool()> call;  // true on success
        StepCause cause;
    };
    const Case cases[] = {
        {"no reply", [&] { fault(FaultKind::NoReply); }, [&] { return link.ReadCode(0x08000000, 0, back, 64, 1000) == 1; },
         StepCause::NoAnswer},
        {"write failed", [&] { fault(FaultKind::WriteFails); }, [&] { return link.InitMCU() != 0; }, StepCause::NotSent},
        {"wrong reply", [&] { fault(FaultKind::Garbage); }, [&] { return link.InitMCU() != 0; }, StepCause::Refused},
        {"short reply", [&] { fault(FaultKind::ShortReply); }, [&] { return link.InitMCU() != 0; },
         StepCause::NoAnswer},
        {"refused by the programmer", [&] { ASSERT_TRUE(link.UnInitMCU()); },
         [&] { return link.ReadCode(0x08000000, 0, back, 64, 1000) == 1; }, StepCause::Refused},
        {"bad arguments", [] {}, [&] { return link.ReadCode(0x08000000, 0, nullptr, 64, 1000) == 1; },
         StepCause::NotSent},
        // Gone before the request: the request could not go out, and the
        // programmer is no longer on the bus.
        {"device gone", [&] { sim->unplug(); }, [&] { return link.InitMCU() != 0; }, StepCause::DeviceGone},
    };
    // Faults are cleared each time, but the UnInitMCU and the unplug stay in effect for the cases
    // after them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim->clearFaults();
        c.arrange();
        EXPECT_FALSE(c.call());
        EXPECT_EQ(link.Session().LastCause(), c.cause);
    }
    // The last case left the device unplugged, so it is plugged back and the link opened again
    // before InitMCU can be acknowledged.
    sim->plug();
    sim->clearFaults();
    ASSERT_TRUE(link.Open(kLinkVendorId, kProgrammerProductId, sim->path(), 1000));
    EXPECT_TRUE(link.InitMCU());
    EXPECT_EQ(link.Session().LastOutcome(), LinkOutcome::Acknowledged);
}

// A programmer that leaves while a request waits stays the cause of every
// later failure of the session, which sends nothing more until it opens again.
TEST_F(LinkTest, AProgrammerThatLeftIsTheCauseUntilTheSessionOpensAgain) {
    ASSERT_TRUE(link.InitMCU());
    // The request is taken; the programmer leaves before it answers.
    sim->scriptFault({FaultKind::NoReply, 1, [this, left = false](const sim::Message&) mutable {
                          // std::exchange makes the unplug happen on the first message only,
                          // however often the callback runs.
                          if (!std::exchange(left, true)) sim->unplug();
                          return false;
                      }});
    EXPECT_FALSE(link.InitMCU());
    EXPECT_EQ(link.Session().LastCause(), StepCause::DeviceGone);
    sim->plug();
    sim->clearJournal();
    uint8_t back[64];
    // After the device returns, nothing goes out: ReadCode, SendMessage and AwaitReply all fail,
    // and the journal stays empty until Open.
    EXPECT_EQ(link.ReadCode(0x08000000, 0, back, 64, 1000), 0);
    EXPECT_FALSE(link.Session().SendMessage(back, 1000));
    EXPECT_FALSE(link.Session().AwaitReply(back, 1, ReplyWait::once(1000)));
    EXPECT_EQ(link.Session().LastCause(), StepCause::DeviceGone);
    EXPECT_TRUE(sim->requests().empty());
    ASSERT_TRUE(link.Open(kLinkVendorId, kProgrammerProductId, sim->path(), 1000));
    EXPECT_TRUE(link.InitMCU());
    // A fresh Open clears the DeviceGone state; the test then expects Mismatch as the last cause.
    EXPECT_EQ(link.Session().LastCause(), StepCause::Mismatch);
}

// Every wait for a reply is told with the request's own bound: its reads,
// or its shorter deadline; a library call waits one time-out per request.
TEST_F(LinkTest, EachWaitIsToldWithItsOwnBound) {
    struct Watch final : LinkWaitWatch {
        void waitStarts(std::chrono::milliseconds bound) override { bounds.push_back(bound); }
        void waitEnds() override { ++ends; }
        std::vector<std::chrono::milliseconds> bounds;
        int ends = 0;
    } watch;
    // Installed only for this test and removed before watch leaves scope, so the link is never
    // left pointing at a destroyed object.
    SetLinkWaitWatchForTesting(&watch);
    uint8_t back[100] = {};
    LinkSession& session = link.Session();
    using std::chrono::milliseconds;
    session.AwaitReply(back, 1, {4, 2000, std::chrono::seconds(8)});
    session.AwaitReply(back, 1, {100, 2000, std::chrono::seconds(10)});
    link.ReadCode(0x08000000, 0, back, 100, 700);
    link.InitMCU();
    SetLinkWaitWatchForTesting(nullptr);
    // The first wait is 4 × 2000 = 8000 ms, the same as its deadline. The second, 100 × 2000 =
    // 200000 ms, is cut to its 10000 ms deadline. ReadCode with 700 ms waits 2100, three times
    // 700, and InitMCU waits the library's reply time-out.
    EXPECT_EQ(watch.bounds, (std::vector<milliseconds>{milliseconds(8000), milliseconds(10000), milliseconds(2100),
                                                       milliseconds(corvix::kReplyTimeoutMs)}));
    // Each of the four waits is ended once.
    EXPECT_EQ(watch.ends, 4);
}

TEST_F(LinkTest, NoReplyWaitsTheTimeOutOnVirtualTime) {
    fault(FaultKind::NoReply);
    const auto before = clock.monotonic();
    EXPECT_FALSE(link.Choice(2));
    // The virtual clock advances by exactly Choice's 10000 ms reply time-out, the same figure as
    // in the first test.
    EXPECT_EQ(clock.monotonic() - before, std::chrono::milliseconds(10000));
}

TEST_F(LinkTest, LateReplyIsNeverTakenForTheNextRequest) {
    auto isWord = [](std::string_view w) {
        return [w](const sim::Message& m) { return std::equal(w.begin(), w.end(), m.begin()); };
    };
    // OffLine's acknowledge is scripted to come late and OnLine's not at all, so the first OnLine
    // could only succeed by taking OffLine's late acknowledge.
    sim->scriptFault({FaultKind::LateReply, 1, isWord("OffLine"), 1});
    sim->scriptFault({FaultKind::NoReply, 1, isWord("OnLine"), 1});
    EXPECT_FALSE(link.OffLine());  // its acknowledge comes after the time-out
    EXPECT_FALSE(link.OnLine());   // and is not this request's acknowledge
    // The second OnLine succeeds, so the first failure came from the script, not from a stuck
    // link.
    EXPECT_TRUE(link.OnLine());
}

TEST_F(LinkTest, ADeviceUnpluggedMidwayFailsEveryCall) {
    ASSERT_TRUE(link.OnLine());
    sim->unplug();
    uint8_t buffer[64];
    EXPECT_FALSE(link.OffLine());
    EXPECT_TRUE(link.GetVersion().empty());
    EXPECT_EQ(link.ReadData64(0, buffer, 64, 0), 0);
    EXPECT_EQ(link.ReadFlash(0, buffer, 64, 1000), 0);
    EXPECT_FALSE(link.InitMCU());
    sim->plug();
    EXPECT_FALSE(link.OnLine());  // a device that comes back must be opened again
    ASSERT_TRUE(link.Open(kLinkVendorId, kProgrammerProductId, sim->path(), 1000));
    EXPECT_TRUE(link.OnLine());
}

TEST_F(LinkTest, ChipCallsPassThroughTheLibrary) {
    const uint8_t algorithm = 9;
    uint8_t region = 1;
    // Algorithm and region are passed through pointers and land in the simulated chip.
    EXPECT_TRUE(link.ConfigureAlgorithm(&algorithm, &region));
    EXPECT_EQ(sim->chip().algorithm, 9);
    EXPECT_EQ(sim->chip().region, 1);
    ASSERT_TRUE(link.InitMCU());

    Bytes code(1024);
    std::iota(code.begin(), code.end(), uint8_t{3});
    ASSERT_TRUE(link.WriteCode(0x08000000, code.data(), 1024, 10000));
    Bytes back(64);
    ASSERT_EQ(link.ReadCode(0x08000000 + 64, 0, back.data(), 64, 2000), 1);
    // iota from 3 makes code byte n equal to (n + 3) mod 256; the 64 bytes read at offset 64 match
    // code[64..128).
    EXPECT_EQ(back, Bytes(code.begin() + 64, code.begin() + 128));

    ASSERT_TRUE(link.WriteCode(0x08000400, code.data(), 1024, 10000));
    const uint32_t address = 0x08000000;
    const uint8_t sector = 0;
    // Erasing sector 0 turns 0x080003FF into 0xFF but leaves 0x08000400 holding code[0] from the
    // second write, so the erase stops at or before that address.
    EXPECT_TRUE(link.EraseMcu(&address, &sector));
    EXPECT_EQ(sim->chip().memory.at(0x080003FF), 0xFF);
    EXPECT_EQ(sim->chip().memory.at(0x08000400), code[0]);
    EXPECT_TRUE(link.UnInitMCU());
    EXPECT_FALSE(link.WriteCode(0x08000000, code.data(), 16, 1000));  // the chip is not initialised
}

TEST_F(LinkTest, BlocksThatWouldWrapAreRefused) {
    Bytes data(64, 0x42);
    // Each block would pass the top of the 32-bit space, as 0xFFFFFFF0 + 32 and 0xFFFFFFE0 + 64
    // do, so each is refused before any request, even without InitMCU.
    EXPECT_FALSE(link.WriteCode(0xFFFFFFF0u, data.data(), 32, 1000));
    EXPECT_FALSE(link.WriteFlash(0xFFFFFFE0u, data.data(), 64, 1000));
    EXPECT_EQ(link.ReadFlash(0xFFFFFFF0u, data.data(), 64, 1000), 0);
    EXPECT_EQ(link.ReadCode(0xFFFFFFF0u, 0xFFFFFFFFu, data.data(), 17, 1000), 0);
    EXPECT_TRUE(sim->requests().empty());

    // Blocks that end exactly at the top, or start at the bottom, are fine.
    ASSERT_TRUE(link.InitMCU());
    // 0xFFFFFFF0 + 16 is exactly 2^32, the top, so a 16-byte read is accepted where 17 bytes were
    // not.
    EXPECT_EQ(link.ReadCode(0xFFFFFFF0u, 0xFFFFFFFFu, data.data(), 16, 1000), 1);
    EXPECT_EQ(link.ReadCode(0, 0, data.data(), 64, 1000), 1);
    EXPECT_TRUE(link.WriteCode(0xFFFFFFE0u, data.data(), 32, 1000));
}

TEST_F(LinkTest, ProgrammerMemoryRoundTrip) {
    uint32_t value = 0xFFFFFFFF;
    uint8_t status = 0;
    sim->projectMemory().write(0x20000, Bytes(16, 0x00));
    // The erase reports value 0 and status 1 through its pointers, and the zeros written at
    // 0x20000 beforehand become 0xFF.
    ASSERT_TRUE(link.EraseFlash(&value, &status));
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(sim->projectMemory().at(0x20000), 0xFF);

    Bytes image(1024);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
    ASSERT_EQ(link.WriteFlash(0x20000, image.data(), 1024, 5000), 1);
    Bytes back(1024);
    // Sixteen 64-byte reads cover the 1024 bytes.
    for (uint32_t off = 0; off < 1024; off += 64) ASSERT_EQ(link.ReadFlash(0x20000 + off, back.data() + off, 64, 1000), 1);
    EXPECT_EQ(back, image);
    // Past the end of the programmer's memory.
    EXPECT_EQ(link.WriteFlash(static_cast<uint32_t>(sim->projectMemory().size()), image.data(), 16, 1000), 0);
}

TEST_F(LinkTest, BootLoaderCommands) {
    // The device comes back under a new path in boot-loader mode, so the link must be opened
    // again.
    sim->setMode(sim::FirmwareMode::BootLoader);  // drops off the bus and comes back
    ASSERT_TRUE(link.Open(kLinkVendorId, kProgrammerProductId, sim->path(), 1000));
    // The boot loader's path is shorter than 32 characters and the application's is at least 32,
    // which tells the two modes apart here.
    EXPECT_LT(sim->path().size(), 32u);
    EXPECT_EQ(link.IapGetVersion(), "LINK_IAP V2.0");
    EXPECT_TRUE(link.IapStart());
    EXPECT_TRUE(link.IapErasePage(SimulatedProgrammer::kApplicationBase));

    Bytes piece(32);
    std::iota(piece.begin(), piece.end(), uint8_t{0x40});
    sim->clearJournal();
    ASSERT_TRUE(link.IapWrite(SimulatedProgrammer::kApplicationBase + 0x20, piece.data(), 32, 2000));
    Bytes expected = report({0x00, 0x03, 0x08, 0x00, 0x50, 0x20});
    std::copy(piece.begin(), piece.end(), expected.begin() + 6);
    EXPECT_EQ(onlyRequest(), expected);

    uint8_t back[64];
    ASSERT_TRUE(link.IapRead(SimulatedProgrammer::kApplicationBase + 0x20, back, 32, 1000));
    EXPECT_EQ(Bytes(back, back + 32), piece);
    // A 60-byte piece is refused where 32 bytes went through.
    EXPECT_FALSE(link.IapWrite(SimulatedProgrammer::kApplicationBase, piece.data(), 60, 2000));
    EXPECT_TRUE(link.IapFinish());
    EXPECT_TRUE(link.IapRunApplication());
    EXPECT_EQ(sim->mode(), sim::FirmwareMode::Application);
    EXPECT_GE(sim->path().size(), 32u);
}

TEST_F(LinkTest, UpdateWordRestartsIntoTheBootLoader) {
    const auto applicationPath = sim->path();
    uint8_t message[64] = {'U', 'p', 'd', 'a', 't', 'e'};
    ASSERT_EQ(link.SendReport(message, 0), 1);
    uint8_t reply[64];
    ASSERT_EQ(link.ReceiveReport(reply, 1000), 1);
    // The Update word is answered with 3 in reply[0] before the programmer restarts.
    EXPECT_EQ(reply[0], 3);
    EXPECT_EQ(sim->mode(), sim::FirmwareMode::BootLoader);
    EXPECT_FALSE(link.OnLine());  // the old connection is gone
    // The application's old path is gone; only the boot loader's new path opens.
    EXPECT_FALSE(link.Open(kLinkVendorId, kProgrammerProductId, applicationPath, 1000));
    EXPECT_TRUE(link.Open(kLinkVendorId, kProgrammerProductId, sim->path(), 1000));
}

TEST(LinkOpen, OpensOnlyTheDeviceOfTheGivenIdentity) {
    ManualClock clock;
    auto link = std::make_shared<SimulatedProgrammer>(ProgrammerKind::Link, "L1", &clock);
    auto tq = std::make_shared<SimulatedProgrammer>(ProgrammerKind::Tq, "T1", &clock);
    // Both programmers share one backend, so Open has to pick between them by vendor ID and path.
    corvix::ScopedBackend backend{std::make_unique<corvix::SimulatedBackend>(
        std::vector<std::shared_ptr<SimulatedProgrammer>>{link, tq})};
    PlainLink pack;
    EXPECT_TRUE(pack.Open(kTqVendorId, kProgrammerProductId, tq->path(), 1000));
    EXPECT_TRUE(tq->isOpen());
    // The TQ vendor ID with the Link programmer's path is refused: identity and path must agree.
    EXPECT_FALSE(pack.Open(kTqVendorId, kProgrammerProductId, link->path(), 1000));
    EXPECT_FALSE(pack.Open(0x1234, kProgrammerProductId, "", 1000));
    // An empty path opens the device of the given identity.
    EXPECT_TRUE(pack.Open(kLinkVendorId, kProgrammerProductId, "", 1000));
    EXPECT_TRUE(link->isOpen());
    EXPECT_EQ(pack.GetVersion(), "LINK_V1.0.0");
    pack.Close();
    EXPECT_FALSE(link->isOpen());
    // After Close the link answers nothing.
    EXPECT_TRUE(pack.GetVersion().empty());
}

TEST(CalcByteSum, AddsUnsignedBytes) {
    const uint8_t bytes[] = {0xFF, 0xFF, 0x01, 0x80};
    // 255 + 255 + 1 + 128 = 639 = 0x27F, so bytes are added as unsigned values; a zero or negative
    // length gives 0.
    EXPECT_EQ(CalcByteSum(bytes, 4), 0x27Fu);
    EXPECT_EQ(CalcByteSum(bytes, 0), 0u);
    EXPECT_EQ(CalcByteSum(bytes, -3), 0u);
}

TEST(DeviceSelection, ComesFromTheProfile) {
    ScopedTempDir dir;
    ProfileStore profile(kCompanyKey, "vx-test", dir.path());
    DeviceSelection none(profile);
    // With no Device setting, the selection is LINK with the Link vendor ID.
    EXPECT_EQ(none.name, "LINK");
    EXPECT_EQ(none.vendorId(), kLinkVendorId);
    // Any stored index, even -1, selects TQ and keeps that index.
    for (int index : {1, 7, -1}) {
        ASSERT_TRUE(profile.writeInt("Settings", "Device", index));
        DeviceSelection s(profile);
        EXPECT_EQ(s.name, "TQ");
        EXPECT_EQ(s.index, index);
        EXPECT_EQ(s.vendorId(), kTqVendorId);
    }
    DeviceSelection lower;
    lower.name = "tq";
    // Names are compared case-sensitively: "tq" gives vendor ID 0.
    EXPECT_EQ(lower.vendorId(), 0);
}

TEST(DeviceSelection, IsALinkWhenTheNameContainsLink) {
    const struct {
        const char* name;
        bool link;
    } cases[] = {{"LINK", true}, {"TQ", false}, {"USB-LINK", true}, {"", false}, {"link", false}};
    for (const auto& c : cases) {
        DeviceSelection s;
        s.name = c.name;
        EXPECT_EQ(s.IsLink(), c.link) << c.name;
    }
    // Index 0 maps to Link and index 1 does not.
    EXPECT_TRUE(DeviceSelection::fromIndex(0).IsLink());
    EXPECT_FALSE(DeviceSelection::fromIndex(1).IsLink());
}

}  // namespace
}  // namespace quenlor
