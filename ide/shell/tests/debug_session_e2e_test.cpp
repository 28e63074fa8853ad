// The debug session through the real frame with QUENLOR_SIMULATE=1: F7 builds
// a C project with the stand-in tool chain, reads its debug information and
// downloads to the simulated emulator; Stop, Reset, Download and Clear Memory
// against the same emulator; the session's failures as the user sees them.
#include <QCoreApplication>
#include <QProgressBar>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "emulink/ice_link.h"
#include "emulink/ice_port_link.h"
#include "emulink/simulated_emulator.h"
#include "gui/output_wnd.h"
#include "gui/testing/output_lines.h"
#include "gui/work_control_bar.h"
#include "ide/build/library_container.h"
#include "ide/model/tests/test_support.h"
#include "ide/shell/ide_app.h"
#include "ide/shell/main_frame.h"
#include "platform/intel_hex.h"
#include "platform/profile_store.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/testing/scoped_env.h"
#include "sim/emulator/emulator_sim.h"

namespace quenlor::ide::test {
namespace {

constexpr const char* kSource = "char ticks;\nint total = 5;\nvoid main(void)\n{\n    ticks++;\n}\n";
constexpr uint16_t kPcRegister = 0x8002;

std::vector<uint8_t> opcodes(const std::vector<sim::JournalEntry>& journal) {
    std::vector<uint8_t> out;
    for (const auto& e : journal) out.push_back(e.bytes.size() > 1 ? e.bytes[1] : 0);
    return out;
}

class DebugSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.valid());
        install = joinPath(tmp.path(), "install");
        for (const char* relative : {"Device/QN14F02.dev", "Device/QN16M08.dev", "CIF/QN16M08.cif"})
            writeText(joinPath(install, relative), readText(joinPath(QUENLOR_BIN_DIR, relative)));
        const std::string bin = joinPath(install, "simulation/picc_compiler/bin");
        ASSERT_TRUE(makeDirectories(bin));
        std::filesystem::copy_file(VXPICC_STAND_IN, joinPath(bin, "vxpicc"));
        writeText(joinPath(tmp.path(), "library.key"), "00112233445566778899AABBCCDDEEFF\n");
        keys = std::make_unique<LibraryKeyService>(joinPath(tmp.path(), "library.key"));
        setLibraryKeysForTesting(keys.get());
        setExecutableDirForTesting(install);
        work = joinPath(tmp.path(), "work");
        writeText(joinPath(work, "main.c"), kSource);
        writeText(joinPath(work, "boot.asm"), "start:\n  goto start\n");

        emulator->setUsbAttached(true);
        emulator->clearFaults();
        // As a fresh emulator: the session's version request sets the code word width.
        emulator->setLocationWidth(1);
        emulator->setPcRegisterAddress(kPcRegister);
        emulator->setPc(0x0155);
        emulator->clearJournal();
        powersBefore = emulator->mcuPowerHistory().size();
    }
    void TearDown() override {
        if (app && app->mainFrame()) app->mainFrame()->hide();
        app.reset();
        emulink::theUsbApp.reset();
        emulator->clearFaults();
        setExecutableDirForTesting({});
        setLibraryKeysForTesting(nullptr);
    }
    void start(int port) {
        app = std::make_unique<CIDEApp>(joinPath(tmp.path(), "config"));
        app->profile().writeInt("Settings", "UsbCom", port);
        ASSERT_TRUE(app->InitInstance({}));
    }
    CMainFrame& frame() { return *app->mainFrame(); }
    void open(const std::string& chip, const std::string& file = "main.c") {
        const std::string path = joinPath(work, chip + ".tzp");
        CProject project(app->projectSettings());
        project.projectPath = path;
        project.projectFolder = work;
        ASSERT_TRUE(project.SetDevice(chip));
        ASSERT_TRUE(project.AddFile(joinPath(work, file)));
        ASSERT_TRUE(project.Save(path));
        ASSERT_TRUE(frame().OpenProject(path));
    }
    std::vector<std::string> buildPage() { return gui::testing::outputLines(*frame().buildOutput()); }
    bool pageHas(const std::string& ending) {
        for (const std::string& line : buildPage())
            if (line.ends_with(ending)) return true;
        return false;
    }
    void command(unsigned id) {
        frame().UpdateCommandUI();
        ASSERT_TRUE(frame().Action(id)->isEnabled()) << id;
        frame().OnCommand(id);
    }
    // F7, the build and the download that follows it.
    void debug() {
        command(kCmdDebug);
        ASSERT_TRUE(waitUntil([&] { return frame().RunState() == kRunHalted || pageHas(" fail!") || pageHas(" fail"); },
                              60000));
    }
    std::vector<uint8_t> hexImage(const std::string& chip) {
        std::vector<uint8_t> image;
        intel_hex::read(readText(joinPath(work, chip + ".hex")), [&](uint32_t at, const intel_hex::Record& r, size_t) {
            if (image.size() < at + r.data.size()) image.resize(at + r.data.size());
            std::copy(r.data.begin(), r.data.end(), image.begin() + at);
            return true;
        });
        return image;
    }
    // Power bytes the emulator received during this test.
    std::vector<uint8_t> powers() const {
        const std::vector<uint8_t> all = emulator->mcuPowerHistory();
        return std::vector<uint8_t>(all.begin() + std::ptrdiff_t(powersBefore), all.end());
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& m : ui.fake.messages) out.push_back(m.text.toStdString());
        return out;
    }

    ScopedTempDir tmp;
    ScopedEnv simulate{"QUENLOR_SIMULATE", "1"};
    ScopedEnv dataHome{"XDG_DATA_HOME", joinPath(tmp.path(), "data")};
    ScopedFakeUiServices ui;
    std::shared_ptr<sim::EmulatorSim> emulator = emulink::simulatedEmulator();
    std::unique_ptr<LibraryKeyService> keys;
    std::string install, work;
    size_t powersBefore = 0;
    std::unique_ptr<CIDEApp> app;
};

