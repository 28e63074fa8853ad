// The firmware check before every operation, against the simulated programmer.
#include "programmer/core/firmware_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/profile_store.h"
#include "platform/temp_files.h"
#include "programmer/core/log_output.h"
#include "programmer/core/testing/fake_burner.h"
#include "programmer/core/testing/fake_main_window_services.h"
#include "programmer/core/testing/recording_operation_events.h"
#include "programmer/core/testing/run_as_window.h"
#include "programmer/core/testing/text_log_pane.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"

using namespace quenlor;
using sim::FirmwareMode;
using sim::ProgrammerKind;
using sim::SimulatedProgrammer;

// CheckFirmware reads the version of the programmer on the chosen device's port and compares it,
// case-sensitively, with the settings' list for that kind. It logs the reason when it refuses.
// When the version passes, it sends the burner's family with Choice, and it leaves the result
// light alone.
TEST(FirmwareCheck, VerdictsFromTheSettingsLists) {
    TextLogPane pane;
    CLogOutput::Instance().SetSink(&pane.sink);
    ScopedTempDir config;
    ProfileStore profile{kCompanyKey, "vx-programmer", config.path()};
    ManualClock clock;
    auto link = std::make_shared<SimulatedProgrammer>(ProgrammerKind::Link, "L1", &clock);
    auto tq = std::make_shared<SimulatedProgrammer>(ProgrammerKind::Tq, "T1", &clock);
    corvix::ScopedBackend backend{std::make_unique<corvix::SimulatedBackend>(
        std::vector<std::shared_ptr<SimulatedProgrammer>>{link, tq})};

    // Each case copies this base rule set and edits only its copy, so cases do not affect each
    // other.
    FirmwareRules shipped;
    shipped.checkVersion = true;
    shipped.tqVersions = {"TQ_V1.0.0"};
    shipped.linkVersions = {"LINK_V1.0.0", "LINK_V1.0.1"};

    struct Case {
        const char* what;
        const char* device;     // the user's choice
        ProgrammerKind answers; // the programmer that answers on that choice's port
        std::function<void(FirmwareRules&)> settings;
        std::function<void(SimulatedProgrammer&)> arrange;
        bool ok;
        const char* line;  // in the log; empty: nothing
        bool fail;         // the programmer is of the wrong kind
        int family;        // sent with Choice; -1 none
    } cases[] = {
        {"LINK accepted", "LINK", ProgrammerKind::Link, {}, {}, true, "", false, 2},
        {"second LINK entry", "LINK", ProgrammerKind::Link, {},
         [](SimulatedProgrammer& p) { p.firmwareVersion = "LINK_V1.0.1"; }, true, "", false, 2},
        {"TQ accepted", "TQ", ProgrammerKind::Tq, {}, {}, true, "", false, 2},
        {"case matters", "LINK", ProgrammerKind::Link, {},
         [](SimulatedProgrammer& p) { p.firmwareVersion = "link_V1.0.0 LINK"; }, false,
         "The firmware version does not match, please update the firmware\xE3\x80\x82" "current firmware "
         "version\xEF\xBC\x9Alink_V1.0.0 LINK",
         false, -1},
        {"TQ version only on the LINK list", "TQ", ProgrammerKind::Tq,
         [](FirmwareRules& s) { s.tqVersions = {"LINK_V1.0.0"}; s.linkVersions = {"TQ_V1.0.0"}; }, {}, false,
         "current firmware version\xEF\xBC\x9ATQ_V1.0.0", false, -1},
        {"empty list refuses all", "LINK", ProgrammerKind::Link, [](FirmwareRules& s) { s.linkVersions = {""}; }, {},
         false, "does not match", false, -1},
        {"check off takes any version", "LINK", ProgrammerKind::Link,
         [](FirmwareRules& s) { s.checkVersion = false; s.linkVersions = {}; },
         [](SimulatedProgrammer& p) { p.firmwareVersion = "LINK_V9"; }, true, "", false, 2},
        {"check off still wants the kind", "LINK", ProgrammerKind::Link,
         [](FirmwareRules& s) { s.checkVersion = false; },
         [](SimulatedProgrammer& p) { p.firmwareVersion = "TQ_V9"; }, false,
         "设备不匹配TQ_V9", true, -1},
        {"left in its boot loader", "LINK", ProgrammerKind::Link, {},
         [](SimulatedProgrammer& p) { p.setMode(FirmwareMode::BootLoader); }, false,
         "Please exit the lower computer from the firmware update state", false, -1},
        {"family refused", "LINK", ProgrammerKind::Link, {},
         [](SimulatedProgrammer& p) {
             // A scripted WrongAck on messages starting with Choice makes the programmer refuse
             // the family, although family 2 was still sent.
             p.scriptFault({sim::FaultKind::WrongAck, 1,
                            [](const sim::Message& m) { return std::memcmp(m.data(), "Choice", 6) == 0; }});
         },
         false, "串口连接失败", false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both programmers are reset before each case to application mode, no faults, the version
        // of their kind and family 0xEE, so a case that sends no family leaves 0xEE.
        for (auto* p : {link.get(), tq.get()}) {
            p->setMode(FirmwareMode::Application);
            p->clearFaults();
            p->firmwareVersion = p->kind() == ProgrammerKind::Link ? "LINK_V1.0.0" : "TQ_V1.0.0";
            p->setFamily(0xEE);
        }
        SimulatedProgrammer& answering = c.answers == ProgrammerKind::Link ? *link : *tq;
        if (c.arrange) c.arrange(answering);
        FirmwareRules settings = shipped;
        if (c.settings) c.settings(settings);

        FakeMainWindowServices window;
        FakeBurner burner(profile, kBurnerArm);
        burner.m_pMainWnd = &window;
        // Device index 1 picks TQ and 0 picks LINK, and the port list is refreshed to that choice
        // before the check.
        burner.m_device = DeviceSelection::fromIndex(std::string(c.device) == "TQ" ? 1 : 0);
        window.port.SetDevice(burner.m_device);
        window.port.Refresh(false);
        // A stale line shows whether the check clears the log before it writes.
        pane.content = "old line";

        RecordingOperationEvents events{&window};
        EXPECT_EQ(CheckFirmware(burner, settings, events, 1033), c.ok);
        EXPECT_EQ(pane.content.find("old line"), std::string::npos);  // the log starts empty
        if (*c.line) {
            EXPECT_NE(pane.content.find(c.line), std::string::npos) << pane.content;
        } else {
            EXPECT_TRUE(pane.content.empty()) << pane.content;
        }
        // The light is the runner's: the check leaves it alone, and a run it
        // refuses (here: for a programmer of the wrong kind) lights FAIL once.
        EXPECT_TRUE(window.resultStates.empty());
        // Only the wrong-kind case runs a whole erase through OperationRunner, which must fail and
        // light FAIL exactly once.
        if (c.fail) {
            OperationContext context;
            context.firmware = settings;
            context.langId = 1033;
            EXPECT_FALSE(OperationRunner(burner, events, std::move(context)).RunOperation(kOpErase));
            EXPECT_EQ(window.resultStates, std::vector<unsigned>{kResultFail});
        }
        // A family of -1 in the table means none was sent, so the programmer still holds 0xEE.
        EXPECT_EQ(answering.family(), c.family < 0 ? 0xEE : c.family);
        if (c.ok) {
            EXPECT_TRUE(answering.isOpen());  // the worker closes it
        }
    }
    // The sink points at this test's local pane, so it is cleared before the pane goes out of
    // scope.
    CLogOutput::Instance().SetSink(nullptr);
}
