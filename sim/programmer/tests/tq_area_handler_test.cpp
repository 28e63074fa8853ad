/*
 * Exercises the area handler through two simulated programmers, a TQ and a LINK, that share one
 * handler instance. Each request goes out as a 65-byte write, and each reply comes back as a
 * 64-byte read. Block transfers and on-line switching must answer on both kinds, while area,
 * serial, finish and start commands must answer only on the TQ. downloadProject lays a chip
 * configuration and code, EEPROM and option images into the TQ's project memory, so tests that
 * program the chip call it first. The tests then check both the status byte of each reply and the
 * chip's memory contents.
 */
#include "sim/programmer/tq_area_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <optional>

#include "platform/clock.h"

namespace quenlor::sim {
namespace {

using Bytes = std::vector<uint8_t>;

// The ROM size written into the configuration; the code area erased, programmed and compared is
// this long.
constexpr uint32_t kRomSize = 0x2000;
// Option-area offsets of the serial number and id; with the sizes 4 and 2 that downloadProject
// sets, option verify skips 0x40-0x43 and 0x50-0x51.
constexpr uint16_t kSnAddress = 0x40;
constexpr uint16_t kIdAddress = 0x50;

class TqAreaTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both programmers get the same handler, so its logs and counters gather requests from
        // either one.
        tq->addHandler(handler);
        link->addHandler(handler);
        ASSERT_TRUE(tq->open());
        ASSERT_TRUE(link->open());
    }

    // One request; the reply's first `replyBytes`, none when none came.
    std::optional<Bytes> send(SimulatedProgrammer& p, const Bytes& message, size_t replyBytes = 2) {
        // Byte 0 of the report stays zero and the message starts at byte 1.
        Bytes report(65, 0);
        std::copy(message.begin(), message.end(), report.begin() + 1);
        if (!p.write(report.data(), report.size(), std::chrono::milliseconds(1000))) return std::nullopt;
        Bytes reply(64, 0);
        // A read returning zero or less counts as no reply, which is how an unanswered request
        // shows up here.
        if (p.read(reply.data(), reply.size(), std::chrono::milliseconds(2000)) <= 0) return std::nullopt;
        reply.resize(replyBytes);
        return reply;
    }
    std::optional<Bytes> send(const Bytes& message, size_t replyBytes = 2) { return send(*tq, message, replyBytes); }

    // A status reply's status byte; -1 when no acknowledged reply came.
    int status(const Bytes& message) {
        const auto reply = send(message);
        // The test takes 3 as the acknowledge byte; a nak or a missing reply gives -1, which never
        // equals a pass or fail status.
        return reply && (*reply)[0] == 3 ? (*reply)[1] : -1;
    }
    // An area command; an erase or blank check names `sectorCount` sectors
    // of `sectorSize` bytes.
    int area(uint8_t command, uint8_t areaCode, uint16_t sectorSize = 256, uint8_t sectorCount = 1) {
        Bytes m(20, 0);
        m[0] = command;
        // Erase (0x25) and blank check (0x26) carry a little-endian sector size in bytes 15-16, a
        // count in byte 17 and the area in byte 19; program and verify carry only the area, in
        // byte 12.
        if (command <= 0x26) {
            m[15] = static_cast<uint8_t>(sectorSize);
            m[16] = static_cast<uint8_t>(sectorSize >> 8);
            m[17] = sectorCount;
        }
        m[command <= 0x26 ? 19 : 12] = areaCode;
        return status(m);
    }
    int serial(uint8_t mode, uint64_t sn, uint64_t id) {
        // Mode goes in byte 1, the serial number little-endian in bytes 2-9 and the id in bytes
        // 12-19; steps 1 and 2 go in bytes 10 and 20 so the logged command can be checked.
        Bytes m(22, 0);
        m[0] = 0x2D;
        m[1] = mode;
        for (int i = 0; i < 8; ++i) {
            m[2 + i] = static_cast<uint8_t>(sn >> (8 * i));
            m[12 + i] = static_cast<uint8_t>(id >> (8 * i));
        }
        m[10] = 1;
        m[20] = 2;
        return status(m);
    }

    // A project as a download leaves it in the programmer.
    void downloadProject() {
        // Only the fields the handler reads are set: ROM size 0x2000 little-endian at 64, SN and
        // id addresses at 408 and 410, and their sizes 4 and 2 at 412 and 413.
        Bytes config(512, 0);
        config[64] = kRomSize & 0xFF;
        config[65] = kRomSize >> 8;
        config[408] = kSnAddress;
        config[410] = kIdAddress;
        config[412] = 4;
        config[413] = 2;
        code.resize(kRomSize);
        // Code bytes count up from 7 and wrap at 256, so a single changed byte shows up in a
        // compare.
        std::iota(code.begin(), code.end(), uint8_t{7});
        eeprom.assign(128, 0x3C);
        option.assign(256, 0xA5);
        auto& memory = tq->projectMemory();
        // Erasing first clears whatever earlier steps left in project memory.
        memory.erase();
        memory.write(kTqConfigAddress, config);
        memory.write(kTqCodeAddress, code);
        memory.write(kTqEepromImageAddress, eeprom);
        memory.write(kTqOptionAddress, option);
    }
    Bytes chipBytes(uint64_t base, size_t size) const {
        Bytes out(size);
        tq->chip().memory.read(base, out);
        return out;
    }

