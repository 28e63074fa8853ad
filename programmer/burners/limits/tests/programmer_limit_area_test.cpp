/*
 * Tests ProgrammerLimitArea against FakeMemory, an in-memory programmer of erased bytes that
 * records each transfer and can fail one, leave one byte unwritten or garble one read. Each test
 * builds an area with one family's rules (ARM, Flash or OTP). It runs CheckDownloadLimit and then
 * WriteLimitArea, WriteLimitChanges or PutBack. It then compares the programmer bytes, the
 * transfer log, message() and the log pane with what that family should produce. The fixture sends
 * the log to a text pane so that tests can tell logged texts from texts left only in message().
 */
#include "programmer/burners/limits/programmer_limit_area.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/language.h"
#include "programmer/burners/arm/arm_burner.h"
#include "programmer/burners/flash/flash_burner.h"
#include "programmer/burners/otp/otp_burner.h"
#include "programmer/core/log_output.h"
#include "programmer/core/testing/text_log_pane.h"

namespace quenlor {
namespace {

// Programmer memory that records each transfer and can fail or corrupt one.
class FakeMemory final : public ProgrammerMemoryLink {
public:
    struct Call {
        bool write;
        uint32_t address;
        uint32_t length;
        uint32_t timeoutMs;
    };
    // 256 KB of 0xFF, as erased, so that areas moved by a 0x10000 bank offset still fit.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x40000, 0xFF);
    std::vector<Call> calls;
    std::optional<uint32_t> failTransferAt;  // the transfer starting here fails
    std::optional<uint32_t> stuckByte;       // writes to this byte do not take
    std::optional<uint32_t> garbledReadAt;   // the next read starting here answers noise

    bool read(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t timeoutMs) override {
        // Recorded before any failure, so a failed transfer is still the last entry in calls.
        calls.push_back({false, address, length, timeoutMs});
        // Only a transfer that starts exactly at failTransferAt fails; one running past the end
        // fails instead of reading outside the vector.
        if (failTransferAt == address || address + length > bytes.size()) return false;
        std::copy_n(bytes.begin() + address, length, buffer);
        // The reply is replaced after the true bytes are copied, and then reset, so only this one
        // read answers noise and the next read of the same piece is true again.
        if (garbledReadAt == address) {
            for (uint32_t i = 0; i < length; ++i) buffer[i] = static_cast<uint8_t>(0xE9 + 7 * i);
            garbledReadAt.reset();
        }
        return true;
    }
    bool write(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs) override {
        calls.push_back({true, address, length, timeoutMs});
        if (failTransferAt == address || address + length > bytes.size()) return false;
        // The stuck byte keeps its old value while the write still reports success, so only a
        // read-back comparison can catch it.
        for (uint32_t i = 0; i < length; ++i)
            if (stuckByte != address + i) bytes[address + i] = data[i];
        return true;
    }

