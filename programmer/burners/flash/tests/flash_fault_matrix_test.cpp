// Every Flash operation over both programmers, through the fault matrix (the
// steps the window keeps to the LINK probe marked on the TQ road): each run
// either passes with the clean run's end state, or fails with a reason and
// leaves no byte in the chip or the programmer that neither the start nor the
// clean end had. An operation that only looks leaves the option page as it
// found it while the programmer stays, though a chip asking for its page to
// be refreshed has it erased and written back on the way.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "programmer/burners/flash/tests/flash_test_support.h"
#include "programmer/core/image_file.h"
#include "programmer/core/testing/fault_matrix.h"
#include "programmer/core/window_ids.h"
#include "programmer/ui/control_states.h"
#include "sim/programmer/flash_link_chip.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"
#include "sim/programmer/tq_area_handler.h"

using namespace quenlor;
using namespace quenlor::testing_flash;
using fault_matrix::kDownload;
using fault_matrix::State;

namespace {

// The LINK probe's chip, swapped for a new one without adding handlers.
class ChipSocket final : public sim::CommandHandler {
public:
    bool handle(sim::SimulatedProgrammer& p, const sim::Message& m, std::vector<std::vector<uint8_t>>& r) override {
        return chip && chip->handle(p, m, r);
    }
    std::shared_ptr<sim::FlashLinkChip> chip = std::make_shared<sim::FlashLinkChip>();
};

struct World {
    World(sim::ProgrammerKind kind, Clock* clock)
        : programmer(std::make_shared<sim::SimulatedProgrammer>(kind, kind == sim::ProgrammerKind::Tq ? "T1" : "L1",
                                                                clock)),
          backend(corvix::makeSimulatedBackend(programmer)) {
        // As the program's own simulated programmers: both keep a project.
        programmer->addHandler(std::make_shared<sim::TqAreaHandler>());
        programmer->keepJournal();
        if (kind == sim::ProgrammerKind::Link) programmer->addHandler(socket);
    }
    bool tq() const { return programmer->kind() == sim::ProgrammerKind::Tq; }
    sim::FlashLinkChip& chip() const { return *socket->chip; }

    // The chip holds `code` from address 0, as programmed earlier.
    void preload(const std::vector<uint8_t>& code) {
        if (tq()) programmer->chip().memory.write(sim::kFlashChipCodeBase, code);
        else chip().preload(0, 0, code);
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
        s.project = fault_matrix::bytesOf(programmer->projectMemory(), 0, kProjectSpan);
        s.information = fault_matrix::bytesOf(programmer->informationMemory(), 0, programmer->informationMemory().size());
        s.tqChip = programmer->chip().memory;
        if (!tq()) s.code = chip().code(), s.eeprom = chip().eeprom(), s.option = chip().option();
        return s;
    }
    // The programmer's memory as `held` had it (erased without it) and a new chip.
    void reset(const Snapshot* held) {
        const std::vector<uint8_t> erased(kProjectSpan, 0xFF);
        programmer->projectMemory().write(0, held ? held->project : erased);
        programmer->informationMemory().erase();
        if (held) programmer->informationMemory().write(0, held->information);
        programmer->chip().memory.eraseAll();
        programmer->chip().present = true;
        socket->chip = std::make_shared<sim::FlashLinkChip>();
    }
    // The chip asks for its option page to be saved, erased and written back
    // around a read (option byte 62 set), as a chip fresh from the factory does.
    void askOptionRefresh() {
        const uint8_t set = 0x01;
        if (tq()) programmer->chip().memory.write(sim::kFlashChipOptionBase + FlashOptionBlock::kRvcfg0, {&set, 1});
        else chip().preload(2, FlashOptionBlock::kRvcfg0, {set});
    }
    void restoreChip(const Snapshot& s) {
        if (tq()) {
            programmer->chip().memory = s.tqChip;
            return;
        }
        chip().preload(0, 0, s.code);
        chip().preload(1, 0, s.eeprom);
        chip().preload(2, 0, s.option);
    }
    void removeChip() {
        programmer->chip().present = false;
        chip().present = false;
    }