TEST_F(DebugSessionTest, DebugBuildsDownloadsAndStopsOnAShippedDevice) {
    start(ICE_PORT_USB);
    open("QN14F02");
    debug();
    ASSERT_EQ(frame().RunState(), kRunHalted) << testing::PrintToString(buildPage()) << testing::PrintToString(texts());
    EXPECT_TRUE(texts().empty()) << testing::PrintToString(texts());
    // The session ends in a reset: the PC of group 0's first register is 0.
    EXPECT_EQ(emulator->pc(), 0);
    EXPECT_EQ(frame().PaneText(1), "Debug");
    EXPECT_EQ(frame().PaneText(5), "PC: 0000");
    const std::vector<std::string> page = buildPage();
    ASSERT_GE(page.size(), 3u);
    EXPECT_TRUE(page[page.size() - 3].ends_with(" GetDebugInfo...")) << page[page.size() - 3];
    EXPECT_TRUE(page[page.size() - 2].ends_with(" Downloading..."));
    EXPECT_TRUE(page.back().ends_with(" Download success"));
    EXPECT_FALSE(frame().progress()->isVisible());

    // The emulator holds the image, option words, password and CRC word.
    CProject& project = frame().project();
    const std::vector<uint8_t> image = hexImage("QN14F02");
    ASSERT_FALSE(image.empty());
    std::vector<uint8_t> masked = image;
    for (size_t i = 1; i < masked.size(); i += 2) masked[i] &= 0x3F;
    EXPECT_EQ(emulator->memory(0, masked.size()), masked);
    EXPECT_EQ(emulator->memory(0x2007, 2), (std::vector<uint8_t>{0xFF, 0x3F}));
    EXPECT_EQ(emulator->memory(0x7F0, 2), (std::vector<uint8_t>{0x3C, 0x5A}));
    EXPECT_EQ(emulator->memory(0x7FF, 2),
              (std::vector<uint8_t>{uint8_t(frame().codeCrc()), uint8_t(frame().codeCrc() >> 8)}));
    EXPECT_EQ(emulator->handshakeMode(), 1);
    EXPECT_EQ(powers(), (std::vector<uint8_t>{2, 2 | 8}));
    // The tables of the build, and no listing left in the clear.
    ASSERT_FALSE(project.lines.empty());
    EXPECT_TRUE(std::all_of(project.lines.begin(), project.lines.end(),
                            [](const LineAddrInfo& l) { return l.fileIndex == 0 && l.cLine > 0; }));
    ASSERT_EQ(project.symbols.size(), 2u);
    EXPECT_EQ(project.symbols[0].name, "ticks");
    EXPECT_FALSE(fileExists(joinPath(work, "QN14F02.lst")));

    // Reset from a running PC, then Stop.
    emulator->setPc(0x0042);
    command(kCmdReset);
    EXPECT_EQ(frame().PaneText(5), "PC: 0000");
    emulator->clearJournal();
    command(kCmdStopDebug);
    EXPECT_EQ(frame().RunState(), kRunEdit);
    EXPECT_EQ(frame().PaneText(1), "Edit");
    EXPECT_EQ(frame().PaneText(5), "");
    EXPECT_EQ(frame().PaneText(2), "QN14F02");
    EXPECT_EQ(frame().PaneText(3), "5.0V");
    // Not an MTP chip: no power-down.
    EXPECT_EQ(std::count(opcodes(emulator->journal()).begin(), opcodes(emulator->journal()).end(), sim::op::PowerDown),
              0);

    // Clear Memory zeroes the RAM, in requests of at most 60 data bytes.
    emulator->poke(0x8000, std::vector<uint8_t>(300, 0x5A));
    emulator->clearJournal();
    command(kCmdClearMemory);
    EXPECT_EQ(emulator->memory(0x8000, 256), std::vector<uint8_t>(256, 0));
    EXPECT_EQ(emulator->memory(0x8080, 2), (std::vector<uint8_t>{0x5A, 0x5A}));
    for (const auto& e : emulator->journal()) EXPECT_LE(e.bytes[4], 60);
    EXPECT_TRUE(texts().empty()) << testing::PrintToString(texts());

    // Download after an edit builds first, then downloads; the state stays.
    writeText(joinPath(work, "main.c"), std::string(kSource) + "void spare(void)\n{\n    total++;\n}\n");
    project.modified = true;
    command(kCmdDownload);
    ASSERT_TRUE(waitUntil([&] { return pageHas(" Download success") && !frame().IsBuilding(); }, 60000));
    EXPECT_EQ(frame().RunState(), kRunEdit);
    const std::vector<uint8_t> rebuilt = hexImage("QN14F02");
    EXPECT_GT(rebuilt.size(), image.size());
    EXPECT_EQ(emulator->memory(0, rebuilt.size())[rebuilt.size() - 2], rebuilt[rebuilt.size() - 2]);
    EXPECT_EQ(powers(), (std::vector<uint8_t>{2, 2 | 8, 2, 5, 2}));
}

