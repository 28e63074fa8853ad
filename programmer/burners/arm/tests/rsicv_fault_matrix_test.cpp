// Every RISC-V operation the window offers on both programmers, through the
// fault matrix, against the simulated loader behind the programmer's bridge;
// and the download at every request from the erase on, for the programmer's
// limit records.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/burners/arm/rsicv_burner.h"
#include "programmer/burners/arm/testing/limit_records.h"
#include "programmer/core/port.h"
#include "programmer/core/testing/fake_settings_dialogs.h"
#include "programmer/core/testing/fault_matrix.h"
#include "protocol/rsicv_frame.h"
#include "sim/programmer/rsicv_bridge_handler.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"

using namespace quenlor;
using fault_matrix::kDownload;
using fault_matrix::State;

namespace {

constexpr uint32_t kFlashBase = 0x10000000;
constexpr size_t kFlashSize = 0x10000;
// The project the download writes: configuration, information and the image.
constexpr size_t kProjectSpan = 0x120000;

class RsicvFaultMatrixTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_bSerialLink = false;
        profile_ = std::make_unique<ProfileStore>(kCompanyKey, "vx-programmer", dir_.path() + "/config");
        ui_.window.sizeText = "0x400";
        ui_.window.addressText = "0x10000000";
    }
    void TearDown() override {
        if (burner_) burner_->WaitViewIdle();
        burner_.reset();
        backend_.reset();
    }

    using Watched = limit_records::WatchedBurner<CRsicvBurner>;

    // The programmer with the loader behind its bridge, and the burner with
    // a 6 KB image, its project limited.
    void setUp(bool tq, uint32_t imageLength = 0x1800) {
        const auto kind = tq ? sim::ProgrammerKind::Tq : sim::ProgrammerKind::Link;
        programmer_ = std::make_shared<sim::SimulatedProgrammer>(kind, "P1", &ui_.matrix.clock);
        bridge_ = std::make_shared<sim::RsicvBridgeHandler>();
        programmer_->addHandler(bridge_);
        programmer_->addHandler(eraseSeen_);
        backend_.emplace(corvix::makeSimulatedBackend(programmer_));

        auto burner = std::make_unique<Watched>(*profile_);
        watched_ = burner.get();
        burner_ = std::move(burner);
        burner_->m_language = 1033;
        burner_->Attach(&ui_.window, "TZR3201", DeviceSelection::fromIndex(tq ? 1 : 0));
        ASSERT_TRUE(burner_->LoadConfig(QUENLOR_DEV_DIR, true)) << ui_.log.history;
        std::string image(imageLength, '\0');
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + 3);
        ASSERT_TRUE(writeFileAtomically(dir_.path() + "/image.bin", image));
        ASSERT_EQ(burner_->LoadCode(dir_.path() + "/image.bin"), LoadResult::Loaded) << ui_.log.history;
        limit_records::limitProject(*burner_);
    }

    static bool isErase(const sim::Message& m) { return m[0] == 0xFE && m[63] == 0; }

    // The road's ground: its resets, state, run and commands.
    fault_matrix::Road road(const std::string& name) {
        fault_matrix::Road road;
        road.name = name;
        road.programmer = programmer_;
        road.reset = [this] {
            programmer_->chip().present = true;
            programmer_->projectMemory().erase();
            programmer_->informationMemory().erase();
        };
        road.state = [this] {
            using fault_matrix::bytesOf;
            return State{bytesOf(bridge_->loader().store(), kFlashBase, kFlashSize),
                         bytesOf(programmer_->projectMemory(), 0, kProjectSpan),
                         bytesOf(programmer_->informationMemory(), 0, 0x400)};
        };
        road.run = [this](uint8_t code) { return ui_.run(*burner_, code); };
        // Reports for the chip's UART carry their length in the last byte;
        // a frame's first report names its command.
        road.command = [](const sim::Message& m) {
            if (m[63] == 0) return uint32_t{m[0]};
            return m[4] == rsicv::kMarker ? 0x1000u | m[5] : 0x10FFu;
        };
        // The loader's frames come through the bridge; the rest is the programmer's.
        road.framed = [](uint32_t command) { return (command & 0xF000) == 0x1000; };
        // Pieces after a frame's first, and the chip's checksum program, whose reply is its own.
        road.unjudged = [](uint32_t command) { return command == 'G' || command == 0x10FF; };
        road.check = [this](const fault_matrix::RunFacts& run) {
            return limit_records::check(run, *programmer_, *watched_, eraseSeen_->seen);
        };
        road.alsoLeftBehind = limit_records::isAreaLine;
        return road;
    }

    // The download over a programmer holding other files' limit records,
    // each run's put-backs watched afresh.
    fault_matrix::Operation download() {
        return {"download", kDownload, [this] {
                    bridge_->loader().newChip();
                    limit_records::plantRecords(*programmer_);
                    watched_->putBacks.clear();
                    eraseSeen_->seen = false;
                }};
    }

    void drive(bool tq) {
        setUp(tq);
        const auto run = [&](uint8_t code) { return ui_.run(*burner_, code); };
        // The read starts from a chip a clean automatic run programmed.
        ASSERT_TRUE(run(kOpAutomatic)) << ui_.log.history;
        const sim::SparseMemory programmed = bridge_->loader().store();

        fault_matrix::Road road = this->road(tq ? "RISC-V TQ" : "RISC-V LINK");
        const auto fresh = [&] { bridge_->loader().newChip(); };
        road.operations = {{"programmer U_ID", kOpUid, fresh}, {"read", kOpRead, [&] {
                                                                    bridge_->loader().newChip();
                                                                    bridge_->loader().store() = programmed;
                                                                }}};
        // Download on the stand-alone programmer; the Program button and the
        // test on the LINK probe.
        if (tq) {
            road.operations.push_back(download());
        } else {
            road.operations.push_back({"automatic", kOpAutomatic, fresh});
            road.operations.push_back({"test", kOpTest, fresh});
        }
        road.removeChip = [&] { programmer_->chip().present = false; };
        ui_.matrix.drive(road);
    }

    ScopedTempDir dir_;
    std::unique_ptr<ProfileStore> profile_;
    fault_matrix::MatrixWindow ui_;
    ScopedFakeSettingsDialogs dialogs_;
    std::shared_ptr<sim::SimulatedProgrammer> programmer_;
    std::shared_ptr<sim::RsicvBridgeHandler> bridge_;
    std::optional<corvix::ScopedBackend> backend_;
    std::unique_ptr<CRsicvBurner> burner_;
    Watched* watched_ = nullptr;
    std::shared_ptr<limit_records::EraseSeen> eraseSeen_ = std::make_shared<limit_records::EraseSeen>(isErase);
};

