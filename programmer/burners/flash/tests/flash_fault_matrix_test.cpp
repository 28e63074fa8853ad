// Every Flash operation over both programmers, run once cleanly and then once
// for each kind of misbehaviour at the first request of each command byte the
// clean run sent. A run either passes with the clean run's end state, or
// fails with a reason and leaves no byte in the chip or the programmer that
// neither the start nor the clean end had.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <set>

#include "programmer/burners/flash/tests/flash_test_support.h"
#include "programmer/core/image_file.h"
#include "programmer/core/operation_codes.h"
#include "programmer/core/operation_runner.h"
#include "programmer/core/testing/recording_operation_events.h"
#include "programmer/ui/firmware_check.h"
#include "sim/programmer/flash_link_chip.h"
#include "sim/programmer/simulated_programmer.h"
#include "sim/programmer/tq_area_handler.h"
#include "vendor/corvix/simulated_backend.h"

using namespace quenlor;
using namespace quenlor::testing_flash;
using sim::FaultKind;
using sim::Message;

namespace {

constexpr uint8_t kDownload = 0xFF;  // not an operation code: the Download button

// Chip and programmer memory as a test compares them.
using State = std::vector<std::vector<uint8_t>>;

struct World {
    World(sim::ProgrammerKind kind, Clock* clock)
        : programmer(std::make_shared<sim::SimulatedProgrammer>(kind, kind == sim::ProgrammerKind::Tq ? "T1" : "L1",
                                                                clock)),
          backend(corvix::makeSimulatedBackend(programmer)) {
        // As the program's own simulated programmers: both keep a project.
        programmer->addHandler(std::make_shared<sim::TqAreaHandler>());
        programmer->keepJournal();
        chip = programmer->handler<sim::FlashLinkChip>();
    }

    // The chip holds `code` from address 0, as programmed earlier.
    void preload(const std::vector<uint8_t>& code) {
        if (programmer->kind() == sim::ProgrammerKind::Tq)
            programmer->chip().memory.write(sim::kFlashChipCodeBase, code);
        else
            chip->preload(0, 0, code);
    }

    // Chip and programmer as clean runs left them, to start a case from.
    // Operations touch the programmer's memory below kProjectSpan only.
    static constexpr uint32_t kProjectSpan = 0x30000;
    struct Snapshot {
        std::vector<uint8_t> project, information;
        sim::SparseMemory tqChip;
        std::vector<uint8_t> code, eeprom, option;
    };
    Snapshot snapshot() const {
        Snapshot s;
        s.project.resize(kProjectSpan);
        programmer->projectMemory().read(0, s.project);
        s.information.resize(programmer->informationMemory().size());
        programmer->informationMemory().read(0, s.information);
        s.tqChip = programmer->chip().memory;
        if (chip) s.code = chip->code(), s.eeprom = chip->eeprom(), s.option = chip->option();
        return s;
    }
    // The next case starts here: no fault, an empty journal, the programmer's
    // memory as `held` had it (erased without it) and a new chip.
    void reset(const Snapshot* held) {
        programmer->clearFaults();
        programmer->clearJournal();
        const std::vector<uint8_t> erased(kProjectSpan, 0xFF);
        programmer->projectMemory().write(0, held ? held->project : erased);
        programmer->informationMemory().erase();
        if (held) programmer->informationMemory().write(0, held->information);
        programmer->chip().memory.eraseAll();
        if (programmer->kind() == sim::ProgrammerKind::Link) {
            // Handlers added later answer first: the new chip stands in for the old.
            chip = std::make_shared<sim::FlashLinkChip>();
            programmer->addHandler(chip);
        }
    }
    void restoreChip(const Snapshot& s) {
        if (programmer->kind() == sim::ProgrammerKind::Tq) {
            programmer->chip().memory = s.tqChip;
            return;
        }
        chip->preload(0, 0, s.code);
        chip->preload(1, 0, s.eeprom);
        chip->preload(2, 0, s.option);
    }

    State state() const {
        State s;
        if (programmer->kind() == sim::ProgrammerKind::Tq) {
            const std::pair<uint64_t, uint64_t> areas[] = {{sim::kFlashChipCodeBase, rom},
                                                           {sim::kFlashChipEepromBase, sim::kFlashChipEepromSize},
                                                           {sim::kFlashChipOptionBase, sim::kFlashChipOptionSize}};
            for (const auto& [base, size] : areas) {
                std::vector<uint8_t> bytes(size);
                programmer->chip().memory.read(base, bytes);
                s.push_back(std::move(bytes));
            }
        } else {
            s.emplace_back(chip->code().begin(), chip->code().begin() + std::min<size_t>(rom, chip->code().size()));
            s.push_back(chip->eeprom());
            s.push_back(chip->option());
        }
        // The project's areas: configuration, EEPROM image, limits, options, code.
        std::vector<uint8_t> project(sim::kTqCodeAddress + rom - sim::kTqConfigAddress);
        programmer->projectMemory().read(sim::kTqConfigAddress, project);
        s.push_back(std::move(project));
        std::vector<uint8_t> information(0x400);
        programmer->informationMemory().read(0, information);
        s.push_back(std::move(information));
        return s;
    }