TEST_F(DebugSessionTest, MtpSessionSendsTheChipInformationAndPowersDownAtStop) {
    start(ICE_PORT_USB);
    open("QN16M08");
    frame().project().powerSupply = 1;
    debug();
    ASSERT_EQ(frame().RunState(), kRunHalted) << testing::PrintToString(buildPage()) << testing::PrintToString(texts());
    EXPECT_EQ(emulator->handshakeMode(), 3);
    const std::string cif = readText(joinPath(install, "CIF/QN16M08.cif"));
    const std::vector<uint8_t> sent = emulator->chipInformation();
    ASSERT_GE(sent.size(), 32u);
    EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + 32),
              std::vector<uint8_t>(cif.begin(), cif.begin() + 32));
    EXPECT_EQ(powers(), (std::vector<uint8_t>{1, 1 | 8}));
    // Series 1: the symbol types come from the .sdb file.
    ASSERT_FALSE(frame().project().symbols.empty());
    EXPECT_EQ(frame().project().symbols[0].typeCode, 0x81);
    emulator->clearJournal();
    command(kCmdStopDebug);
    const std::vector<uint8_t> sentAtStop = opcodes(emulator->journal());
    EXPECT_NE(std::find(sentAtStop.begin(), sentAtStop.end(), sim::op::PowerDown), sentAtStop.end());
}