    // The chip's option area, among the regions of state().
    static constexpr size_t kOptionRegion = 2;
    // The chip's three areas, then the project's areas (configuration,
    // EEPROM image, limits, options, code) and the information memory.
    State state() const {
        using fault_matrix::bytesOf;
        State s;
        if (tq()) {
            s = {bytesOf(programmer->chip().memory, sim::kFlashChipCodeBase, rom),
                 bytesOf(programmer->chip().memory, sim::kFlashChipEepromBase, sim::kFlashChipEepromSize),
                 bytesOf(programmer->chip().memory, sim::kFlashChipOptionBase, sim::kFlashChipOptionSize)};
        } else {
            s.emplace_back(chip().code().begin(), chip().code().begin() + std::min<size_t>(rom, chip().code().size()));
            s.push_back(chip().eeprom());
            s.push_back(chip().option());
        }
        s.push_back(bytesOf(programmer->projectMemory(), sim::kTqConfigAddress,
                            sim::kTqCodeAddress + rom - sim::kTqConfigAddress));
        s.push_back(bytesOf(programmer->informationMemory(), 0, 0x400));
        return s;
    }

    uint32_t rom = 0;  // the chip's ROM size
    std::shared_ptr<sim::SimulatedProgrammer> programmer;
    corvix::ScopedBackend backend;
    std::shared_ptr<ChipSocket> socket = std::make_shared<ChipSocket>();
};

// What a case finds in the socket.
enum class Chip { Blank, Older, Programmed, ProgrammedRefreshing };

struct OperationCase {
    const char* name;
    uint8_t code;
    Chip chip;
    bool projectHeld;  // the TQ programmer holds the project already
};

constexpr OperationCase kOperations[] = {
    {"erase", kOpErase, Chip::Older, true},
    {"blank check", kOpBlank, Chip::Blank, true},
    {"program", kOpProgram, Chip::Blank, true},
    {"verify", kOpVerify, Chip::Programmed, true},
    {"read", kOpRead, Chip::Programmed, true},
    {"read, option page refreshed", kOpRead, Chip::ProgrammedRefreshing, true},
    {"verify, option page refreshed", kOpVerify, Chip::ProgrammedRefreshing, true},
    {"automatic", kOpAutomatic, Chip::Older, true},
    {"automatic, project not held", kOpAutomatic, Chip::Older, false},
    {"download", kDownload, Chip::Blank, false},
    {"programmer U_ID", kOpUid, Chip::Programmed, true},
};

struct MatrixCase {
    bool tq;
    OperationCase operation;
};

// One test per programmer and operation, so that ctest can spread them.
class FlashFaultMatrixTest : public FlashBurnerTest, public ::testing::WithParamInterface<MatrixCase> {
protected:
    void SetUp() override {
        FlashBurnerTest::SetUp();
        setProcessClockForTesting(&matrix_.clock);
        profile_->writeInt("Settings", "LANGID", 1033);
        const auto shipped = readFile(QUENLOR_DEV_SOURCE_DIR "/FLASH/VX8F1016.dev");
        ASSERT_TRUE(shipped.has_value());
        sealDevice("VX8F1016", *shipped);
    }

    std::unique_ptr<CFlashBurner> loadedBurner(bool tq) {
        profile_->writeInt("Settings", "Device", tq ? 1 : 0);
        auto burner = makeBurner("VX8F1016");
        std::vector<uint8_t> image(burner->RomSize(), 0);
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
        return runAsTheWindow(burner, events_, op, readBuffer_);
    }

    // Whether the window, its device box on LINK or TQ, lets the user start
    // the operation.
    static bool offered(const CFlashBurner& burner, bool tq, uint8_t op) {
        ControlInputs in;
        in.hasBurner = true;
        in.caps = burner.Capabilities();
        in.mode = burner.Mode();
        in.device = tq ? "TQ" : "LINK";
        in.facts = burner.MenuFacts();
        const ControlStates s = ComputeControlStates(in);
        const auto command = [&](int id) { return s.commands.count(id) && s.commands.at(id).enabled; };
        switch (op) {
        case kOpErase: return command(ID_ERASE);
        case kOpBlank: return command(ID_BLANK);
        case kOpProgram: return command(ID_PROGRAM);
        case kOpVerify: return command(ID_VERIFY);
        case kOpRead: return s.read;
        case kOpAutomatic: return s.program;
        case kDownload: return s.download;
        case kOpUid: return command(ID_GET_DEVICE_UID);
        default: ADD_FAILURE() << "no control for operation " << int{op}; return false;
        }
    }

