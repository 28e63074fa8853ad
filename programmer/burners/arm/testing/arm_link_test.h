#pragma once
// The ground of the ARM runs against the simulated LINK probe: the probe
// with its ARM chip and the programmer's own areas, on the matrix's virtual
// time, the window the runs report to, and the burner.
#include <gtest/gtest.h>

#include <memory>

#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/burners/arm/arm_burner.h"
#include "programmer/core/testing/fake_settings_dialogs.h"
#include "programmer/core/testing/fault_matrix.h"
#include "sim/programmer/arm_target.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"
#include "sim/programmer/tq_area_handler.h"

namespace quenlor {

class ArmLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        setExecutableDirForTesting(dir_.path());
        profile_ = std::make_unique<ProfileStore>(kCompanyKey, "vx-programmer", dir_.path() + "/config");
        programmer_->addHandler(std::make_shared<sim::TqAreaHandler>());
        programmer_->addHandler(target_);
    }
    void TearDown() override {
        burner_.reset();
        setExecutableDirForTesting("");
    }

    // TZ32F030C8 from the installed device folder, in English, with a 6 KB
    // image and option bytes, whole-chip erase and code program chosen.
    template <typename Burner = CArmBurner>
    std::unique_ptr<Burner> loadedBurner() {
        auto burner = std::make_unique<Burner>(*profile_);
        burner->m_language = 1033;
        burner->Attach(&ui_.window, "TZ32F030C8", DeviceSelection{});
        EXPECT_TRUE(burner->LoadConfig(QUENLOR_DEV_DIR, true));
        for (size_t i = 0; i < 0x1800; ++i) burner->CodeImage()[i] = static_cast<uint8_t>(i * 31 + 7);
        burner->DeviceInfo().imageLength.set(0x1800);
        burner->Config().areaFlags = 0x25;
        burner->Config().codeEraseMode = 2;
        return burner;
    }

    ScopedTempDir dir_;
    std::unique_ptr<ProfileStore> profile_;
    fault_matrix::MatrixWindow ui_;
    ScopedFakeSettingsDialogs dialogs_;
    std::shared_ptr<sim::SimulatedProgrammer> programmer_ =
        std::make_shared<sim::SimulatedProgrammer>(sim::ProgrammerKind::Link, "L1", &ui_.matrix.clock);
    corvix::ScopedBackend backend_{corvix::makeSimulatedBackend(programmer_)};
    std::shared_ptr<sim::ArmTarget> target_ = std::make_shared<sim::ArmTarget>();
    std::unique_ptr<CArmBurner> burner_;
};

}  // namespace quenlor
