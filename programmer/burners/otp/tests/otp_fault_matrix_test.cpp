// Every OTP and MTP operation the window offers, on both programmers,
// through the fault matrix: the job downloads, the automatic burn and the
// read-back of the chip in the socket.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/burners/otp/mtp_burner.h"
#include "programmer/burners/otp/otp_burner.h"
#include "programmer/core/log_output.h"
#include "programmer/core/testing/fake_main_window_services.h"
#include "programmer/core/testing/fake_settings_dialogs.h"
#include "programmer/core/testing/fault_matrix.h"
#include "programmer/core/testing/recording_operation_events.h"
#include "programmer/core/testing/text_log_pane.h"
#include "sim/programmer/otp_packet_handler.h"
#include "sim/programmer/simulated_programmer.h"
#include "vendor/corvix/simulated_backend.h"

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
    void SetUp() override {
        setProcessClockForTesting(&matrix_.clock);
        CLogOutput::Instance().SetPane(&log_);
        profile_ = std::make_unique<ProfileStore>(kCompanyKey, "vx-programmer", dir_.path());
    }
    void TearDown() override {
        burner_.reset();
        CLogOutput::Instance().SetPane(nullptr);
        setProcessClockForTesting(nullptr);
    }

    void drive(bool mtp, bool tq) {
        const auto kind = tq ? sim::ProgrammerKind::Tq : sim::ProgrammerKind::Link;
        auto programmer = std::make_shared<sim::SimulatedProgrammer>(kind, "P1", &matrix_.clock);
        auto handler = std::make_shared<sim::OtpPacketHandler>();
        programmer->addHandler(handler);
        corvix::ScopedBackend backend{corvix::makeSimulatedBackend(programmer)};

        if (mtp) burner_ = std::make_unique<CMtpBurner>(*profile_);
        else burner_ = std::make_unique<COtpBurner>(*profile_);
        burner_->m_language = 1033;
        burner_->Attach(&window_, mtp ? "VX18M1620" : "VX16P508", DeviceSelection::fromIndex(tq ? 1 : 0));
        ASSERT_TRUE(burner_->LoadConfig(QUENLOR_DEV_DIR, true)) << log_.history;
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

        const auto run = [&](uint8_t code) {
            return fault_matrix::runAsTheWindow(*burner_, events_, code, readBuffer_);
        };
        // Read-back cases start from a chip a clean automatic run burned
        // (on a stand-alone programmer, its start key).
        ASSERT_TRUE(run(kOpAutomatic)) << log_.history;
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
            State s(3);
            s[0].resize(kChipBytes);
            programmer->chip().memory.read(0, s[0]);
            s[1].resize(kJobSpan);
            programmer->projectMemory().read(0, s[1]);
            s[2].resize(kFlagSpan);
            programmer->informationMemory().read(0, s[2]);
            return s;
        };
        road.removeChip = [&] { programmer->chip().present = false; };
        road.run = run;
        matrix_.drive(road);
        burner_.reset();
    }

    ScopedTempDir dir_;
    std::unique_ptr<ProfileStore> profile_;
    TextLogPane log_;
    FakeMainWindowServices window_;
    ScopedFakeSettingsDialogs dialogs_;
    RecordingOperationEvents events_{&window_};
    std::vector<uint8_t> readBuffer_ = std::vector<uint8_t>(kReadBufferSize);
    fault_matrix::FaultMatrix matrix_{{[this] { return log_.history; },
                                       [this] {
                                           log_.history.clear();
                                           log_.content.clear();
                                           window_.resultStates.clear();
                                       },
                                       [this] { return window_.resultStates; }}};
    std::unique_ptr<COtpBurner> burner_;
};

TEST_F(PacketFaultMatrixTest, OtpOverTheLinkProbe) { drive(false, false); }
TEST_F(PacketFaultMatrixTest, OtpOverTheStandAloneProgrammer) { drive(false, true); }
TEST_F(PacketFaultMatrixTest, MtpOverTheLinkProbe) { drive(true, false); }
TEST_F(PacketFaultMatrixTest, MtpOverTheStandAloneProgrammer) { drive(true, true); }

}  // namespace