    ManualClock clock;
    std::shared_ptr<SimulatedProgrammer> tq = std::make_shared<SimulatedProgrammer>(ProgrammerKind::Tq, "SIMTQ01", &clock);
    std::shared_ptr<SimulatedProgrammer> link =
        std::make_shared<SimulatedProgrammer>(ProgrammerKind::Link, "SIMLINK01", &clock);
    std::shared_ptr<TqAreaHandler> handler = std::make_shared<TqAreaHandler>();
    Bytes code, eeprom, option;
};

TEST_F(TqAreaTest, BlockCommandsReachProjectMemoryAndEeprom) {
    // The 24-bit write goes to 0x01CC00 (bytes 00 CC 01), so its last byte, 0x80 + 31 = 0x9F,
    // lands at 0x1CC1F.
    Bytes piece(32);
    std::iota(piece.begin(), piece.end(), uint8_t{0x80});
    Bytes write24{0x12, 0x00, 0xCC, 0x01, 32};
    write24.insert(write24.end(), piece.begin(), piece.end());
    EXPECT_EQ(send(write24, 1), Bytes{3});
    EXPECT_EQ(send({0x13, 0x00, 0xCC, 0x01, 32}, 32), piece) << "data alone, no acknowledge";
    EXPECT_EQ(tq->projectMemory().at(0x1CC1F), 0x9F);

    Bytes write16{0x14, 243, 0, 4, 1, 2, 3, 4};
    EXPECT_EQ(send(*link, write16, 1), Bytes{3}) << "a LINK probe keeps its copy too";
    EXPECT_EQ(send(*link, {0x15, 243, 0, 4}, 4), (Bytes{1, 2, 3, 4}));

    // A count of 33 exceeds the 32-byte piece: the write gets a nak (0) and the read gets no reply
    // at all. A piece starting at 0xFFFFFF runs past project memory and is also nak'd.
    Bytes tooLong{0x12, 0, 0, 2, 33};
    EXPECT_EQ(send(tooLong, 1), Bytes{0});
    EXPECT_EQ(send({0x13, 0, 0, 2, 33}), std::nullopt);
    EXPECT_EQ(send({0x12, 0xFF, 0xFF, 0xFF, 32}, 1), Bytes{0}) << "past the memory's end";

    EXPECT_EQ(send({0x21}, 1), Bytes{3});
    EXPECT_TRUE(tq->online());
    EXPECT_EQ(send({0x20}, 1), Bytes{3});
    EXPECT_FALSE(tq->online());
}

TEST_F(TqAreaTest, AreasRunFromTheProgrammersCopyAndReportTheirStatus) {
    downloadProject();
    tq->chip().memory.write(kFlashChipCodeBase, Bytes(kRomSize, 0x00));  // a used chip

    struct Step {
        const char* name;
        uint8_t command, area;
        int status;
    };
    // Order matters. The used chip's zeros make the first blank check fail, and programming ANDs
    // each image byte with zero, so program and verify fail until the erase. The final blank check
    // fails because EEPROM and option now hold data.
    const Step steps[] = {
        {"blank check of a used chip", 0x26, kTqEraseCode, 0},
        {"program over unerased flash", 0x27, kTqProgramCode, 0},
        {"verify after that", 0x28, kTqProgramCode, 0},
        {"erase code", 0x25, kTqEraseCode, 1},
        {"blank check", 0x26, kTqEraseCode, 1},
        {"program code", 0x27, kTqProgramCode, 1},
        {"verify code", 0x28, kTqProgramCode, 1},
        {"erase EEPROM", 0x25, kTqEraseEeprom, 1},
        {"erase option", 0x25, kTqEepromAndOption, 1},
        {"blank EEPROM and option", 0x26, kTqEepromAndOption, 1},
        {"program EEPROM", 0x27, kTqProgramEeprom, 1},
        {"verify EEPROM", 0x28, kTqProgramEeprom, 1},
        {"program option", 0x27, kTqProgramOption, 1},
        {"verify option", 0x28, kTqProgramOption, 1},
        {"blank check after programming", 0x26, kTqEepromAndOption, 0},
        {"unknown area", 0x27, 5, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(area(s.command, s.area), s.status);
    }
    EXPECT_EQ(chipBytes(kFlashChipCodeBase, kRomSize), code);
    EXPECT_EQ(chipBytes(kFlashChipEepromBase, 128), eeprom);
    EXPECT_EQ(chipBytes(kFlashChipOptionBase, 256), option);
    // Every area command is logged, including the failed and unknown ones.
    EXPECT_EQ(handler->areaCommands().size(), std::size(steps));

    // A changed project in the programmer no longer verifies.
    tq->projectMemory().write(kTqCodeAddress + 5, Bytes{0x00});
    EXPECT_EQ(area(0x28, kTqProgramCode), 0);
    // No chip, no pass; a programmer's own fault comes through as well.
    tq->chip().present = false;
    EXPECT_EQ(area(0x25, kTqEraseCode), 0);
    tq->chip().present = true;
    // The forced 0 overrides a passing erase for one command only; the next erase reports its own
    // result again.
    handler->forceNextStatus(0);
    EXPECT_EQ(area(0x25, kTqEraseCode), 0);
    EXPECT_EQ(area(0x25, kTqEraseCode), 1);
}

// The option erase takes the sectors the request names, so a write-back that
// covers less than the erase leaves bytes erased.
TEST_F(TqAreaTest, AnOptionEraseTakesTheSectorsItNames) {
    struct Case {
        const char* what;
        uint16_t sectorSize;
        uint8_t sectorCount;
        size_t erased;
    };
    // The erased length is sector size × count, capped at the 256-byte option area: 256 × 4 = 1024
    // erases 256, and a count of 0 erases nothing yet still passes.
    const Case cases[] = {
        {"one page of 128", 128, 1, 128},
        {"two sectors of 64", 64, 2, 128},
        {"the whole area", 256, 1, 256},
        {"more than the area", 256, 4, 256},
        {"no sector", 256, 0, 0},
    };
    const Bytes used(256, 0x5A);
    const Bytes eepromHeld(128, 0x3C);
    // The EEPROM is written once, and each case checks that the option erase left it alone.
    tq->chip().memory.write(kFlashChipEepromBase, eepromHeld);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The option area is refilled for each case so earlier erases don't carry over.
        tq->chip().memory.write(kFlashChipOptionBase, used);
        EXPECT_EQ(area(0x25, kTqEepromAndOption, c.sectorSize, c.sectorCount), 1);
        Bytes want = used;
        std::fill_n(want.begin(), c.erased, uint8_t{0xFF});
        EXPECT_EQ(chipBytes(kFlashChipOptionBase, 256), want);
        EXPECT_EQ(chipBytes(kFlashChipEepromBase, 128), eepromHeld) << "the option erase leaves the EEPROM";
    }
}

