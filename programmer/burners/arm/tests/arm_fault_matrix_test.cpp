// Every ARM operation the window offers on the LINK probe, through the fault
// matrix, against the simulated ARM chip; and the programmer's firmware update.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/burners/arm/arm_burner.h"
#include "programmer/burners/arm/testing/arm_link_test.h"
#include "programmer/core/testing/fake_settings_dialogs.h"
#include "programmer/core/testing/fault_matrix.h"
#include "protocol/corvix_protocol.h"
#include "sim/programmer/arm_target.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"
#include "sim/programmer/tq_area_handler.h"

using namespace quenlor;
using fault_matrix::kDownload;
using fault_matrix::State;

namespace {

constexpr uint64_t kCodeStart = 0x08000000;
constexpr uint64_t kCodeSize = 0x10000;
constexpr uint64_t kOptionStart = 0x1FFFF800;
constexpr uint64_t kOptionSize = 16;
// What the download writes of the programmer's memory.
constexpr uint32_t kProjectSpan = 0x30000;
// Each matrix is dealt into this many parts, one test each, for ctest's shards.
constexpr int kParts = 4;

class ArmFaultMatrixTest : public ArmLinkTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        ArmLinkTest::SetUp();
        ui_.window.sizeText = "0x400";
        ui_.window.addressText = "0x08000000";
    }

    State state() const {
        using fault_matrix::bytesOf;
        return {bytesOf(programmer_->chip().memory, kCodeStart, kCodeSize),
                bytesOf(programmer_->chip().memory, kOptionStart, kOptionSize),
                bytesOf(programmer_->projectMemory(), 0, kProjectSpan),
                bytesOf(programmer_->informationMemory(), 0, programmer_->informationMemory().size())};
    }
};

TEST_P(ArmFaultMatrixTest, OverTheLinkProbe) {
    burner_ = loadedBurner();
    const auto run = [&](uint8_t code) { return ui_.run(*burner_, code); };
    // Cases start from a programmed chip, the way a clean automatic run leaves it.
    ASSERT_TRUE(run(kOpAutomatic)) << ui_.log.history;
    const sim::SparseMemory programmed = programmer_->chip().memory;

    const auto start = [&](bool blank) {
        return [&, blank] {
            programmer_->chip().memory = programmed;
            if (blank) programmer_->chip().memory.erase(kCodeStart, kCodeSize);
        };
    };
    fault_matrix::Road road;
    road.name = "ARM LINK";
    road.programmer = programmer_;
    road.operations = {
        {"erase", kOpErase, start(false)},
        {"blank check", kOpBlank, start(true)},
        {"program", kOpProgram, start(true)},
        {"read", kOpRead, start(false)},
        {"read option bytes", kOpReadOption, start(false)},
        {"automatic", kOpAutomatic, start(false)},
        {"download", kDownload, start(false)},
        {"programmer U_ID", kOpUid, start(false)},
    };
    road.reset = [&] {
        programmer_->chip().present = true;
        programmer_->projectMemory().erase();
        programmer_->informationMemory().erase();
    };
    road.state = [&] { return state(); };
    road.removeChip = [&] { programmer_->chip().present = false; };
    road.run = run;
    // Every request of the chip link carries the service prefix; the service tells them apart.
    road.command = [](const sim::Message& m) {
        namespace proto = corvix::protocol;
        return m[0] == proto::kServicePrefix ? uint32_t{m[0]} << 8 | m[proto::kReqService] : uint32_t{m[0]};
    };
    ui_.matrix.drive(road, {GetParam(), kParts});
}

// The menu's firmware update of the LINK probe, through the same matrix: the
// boot loader's own commands take the troubles.
TEST_P(ArmFaultMatrixTest, FirmwareUpdateOfTheLinkProbe) {
    burner_ = loadedBurner();
    const std::string folder = dir_.path() + "/firmware";
    ASSERT_TRUE(makeDirectories(folder));
    std::string image(1000, '\0');
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + 1);
    ASSERT_TRUE(writeFileAtomically(joinPath(folder, "LINK.bin"), image));
    ui_.firmwareFolder = folder;
    ui_.applicationBack = [&] {
        return programmer_->plugged() && programmer_->mode() == sim::FirmwareMode::Application;
    };
    // The port list follows the programmer while the update waits.
    ui_.window.port.SetDevice(burner_->m_device);
    ui_.matrix.clock.onPause = [&] { ui_.window.port.Refresh(false); };

    fault_matrix::Road road;
    road.name = "firmware update, LINK";
    road.programmer = programmer_;
    road.operations = {{"update firmware", fault_matrix::kFirmwareUpdate}};
    road.reset = [&] {
        programmer_->setMode(sim::FirmwareMode::Application);
        programmer_->iapVersion = "LINK_IAP V2.0";
        programmer_->firmwareMemory().erase();
        ui_.window.port.Refresh(false);
    };
    road.state = [&] {
        return State{fault_matrix::bytesOf(programmer_->firmwareMemory(), 0, programmer_->firmwareMemory().size())};
    };
    road.run = [&](uint8_t code) { return ui_.run(*burner_, code); };
    // The boot loader's read-back and version replies are data and text,
    // with no acknowledge to judge: the comparison or the text says more.
    road.unjudged = [](uint32_t command) { return command == 'G' || command == 0x04 || command == 0x05; };
    ui_.matrix.drive(road, {GetParam(), kParts});
    ui_.matrix.clock.onPause = {};
}

INSTANTIATE_TEST_SUITE_P(Part, ArmFaultMatrixTest, ::testing::Range(0, kParts),
                         [](const ::testing::TestParamInfo<int>& info) { return std::to_string(info.param + 1); });

}  // namespace