    uint32_t rom = 0;  // the chip's ROM size
    std::shared_ptr<sim::SimulatedProgrammer> programmer;
    corvix::ScopedBackend backend;
    std::shared_ptr<sim::FlashLinkChip> chip;
};

// The chip's three areas come first in a State; a step that failed after an
// erase leaves them erased.
constexpr size_t kChipRegions = 3;

// The first byte of `after` that is neither the start's nor the clean end's
// (nor, in the chip, erased).
std::string strayBytes(const State& before, const State& clean, const State& after, uint8_t erased) {
    for (size_t region = 0; region < after.size(); ++region)
        for (size_t i = 0; i < after[region].size(); ++i) {
            const uint8_t b = after[region][i];
            if (b == before[region][i] || b == clean[region][i] || (region < kChipRegions && b == erased)) continue;
            return "region " + std::to_string(region) + " byte " + std::to_string(i);
        }
    return {};
}

const char* kindName(FaultKind kind) {
    switch (kind) {
    case FaultKind::NoReply: return "no reply";
    case FaultKind::WrongAck: return "wrong acknowledge";
    case FaultKind::Garbage: return "garbage";
    case FaultKind::ShortReply: return "short reply";
    case FaultKind::LateReply: return "late reply";
    case FaultKind::WriteFails: return "write fails";
    }
    return "?";
}

class FlashFaultMatrixTest : public FlashBurnerTest {
protected:
    void SetUp() override {
        FlashBurnerTest::SetUp();
        profile_->writeInt("Settings", "LANGID", 1033);
        const auto shipped = readFile(QUENLOR_DEV_SOURCE_DIR "/FLASH/VX8F1016.dev");
        ASSERT_TRUE(shipped.has_value());
        sealDevice("VX8F1016", *shipped);
    }

    std::unique_ptr<CFlashBurner> loadedBurner(bool tq) {
        profile_->writeInt("Settings", "Device", tq ? 1 : 0);
        auto burner = makeBurner("VX8F1016");
        image.assign(burner->RomSize(), 0);
        for (size_t i = 0; i + 512 < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + 7);
        CBinFile bin;
        EXPECT_TRUE(bin.Write(image, path("image.bin"), false, 0, std::nullopt));
        window_.pageDialog = [](PageDialogRequest&) { return true; };
        dialogs_.fake.dataType = kDataTypeCode;
        EXPECT_EQ(burner->LoadCodeFile(path("image.bin")), 1);
        for (size_t i = 0; i < kFlashEepromSize; ++i) burner->Eeprom()[i] = static_cast<uint8_t>(0xE0 ^ i);
        burner->Config().stepMask = 0x0F;
        burner->RefreshView();
        return burner;
    }

    bool run(CFlashBurner& burner, uint8_t op) {
        window_.opCode = op == kDownload ? static_cast<uint8_t>(kOpDownload) : op;
        OperationContext context;
        context.checkFirmware = [](CBurner& b) {
            SettingsRecord anyVersion;
            anyVersion.checkFmVer = false;
            return CheckFirmware(b, anyVersion, 1033);
        };
        context.readBuffer = readBuffer_.data();
        context.readBufferSize = readBuffer_.size();
        context.langId = 1033;
        OperationRunner runner(burner, events_, std::move(context));
        return op == kDownload ? runner.RunDownload() : runner.RunOperation(op);
    }

    // The lines a run logged, whatever cleared the pane meanwhile.
    std::set<std::string> loggedLines() const {
        std::set<std::string> lines;
        size_t at = 0;
        const std::string& text = log_.history;
        while (at < text.size()) {
            size_t end = text.find("\r\n", at);
            if (end == std::string::npos) end = text.size();
            // Without the "hh:mm:ss" stamp.
            std::string line = text.substr(at, end - at);
            if (line.size() > 8 && line[2] == ':' && line[5] == ':') line.erase(0, 9);
            if (!line.empty()) lines.insert(line);
            at = end + 2;
        }
        return lines;
    }

