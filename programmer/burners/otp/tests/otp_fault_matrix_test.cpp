// Every OTP and MTP operation the window offers, on both programmers,
// through the fault matrix: the job downloads, the automatic burn and the
// read-back of the chip in the socket.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/burners/otp/mtp_burner.h"
#include "programmer/burners/otp/otp_burner.h"
#include "programmer/burners/otp/otp_views.h"
#include "programmer/core/testing/fake_settings_dialogs.h"
#include "programmer/core/testing/fault_matrix.h"
#include "sim/programmer/otp_packet_handler.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"

using namespace quenlor;
using fault_matrix::kDownload;
using fault_matrix::State;

namespace {

// The chip's words (options included) and the job's part of the
// programmer's memories.
constexpr size_t kChipBytes = 0x10000;
constexpr size_t kJobSpan = 0x20000;
constexpr size_t kFlagSpan = 0x400;

class PacketFaultMatrixTest : public ::testing::Test {
protected:
    void SetUp() override { profile_ = std::make_unique<ProfileStore>(kCompanyKey, "vx-programmer", dir_.path()); }
    void TearDown() override { burner_.reset(); }

    void drive(bool mtp, bool tq) {
        const auto kind = tq ? sim::ProgrammerKind::Tq : sim::ProgrammerKind::Link;
        auto programmer = std::make_shared<sim::SimulatedProgrammer>(kind, "P1", &ui_.matrix.clock);
        auto handler = std::make_shared<sim::OtpPacketHandler>();
        programmer->addHandler(handler);
        corvix::ScopedBackend backend{corvix::makeSimulatedBackend(programmer)};

        if (mtp) burner_ = std::make_unique<CMtpBurner>(*profile_);
        else burner_ = std::make_unique<COtpBurner>(*profile_);
        burner_->m_language = 1033;
        burner_->Attach(&ui_.window, mtp ? "VX18M1620" : "VX16P508", DeviceSelection::fromIndex(tq ? 1 : 0));
        ASSERT_TRUE(burner_->LoadConfig(QUENLOR_DEV_DIR, true)) << ui_.log.history;
        // A short program keeps each job small.
        constexpr uint16_t kWords = 48;
        burner_->Head().head.codeSize.set(kWords);
        for (uint16_t i = 0; i < kWords; ++i) burner_->CodeImage()[i] = static_cast<uint16_t>((0x0100 + i * 5) & 0x3FFF);
        // The window offers the read-back in service mode.
        burner_->SetModeValue(kModeService);
        // The OTP chip powers up with the device file's bytes; the MTP read
        // sends its feature block instead.
        handler->setSocketChip(mtp ? std::nullopt : std::optional(burner_->PowerOnBytes()), 1);
        sim::OtpBurnBehaviour burn;
        burn.emptyPolls = 1;
        handler->setBurnBehaviour(burn);

        const auto run = [&](uint8_t code) { return ui_.run(*burner_, code); };
        // Read-back cases start from a chip a clean automatic run burned
        // (on a stand-alone programmer, its start key).
        ASSERT_TRUE(run(kOpAutomatic)) << ui_.log.history;
        if (tq) {
            ASSERT_EQ(handler->pressStartKey(*programmer), std::optional<uint8_t>(0));
        }
        const sim::SparseMemory burned = programmer->chip().memory;

        fault_matrix::Road road;
        road.name = std::string(mtp ? "MTP " : "OTP ") + (tq ? "TQ" : "LINK");
        road.programmer = programmer;
        const auto blank = [&] { programmer->chip().memory.eraseAll(); };
        road.operations = {{"download", kDownload, blank},
                           {"programmer U_ID", kOpUid, blank},
                           {"read", kOpRead, [&] { programmer->chip().memory = burned; }}};
        // The Program button needs the LINK probe.
        if (!tq) road.operations.push_back({"automatic", kOpAutomatic, blank});
        road.reset = [&] {
            programmer->chip().present = true;
            programmer->projectMemory().erase();
            programmer->informationMemory().erase();
        };
        road.state = [&] {
            using fault_matrix::bytesOf;
            return State{bytesOf(programmer->chip().memory, 0, kChipBytes),
                         bytesOf(programmer->projectMemory(), 0, kJobSpan),
                         bytesOf(programmer->informationMemory(), 0, kFlagSpan)};
        };
        road.removeChip = [&] { programmer->chip().present = false; };
        road.run = run;
        // Reads of memory and the firmware's version come back as data, with no acknowledge.
        road.unjudged = [](uint32_t command) {
            return command == 'G' || command == 0x13 || command == 0x15 || command == 0x16 || command == 0x17;
        };
        // The programmer's version as it answered, before each job and read.
        const std::string version = otpViewTexts().text(IDS_OTP_FIRMWARE_VERSION, 1033);
        road.echoes.push_back(version.substr(0, version.find("%s")));
        ui_.matrix.drive(road);
        burner_.reset();
    }

    ScopedTempDir dir_;
    std::unique_ptr<ProfileStore> profile_;
    fault_matrix::MatrixWindow ui_;
    ScopedFakeSettingsDialogs dialogs_;
    std::unique_ptr<COtpBurner> burner_;
};

TEST_F(PacketFaultMatrixTest, OtpOverTheLinkProbe) { drive(false, false); }
TEST_F(PacketFaultMatrixTest, OtpOverTheStandAloneProgrammer) { drive(false, true); }
TEST_F(PacketFaultMatrixTest, MtpOverTheLinkProbe) { drive(true, false); }
TEST_F(PacketFaultMatrixTest, MtpOverTheStandAloneProgrammer) { drive(true, true); }

}  // namespace
