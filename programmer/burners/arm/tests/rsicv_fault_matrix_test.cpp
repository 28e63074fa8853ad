// Every RISC-V operation the window offers on both programmers, through the
// fault matrix, against the simulated loader behind the programmer's bridge.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/burners/arm/rsicv_burner.h"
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
// Each matrix is dealt into this many parts, one test each, for ctest's shards.
constexpr int kParts = 4;

class RsicvFaultMatrixTest : public ::testing::TestWithParam<int> {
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
    }

    void drive(bool tq) {
        const auto kind = tq ? sim::ProgrammerKind::Tq : sim::ProgrammerKind::Link;
        auto programmer = std::make_shared<sim::SimulatedProgrammer>(kind, "P1", &ui_.matrix.clock);
        auto bridge = std::make_shared<sim::RsicvBridgeHandler>();
        programmer->addHandler(bridge);
        corvix::ScopedBackend backend{corvix::makeSimulatedBackend(programmer)};

        burner_ = std::make_unique<CRsicvBurner>(*profile_);
        burner_->m_language = 1033;
        burner_->Attach(&ui_.window, "TZR3201", DeviceSelection::fromIndex(tq ? 1 : 0));
        ASSERT_TRUE(burner_->LoadConfig(QUENLOR_DEV_DIR, true)) << ui_.log.history;
        std::string image(0x1800, '\0');
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + 3);
        ASSERT_TRUE(writeFileAtomically(dir_.path() + "/image.bin", image));
        ASSERT_EQ(burner_->LoadCode(dir_.path() + "/image.bin"), LoadResult::Loaded) << ui_.log.history;

        const auto run = [&](uint8_t code) { return ui_.run(*burner_, code); };
        // The read starts from a chip a clean automatic run programmed.
        ASSERT_TRUE(run(kOpAutomatic)) << ui_.log.history;
        const sim::SparseMemory programmed = bridge->loader().store();

        fault_matrix::Road road;
        road.name = tq ? "RISC-V TQ" : "RISC-V LINK";
        road.programmer = programmer;
        const auto fresh = [&] { bridge->loader().newChip(); };
        road.operations = {{"programmer U_ID", kOpUid, fresh}, {"read", kOpRead, [&] {
                                                                    bridge->loader().newChip();
                                                                    bridge->loader().store() = programmed;
                                                                }}};
        // Download on the stand-alone programmer; the Program button and the
        // test on the LINK probe.
        if (tq) {
            road.operations.push_back({"download", kDownload, fresh});
        } else {
            road.operations.push_back({"automatic", kOpAutomatic, fresh});
            road.operations.push_back({"test", kOpTest, fresh});
        }
        road.reset = [&] {
            programmer->chip().present = true;
            programmer->projectMemory().erase();
            programmer->informationMemory().erase();
        };
        road.state = [&] {
            using fault_matrix::bytesOf;
            return State{bytesOf(bridge->loader().store(), kFlashBase, kFlashSize),
                         bytesOf(programmer->projectMemory(), 0, kProjectSpan),
                         bytesOf(programmer->informationMemory(), 0, 0x400)};
        };
        road.removeChip = [&] { programmer->chip().present = false; };
        road.run = run;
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
        ui_.matrix.drive(road, {GetParam(), kParts});
        burner_->WaitViewIdle();
        burner_.reset();
    }

    ScopedTempDir dir_;
    std::unique_ptr<ProfileStore> profile_;
    fault_matrix::MatrixWindow ui_;
    ScopedFakeSettingsDialogs dialogs_;
    std::unique_ptr<CRsicvBurner> burner_;
};

TEST_P(RsicvFaultMatrixTest, OverTheLinkProbe) { drive(false); }
TEST_P(RsicvFaultMatrixTest, OverTheStandAloneProgrammer) { drive(true); }

INSTANTIATE_TEST_SUITE_P(Part, RsicvFaultMatrixTest, ::testing::Range(0, kParts),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param + 1); });

}  // namespace