    std::vector<uint8_t> image;
    std::vector<uint8_t> readBuffer_ = std::vector<uint8_t>(kReadBufferSize);
    RecordingOperationEvents events_{&window_};
};

TEST_F(FlashFaultMatrixTest, EachFaultAtTheFirstRequestOfEachCommandFailsCleanlyOrChangesNothing) {
    struct Operation {
        const char* name;
        uint8_t op;
        enum class Chip { Blank, Older, Programmed } chip;
        bool projectHeld;  // the programmer holds the project (TQ)
    };
    using Chip = Operation::Chip;
    const Operation operations[] = {
        {"erase", kOpErase, Chip::Older, true},          {"blank check", kOpBlank, Chip::Blank, true},
        {"program", kOpProgram, Chip::Blank, true},       {"verify", kOpVerify, Chip::Programmed, true},
        {"read", kOpRead, Chip::Programmed, true},        {"automatic", kOpAutomatic, Chip::Older, true},
        {"automatic, project not held", kOpAutomatic, Chip::Older, false}, {"download", kDownload, Chip::Blank, false},
    };
    const FaultKind kinds[] = {FaultKind::NoReply,    FaultKind::WrongAck,  FaultKind::Garbage,
                               FaultKind::ShortReply, FaultKind::LateReply, FaultKind::WriteFails};
    int cases = 0;
    for (const bool tq : {false, true}) {
        const auto kind = tq ? sim::ProgrammerKind::Tq : sim::ProgrammerKind::Link;
        auto burner = loadedBurner(tq);
        const std::vector<uint8_t> older(0x600, 0x5A);
        // Worlds start from what clean runs leave: the project held by the
        // programmer, the chip programmed.
        World world(kind, &clock_);
        world.rom = burner->RomSize();
        ASSERT_TRUE(run(*burner, kDownload)) << burner->LastError();
        ASSERT_TRUE(run(*burner, kOpErase)) << burner->LastError();
        ASSERT_TRUE(run(*burner, kOpProgram)) << burner->LastError();
        const World::Snapshot programmed = world.snapshot();
        for (const Operation& operation : operations) {
            SCOPED_TRACE(std::string(tq ? "TQ " : "LINK ") + operation.name);
            const auto prepare = [&] {
                world.reset(operation.projectHeld && tq ? &programmed : nullptr);
                if (operation.chip == Chip::Older) world.preload(older);
                if (operation.chip == Chip::Programmed) world.restoreChip(programmed);
                log_.history.clear();
                log_.content.clear();
            };

            // The clean run: its end state and the command bytes it sent.
            State before, clean;
            std::vector<uint8_t> codes;
            {
                prepare();
                before = world.state();
                ASSERT_TRUE(run(*burner, operation.op)) << burner->LastError();
                clean = world.state();
                for (const auto& request : world.programmer->requests())
                    if (request.size() > 1 && std::find(codes.begin(), codes.end(), request[1]) == codes.end())
                        codes.push_back(request[1]);
            }
            const std::set<std::string> cleanLines = loggedLines();
            // The end line of a failed run is no reason.
            std::set<std::string> endLines;
            for (const std::string& line : cleanLines)
                if (line.ends_with("End")) endLines.insert(line.substr(0, line.size() - 3) + "Failed");

            for (const uint8_t code : codes) {
                for (const FaultKind fault : kinds) {
                    SCOPED_TRACE(::testing::Message()
                                 << "command 0x" << std::hex << int{code} << ", " << kindName(fault));
                    ++cases;
                    prepare();
                    world.programmer->scriptFault({fault, 1, [code](const Message& m) { return m[0] == code; }, 1});
                    const bool ok = run(*burner, operation.op);
                    const State after = world.state();
                    if (ok) {
                        EXPECT_TRUE(after == clean) << "passed, yet not as the clean run ended: "
                                                    << strayBytes(clean, clean, after, 0);
                        continue;
                    }
                    EXPECT_TRUE(!window_.resultStates.empty() && window_.resultStates.back() == kResultFail);
                    const std::string stray = strayBytes(before, clean, after, tq ? 0xFF : 0x00);
                    EXPECT_TRUE(stray.empty()) << "failed and left " << stray;
                    // A reason the clean run never gave.
                    const std::set<std::string> lines = loggedLines();
                    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                            [&](const std::string& line) {
                                                return !cleanLines.count(line) && !endLines.count(line);
                                            }))
                        << "failed without a reason:\n"
                        << log_.history;
                }
            }
            log_.history.clear();
        }
    }
    EXPECT_GT(cases, 0);
}

}  // namespace
