// The limit area against the simulated programmers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/clock.h"
#include "platform/language.h"
#include "programmer/burners/arm/arm_burner.h"
#include "programmer/burners/flash/flash_burner.h"
#include "programmer/burners/limits/programmer_limit_area.h"
#include "programmer/core/device_selection.h"
#include "programmer/core/log_output.h"
#include "programmer/core/testing/plain_link.h"
#include "programmer/core/testing/text_log_pane.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"
#include "sim/programmer/tq_area_handler.h"

namespace quenlor {
namespace {

using sim::ProgrammerKind;
using sim::SimulatedProgrammer;

// Programmer memory through the TQ's 24-bit block commands, 32 bytes a report,
// as the Flash burner moves it.
class BlockCommandMemory final : public ProgrammerMemoryLink {
public:
    explicit BlockCommandMemory(CUsbPackage& link) : link_(link) {}
    bool read(uint32_t address, uint8_t* buffer, uint32_t length, uint32_t timeoutMs) override {
        // The message is the command byte, the 24-bit address low byte first, then the length in
        // one byte; the rest of the report stays zero.
        std::array<uint8_t, kMessageSize> m{0x13, uint8_t(address), uint8_t(address >> 8), uint8_t(address >> 16),
                                            uint8_t(length)};
        std::array<uint8_t, kReplySize> r{};
        // A length above 32 is refused before any report goes out, and a send or receive that does
        // not return 1 fails the read.
        if (length > 32 || link_.SendReport(m.data(), 1000) != 1 || link_.ReceiveReport(r.data(), timeoutMs) != 1)
            return false;
        // The reply's first `length` bytes are taken as the data with no status checked, so
        // whatever arrives is what the area gets.
        std::memcpy(buffer, r.data(), length);
        return true;
    }
    bool write(uint32_t address, const uint8_t* data, uint32_t length, uint32_t timeoutMs) override {
        std::array<uint8_t, kMessageSize> m{0x12, uint8_t(address), uint8_t(address >> 8), uint8_t(address >> 16),
                                            uint8_t(length)};
        std::array<uint8_t, kReplySize> r{};
        // Checked before the copy so that at most 32 data bytes go into the message from byte 5
        // on.
        if (length > 32) return false;
        std::memcpy(&m[5], data, length);
        // A write counts as done only when both reports go through and the reply's first byte is
        // 3.
        return link_.SendReport(m.data(), 1000) == 1 && link_.ReceiveReport(r.data(), timeoutMs) == 1 && r[0] == 3;
    }

private:
    CUsbPackage& link_;
};

class LimitAreaProgrammerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pane gets every logged line, so tests can search pane.content for a family's texts.
        CLogOutput::Instance().SetSink(&pane.sink);
        tq->addHandler(std::make_shared<sim::TqAreaHandler>());
    }
    // Unhooked so that nothing is logged into the pane after the fixture that owns it is gone.
    void TearDown() override { CLogOutput::Instance().SetSink(nullptr); }

    // One download of `file` as a burner does it: charge, erase, write back.
    bool download(const LimitAreaRules& family, ProgrammerMemoryLink& memory, const LimitFile& file,
                  std::string* message) {
        // A fresh area each time, so that each download reads the programmer anew and nothing of
        // an earlier copy carries over.
        ProgrammerLimitArea area(family, kLangEnglish);
        if (!area.CheckDownloadLimit(memory, file)) {
            *message = area.message();
            return false;
        }
        // The burner's erase of the project memory falls between the check and the write-back;
        // WriteLimitArea then puts the whole copy back, which is why the counts survive it.
        tq->projectMemory().erase();
        const bool written = area.WriteLimitArea(memory);
        *message = area.message();
        return written;
    }

    TextLogPane pane;
    ManualClock clock;
    std::shared_ptr<SimulatedProgrammer> tq = std::make_shared<SimulatedProgrammer>(ProgrammerKind::Tq, "SIMTQ01", &clock);
    // Declared after tq because members start in declaration order and the backend is made from
    // tq.
    corvix::ScopedBackend backend{corvix::makeSimulatedBackend(tq)};
};

