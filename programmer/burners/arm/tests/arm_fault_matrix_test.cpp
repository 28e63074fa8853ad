// Every ARM operation the window offers on the LINK probe, through the fault
// matrix, against the simulated ARM chip; the download at every request from
// the erase on, for the programmer's limit records; and the programmer's
// firmware update.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/burners/arm/arm_burner.h"
#include "programmer/burners/arm/testing/arm_link_test.h"
#include "programmer/burners/arm/testing/limit_records.h"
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

class ArmFaultMatrixTest : public ArmLinkTest {
protected:
    void SetUp() override {
        ArmLinkTest::SetUp();
        ui_.window.sizeText = "0x400";
        ui_.window.addressText = "0x08000000";
    }

    using Watched = limit_records::WatchedBurner<CArmBurner>;

    // The burner, its project limited, over a programmer holding other
    // files' limit records.
    Watched& watchedBurner() {
        auto burner = loadedBurner<Watched>();
        Watched& watched = *burner;
        limit_records::limitProject(watched);
        programmer_->addHandler(eraseSeen_);
        burner_ = std::move(burner);
        return watched;
    }
    static bool isErase(const sim::Message& m) {
        namespace proto = corvix::protocol;
        return m[0] == proto::kServicePrefix && m[proto::kReqService] == static_cast<uint8_t>(proto::Service::EraseFlash);
    }
    // The download as the road runs it: from a programmed chip, over the
    // programmer's records, each run's put-backs watched afresh.
    fault_matrix::Operation download(Watched& watched, std::function<void()> chipStart) {
        return {"download", kDownload, [&watched, this, chipStart] {
                    chipStart();
                    limit_records::plantRecords(*programmer_);
                    watched.putBacks.clear();
                    eraseSeen_->seen = false;
                }};
    }
    void checkRecords(fault_matrix::Road& road, Watched& watched) {
        road.check = [this, &watched](const fault_matrix::RunFacts& run) {
            return limit_records::check(run, *programmer_, watched, eraseSeen_->seen);
        };
        road.alsoLeftBehind = limit_records::isAreaLine;
    }
    // The road of the download alone; with `walk`, the requests that take
    // each trouble.
    fault_matrix::Road downloadRoad(Watched& watched, const std::string& name) {
        fault_matrix::Road road;
        road.name = name;
        road.programmer = programmer_;
        road.operations = {download(watched, [] {})};
        road.reset = [&] {
            programmer_->chip().present = true;
            programmer_->projectMemory().erase();
            programmer_->informationMemory().erase();
        };
        road.state = [&] { return state(); };
        road.run = [&](uint8_t code) { return ui_.run(*burner_, code); };
        road.command = command;
        checkRecords(road, watched);
        return road;
    }
    // Every request of the chip link carries the service prefix; the service tells them apart.
    static uint32_t command(const sim::Message& m) {
        namespace proto = corvix::protocol;
        return m[0] == proto::kServicePrefix ? uint32_t{m[0]} << 8 | m[proto::kReqService] : uint32_t{m[0]};
    }

    std::shared_ptr<limit_records::EraseSeen> eraseSeen_ = std::make_shared<limit_records::EraseSeen>(isErase);

    State state() const {
        using fault_matrix::bytesOf;
        return {bytesOf(programmer_->chip().memory, kCodeStart, kCodeSize),
                bytesOf(programmer_->chip().memory, kOptionStart, kOptionSize),
                bytesOf(programmer_->projectMemory(), 0, kProjectSpan),
                bytesOf(programmer_->informationMemory(), 0, programmer_->informationMemory().size())};
    }
};

TEST_F(ArmFaultMatrixTest, OverTheLinkProbe) {
    Watched& watched = watchedBurner();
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
        download(watched, start(false)),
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
    road.command = command;
    checkRecords(road, watched);
    ui_.matrix.drive(road);
}

// The download with each trouble at every request from the erase to the
// end of the information block: the programmer's limit records stay whole
// wherever the programmer stays. Each share takes every kWalkShares-th
// request of that span, so that each sees every step of it.
class ArmDownloadWalkTest : public ArmFaultMatrixTest, public ::testing::WithParamInterface<int> {};

constexpr int kWalkShares = 16;

TEST_P(ArmDownloadWalkTest, KeepsTheProgrammersLimitRecords) {
    Watched& watched = watchedBurner();
    // A kilobyte of code: the records, the code and the information block
    // are all there, in fewer requests.
    watched.DeviceInfo().imageLength.set(0x400);
    const int share = GetParam();
    fault_matrix::Road road = downloadRoad(watched, "ARM LINK download, share " + std::to_string(share + 1) + "/" +
                                                        std::to_string(kWalkShares));
    road.share = true;
    // What the download writes with a kilobyte of code, for the runs that
    // pass; the rest the programmer's own erase clears.
    road.reset = [this] {
        programmer_->projectMemory().erase(0, 0x20400);
        programmer_->informationMemory().erase(0, 0x100);
    };
    road.state = [this] {
        return State{fault_matrix::bytesOf(programmer_->projectMemory(), 0, 0x20400),
                     fault_matrix::bytesOf(programmer_->informationMemory(), 0, 0x100)};
    };
    road.operations.front().walk =
        limit_records::walkShare(isErase, [](const sim::Message& m) { return m[0] == 0xF2 && m[1] == 0xE4; }, share,
                                 kWalkShares);
    ui_.matrix.drive(road);
}

INSTANTIATE_TEST_SUITE_P(Shares, ArmDownloadWalkTest, ::testing::Range(0, kWalkShares));

// Each fault of the program the records' check is there for fails the
// download's matrix.
class ArmLimitPlantTest : public ArmFaultMatrixTest, public ::testing::WithParamInterface<limit_records::Plant> {};

TEST_P(ArmLimitPlantTest, FailsTheDownloadsMatrix) {
    Watched& watched = watchedBurner();
    watched.plant = GetParam();
    fault_matrix::Road road = downloadRoad(watched, "ARM LINK download, planted");
    EXPECT_TRUE(limit_records::catchesPlant(ui_.matrix, road)) << "no failure of the limit area";
}

INSTANTIATE_TEST_SUITE_P(Plants, ArmLimitPlantTest,
                         ::testing::Values(limit_records::Plant::NoPutBack, limit_records::Plant::StampsOnly),
                         limit_records::plantName);

// The menu's firmware update of the LINK probe, through the same matrix: the
// boot loader's own commands take the troubles.
TEST_F(ArmFaultMatrixTest, FirmwareUpdateOfTheLinkProbe) {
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
    ui_.matrix.drive(road);
    ui_.matrix.clock.onPause = {};
}

}  // namespace