    void drive(bool tq, const OperationCase& operation) {
        auto burner = loadedBurner(tq);
        World world(tq ? sim::ProgrammerKind::Tq : sim::ProgrammerKind::Link, &matrix_.clock);
        world.rom = burner->RomSize();
        // A chip that asks for its refresh was programmed so: its verify
        // compares the option page with the project's.
        if (operation.chip == Chip::ProgrammedRefreshing) burner->Options()[FlashOptionBlock::kRvcfg0] = 0x01;
        // Cases start from what clean runs leave: the project held by the
        // programmer, the chip programmed.
        const size_t logged = log_.history.size();
        ASSERT_TRUE(run(*burner, kDownload)) << log_.history;
        const std::vector<std::string> downloaded = fault_matrix::logLines(log_.history.substr(logged));
        ASSERT_TRUE(run(*burner, kOpErase)) << log_.history;
        ASSERT_TRUE(run(*burner, kOpProgram)) << log_.history;
        const World::Snapshot programmed = world.snapshot();
        const std::vector<uint8_t> older(0x600, 0x5A);

        const auto start = [&world, &programmed, &older, operation, tq] {
            world.reset(operation.projectHeld && tq ? &programmed : nullptr);
            if (operation.chip == Chip::Older) world.preload(older);
            if (operation.chip == Chip::Programmed || operation.chip == Chip::ProgrammedRefreshing)
                world.restoreChip(programmed);
            if (operation.chip == Chip::ProgrammedRefreshing) world.askOptionRefresh();
        };
        fault_matrix::Road road;
        road.name = tq ? "Flash TQ" : "Flash LINK";
        road.programmer = world.programmer;
        const bool onlyLooks = operation.code == kOpBlank || operation.code == kOpVerify ||
                               operation.code == kOpRead || operation.code == kOpUid;
        road.operations = {{operation.name, operation.code, start, offered(*burner, tq, operation.code), onlyLooks}};
        if (onlyLooks) road.operations.front().keeps = {World::kOptionRegion};
        road.state = [&] { return world.state(); };
        road.removeChip = [&] { world.removeChip(); };
        road.run = [&](uint8_t op) { return run(*burner, op); };
        // A failed step after an erase leaves the chip's areas erased.
        const int erased = tq ? 0xFF : 0x00;
        road.erased = {erased, erased, erased, -1, -1};
        // Block reads come straight into the buffer, with no acknowledge.
        road.unjudged = [](uint32_t command) { return command == 'G' || command == 0x13 || command == 0x15; };
        // A TQ programmer whose project reads back otherwise is given it
        // again before the step; the LINK probe powers the chip down again
        // when the first try fails.
        road.notes.insert(downloaded.begin(), downloaded.end());
        road.notes.insert("Power downing, please wait...");
        // A refreshed option page that could not be written back.
        road.leftBehind = {"Write OPTION0 Fail!"};
        matrix_.drive(road);
        const auto& plants = matrix_.plantTallies();
        // The refresh walks what its plants change: a page told not back
        // (the programmer pulled from the erase on) and a page to keep.
        const bool refreshes = operation.chip == Chip::ProgrammedRefreshing && (!tq || operation.code == kOpRead);
        if (refreshes) {
            for (const auto p : {fault_matrix::Plant::LeftBehindFirst, fault_matrix::Plant::KeptChanged}) {
                int changed = 0;
                if (plants.count(p))
                    for (const auto& [trouble, tally] : plants.at(p)) changed += tally.changed;
                EXPECT_GT(changed, 0) << fault_matrix::plantName(p);
            }
        }
    }

    std::vector<uint8_t> readBuffer_ = std::vector<uint8_t>(kReadBufferSize);
    RecordingOperationEvents events_{&window_};
    fault_matrix::FaultMatrix matrix_{fault_matrix::watch(log_, window_)};
};

TEST_P(FlashFaultMatrixTest, Operation) { drive(GetParam().tq, GetParam().operation); }

std::vector<MatrixCase> everyCase() {
    std::vector<MatrixCase> cases;
    for (const bool tq : {false, true})
        for (const OperationCase& operation : kOperations) cases.push_back({tq, operation});
    return cases;
}

std::string caseName(const ::testing::TestParamInfo<MatrixCase>& info) {
    std::string name = info.param.tq ? "Tq_" : "Link_";
    for (const char* c = info.param.operation.name; *c; ++c)
        if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
        else if (name.back() != '_') name += '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryRoad, FlashFaultMatrixTest, ::testing::ValuesIn(everyCase()), caseName);

}  // namespace