TEST_F(TqAreaTest, ProgramWithoutAProjectFails) {
    tq->projectMemory().erase();  // a ROM size of 0xFFFFFFFF
    // 0xFFFFFFFF is above the largest ROM size the programmer holds, so neither program nor the
    // code erase finds a range, and both fail.
    EXPECT_EQ(area(0x27, kTqProgramCode), 0);
    EXPECT_EQ(area(0x25, kTqEraseCode), 0);
}

TEST_F(TqAreaTest, SerialNumbersAndIdsGoIntoTheOptionArea) {
    downloadProject();
    // The option area holds 0xA5 before the serial steps, which then overwrite the SN and id bytes
    // directly instead of ANDing.
    ASSERT_EQ(area(0x25, kTqEepromAndOption), 1);
    ASSERT_EQ(area(0x27, kTqProgramOption), 1);
    // SN and id enabled, counting up; program then verify.
    EXPECT_EQ(serial(0x0F | 0x10, 0x1122334455667788, 0xAABB), 1);
    EXPECT_EQ(serial(0x0F | 0x20, 0x1122334455667788, 0xAABB), 1);
    // Only 4 SN bytes and 2 id bytes are placed, taken from the low end of each value as the
    // configured sizes give.
    EXPECT_EQ(chipBytes(kFlashChipOptionBase + kSnAddress, 4), (Bytes{0x88, 0x77, 0x66, 0x55}));
    EXPECT_EQ(chipBytes(kFlashChipOptionBase + kIdAddress, 2), (Bytes{0xBB, 0xAA}));
    EXPECT_EQ(area(0x28, kTqProgramOption), 1) << "the option verify passes over them";
    // Verify compares the chip against the new number, whose first byte 0x89 differs from the 0x88
    // on the chip.
    EXPECT_EQ(serial(0x0F | 0x20, 0x1122334455667789, 0xAABB), 0) << "another number";
    EXPECT_EQ(serial(0x0F, 1, 1), 0) << "neither program nor verify";

    const auto commands = handler->serialCommands();
    // All four serial commands are logged, failures included; the third one is the failed verify.
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].mode, 0x1F);
    EXPECT_EQ(commands[0].serialStep, 1);
    EXPECT_EQ(commands[0].idStep, 2);
    EXPECT_EQ(commands[2].status, 0);
}

TEST_F(TqAreaTest, FinishAndStartAreAcknowledgedOnlyByATq) {
    EXPECT_EQ(send({0x2F}, 1), Bytes{3});
    EXPECT_EQ(send({0x01, 0x42}, 1), Bytes{3});
    EXPECT_EQ(handler->finishCount(), 1);
    EXPECT_EQ(handler->startCount(), 1);
    // The handler declines area and finish commands for a LINK, and the test expects no reply to
    // come at all.
    EXPECT_EQ(send(*link, {0x25}), std::nullopt) << "a LINK probe has no area commands";
    EXPECT_EQ(send(*link, {0x2F}), std::nullopt);
}

}  // namespace
}  // namespace quenlor::sim