TEST_F(RsicvFaultMatrixTest, OverTheLinkProbe) { drive(false); }
TEST_F(RsicvFaultMatrixTest, OverTheStandAloneProgrammer) { drive(true); }

// The download with each trouble at every request from the erase to the
// end of the information block: the programmer's limit records stay whole
// wherever the programmer stays. Each share takes every kWalkShares-th
// request of that span, so that each sees every step of it.
class RsicvDownloadWalkTest : public RsicvFaultMatrixTest, public ::testing::WithParamInterface<int> {};

constexpr int kWalkShares = 24;

TEST_P(RsicvDownloadWalkTest, KeepsTheProgrammersLimitRecords) {
    // A kilobyte of code: every block is there, in fewer requests.
    setUp(true, 0x400);
    const int share = GetParam();
    fault_matrix::Road road =
        this->road("RISC-V TQ download, share " + std::to_string(share + 1) + "/" + std::to_string(kWalkShares));
    road.operations = {download()};
    road.share = true;
    // What the download writes with a kilobyte of code, for the runs that pass.
    road.state = [this] {
        return State{fault_matrix::bytesOf(programmer_->projectMemory(), 0, 0x20400),
                     fault_matrix::bytesOf(programmer_->informationMemory(), 0, 0x100)};
    };
    road.operations.front().walk =
        limit_records::walkShare(isErase, [](const sim::Message& m) { return m[0] == 0xE4 && m[63] == 0; }, share,
                                 kWalkShares);
    ui_.matrix.drive(road);
}

INSTANTIATE_TEST_SUITE_P(Shares, RsicvDownloadWalkTest, ::testing::Range(0, kWalkShares));

// Each fault of the program the records' check is there for fails the
// download's matrix.
class RsicvLimitPlantTest : public RsicvFaultMatrixTest,
                            public ::testing::WithParamInterface<limit_records::Plant> {};

TEST_P(RsicvLimitPlantTest, FailsTheDownloadsMatrix) {
    setUp(true, 0x400);
    watched_->plant = GetParam();
    fault_matrix::Road road = this->road("RISC-V TQ download, planted");
    road.operations = {download()};
    EXPECT_TRUE(limit_records::catchesPlant(ui_.matrix, road)) << "no failure of the limit area";
}

INSTANTIATE_TEST_SUITE_P(Plants, RsicvLimitPlantTest,
                         ::testing::Values(limit_records::Plant::NoPutBack, limit_records::Plant::StampsOnly),
                         limit_records::plantName);

}  // namespace