TEST_F(DebugSessionTest, FailedStartsLeaveTheEditStateAndSayWhy) {
    start(ICE_PORT_USB);
    open("QN14F02");
    struct Case {
        const char* name;
        sim::FaultSpec fault;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"silent version request", {sim::EmuFault::NoReply, sim::op::SetVer, 1}, {}},
        {"chip type read back wrong", {sim::EmuFault::WrongReadBack, sim::op::MemoryRead, 1},
         {"芯片连接失败(写入:0x0e02 读出:0x0e03)！"}},
        {"code refused", {sim::EmuFault::NoReply, sim::op::MemoryWrite, -1}, {"Write 0x0e02 to 0xEFF0 fail!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.fake.messages.clear();
        emulator->clearFaults();
        emulator->addFault(c.fault);
        emulator->clearJournal();
        debug();
        EXPECT_EQ(frame().RunState(), kRunEdit);
        EXPECT_EQ(texts(), c.messages);
        EXPECT_TRUE(buildPage().back().ends_with(" Download fail")) << buildPage().back();
        ASSERT_FALSE(powers().empty());
        EXPECT_EQ(powers().back(), 4);
        const std::vector<uint8_t> sent = opcodes(emulator->journal());
        EXPECT_EQ(std::find(sent.begin(), sent.end(), sim::op::Reset), sent.end()) << "no reset after a failure";
    }

    // The emulator unplugged: the port does not open, nothing else happens.
    emulator->clearFaults();
    emulator->setUsbAttached(false);
    ui.fake.messages.clear();
    frame().OnCommand(kCmdDebug);
    EXPECT_EQ(texts(), std::vector<std::string>{"打开串口失败"});
    EXPECT_EQ(frame().RunState(), kRunEdit);
}

TEST_F(DebugSessionTest, SessionOverTheSimulatedComPortLeavesNoHandleOpen) {
    start(emulink::kSimulatedComPort);
    open("QN14F02");
    debug();
    ASSERT_EQ(frame().RunState(), kRunHalted) << testing::PrintToString(buildPage()) << testing::PrintToString(texts());
    command(kCmdReset);
    auto* link = dynamic_cast<emulink::IcePortLink*>(emulink::theUsbApp.link());
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->openHandles(), 0u);
    EXPECT_EQ(frame().PaneText(5), "PC: 0000");
}

TEST_F(DebugSessionTest, AssemblerProjectsStartNoSession) {
    start(ICE_PORT_USB);
    open("QN14F02", "boot.asm");
    for (unsigned id : {kCmdDebug, kCmdDownload}) {
        ui.fake.messages.clear();
        command(id);
        ASSERT_EQ(ui.fake.messages.size(), 1u);
        EXPECT_TRUE(ui.fake.messages[0].text.contains("is not available yet for assembler projects"));
        EXPECT_FALSE(frame().IsBuilding());
    }
    EXPECT_TRUE(emulator->journal().empty());
}

TEST_F(DebugSessionTest, StatusBarTextsPerStateAndPower) {
    start(ICE_PORT_USB);
    open("QN14F02");
    frame().debugger().SetDevice(&frame().project().device);
    frame().project().device.registerGroups[0].registers[0].value = 0x1A2;
    struct Case {
        int state, power;
        const char *mode, *pc, *power3;
    };
    const Case cases[] = {
        {kRunEdit, 0, "Edit", "", "VEXT"},   {kRunEdit, 1, "Edit", "", "3.3V"},
        {kRunEdit, 7, "Edit", "", "QN14F02"}, {kRunAnimate, 2, "Animate", "PC: 01A2", "QN14F02"},
        {kRunRunning, 2, "Running", "", "QN14F02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        frame().project().powerSupply = c.power;
        frame().SetPaneText(3, "QN14F02");
        frame().OnDebugStateChanged(c.state, 0);
        frame().project().device.registerGroups[0].registers[0].value = 0x1A2;
        frame().UpdateStatus();
        EXPECT_EQ(frame().PaneText(1), c.mode);
        EXPECT_EQ(frame().PaneText(5), c.pc);
        EXPECT_EQ(frame().PaneText(3), c.power3);
    }
}

TEST_F(DebugSessionTest, LinkMessageFromAWorkerIsShownOnTheUiThread) {
    start(ICE_PORT_USB);
    ASSERT_NE(_SetUsb(ICE_PORT_USB), nullptr);
    ASSERT_EQ(_Open(ICE_PORT_USB), 1);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        _IceMessageBox("Read Stack Error!", 16);
        done = true;
    });
    // The worker waits for the UI thread: nothing is shown until it serves events.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done.load());
    EXPECT_TRUE(ui.fake.messages.empty());
    EXPECT_TRUE(waitUntil([&] { return done.load(); }));
    worker.join();
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_EQ(ui.fake.messages[0].text, "Read Stack Error!");
    EXPECT_EQ(ui.fake.messages[0].flags, 16u);
}

}  // namespace
}  // namespace quenlor::ide::test