    void putStamp(uint32_t base, size_t entry, uint32_t value) {
        // Low byte first, as in LimitAreaImage: the value 4 becomes bytes 04 00 00 00 at the
        // entry.
        for (int i = 0; i < 4; ++i) bytes[base + kLimitStampAddress + entry * 4 + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    uint32_t stamp(uint32_t base, size_t entry) const {
        uint32_t v = 0;
        // Walks from byte 3 down to byte 0 to rebuild the little-endian word.
        for (int i = 3; i >= 0; --i) v = (v << 8) | bytes[base + kLimitStampAddress + entry * 4 + i];
        return v;
    }
    uint8_t& count(uint32_t base, size_t entry) { return bytes[base + kLimitCountAddress + entry]; }
};

class LimitAreaTest : public ::testing::Test {
protected:
    void SetUp() override { CLogOutput::Instance().SetSink(&pane.sink); }
    void TearDown() override { CLogOutput::Instance().SetSink(nullptr); }
    TextLogPane pane;
    FakeMemory memory;
};

TEST_F(LimitAreaTest, ImageLaysOutBothAreasInProgrammerByteOrder) {
    LimitAreaImage image{};
    image.clear();
    EXPECT_EQ(image.nextEntryOffset(), 0xFFFFFFFFu) << "erased";
    image.setStampWord(0, 0x0000000C);
    // Entry 1023 is the last word of 4096 bytes, bytes 4092 to 4095, with the low byte 0x44 first
    // and the high byte 0x11 last.
    image.setStampWord(1023, 0x11223344);
    EXPECT_EQ(image.stamps[0], 0x0C);
    EXPECT_EQ(image.stamps[4092], 0x44);
    EXPECT_EQ(image.stamps[4095], 0x11);
    EXPECT_EQ(lastStampEntry(kArmLimitRules), 1023u);
    EXPECT_EQ(lastStampEntry(kFlashLimitRules), 1023u);
    // lastStampEntry is stampAreaSize / 4 - 1, so 767 means a 3072-byte stamp area for OTP against
    // 4096 for ARM and Flash.
    EXPECT_EQ(lastStampEntry(kOtpLimitRules), 767u);
}

// One download of a limited file into a programmer whose area holds `offset`
// and, at entry `knownEntry`, the file's stamp with `knownCount` left.
struct CountCase {
    const char* name;
    const LimitAreaRules& family;
    uint32_t offset;  // 0xFFFFFFFF: erased
    size_t knownEntry;  // 0: the file is new to the programmer
    uint8_t knownCount;
    uint8_t limit;
    uint32_t stamp;
    bool passes;
    size_t entry;       // the entry charged
    uint8_t countLeft;  // its count afterwards
    uint32_t offsetAfter;
    // When nullptr, the message is not compared.
    const char* message;
};

TEST_F(LimitAreaTest, CheckDownloadLimitChargesTheFilesEntry) {
    constexpr uint32_t kStamp = 0x5F3E2A10;
    // Worked cases: an erased offset counts as 0, so a new file takes entry 1 at offset 4. A known
    // file keeps the offset and its count drops, 5 to 4. OTP at 3064 moves to 3068, entry 767, its
    // last word, and at 3068 wraps to entry 1 because entry 0 holds the offset. ARM and Flash wrap
    // the same way from 4092. An offset of 4091 is not a multiple of 4 and 0x2000 lies past the
    // area, so both are refused with entry 1 left at 0xFF.
    const CountCase cases[] = {
        {"erased programmer takes entry 1", kFlashLimitRules, 0xFFFFFFFF, 0, 0, 3, kStamp, true, 1, 2, 4,
         "The number of file downloads is limited to 3 times, and there is 2 left."},
        {"known file counts down", kFlashLimitRules, 12, 2, 5, 6, kStamp, true, 2, 4, 12,
         "The number of file downloads is limited to 6 times, and there is 4 left."},
        {"limit 1, first download", kArmLimitRules, 0xFFFFFFFF, 0, 0, 1, kStamp, true, 1, 0, 4,
         "The number of file downloads is limited to 1 times, and there is 0 left."},
        {"limit 1, second download", kArmLimitRules, 4, 1, 0, 1, kStamp, false, 1, 0, 4,
         "The number of downloads has exceeded the maximum limit, please regenerate the file!"},
        {"count 0xFF means none left", kFlashLimitRules, 8, 2, 0xFF, 9, kStamp, false, 2, 0xFF, 8,
         "The number of downloads has exceeded the maximum limit 9, please regenerate the file!"},
        {"new file after others", kOtpLimitRules, 8, 0, 0, 4, kStamp, true, 3, 3, 12,
         "The number of file downloads is limited to 4 times, and there is 3 left."},
        {"full ARM area wraps to entry 1", kArmLimitRules, 4092, 0, 0, 2, kStamp, true, 1, 1, 4, nullptr},
        {"full Flash area wraps to entry 1", kFlashLimitRules, 4092, 0, 0, 2, kStamp, true, 1, 1, 4, nullptr},
        {"OTP's last entry is 767", kOtpLimitRules, 3064, 0, 0, 2, kStamp, true, 767, 1, 3068, nullptr},
        {"full OTP area wraps to entry 1", kOtpLimitRules, 3068, 0, 0, 2, kStamp, true, 1, 1, 4, nullptr},
        {"misaligned offset is refused", kFlashLimitRules, 4091, 0, 0, 2, kStamp, false, 1, 0xFF, 4091,
         "The download limit area of the programmer is damaged (next entry offset 0x00000FFB)!"},
        {"offset past the area is refused", kArmLimitRules, 0x2000, 0, 0, 2, kStamp, false, 1, 0xFF, 0x2000,
         "The download limit area of the programmer is damaged (next entry offset 0x00002000)!"},
        {"offset past OTP's smaller area", kOtpLimitRules, 3072, 0, 0, 2, kStamp, false, 1, 0xFF, 3072, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        memory = FakeMemory{};
        pane.content.clear();
        // Stamp word 0 carries the case's next-entry offset.
        memory.putStamp(0, 0, c.offset);
        if (c.knownEntry) {
            memory.putStamp(0, c.knownEntry, c.stamp);
            memory.count(0, c.knownEntry) = c.knownCount;
        }
        // Someone else's file in entry 1 unless it is ours.
        if (c.knownEntry != 1) {
            memory.putStamp(0, 1, 0x01020304);
            memory.count(0, 1) = 0xFF;
        }
        // The whole programmer is kept so the check can be shown to write nothing, pass or fail.
        const auto before = memory.bytes;
        ProgrammerLimitArea area(c.family, kLangEnglish);
        EXPECT_EQ(area.CheckDownloadLimit(memory, {c.limit, c.stamp}), c.passes);
        EXPECT_EQ(memory.bytes, before) << "only the working copy changes";
        const LimitAreaImage& image = area.image();
        EXPECT_EQ(image.nextEntryOffset(), c.offsetAfter);
        EXPECT_EQ(image.counts[c.entry], c.countLeft);
        if (c.passes) {
            EXPECT_EQ(image.stampWord(c.entry), c.stamp);
        }
        if (c.message) {
            EXPECT_EQ(area.message(), c.message);
        }
        // ARM logs everything it says; Flash leaves it to its caller; OTP logs
        // only the refusals.
        const bool logged = &c.family == &kArmLimitRules || (&c.family == &kOtpLimitRules && !c.passes);
        EXPECT_EQ(pane.content.find(area.message()) != std::string::npos, logged) << pane.content;
    }
}

TEST_F(LimitAreaTest, RefusesAtZeroAfterCountingDownThroughTheProgrammer) {
    ManualClock clock(std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)));
    // A manual clock at 1,700,000,000 seconds fits in 32 bits, so the stamp equals it; the clock
    // is put back at once so that later code reads the real time.
    setProcessClockForTesting(&clock);
    const LimitFile file{3, currentLimitStamp()};
    setProcessClockForTesting(nullptr);
    EXPECT_EQ(file.timeStamp, 1'700'000'000u);

    std::vector<bool> results;
    // Limit 3 gives 2, 1 and 0 left, and the fourth download is refused; each passing copy goes
    // back whole without an erase.
    for (int download = 0; download < 4; ++download) {
        ProgrammerLimitArea area(kFlashLimitRules, kLangChinese);
        const bool ok = area.CheckDownloadLimit(memory, file);
        results.push_back(ok);
        if (ok) {
            ASSERT_TRUE(area.WriteLimitArea(memory)) << area.message();
        } else {
            // The area was made with kLangChinese, so the refusal comes in that language.
            EXPECT_EQ(area.message(), "烧录文件下载次数已超过最大限制次数3，请重新生成烧录文件！");
        }
    }
    EXPECT_EQ(results, (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(memory.count(0, 1), 0);
    EXPECT_EQ(memory.stamp(0, 1), file.timeStamp);
    EXPECT_EQ(memory.stamp(0, 0), 4u);

    // Another limited file still has its own count; an unlimited one always passes.
    ProgrammerLimitArea other(kFlashLimitRules, kLangEnglish);
    // A stamp one second later is not in the area, so it takes a new entry with its own limit.
    EXPECT_TRUE(other.CheckDownloadLimit(memory, {3, file.timeStamp + 1}));
    // Limit 0 passes even with a stamp whose entry has none left.
    EXPECT_TRUE(other.CheckDownloadLimit(memory, {0, file.timeStamp}));
}

TEST_F(LimitAreaTest, NoLimitPassesAfterReadingTheAreas) {
    memory.putStamp(0, 0, 8);
    ProgrammerLimitArea arm(kArmLimitRules, kLangEnglish);
    // Limit 5 with stamp 0 passes under ARM's rules, yet the areas are still read and the offset
    // is taken from them.
    EXPECT_TRUE(arm.CheckDownloadLimit(memory, {5, 0})) << "an ARM file never stamped";
    EXPECT_EQ(arm.image().nextEntryOffset(), 8u);
    // 1024 / 32 = 32 count pieces and 4096 / 32 = 128 stamp pieces, each area read twice: 320
    // transfers.
    EXPECT_EQ(memory.calls.size(), 2 * (32u + 128u)) << "both areas, read twice";
    ProgrammerLimitArea flash(kFlashLimitRules, kLangEnglish);
    EXPECT_TRUE(flash.CheckDownloadLimit(memory, {0, 0x1234}));
    EXPECT_EQ(flash.image().nextEntryOffset(), 8u);
    // Neither pass charged anything, so nothing is logged, not even by ARM.
    EXPECT_TRUE(pane.content.empty());
}

// A block read answers whatever arrives: a reply garbled once makes the two
// reads differ, and nothing of it is charged or written back.
TEST_F(LimitAreaTest, AGarbledReadFailsTheCheckAndNothingGoesBack) {
    // The first and last 32-byte piece of each area: 0x3E0 is 1024 - 32 and 0xFE0 is 4096 - 32.
    const uint32_t pieces[] = {kLimitCountAddress, kLimitCountAddress + 0x3E0, kLimitStampAddress,
                               kLimitStampAddress + 0xFE0};
    for (const uint32_t at : pieces) {
        SCOPED_TRACE(at);
        memory = FakeMemory{};
        memory.putStamp(0, 0, 4);
        memory.putStamp(0, 1, 77);
        memory.count(0, 1) = 2;
        const std::vector<uint8_t> before = memory.bytes;
        // The garbled piece differs between the two reads of the check, so the check refuses.
        memory.garbledReadAt = at;
        ProgrammerLimitArea area(kFlashLimitRules, kLangEnglish);
        EXPECT_FALSE(area.CheckDownloadLimit(memory, {2, 77}));
        EXPECT_NE(area.message().find("Two reads of the download limit area"), std::string::npos) << area.message();
        // After the refused check there is nothing to write, and the call still succeeds with the
        // programmer unchanged.
        EXPECT_TRUE(area.WriteLimitChanges(memory));
        EXPECT_EQ(memory.bytes, before);
    }
}

// A programmer whose memory was not erased gets back only the pieces this
// download changed: never a byte of another project's entry.
TEST_F(LimitAreaTest, OnlyThePiecesTheCheckChangedAreWrittenBack) {
    struct Case {
        const char* name;
        LimitFile file;
        std::vector<uint32_t> written;  // piece addresses
    };
    // A known file changes only entry 1's count, in the piece at 0x1CC00. A new file also writes
    // stamp word 0 and word 2, both within the first 32 bytes of the stamp area. Count 40 sits in
    // the piece at 0x1CC20, which no case touches.
    const std::vector<Case> cases = {
        {"no limit", {0, 77}, {}},
        {"known file", {2, 77}, {kLimitCountAddress}},
        {"new file", {3, 99}, {kLimitCountAddress, kLimitStampAddress}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        memory = FakeMemory{};
        memory.putStamp(0, 0, 4);
        memory.putStamp(0, 1, 77);
        memory.count(0, 1) = 2;
        memory.count(0, 40) = 5;  // another project's count, in a piece of its own
        ProgrammerLimitArea area(kFlashLimitRules, kLangEnglish);
        ASSERT_TRUE(area.CheckDownloadLimit(memory, c.file));
        memory.calls.clear();
        ASSERT_TRUE(area.WriteLimitChanges(memory));
        std::vector<uint32_t> written;
        for (const auto& call : memory.calls)
            if (call.write) written.push_back(call.address);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(memory.count(0, 40), 5);
    }
    // The last case put the new file at offset 4 + 4 = 8, entry 2, with 3 - 1 = 2 left.
    EXPECT_EQ(memory.count(0, 2), 2) << "the new file's entry";
    EXPECT_EQ(memory.stamp(0, 2), 99u);
}

// After a failed download the copy goes back whole: both areas written before
// either is read back, nothing read to charge again, and a failure left for
// the caller to tell.
TEST_F(LimitAreaTest, PutBackWritesACopyItHoldsAndTellsNothingItself) {
    memory.putStamp(0, 0, 8);
    memory.putStamp(0, 1, 77);
    memory.putStamp(0, 2, 55);
    memory.count(0, 1) = 2;
    memory.count(0, 2) = 6;
    const std::vector<uint8_t> asRead = memory.bytes;
    ProgrammerLimitArea area(kArmLimitRules, kLangEnglish);
    // The new stamp 99 takes entry 3 at offset 12 with 2 left, so the charged copy differs from
    // the one read.
    ASSERT_TRUE(area.CheckDownloadLimit(memory, {3, 99}));
    ASSERT_TRUE(area.WriteLimitArea(memory));
    const std::vector<uint8_t> charged = memory.bytes;
    ASSERT_NE(charged, asRead);
    pane.content.clear();

    for (const LimitCopy copy : {LimitCopy::AsRead, LimitCopy::Charged}) {
        SCOPED_TRACE(copy == LimitCopy::AsRead ? "as read" : "charged");
        // The erase clears the programmer, so all that the programmer holds afterwards comes from
        // PutBack.
        std::fill(memory.bytes.begin(), memory.bytes.end(), 0xFF);  // the programmer's erase
        memory.calls.clear();
        ASSERT_TRUE(area.PutBack(memory, copy));
        EXPECT_EQ(memory.bytes, copy == LimitCopy::AsRead ? asRead : charged);
        const auto firstRead =
            std::find_if(memory.calls.begin(), memory.calls.end(), [](const auto& c) { return !c.write; });
        ASSERT_NE(firstRead, memory.calls.end());
        EXPECT_TRUE(std::none_of(firstRead, memory.calls.end(), [](const auto& c) { return c.write; }));
        // ARM writes 1024-byte pieces: one for the counts and 4096 / 1024 = 4 for the stamps, so
        // the first read is call 5.
        EXPECT_EQ(firstRead - memory.calls.begin(), 5) << "one 1 KB write of the counts, four of the stamps";
    }
    // A byte that does not take: the series fails with the verify text, unlogged.
    memory.stuckByte = kLimitCountAddress + 3;
    // Set to 0 before PutBack so the stuck byte reads 0 and not the charged 2 (limit 3 minus 1).
    memory.bytes[kLimitCountAddress + 3] = 0x00;
    EXPECT_FALSE(area.PutBack(memory, LimitCopy::Charged));
    EXPECT_EQ(area.message(), "Failed to verify, address = 0x1D000, W-Data = 0x00000002, R-Data = 0x00000000!");
    EXPECT_TRUE(pane.content.empty()) << pane.content;
}

// How each family moves the areas: piece sizes, time-outs, order.
TEST_F(LimitAreaTest, EachFamilyTransfersTheAreasInItsOwnPieces) {
    struct Plan {
        const char* name;
        const LimitAreaRules& family;
        uint32_t firstReadAddress, checkReads, checkTimeout;
        uint32_t writes, writeSize, writeTimeout, readBacks, readBackSize, readBackTimeout;
    };
    const Plan plans[] = {
        {"ARM", kArmLimitRules, 0x1CC00, 2 * (32 + 128), 2000, 1 + 4, 1024, 10000, 16 + 64, 64, 1000},
        {"Flash", kFlashLimitRules, 0x1CC00, 2 * (32 + 128), 2000, 32 + 128, 32, 2000, 32 + 128, 32, 2000},
        {"OTP", kOtpLimitRules, 0x1D000, 2 * (96 + 32), 1000, 32 + 96, 32, 1000, 32 + 96, 32, 1000},
    };
    for (const auto& p : plans) {
        SCOPED_TRACE(p.name);
        memory = FakeMemory{};
        ProgrammerLimitArea area(p.family, kLangEnglish);
        ASSERT_TRUE(area.CheckDownloadLimit(memory, {2, 77}));
        ASSERT_EQ(memory.calls.size(), p.checkReads);
        EXPECT_EQ(memory.calls.front().address, p.firstReadAddress);
        for (const auto& call : memory.calls) {
            EXPECT_FALSE(call.write);
            EXPECT_EQ(call.length, 32u);
            EXPECT_EQ(call.timeoutMs, p.checkTimeout);
        }
        memory.calls.clear();
        ASSERT_TRUE(area.WriteLimitArea(memory));
        uint32_t writes = 0, readBacks = 0;
        for (const auto& call : memory.calls) {
            if (call.write) {
                ++writes;
                EXPECT_EQ(call.length, p.writeSize);
                EXPECT_EQ(call.timeoutMs, p.writeTimeout);
            } else {
                ++readBacks;
                EXPECT_EQ(call.length, p.readBackSize);
                EXPECT_EQ(call.timeoutMs, p.readBackTimeout);
            }
        }
        EXPECT_EQ(writes, p.writes);
        EXPECT_EQ(readBacks, p.readBacks);
        // Counts first, each area written then read back.
        EXPECT_EQ(memory.calls.front().address, kLimitCountAddress);
        EXPECT_TRUE(memory.calls.front().write);
        EXPECT_EQ(memory.stamp(0, 1), 77u);
        // An erased programmer gives the new file entry 1, with limit 2 less this download.
        EXPECT_EQ(memory.count(0, 1), 1);
        // The byte right after the family's own stamp area stays erased; for OTP that is 0x1DC00.
        EXPECT_EQ(memory.bytes[kLimitStampAddress + p.family.stampAreaSize], 0xFF) << "nothing past the area";
    }
}

TEST_F(LimitAreaTest, FlashAreasFollowTheBankOffset) {
    ProgrammerLimitArea area(kFlashLimitRules, kLangEnglish, 0x10000);
    ASSERT_TRUE(area.CheckDownloadLimit(memory, {2, 99}));
    // The 0x10000 bank offset moves the first read from 0x1CC00 to 0x2CC00.
    EXPECT_EQ(memory.calls.front().address, 0x2CC00u);
    ASSERT_TRUE(area.WriteLimitArea(memory));
    EXPECT_EQ(memory.stamp(0x10000, 1), 99u);
    EXPECT_EQ(memory.stamp(0, 1), 0xFFFFFFFFu);
}

TEST_F(LimitAreaTest, TransferFailuresNameTheAddressAndStop) {
    struct Case {
        const char* name;
        const LimitAreaRules& family;
        bool duringWrite;
        std::optional<uint32_t> failAt;
        std::optional<uint32_t> stuck;
        const char* message;
        bool logged;
    };
    const Case cases[] = {
        {"ARM read", kArmLimitRules, false, 0x1D020, {}, "Failed to read, address = 0x1D020, size = 0x0020!", true},
        {"Flash read", kFlashLimitRules, false, 0x1CC40, {}, "读取失败，地址0x1CC40，大小0x0020！", false},
        {"OTP read", kOtpLimitRules, false, 0x1CC00, {}, "Failed to read, address = 0x1CC00, size = 0x0020!", true},
        {"ARM write", kArmLimitRules, true, 0x1D400, {}, "Failed to write, address = 0x1D400, size = 0x0400!", true},
        {"Flash write", kFlashLimitRules, true, 0x1CC20, {}, "写入失败，地址0x1CC20，大小0x0020！", false},
        {"ARM read-back", kArmLimitRules, true, 0x1CC40, {}, "Failed to read, address = 0x1CC40, size = 0x0040!",
         true},
        {"ARM verify", kArmLimitRules, true, {}, 0x1D004,
         "Failed to verify, address = 0x1E000, W-Data = 0x0000002A, R-Data = 0x000000FF!", true},
        {"Flash verify", kFlashLimitRules, true, {}, 0x1CC01, "校验失败，地址0x1D000，W数据0x00000001，R数据0x000000FF。",
         false},
        {"OTP verify", kOtpLimitRules, true, {}, 0x1D004,
         "Failed to verify, address = 0x1DC00, wdata = 0x0000002A, rdata = 0x000000FF.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        memory = FakeMemory{};
        pane.content.clear();
        ProgrammerLimitArea area(c.family, kLangEnglish);
        // Read faults are armed before the check, and write faults only after it, so that the
        // check itself passes.
        if (!c.duringWrite) memory.failTransferAt = c.failAt;
        const bool checked = area.CheckDownloadLimit(memory, {2, 42});
        EXPECT_EQ(checked, c.duringWrite);
        if (c.duringWrite) {
            memory.failTransferAt = c.failAt;
            memory.stuckByte = c.stuck;
            EXPECT_FALSE(area.WriteLimitArea(memory));
        }
        EXPECT_EQ(area.message(), c.message);
        EXPECT_EQ(pane.content.find(c.message) != std::string::npos, c.logged);
        // The failing transfer is the last recorded, so the operation stopped there; with no
        // failing address the check is trivially true.
        EXPECT_EQ(memory.calls.back().address, c.failAt.value_or(memory.calls.back().address)) << "stops at once";
    }
}

ProgrammerUid uid(uint8_t seed) {
    ProgrammerUid id{};
    // Consecutive bytes from seed: uid(0x10) is 10 11 ... 1B, the line the Flash listing shows.
    for (size_t i = 0; i < id.size(); ++i) id[i] = static_cast<uint8_t>(seed + i);
    return id;
}

TEST_F(LimitAreaTest, BoundUidsAdmitOnlyTheirProgrammers) {
    const std::vector<ProgrammerUid> two{uid(0x10), uid(0xA0)};
    ProgrammerLimitArea arm(kArmLimitRules, kLangEnglish);
    EXPECT_TRUE(arm.CheckBoundUid(std::span<const ProgrammerUid>{}, uid(1))) << "no ids bind nothing";
    EXPECT_TRUE(arm.CheckBoundUid(two, uid(0xA0)));
    EXPECT_TRUE(pane.content.empty()) << "a match logs nothing";
    EXPECT_FALSE(arm.CheckBoundUid(two, uid(0x55)));
    const std::string refusal = "U_ID is not included in the current program file, please reconfigure the file!";
    EXPECT_EQ(arm.message(), refusal);
    // The first and last finds match, so the refusal appears once in the pane.
    EXPECT_EQ(pane.content.find(refusal), pane.content.rfind(refusal)) << "logged once";
    EXPECT_NE(pane.content.find(refusal), std::string::npos);

    // Flash lists each id it compares and says nothing more.
    pane.content.clear();
    ProgrammerLimitArea flash(kFlashLimitRules, kLangEnglish);
    EXPECT_TRUE(flash.CheckBoundUid(two, uid(0x10)));
    EXPECT_NE(pane.content.find("00: 10 11 12 13 14 15 16 17 18 19 1A 1B"), std::string::npos) << pane.content;
    // The time stamp may hold ":01:" too: look for the id line itself.
    EXPECT_EQ(pane.content.find("01: A0"), std::string::npos) << "stops at the match";
    pane.content.clear();
    EXPECT_FALSE(flash.CheckBoundUid(two, uid(0x55)));
    EXPECT_NE(pane.content.find("01: A0 A1"), std::string::npos);
    // A Flash mismatch lists the ids it compared but leaves no refusal text.
    EXPECT_TRUE(flash.message().empty());
}

TEST_F(LimitAreaTest, BoundUidListLongerThanItsAreaIsRefused) {
    // The Flash record holds 100 ids; the ARM configuration from byte 285 to
    // its end at 3072 holds 232.
    std::vector<uint8_t> flashIds(100 * kProgrammerUidSize, 0);
    std::vector<uint8_t> armConfig(3072, 0);
    // 3072 - 285 = 2787 bytes hold 232 whole 12-byte records, with 3 bytes to spare.
    const std::span<const uint8_t> armIds = std::span<const uint8_t>(armConfig).subspan(285);
    const auto last = uid(0x70);
    // The programmer's id goes in the last record, bytes 1188 to 1199, so only a count of 100
    // reaches it.
    std::copy(last.begin(), last.end(), flashIds.end() - 12);

    EXPECT_TRUE(boundUidList(flashIds, 100).has_value());
    EXPECT_FALSE(boundUidList(flashIds, 101).has_value());
    EXPECT_EQ(boundUidList(armIds, 232)->size(), 232u);
    EXPECT_FALSE(boundUidList(armIds, 233).has_value());

    ProgrammerLimitArea flash(kFlashLimitRules, kLangEnglish);
    EXPECT_TRUE(flash.CheckBoundUid(flashIds, 100, last));
    EXPECT_FALSE(flash.CheckBoundUid(flashIds, 101, last));
    EXPECT_EQ(flash.message(), "The file binds 101 U_IDs, more than its list holds (100)!");
    ProgrammerLimitArea arm(kArmLimitRules, kLangChinese);
    pane.content.clear();
    // 255 asks for more than the 232 records, and ARM logs the refusal in the area's language.
    EXPECT_FALSE(arm.CheckBoundUid(armIds, 255, uid(0)));
    EXPECT_NE(pane.content.find("烧录文件绑定了255个U_ID，超过列表容量（232个）！"), std::string::npos) << pane.content;
}

}  // namespace
}  // namespace quenlor