TEST_F(LimitAreaProgrammerTest, DownloadsCountDownAndStopAtZero) {
    struct Path {
        const char* name;
        const LimitAreaRules& family;
        bool blockCommands;
    };
    // The same counting is run through both transfer paths, with ARM's rules over the library
    // calls and Flash's over block commands.
    const Path paths[] = {{"library calls", kArmLimitRules, false}, {"block commands", kFlashLimitRules, true}};
    for (const auto& path : paths) {
        SCOPED_TRACE(path.name);
        // Each path starts from an erased programmer, not from the counts the previous path left.
        tq->projectMemory().erase();
        PlainLink link;
        ASSERT_TRUE(link.Open(kTqVendorId, kProgrammerProductId, "", 1000));
        UsbPackageProgrammerMemory library(link);
        BlockCommandMemory blocks(link);
        // The cast gives both branches of the conditional one type.
        ProgrammerMemoryLink& memory = path.blockCommands ? static_cast<ProgrammerMemoryLink&>(blocks) : library;

        const LimitFile file{2, 0x65000000};
        std::string message;
        // Erased, the next-entry offset counts as 0, so the file takes entry 1 at offset 4 with 2
        // - 1 = 1 left; the second download finds its stamp there and takes it to 0.
        EXPECT_TRUE(download(path.family, memory, file, &message)) << message;
        EXPECT_TRUE(download(path.family, memory, file, &message)) << message;
        EXPECT_EQ(tq->projectMemory().at(kLimitCountAddress + 1), 0) << "survives the erase";
        // Byte 0 of stamp word 0 is the low byte of offset 4, the entry written last.
        EXPECT_EQ(tq->projectMemory().at(kLimitStampAddress), 4);
        // Entry 1 still holds this stamp with none left, so the third download is refused.
        EXPECT_FALSE(download(path.family, memory, file, &message));
        EXPECT_NE(message.find("exceeded the maximum limit"), std::string::npos) << message;
        // A project saved anew carries a new stamp and counts afresh.
        EXPECT_TRUE(download(path.family, memory, {2, file.timeStamp + 60}, &message)) << message;
        // A stamp not yet seen takes the next entry: offset 4 + 4 = 8, entry 2.
        EXPECT_EQ(tq->projectMemory().at(kLimitStampAddress), 8);
        link.Close();
    }
}

TEST_F(LimitAreaProgrammerTest, AProgrammerNotBoundIsRefused) {
    PlainLink link;
    ASSERT_TRUE(link.Open(kTqVendorId, kProgrammerProductId, "", 1000));
    const ProgrammerUid self = readProgrammerUid(link).value();
    EXPECT_TRUE(std::equal(self.begin(), self.end(), tq->uid.begin()));

    ProgrammerUid other = self;
    // Flipping the last byte gives an id that differs from the programmer's in that byte only.
    other[11] ^= 0xFF;
    std::vector<uint8_t> ids(100 * kProgrammerUidSize, 0);
    std::copy(other.begin(), other.end(), ids.begin());
    ProgrammerLimitArea area(kArmLimitRules, kLangEnglish);
    // With count 1 only the first record is compared, and it holds the other id; ARM logs the
    // refusal.
    EXPECT_FALSE(area.CheckBoundUid(ids, 1, self));
    EXPECT_NE(pane.content.find("U_ID is not included"), std::string::npos);
    std::copy(self.begin(), self.end(), ids.begin() + kProgrammerUidSize);
    // The programmer's id now sits in record 2, which a count of 2 reaches.
    EXPECT_TRUE(area.CheckBoundUid(ids, 2, self));

    // A programmer that does not answer has no id at all, not one of zeros
    // that a list holding zeros would accept.
    tq->scriptFault({sim::FaultKind::NoReply, 1, {}, 1});
    EXPECT_EQ(readProgrammerUid(link), std::nullopt);
}

TEST_F(LimitAreaProgrammerTest, ASilentProgrammerFailsTheCheckWithItsAddress) {
    PlainLink link;
    ASSERT_TRUE(link.Open(kTqVendorId, kProgrammerProductId, "", 1000));
    UsbPackageProgrammerMemory memory(link);
    tq->scriptFault({sim::FaultKind::NoReply, 1, {}, 1});
    ProgrammerLimitArea area(kArmLimitRules, kLangEnglish);
    // The first transfer of the check is the 32-byte read at the count area, and it gets no reply.
    EXPECT_FALSE(area.CheckDownloadLimit(memory, {2, 5}));
    EXPECT_EQ(area.message(), "Failed to read, address = 0x1CC00, size = 0x0020!");
}

}  // namespace
}  // namespace quenlor
