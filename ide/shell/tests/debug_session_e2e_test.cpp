// The debug session through the real frame with QUENLOR_SIMULATE=1: F7 builds
// a C project with the stand-in tool chain, reads its debug information and
// downloads to the simulated emulator; Stop, Reset, Download and Clear Memory
// against the same emulator; the session's failures as the user sees them.
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLabel>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QKeyEvent>
#include <QTest>
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QProgressBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "emulink/ice_link.h"
#include "emulink/ice_port_link.h"
#include "sim/emulator/simulated_transports.h"
#include "gui/list_layout.h"
#include "gui/my_list_ctrl.h"
#include "gui/output_wnd.h"
#include "gui/testing/output_lines.h"
#include "gui/work_control_bar.h"
#include "ide/debug/debug_view_reads.h"
#include "ide/debug/disassembler.h"
#include "ide/debug/ide_dis_wnd.h"
#include "ide/debug/ide_memory.h"
#include "ide/editor/editor_line_flags.h"
#include "ide/editor/ide_doc.h"
#include "ide/editor/ide_view.h"
#include "ide/shell/breakpoints_dlg.h"
#include "ide/shell/editor_document_factory.h"
#include "ide/toolchain/library_container.h"
#include "ide/debug/register_format.h"
#include "ide/debug/register_wnd.h"
#include "ide/debug/stack_wnd.h"
#include "ide/debug/watch_wnd.h"
#include "ide/model/tests/test_support.h"
#include "ide/shell/ide_app.h"
#include "ide/shell/main_frame.h"
#include "platform/intel_hex.h"
#include "platform/profile_store.h"
#include "platform/simulation.h"
#include "platform/string_util.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/testing/scoped_env.h"
#include "sim/emulator/emulator_sim.h"
#include "isa/opcode_table.h"
#include "ide/debug/ice_debugger.h"
#include "ide/model/device_info.h"

namespace quenlor::ide::test {
namespace {

constexpr const char* kSource = "char ticks;\nint total = 5;\nvoid main(void)\n{\n    ticks++;\n}\n";
// The warning of a step that found no source line, and the emulator that did not open.
constexpr const char* kStepWarning =
    "未找到指定停止位置，建议以下步骤操作：\n1.设置断点\n2.全速运行至断点\n详情请查看《Manual》7.2章第16条";
constexpr const char* kNotOpened = "打开串口失败";
constexpr uint16_t kPcRegister = 0x8002;

// This process's descriptors open on `path`.
size_t openedDescriptors(const std::string& path) {
    size_t n = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(fd.path(), error) == path) ++n;
    }
    return n;
}

std::vector<uint8_t> opcodes(const std::vector<sim::JournalEntry>& journal) {
    std::vector<uint8_t> out;
    for (const auto& e : journal) out.push_back(e.bytes.size() > 1 ? e.bytes[1] : 0);
    return out;
}

std::string cell(CMyListCtrl* list, int row, int column) { return list->CellText(row, column).toStdString(); }
// A click on a cell; the cell editor it opened, if any.
CEditCell* click(CMyListCtrl* list, int row, int column) {
    list->m_pEditCell = nullptr;
    const QPoint p(gui::columnLeft(list->ColumnWidths(), -list->horizontalScrollBar()->value(), column) + 8,
                   list->rowViewportPosition(row) + list->rowHeight(row) / 2);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, p);
    return qobject_cast<CEditCell*>(list->m_pEditCell.data());
}
void type(CMyListCtrl* list, int row, int column, const QString& text) {
    CEditCell* editor = click(list, row, column);
    ASSERT_NE(editor, nullptr) << row << "," << column;
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
}

// Every row of the SFR window against the simulator: the program counter in
// the first, each other register the data location at its address.
void expectSfrWindowShowsTheTarget(CRegisterWnd& window, const CDeviceInfo& device, const sim::EmulatorSim& target) {
    const std::vector<SfrInfo>& registers = device.registerGroups.at(0).registers;
    CMyListCtrl* list = window.list();
    ASSERT_EQ(list->rowCount(), int(registers.size()));
    for (size_t r = 0; r < registers.size(); ++r) {
        const SfrInfo& sfr = registers[r];
        SCOPED_TRACE(sfr.name);
        const int row = int(r);
        EXPECT_EQ(list->CellText(row, CRegisterWnd::kName).toStdString(), sfr.name);
        const QString expected = r == 0 ? QString::asprintf("%04X", target.pc())
                                        : QString::asprintf("%02X", target.memory(uint16_t(sfr.address), 1)[0]);
        EXPECT_EQ(list->CellText(row, CRegisterWnd::kHex), expected);
    }
}

// Calls of the emulator link off the session's worker, as its check reports
// them (in place of stopping the test program).
class OffWorkerCalls {
public:
    OffWorkerCalls()
        : before_(SetLinkThreadReport([this](const char* call) {
              std::lock_guard lock(mutex_);
              calls_.push_back(call);
          })) {}
    ~OffWorkerCalls() { SetLinkThreadReport(before_); }
    OffWorkerCalls(const OffWorkerCalls&) = delete;
    OffWorkerCalls& operator=(const OffWorkerCalls&) = delete;
    std::vector<std::string> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(calls_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::string> calls_;
    LinkThreadReport before_;
};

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
        // The assembler tools and the chips' assembler descriptions.
        for (const char* core : {"compiler_asm_14", "compiler_asm_16"}) {
            ASSERT_TRUE(makeDirectories(joinPath(install, std::string("simulation/") + core)));
            for (const char* tool : {"vxasm", "vxlink", "vxvo"})
                std::filesystem::copy_file(VXPICC_STAND_IN,
                                           joinPath(install, std::string("simulation/") + core + "/" + tool));
        }
        for (const char* relative : {"Device/QN14F02.ini", "Device/QN16M08.ini"})
            writeText(joinPath(install, relative), readText(joinPath(QUENLOR_BIN_DIR, relative)));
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
        emulator->clearBreakpoints();
        emulator->clearJournal();
        powersBefore = emulator->mcuPowerHistory().size();
    }
    void TearDown() override {
        if (app && app->mainFrame()) app->mainFrame()->hide();
        app.reset();
        EXPECT_TRUE(offWorker.take().empty()) << "emulator calls off the session's worker";
        emulink::closeSimulatedLink();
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
    std::string saveProject(const std::string& chip, const std::string& file = "main.c") {
        const std::string path = joinPath(work, chip + ".tzp");
        CProject project(defaultProjectSettings());
        project.projectPath = path;
        project.projectFolder = work;
        EXPECT_TRUE(project.SetDevice(chip));
        EXPECT_TRUE(project.AddFile(joinPath(work, file)));
        EXPECT_TRUE(project.Save(path));
        return path;
    }
    void open(const std::string& chip, const std::string& file = "main.c") {
        ASSERT_TRUE(frame().OpenProject(saveProject(chip, file)));
    }
    std::vector<std::string> buildPage() { return gui::testing::outputLines(*frame().buildOutput()); }
    bool pageHas(const std::string& ending) {
        for (const std::string& line : buildPage())
            if (line.ends_with(ending)) return true;
        return false;
    }
    // The command, and the work it gave the session's worker, unless that
    // work is a target that runs.
    void command(unsigned id) {
        frame().UpdateCommandUI();
        ASSERT_TRUE(frame().Action(id)->isEnabled()) << id;
        frame().OnCommand(id);
        settle();
    }
    void settle() {
        ASSERT_TRUE(waitUntil([&] { return !frame().DebugWorkerRunning() || frame().IsTargetRunning(); }, 20000));
    }
    // F7, the build, the download that follows it and the reset after it.
    void debug() {
        command(kCmdDebug);
        ASSERT_TRUE(waitUntil(
            [&] {
                return !frame().DebugWorkerRunning() &&
                       (frame().RunState() == kRunHalted || pageHas(" fail!") || pageHas(" fail"));
            },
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
    // The code as a 14-bit-word emulator holds it.
    std::vector<uint8_t> codeWords(const std::string& chip) {
        std::vector<uint8_t> words = hexImage(chip);
        for (size_t i = 1; i < words.size(); i += 2) words[i] &= 0x3F;
        return words;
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

    OffWorkerCalls offWorker;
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
    const std::vector<uint8_t> masked = codeWords("QN14F02");
    ASSERT_FALSE(masked.empty());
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
    const std::vector<uint8_t> sentAtStop = opcodes(emulator->journal());
    EXPECT_EQ(std::count(sentAtStop.begin(), sentAtStop.end(), sim::op::PowerDown), 0);

    // Clear Memory zeroes the RAM (both banks, 256 locations of two bytes), in
    // requests of at most 60 data bytes.
    emulator->poke(0x8000, std::vector<uint8_t>(600, 0x5A));
    emulator->clearJournal();
    command(kCmdClearMemory);
    EXPECT_EQ(emulator->memory(0x8000, 512), std::vector<uint8_t>(512, 0));
    EXPECT_EQ(emulator->memory(0x8100, 2), (std::vector<uint8_t>{0x5A, 0x5A}));
    // The session closed the link at Stop: the command opens it again first.
    for (const auto& e : emulator->journal()) {
        if (e.bytes[1] == sim::op::MemoryWrite) {
            EXPECT_LE(e.bytes[4], 60);
        }
    }
    EXPECT_TRUE(texts().empty()) << testing::PrintToString(texts());

    // Download after an edit builds first, then downloads; the state stays.
    writeText(joinPath(work, "main.c"), std::string(kSource) + "void spare(void)\n{\n    total++;\n}\n");
    project.modified = true;
    command(kCmdDownload);
    ASSERT_TRUE(waitUntil([&] { return pageHas(" Download success") && !frame().IsBuilding(); }, 60000));
    EXPECT_EQ(frame().RunState(), kRunEdit);
    const std::vector<uint8_t> rebuilt = hexImage("QN14F02");
    EXPECT_GT(rebuilt.size(), masked.size());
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
        bool resetSent = false;
    };
    const Case cases[] = {
        {"silent version request", {sim::EmuFault::NoReply, sim::op::SetVer, 1}, {"Set ICE version error!"}},
        {"chip type read back wrong", {sim::EmuFault::WrongReadBack, sim::op::MemoryRead, 1},
         {"芯片连接失败(写入:0x0e02 读出:0x0e03)！"}},
        {"code refused", {sim::EmuFault::NoReply, sim::op::MemoryWrite, -1}, {"Write 0x0e02 to 0xEFF0 fail!"}},
        {"closing reset unanswered", {sim::EmuFault::NoReply, sim::op::Reset, 1}, {"Reset error!"}, true},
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
        EXPECT_EQ(frame().PaneText(1), "Edit");
        ASSERT_FALSE(powers().empty());
        EXPECT_EQ(powers().back(), 4);
        const std::vector<uint8_t> sent = opcodes(emulator->journal());
        EXPECT_EQ(std::count(sent.begin(), sent.end(), sim::op::Reset), c.resetSent ? 1 : 0)
            << "no reset after a failure";
    }

    // The emulator unplugged: the port does not open, nothing else happens.
    emulator->clearFaults();
    emulator->setUsbAttached(false);
    ui.fake.messages.clear();
    command(kCmdDebug);
    EXPECT_EQ(texts(), std::vector<std::string>{"打开串口失败"});
    EXPECT_EQ(frame().RunState(), kRunEdit);
}

// A fresh profile names no port. However the project opens, it takes the
// first emulator port found; with none found it keeps the emulator's driver
// device, which the simulated emulator serves as well.
TEST_F(DebugSessionTest, AFreshProfileDebugsOnThePortTheFrameChoseWhenTheProjectOpened) {
    const std::string path = saveProject("QN14F02");
    struct Case {
        const char* name;
        bool onCommandLine;  // else opened as a file once the IDE runs, with no emulator found
        int port;
        sim::EmuTransport transport;
    };
    const Case cases[] = {
        {"named on the command line", true, emulink::kSimulatedComPort, sim::EmuTransport::Com},
        {"no emulator found", false, 0, sim::EmuTransport::Driver},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app.reset();
        emulink::closeSimulatedLink();
        std::filesystem::remove_all(joinPath(tmp.path(), "config"));
        app = std::make_unique<CIDEApp>(joinPath(tmp.path(), "config"));
        if (c.onCommandLine) {
            ASSERT_TRUE(app->InitInstance({QString::fromStdString(path)}));
        } else {
            ASSERT_TRUE(app->InitInstance({}));
            frame().portListers() = {};
            ASSERT_TRUE(app->OpenDocumentFile(path));
        }
        ASSERT_TRUE(frame().project().isOpen);
        EXPECT_EQ(frame().port(), c.port);
        EXPECT_EQ(app->profile().getInt("Settings", "UsbCom", -1), c.port);

        // A download that fails says why, once, and leaves the status pane.
        ui.fake.messages.clear();
        emulator->addFault({sim::EmuFault::NoReply, sim::op::SetVer, 1});
        debug();
        EXPECT_EQ(frame().RunState(), kRunEdit);
        EXPECT_EQ(texts(), std::vector<std::string>{"Set ICE version error!"});
        EXPECT_TRUE(buildPage().back().ends_with(" Download fail")) << buildPage().back();
        EXPECT_EQ(frame().PaneText(1), "Edit");

        emulator->clearFaults();
        emulator->clearJournal();
        ui.fake.messages.clear();
        debug();
        ASSERT_EQ(frame().RunState(), kRunHalted) << testing::PrintToString(buildPage())
                                                  << testing::PrintToString(texts());
        EXPECT_TRUE(texts().empty()) << testing::PrintToString(texts());
        EXPECT_TRUE(buildPage().back().ends_with(" Download success")) << buildPage().back();
        const std::vector<uint8_t> code = codeWords("QN14F02");
        ASSERT_FALSE(code.empty());
        EXPECT_EQ(emulator->memory(0, code.size()), code);
        const std::vector<sim::JournalEntry> journal = emulator->journal();
        ASSERT_FALSE(journal.empty());
        EXPECT_TRUE(std::all_of(journal.begin(), journal.end(),
                                [&](const sim::JournalEntry& e) { return e.transport == c.transport; }));
        command(kCmdStopDebug);
    }
}

TEST_F(DebugSessionTest, SessionOverTheSimulatedComPortLeavesNoHandleOpen) {
    start(emulink::kSimulatedComPort);
    open("QN14F02");
    debug();
    ASSERT_EQ(frame().RunState(), kRunHalted) << testing::PrintToString(buildPage()) << testing::PrintToString(texts());
    command(kCmdReset);
    EXPECT_EQ(openedDescriptors(emulink::programEmulatorBench().comPath()), 1u) << "the bench's own only";
    EXPECT_EQ(frame().PaneText(5), "PC: 0000");
}

TEST_F(DebugSessionTest, StatusBarTextsPerStateAndPower) {
    start(ICE_PORT_USB);
    open("QN14F02");
    // The pane shows the PC the session's worker read last.
    frame().session().HandOver(frame().project().device);
    emulator->setPc(0x1A2);
    std::optional<bool> read;
    frame().session().OpenLinkIfClosed([](bool) {});
    frame().session().Work([](CIceDebugger& engine) { return engine.ReadPc(); }, [&](bool ok) { read = ok; });
    ASSERT_TRUE(waitUntil([&] { return read.has_value(); }));
    ASSERT_TRUE(*read);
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
    // The box is shown on the UI thread while the worker still waits for it.
    bool onUiThread = false, workerWaited = false;
    ui.fake.messageHook = [&] {
        onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        workerWaited = !done.load();
    };
    std::thread worker([&] {
        _IceMessageBox("Read Stack Error!", 16);
        done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done.load(); }));
    EXPECT_TRUE(onUiThread);
    EXPECT_TRUE(workerWaited);
    worker.join();
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_EQ(ui.fake.messages[0].text, "Read Stack Error!");
    EXPECT_EQ(ui.fake.messages[0].flags, 16u);
}


// A program whose main calls a function that writes two globals, then counts
// for ever. Lines (1-based): 5 and 6 write in bump, 11 calls it, 12
// increments, 14 is the endless loop, 18 is in a function never called.
constexpr const char* kRunSource =
    "char ticks;\nchar flag;\nvoid bump(void)\n{\n    ticks = 7;\n    flag = 1;\n}\nvoid main(void)\n{\n"
    "    // calls bump\n    bump();\n    ticks++;\n    for (;;)\n        flag++;\n}\nvoid spare(void)\n{\n"
    "    flag = 9;\n}\n";

// Holds the session worker's next report to the window thread, once armed,
// until the test lets it go: meanwhile the window has not drawn it, and the
// test gives its commands in that gap.
class HeldReport {
public:
    void arm() {
        std::lock_guard lock(mutex_);
        armed_ = true;
    }
    // On the worker, before the report goes to the window thread.
    void pass() {
        std::unique_lock lock(mutex_);
        if (!armed_) return;
        armed_ = false;
        const int mine = ++held_;
        // The bound only keeps a broken test from hanging the suite.
        changed_.wait_for(lock, std::chrono::seconds(30), [&] { return released_ >= mine; });
    }
    bool held() {
        std::lock_guard lock(mutex_);
        return held_ > released_;
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = held_;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    int held_ = 0, released_ = 0;
};

class RunControlTest : public DebugSessionTest {
protected:
    void SetUp() override {
        DebugSessionTest::SetUp();
        writeText(joinPath(work, "main.c"), kRunSource);
    }
    void TearDown() override {
        report.release();
        DebugSessionTest::TearDown();
    }
    // Reports of the session's worker pass `report` on their way to the window.
    void holdReports() {
        frame().hooks().workerReport = [this] { report.pass(); };
    }
    bool enabled(unsigned id) {
        frame().UpdateCommandUI();
        return frame().Action(id)->isEnabled();
    }
    // The window draws the session's state, and the commands follow it.
    void expectWindowFollowsSession() {
        EXPECT_EQ(frame().RunState(), IdeRunStateOf(frame().session().state()));
        const bool halted = frame().RunState() == kRunHalted;
        EXPECT_EQ(enabled(kCmdRun), halted);
        EXPECT_EQ(enabled(kCmdStepOver), halted);
        EXPECT_EQ(enabled(kCmdReset), halted);
        EXPECT_EQ(enabled(kCmdHalt), frame().session().HaltAllowed());
        EXPECT_EQ(enabled(kCmdStopDebug), halted);
    }
    // The timer of a run to the cursor, given kCursorTime: no other timer of
    // the frame has that length.
    static constexpr std::chrono::milliseconds kCursorTime{21234};
    bool cursorTimerRuns() {
        for (QTimer* timer : frame().findChildren<QTimer*>())
            if (timer->isActive() && timer->interval() == int(kCursorTime.count())) return true;
        return false;
    }
    // Closes the program as the user would; it must not refuse.
    void closeProgram() {
        frame().hooks().workerReport = nullptr;
        ui.fake.messages.clear();
        EXPECT_TRUE(frame().close());
        EXPECT_TRUE(texts().empty()) << testing::PrintToString(texts());
        app.reset();
        emulink::closeSimulatedLink();
        emulator->clearJournal();
    }
    void startProject(int port) {
        start(port);
        // The driver device is found by no port list: with none, the frame keeps it.
        if (port == 0) frame().portListers() = {};
        open("QN14F02");
        frame().SetRunTimings(std::chrono::milliseconds(10), std::chrono::milliseconds(400));
        auto opened = app->OpenDocumentFile(joinPath(work, "main.c"));
        ASSERT_TRUE(opened.window);
        editor = editorWindowOf(opened.window->widget());
        ASSERT_NE(editor, nullptr);
    }
    CIDEView& view() { return editor->view(); }
    uint32_t flags(int line) { return editor->document().buffer().lineFlags(line); }
    int markLine() { return editor->document().buffer().findLineWithFlag(LINE_FLAG_EXECUTION); }
    void caret(int line) {
        frame().mdiArea()->setActiveSubWindow(frame().FindDocumentWindow(joinPath(work, "main.c")));
        view().setCursorPosition(line, 0);
    }
    // A run or step from the halted state, back in the halted state.
    void act(unsigned id) {
        command(id);
        ASSERT_TRUE(waitUntil([&] { return frame().RunState() == kRunHalted && !frame().DebugWorkerRunning(); },
                              20000));
    }
    // The target's RAM as the simulated emulator holds it: the test does not
    // talk to the emulator from the UI thread either.
    uint32_t ramAddress(const char* name) {
        const SymbolInfo* symbol = frame().project().FindSymbol(name);
        EXPECT_NE(symbol, nullptr) << name;
        return frame().project().device.ramStart + (symbol ? symbol->address : 0);
    }
    uint8_t data(const char* name) { return emulator->memory(uint16_t(ramAddress(name)), 1)[0]; }
    void setData(const char* name, uint8_t value) { emulator->poke(uint16_t(ramAddress(name)), {value}); }
    uint32_t lineAddress(int line) { return frame().LineToAddress(line, 0).value_or(0xFFFF); }
    // A line written to the program's simulation control, once it is served.
    void tellControl(const std::string& control, const std::string& line) {
        const size_t before = emulink::programEmulatorBench().controlServed();
        const int fd = ::open(control.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const std::string text = line + "\n";
        ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
        ::close(fd);
        ASSERT_TRUE(waitUntil([&] { return emulink::programEmulatorBench().controlServed() > before; }));
    }
    // "Choice" requests: the handshake of each opening of the emulator.
    size_t handshakes() const {
        const std::vector<sim::JournalEntry> journal = emulator->journal();
        return size_t(std::count_if(journal.begin(), journal.end(), [](const sim::JournalEntry& e) {
            return e.bytes.size() > 7 && std::string(e.bytes.begin() + 1, e.bytes.begin() + 7) == "Choice";
        }));
    }

    // What a command told after the emulator was pulled: on the port road the
    // link's own box comes first, while it was usable (`linkSaidIt` not yet).
    void expectToldAfterPull(bool portRoad, bool& linkSaidIt, const std::vector<std::string>& told) {
        const std::vector<std::string> shown = texts();
        if (portRoad && !linkSaidIt) {
            linkSaidIt = true;
            ASSERT_FALSE(shown.empty());
            EXPECT_TRUE(shown[0].starts_with("仿真器(") && shown[0].find(")连接失败!") != std::string::npos)
                << shown[0];
            EXPECT_EQ(std::vector<std::string>(shown.begin() + 1, shown.end()), told);
            return;
        }
        EXPECT_EQ(shown, told);
    }

    EditorDocumentWindow* editor = nullptr;
    HeldReport report;
};

TEST_F(RunControlTest, RunStepsAndHaltMoveTheExecutionMarkOverUsb) {
    startProject(ICE_PORT_USB);
    // Set in the edit state: a mark only, nothing reaches the emulator.
    caret(11);
    command(kCmdToggleBreakpoint);
    EXPECT_EQ(flags(11), LINE_FLAG_BREAKPOINT);
    EXPECT_TRUE(emulator->journal().empty());
    debug();
    ASSERT_EQ(frame().RunState(), kRunHalted) << testing::PrintToString(buildPage()) << testing::PrintToString(texts());
    ASSERT_EQ(frame().debugger().Breakpoints().size(), 1u);
    // The start opened the emulator, and the Reset after it opened it again.
    ASSERT_EQ(handshakes(), 2u);
    emulator->clearJournal();
    EXPECT_EQ(emulator->breakpoints(), (std::set<uint16_t>{uint16_t(lineAddress(12))}));

    // F5 stops at the breakpoint on line 12, after bump wrote ticks.
    act(kCmdRun);
    EXPECT_EQ(emulator->pc(), lineAddress(12));
    EXPECT_EQ(markLine(), 11);
    EXPECT_EQ(data("ticks"), 7);
    EXPECT_EQ(frame().PaneText(5), QString::asprintf("PC: %04X", lineAddress(12)));

    // F10 runs the increment: the mark moves to the loop, ticks is 8.
    act(kCmdStepOver);
    EXPECT_EQ(markLine(), 13);
    EXPECT_EQ(data("ticks"), 8);

    // Reset; F9 while halted sets line 11's breakpoint in the emulator at once.
    command(kCmdReset);
    caret(10);
    command(kCmdToggleBreakpoint);
    EXPECT_EQ(flags(10), LINE_FLAG_BREAKPOINT);
    EXPECT_EQ(emulator->breakpoints().count(uint16_t(lineAddress(11))), 1u);
    act(kCmdRun);
    EXPECT_EQ(markLine(), 10);
    // F11 into the call, F10 over line 5: ticks written by the step.
    setData("ticks", 0);
    act(kCmdStepInto);
    EXPECT_EQ(markLine(), 4);
    // The start-up's call of main and main's call of bump.
    ASSERT_EQ(emulator->returnStack().size(), 2u);
    act(kCmdStepOver);
    EXPECT_EQ(markLine(), 5);
    EXPECT_EQ(data("ticks"), 7);

    // Step Over a call runs it through a breakpoint of its own, which goes again.
    command(kCmdReset);
    act(kCmdRun);
    EXPECT_EQ(markLine(), 10);
    setData("ticks", 0);
    act(kCmdStepOver);
    EXPECT_EQ(markLine(), 11);
    EXPECT_EQ(data("ticks"), 7);
    EXPECT_EQ(emulator->returnStack().size(), 1u);
    EXPECT_EQ(emulator->breakpoints().size(), 2u);

    // F9 again takes the breakpoint out of the emulator at once.
    caret(10);
    command(kCmdToggleBreakpoint);
    EXPECT_EQ(flags(10), 0u);
    EXPECT_EQ(emulator->breakpoints(), (std::set<uint16_t>{uint16_t(lineAddress(12))}));

    // Halt ends a program that never stops; the halt search finds the loop's line.
    act(kCmdStepOver);
    command(kCmdRun);
    ASSERT_EQ(frame().RunState(), kRunRunning);
    ASSERT_TRUE(waitUntil([&] { return emulator->running(); }));
    command(kCmdHalt);
    ASSERT_TRUE(waitUntil([&] { return frame().RunState() == kRunHalted && !frame().DebugWorkerRunning(); }, 20000));
    EXPECT_FALSE(emulator->running());
    // Wherever in the loop it stopped, the search ends on one of its two lines.
    EXPECT_TRUE(markLine() == 12 || markLine() == 13) << markLine();
    EXPECT_TRUE(texts().empty()) << testing::PrintToString(texts());
    EXPECT_EQ(emulator->overlappingExchanges(), 0);
    // Each Run, step, Reset and breakpoint toggle opened the emulator again
    // (13 of them), the Halt did not.
    EXPECT_EQ(handshakes(), 13u);
    command(kCmdStopDebug);
    EXPECT_FALSE(frame().LinkReady());
}

// The emulator refuses one call of each command in turn: the user sees the
// emulator's text once, after a step the warning that it found no line, and
// the session halted again.
TEST_F(RunControlTest, EachRefusedCallShowsItsTextOnceAndTheSessionGoesOn) {
    startProject(ICE_PORT_USB);
    debug();
    ASSERT_EQ(frame().RunState(), kRunHalted) << testing::PrintToString(buildPage());
    struct Case {
        const char* name;
        unsigned command;
        uint8_t opcode;
        const char* text;
    };
    const Case cases[] = {
        {"Step Into: the step", kCmdStepInto, sim::op::StepInto, "Step Into Error!"},
        {"Step Over: the PC", kCmdStepOver, sim::op::MemoryRead, "Read PC Error!"},
        {"Run: the run", kCmdRun, sim::op::Run, "Run Error!"},
        {"Run: the status", kCmdRun, sim::op::Status, "Read Status Error!"},
        {"Reset", kCmdReset, sim::op::Reset, "Reset Error!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.fake.messages.clear();
        emulator->clearJournal();
        emulator->addFault({sim::EmuFault::NoReply, c.opcode, 1});
        act(c.command);
        emulator->clearFaults();
        std::vector<std::string> told{c.text};
        if (c.command == kCmdStepInto || c.command == kCmdStepOver) told.push_back(kStepWarning);
        EXPECT_EQ(texts(), told);
        EXPECT_EQ(frame().PaneText(1), "Debug");
        EXPECT_FALSE(emulator->running());
        const std::vector<uint8_t> sent = opcodes(emulator->journal());
        EXPECT_LE(std::count(sent.begin(), sent.end(), sim::op::StepInto), 1) << "no futile steps after a failure";
    }
    // A step after them all works as before.
    ui.fake.messages.clear();
    act(kCmdStepInto);
    EXPECT_TRUE(texts().empty()) << testing::PrintToString(texts());

    // Halt refused: its text, the target still running; the next Halt stops it.
    command(kCmdRun);
    ASSERT_TRUE(waitUntil([&] { return emulator->running(); }));
    emulator->addFault({sim::EmuFault::NoReply, sim::op::Halt, 1});
    command(kCmdHalt);
    ASSERT_TRUE(waitUntil([&] { return !texts().empty(); }, 20000));
    EXPECT_EQ(texts(), std::vector<std::string>{"Halt Error!"});
    // The text comes before the session takes the refusal back: Halt is
    // offered again only then.
    ASSERT_TRUE(waitUntil([&] {
        frame().UpdateCommandUI();
        return frame().RunState() == kRunRunning && frame().Action(kCmdHalt)->isEnabled();
    }));
    EXPECT_TRUE(emulator->running());
    command(kCmdHalt);
    ASSERT_TRUE(waitUntil([&] { return frame().RunState() == kRunHalted && !frame().DebugWorkerRunning(); }, 20000));
    EXPECT_FALSE(emulator->running());
    EXPECT_EQ(texts().size(), 1u) << testing::PrintToString(texts());
    EXPECT_EQ(emulator->overlappingExchanges(), 0);
}

TEST_F(RunControlTest, RunToCursorReachedAndNotReached) {
    startProject(ICE_PORT_USB);
    caret(13);
    command(kCmdToggleBreakpoint);
    debug();
    ASSERT_EQ(frame().RunState(), kRunHalted) << testing::PrintToString(buildPage());
    // Reached: the listed breakpoint on the loop is out of the way meanwhile.
    // The timer is long here, so a loaded machine cannot halt the run first.
    frame().SetRunTimings(std::chrono::milliseconds(10), std::chrono::milliseconds(20000));
    caret(11);
    act(kCmdRunToCursor);
    EXPECT_EQ(emulator->pc(), lineAddress(12));
    EXPECT_EQ(markLine(), 11);
    EXPECT_EQ(emulator->breakpoints(), (std::set<uint16_t>{uint16_t(lineAddress(14))}));
    // Never reached: the timer halts the target like a user Halt.
    frame().SetRunTimings(std::chrono::milliseconds(10), std::chrono::milliseconds(400));
    caret(17);
    command(kCmdRunToCursor);
    ASSERT_TRUE(waitUntil([&] { return frame().RunState() == kRunRunning; }));
    ASSERT_TRUE(waitUntil([&] { return frame().RunState() == kRunHalted && !frame().DebugWorkerRunning(); }, 20000));
    EXPECT_FALSE(emulator->running());
    EXPECT_TRUE(markLine() == 12 || markLine() == 13) << markLine();
    EXPECT_EQ(emulator->breakpoints(), (std::set<uint16_t>{uint16_t(lineAddress(14))}));
    EXPECT_TRUE(texts().empty()) << testing::PrintToString(texts());
    EXPECT_EQ(emulator->overlappingExchanges(), 0);

    // With the source closed, the next stop opens it at the execution line.
    delete frame().FindDocumentWindow(joinPath(work, "main.c"));
    ASSERT_EQ(frame().FindDocumentWindow(joinPath(work, "main.c")), nullptr);
    command(kCmdReset);
    act(kCmdRun);
    QMdiSubWindow* reopened = frame().FindDocumentWindow(joinPath(work, "main.c"));
    ASSERT_NE(reopened, nullptr);
    editor = editorWindowOf(reopened->widget());
    EXPECT_TRUE(markLine() == 12 || markLine() == 13) << markLine();
}

TEST_F(RunControlTest, CodeWithoutSourceIsRunBackOrEndsTheStepWithTheWarning) {
    startProject(ICE_PORT_USB);
    caret(10);
    command(kCmdToggleBreakpoint);
    debug();
    ASSERT_EQ(frame().RunState(), kRunHalted) << testing::PrintToString(buildPage());
    // bump's lines become code without source, as library code.
    for (LineAddrInfo& record : frame().project().lines)
        if (record.cLine == 5 || record.cLine == 6) record.fileIndex = -1;
    frame().session().HandOver(LineMapOf(frame().project()));
    act(kCmdRun);
    ASSERT_EQ(markLine(), 10);
    // Into the call and back to the instruction after it.
    act(kCmdStepInto);
    EXPECT_EQ(markLine(), 11);
    EXPECT_EQ(data("ticks"), 7);
    EXPECT_TRUE(texts().empty()) << testing::PrintToString(texts());
    // Inside it with no call stepped into: the step ends with the warning, the
    // mark stays where the step started.
    emulator->setPc(uint16_t(frame().project().lines[0].address));
    for (const LineAddrInfo& record : frame().project().lines)
        if (record.cLine == 5) emulator->setPc(uint16_t(record.address));
    act(kCmdStepInto);
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_EQ(ui.fake.messages[0].text.toStdString(),
              "未找到指定停止位置，建议以下步骤操作：\n1.设置断点\n2.全速运行至断点\n详情请查看《Manual》7.2章第16条");
    EXPECT_EQ(ui.fake.messages[0].caption.toStdString(), "无法找到停止位置");
    EXPECT_EQ(ui.fake.messages[0].flags, unsigned(MB_OK | MB_ICONWARNING));
    EXPECT_EQ(markLine(), 11);
    EXPECT_EQ(emulator->overlappingExchanges(), 0);
}

TEST_F(RunControlTest, BreakpointsWithinAndOverTheLimit) {
    startProject(ICE_PORT_USB);
    frame().project().device.breakpointLimit = 2;
    // A comment line's mark moves to the call below it; three marks for two places.
    for (int line : {9, 11, 13}) {
        caret(line);
        command(kCmdToggleBreakpoint);
    }
    debug();
    ASSERT_EQ(frame().RunState(), kRunHalted) << testing::PrintToString(buildPage());
    EXPECT_EQ(texts(), (std::vector<std::string>{
                           "One or more debug flags are not positioned on valid lines, these flag would be moved to "
                           "the next valid lines or removed directly.",
                           "断点数超过最大限制"}));
    EXPECT_EQ(flags(9), 0u);
    EXPECT_EQ(flags(10), LINE_FLAG_BREAKPOINT);
    EXPECT_EQ(flags(11), LINE_FLAG_BREAKPOINT);
    EXPECT_EQ(flags(13), 0u);
    EXPECT_EQ(emulator->breakpoints(),
              (std::set<uint16_t>{uint16_t(lineAddress(11)), uint16_t(lineAddress(12))}));
    // A toggle with the list full says so and leaves no mark.
    ui.fake.messages.clear();
    caret(13);
    command(kCmdToggleBreakpoint);
    EXPECT_EQ(texts(), std::vector<std::string>{"超过该型号支持的最大断点数"});
    EXPECT_EQ(flags(13), 0u);
    // Step Over the call with the list full: the first breakpoint makes room
    // for the call's end and comes back.
    act(kCmdRun);
    ASSERT_EQ(markLine(), 10);
    act(kCmdStepOver);
    EXPECT_EQ(markLine(), 11);
    EXPECT_EQ(emulator->breakpoints(),
              (std::set<uint16_t>{uint16_t(lineAddress(11)), uint16_t(lineAddress(12))}));
    // F8 clears marks and the emulator's breakpoints.
    command(kCmdClearAllBreakpoints);
    EXPECT_EQ(flags(10), 0u);
    EXPECT_EQ(flags(11), LINE_FLAG_EXECUTION);
    EXPECT_TRUE(emulator->breakpoints().empty());
    EXPECT_TRUE(frame().debugger().Breakpoints().empty());
    EXPECT_EQ(emulator->overlappingExchanges(), 0);
}


// Start-up code of 62 words before main; main calls a function that never returns.
std::string longStartSource() {
    std::string source = "char a0 = 1";
    for (int i = 1; i < 31; ++i) source += ", a" + std::to_string(i) + " = 1";
    return source + ";\nchar flag;\nvoid hang(void)\n{\n    for (;;)\n        flag++;\n}\nvoid main(void)\n{\n"
                    "    hang();\n}\n";
}

TEST_F(RunControlTest, StepBudgetPerPortAndHaltInsideACallStepOver) {
    for (const int port : {int(ICE_PORT_USB), int(emulink::kSimulatedComPort)}) {
        SCOPED_TRACE(port);
        writeText(joinPath(work, "main.c"), longStartSource());
        startProject(port);
        debug();
        ASSERT_EQ(frame().RunState(), kRunHalted) << testing::PrintToString(buildPage());
        ui.fake.messages.clear();
        // From the reset: 62 instruction steps to main's first line.
        act(kCmdStepInto);
        if (port == ICE_PORT_USB) {
            EXPECT_TRUE(texts().empty()) << testing::PrintToString(texts());
            EXPECT_EQ(markLine(), 9);
        } else {
            ASSERT_EQ(texts().size(), 1u);
            EXPECT_TRUE(texts()[0].starts_with("未找到指定停止位置")) << texts()[0];
            ui.fake.messages.clear();
            caret(9);
            command(kCmdToggleBreakpoint);
            act(kCmdRun);
            EXPECT_EQ(markLine(), 9);
        }
        // Step Over a call that never returns; Halt ends the step inside it.
        command(kCmdStepOver);
        // Halt once the target runs inside hang (main's call of it is on the
        // return stack beside the start-up's call of main), not while the
        // step is still on the call's own line.
        ASSERT_TRUE(waitUntil([&] { return emulator->running() && emulator->returnStack().size() == 2; }));
        command(kCmdHalt);
        ASSERT_TRUE(
            waitUntil([&] { return frame().RunState() == kRunHalted && !frame().DebugWorkerRunning(); }, 20000));
        EXPECT_FALSE(emulator->running());
        EXPECT_TRUE(markLine() == 4 || markLine() == 5) << markLine();
        EXPECT_TRUE(texts().empty()) << testing::PrintToString(texts());
        EXPECT_EQ(emulator->overlappingExchanges(), 0);
        app->mainFrame()->hide();
        app.reset();
        emulink::closeSimulatedLink();
        emulator->clearBreakpoints();
    }
}


TEST_F(RunControlTest, RecordsOfClosedFilesAndTheBreakpointsDialog) {
    // util.c stays closed: its breakpoints are the project's records.
    writeText(joinPath(work, "util.c"), "extern char flag;\nvoid util(void)\n{\n    // sets flag\n    flag = 3;\n}\n");
    start(ICE_PORT_USB);
    const std::string path = joinPath(work, "QN14F02.tzp");
    {
        CProject project(app->projectSettings());
        project.projectPath = path;
        project.projectFolder = work;
        ASSERT_TRUE(project.SetDevice("QN14F02"));
        ASSERT_TRUE(project.AddFile(joinPath(work, "main.c")));
        ASSERT_TRUE(project.AddFile(joinPath(work, "util.c")));
        ASSERT_TRUE(project.Save(path));
    }
    ASSERT_TRUE(frame().OpenProject(path));
    CProject& project = frame().project();
    const int util = project.FindFileIndex(joinPath(work, "util.c"));
    ASSERT_GE(util, 0);
    project.AddBreakpoint({3, util, LINE_FLAG_BREAKPOINT, 0});            // the comment: moves to line 5
    project.AddBreakpoint({4, util, LINE_FLAG_BREAKPOINT_DISABLED, 0});   // kept, never in the emulator
    auto opened = app->OpenDocumentFile(joinPath(work, "main.c"));
    ASSERT_TRUE(opened.window);
    editor = editorWindowOf(opened.window->widget());
    caret(10);
    command(kCmdToggleBreakpoint);
    debug();
    ASSERT_EQ(frame().RunState(), kRunHalted) << testing::PrintToString(buildPage());
    ASSERT_EQ(texts().size(), 1u);
    EXPECT_TRUE(texts()[0].starts_with("One or more debug flags")) << texts()[0];
    ASSERT_EQ(project.breakpoints.size(), 2u);
    EXPECT_EQ(project.breakpoints[0].line, 4);
    const uint32_t utilLine5 = frame().LineToAddress(5, util).value_or(0xFFFF);
    EXPECT_EQ(emulator->breakpoints(), (std::set<uint16_t>{uint16_t(utilLine5), uint16_t(lineAddress(11))}));

    // The dialog: closed files first; Remove the first, OK.
    std::vector<QString> shown;
    ui.fake.dialogHandler = [&](QDialog& dialog) {
        auto& dlg = dynamic_cast<CBreakpointsDlg&>(dialog);
        for (int i = 0; i < dlg.list->count(); ++i) shown.push_back(dlg.list->item(i)->text());
        dlg.list->setCurrentRow(0);
        dlg.remove->click();
        EXPECT_EQ(dlg.list->count(), 2);
        EXPECT_EQ(dlg.list->currentRow(), -1);
        return int(QDialog::Accepted);
    };
    command(kCmdBreakpoints);
    const QString utilPath = QString::fromStdString(joinPath(work, "util.c"));
    const QString mainPath = QString::fromStdString(joinPath(work, "main.c"));
    EXPECT_EQ(shown,
              (std::vector<QString>{"'" + utilPath + "'. 5", "'" + utilPath + "'. 5", "'" + mainPath + "'. 11"}));
    ASSERT_EQ(project.breakpoints.size(), 1u);
    EXPECT_EQ(project.breakpoints[0].flags, LINE_FLAG_BREAKPOINT_DISABLED);
    EXPECT_EQ(flags(10) & LINE_FLAG_BREAKPOINT, LINE_FLAG_BREAKPOINT);
    EXPECT_EQ(emulator->breakpoints(), (std::set<uint16_t>{uint16_t(lineAddress(11))}));

    // Cancel changes nothing; Clear All and OK clear every mark, record and emulator breakpoint.
    ui.fake.dialogHandler = [](QDialog&) { return int(QDialog::Rejected); };
    command(kCmdBreakpoints);
    EXPECT_EQ(project.breakpoints.size(), 1u);
    ui.fake.dialogHandler = [](QDialog& dialog) {
        dynamic_cast<CBreakpointsDlg&>(dialog).clearAll->click();
        return int(QDialog::Accepted);
    };
    command(kCmdBreakpoints);
    EXPECT_TRUE(project.breakpoints.empty());
    EXPECT_EQ(flags(10) & (LINE_FLAG_BREAKPOINT | LINE_FLAG_BREAKPOINT_DISABLED), 0u);
    EXPECT_TRUE(emulator->breakpoints().empty());
    EXPECT_TRUE(frame().debugger().Breakpoints().empty());
}


TEST_F(RunControlTest, StepIntoARuntimeRoutineCallRunsOverIt) {
    startProject(ICE_PORT_USB);
    caret(10);
    command(kCmdToggleBreakpoint);
    debug();
    ASSERT_EQ(frame().RunState(), kRunHalted) << testing::PrintToString(buildPage());
    act(kCmdRun);
    ASSERT_EQ(markLine(), 10);
    // The map names bump as one of the compiler's runtime routines.
    char line[64];
    std::snprintf(line, sizeof line, "S__mulchar___mulchar       code 0x%06X", lineAddress(5));
    frame().ParseMapLine(line);
    setData("ticks", 0);
    act(kCmdStepInto);
    EXPECT_EQ(markLine(), 11);
    EXPECT_EQ(data("ticks"), 7);
    EXPECT_EQ(emulator->returnStack().size(), 1u);
    EXPECT_TRUE(texts().empty()) << testing::PrintToString(texts());
}

// An assembler program. Lines (1-based): 5 counts, 6 loops back to it for
// ever, 7 and 8 write flag in the routine line 4 calls.
constexpr const char* kAsmSource =
    "count   res 1 char\n"
    "flag    res 1\n"
    "        org 0\n"
    "        call setup\n"
    "loop:   incf count, f\n"
    "        goto loop\n"
    "setup:  movlw 7\n"
    "        movwf flag\n"
    "        return\n";

class AsmSessionTest : public RunControlTest {
protected:
    void startAsmProject(int port = ICE_PORT_USB) {
        writeText(joinPath(work, "prog.asm"), kAsmSource);
        start(port);
        open("QN14F02", "prog.asm");
        frame().SetRunTimings(std::chrono::milliseconds(10), std::chrono::milliseconds(400));
        auto opened = app->OpenDocumentFile(joinPath(work, "prog.asm"));
        ASSERT_TRUE(opened.window);
        editor = editorWindowOf(opened.window->widget());
        ASSERT_NE(editor, nullptr);
    }
    void asmCaret(int line) {
        frame().mdiArea()->setActiveSubWindow(frame().FindDocumentWindow(joinPath(work, "prog.asm")));
        view().setCursorPosition(line, 0);
    }
    // The symbol's address in the link map, relative to the RAM start.
    uint32_t mapAddress(const std::string& name) {
        const std::string key = "  _" + name + "   0x";
        for (const std::string& line : splitLines(readText(joinPath(work, "QN14F02.map"))))
            if (line.rfind(key, 0) == 0 && line.find(" data ") != std::string::npos)
                return uint32_t(std::stoul(line.substr(key.size(), 6), nullptr, 16));
        ADD_FAILURE() << name << " is not in the map";
        return 0;
    }
};

TEST_F(AsmSessionTest, AssemblerProjectBuildsAndDebugsOnTheSimulatedEmulator) {
    startAsmProject();
    asmCaret(4);
    command(kCmdToggleBreakpoint);
    debug();
    ASSERT_EQ(frame().RunState(), kRunHalted) << testing::PrintToString(buildPage()) << testing::PrintToString(texts());
    EXPECT_TRUE(texts().empty()) << testing::PrintToString(texts());

    // The Build page: the simulated tool chain, the summary and the CRC.
    const std::vector<std::string> page = buildPage();
    EXPECT_EQ(page.front(), "Tool chain simulated (QUENLOR_SIMULATE=1): " + joinPath(install, "simulation"));
    const uint16_t crc = frame().codeCrc();
    EXPECT_TRUE(pageHas(QString::asprintf("code = 6 CODE_CRC: 0x%04X", crc).toStdString()))
        << testing::PrintToString(page);
    EXPECT_TRUE(pageHas("\"QN14F02\" - 0 Error(s)"));
    EXPECT_TRUE(pageHas(" Build success."));
    EXPECT_EQ(frame().ToolBar(kBarChecksum)->findChild<QLabel*>("1000")->text(),
              QString::asprintf("CODE CRC: 0x%04X", crc));
    EXPECT_NE(crc, 0);
    for (const char* gone : {"build.bat", "device.ini", "build.out"}) EXPECT_FALSE(fileExists(joinPath(work, gone)));

    // The tables of the dump; the code in the emulator.
    const CProject& project = frame().project();
    ASSERT_EQ(project.lines.size(), 6u);
    EXPECT_TRUE(std::all_of(project.lines.begin(), project.lines.end(),
                            [](const LineAddrInfo& l) { return l.fileIndex == 0 && l.cLine == 0; }));
    EXPECT_EQ(emulator->memory(0, 4), (std::vector<uint8_t>{0x03, 0x28, 0xA0, 0x13}));
    EXPECT_EQ(emulator->breakpoints(), (std::set<uint16_t>{uint16_t(lineAddress(5))}));

    // F5 stops on the breakpoint after setup ran.
    act(kCmdRun);
    EXPECT_EQ(emulator->pc(), lineAddress(5));
    EXPECT_EQ(markLine(), 4);
    EXPECT_EQ(data("flag"), 7);
    // F10 runs the increment, then the jump back.
    setData("count", 40);
    act(kCmdStepOver);
    EXPECT_EQ(markLine(), 5);
    EXPECT_EQ(data("count"), 41);
    act(kCmdStepOver);
    EXPECT_EQ(markLine(), 4);
    // From the reset, F11 goes into the call.
    command(kCmdReset);
    act(kCmdStepInto);
    EXPECT_EQ(markLine(), 6);
    EXPECT_EQ(emulator->returnStack().size(), 1u);

    // Halt stops a program that never stops, on one of the loop's lines.
    asmCaret(4);
    command(kCmdToggleBreakpoint);
    EXPECT_TRUE(emulator->breakpoints().empty());
    command(kCmdRun);
    ASSERT_TRUE(waitUntil([&] { return emulator->running(); }));
    command(kCmdHalt);
    ASSERT_TRUE(waitUntil([&] { return frame().RunState() == kRunHalted && !frame().DebugWorkerRunning(); }, 20000));
    EXPECT_FALSE(emulator->running());
    EXPECT_TRUE(markLine() == 4 || markLine() == 5) << markLine();

    // A data symbol lies where the map puts it, and a watch on it reads there.
    const SymbolInfo* count = frame().project().FindSymbol("count");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->address, mapAddress("count"));
    EXPECT_EQ(count->address, 0x20u);
    emulator->poke(uint16_t(0x8000 + mapAddress("count")), {91});
    command(kCmdViewWatch);
    CWatchWnd* watch = frame().watchWindow(0);
    ASSERT_TRUE(watch && watch->isVisible());
    QApplication::setActiveWindow(&frame());
    ASSERT_TRUE(waitUntil([&] { return frame().isActiveWindow(); }));
    CMyListCtrl* rows = watch->list();
    type(rows, 0, CWatchWnd::kName, "count");
    ASSERT_TRUE(waitUntil([&] { return rows->rowCount() == 2 && !rows->CellText(0, CWatchWnd::kDValue).isEmpty(); }));
    // The reserve's type word gives the row its type.
    EXPECT_EQ(rows->CellText(0, CWatchWnd::kDValue).toStdString(), "91 ");
    EXPECT_EQ(rows->CellText(0, CWatchWnd::kType).toStdString(), "char");
    EXPECT_EQ(data("count"), 91);
    EXPECT_TRUE(texts().empty()) << testing::PrintToString(texts());
    EXPECT_EQ(emulator->overlappingExchanges(), 0);
}

TEST_F(AsmSessionTest, AssemblerErrorsFailTheBuildAndStartNoSession) {
    writeText(joinPath(work, "prog.asm"), "  frob 1\n");
    start(ICE_PORT_USB);
    open("QN14F02", "prog.asm");
    command(kCmdDebug);
    ASSERT_TRUE(waitUntil([&] { return !frame().IsBuilding(); }));
    EXPECT_TRUE(pageHas("prog.asm:1: ERROR unknown instruction \"frob\"")) << testing::PrintToString(buildPage());
    EXPECT_TRUE(pageHas("\"QN14F02\" - 1 Error(s)"));
    EXPECT_TRUE(pageHas(" Build fail."));
    QCoreApplication::processEvents();
    EXPECT_EQ(frame().RunState(), kRunEdit);
    EXPECT_TRUE(emulator->journal().empty());
}

// The memory pages and the disassembly window over the session above.
class DebugViewsTest : public RunControlTest {
protected:
    void showBar(unsigned barId, unsigned command) {
        if (!frame().Bar(barId)->isVisible()) frame().OnCommand(command);
        ASSERT_TRUE(frame().Bar(barId)->isVisible());
        settle();
    }
    // The refresh and the reads it gave the session's worker.
    void refresh(unsigned mask, intptr_t lparam) {
        frame().OnRefreshViews(mask, lparam);
        settle();
    }
    // Code word i as the download put it (14 bits).
    uint32_t imageWord(const std::vector<uint8_t>& image, size_t i) {
        return image[2 * i] | uint32_t(image[2 * i + 1] & 0x3F) << 8;
    }
    size_t requests(uint8_t opcode) {
        const std::vector<uint8_t> sent = opcodes(emulator->journal());
        return size_t(std::count(sent.begin(), sent.end(), opcode));
    }
    static void press(QWidget& widget, int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&widget, &event);
    }
};

TEST_F(DebugViewsTest, MemoryPagesShowTheTargetAndTheirEditsChangeNothing) {
    startProject(ICE_PORT_USB);
    debug();
    ASSERT_EQ(frame().RunState(), kRunHalted) << testing::PrintToString(buildPage());
    showBar(kBarMemory, kCmdViewMemory);
    CIDEMemory* code = frame().memoryPage(CIDEMemory::kCode);
    CIDEMemory* data = frame().memoryPage(CIDEMemory::kData);
    ASSERT_TRUE(code && data);
    const CDeviceInfo& device = frame().project().device;
    ASSERT_EQ(code->GetLength(), device.romSize);
    ASSERT_EQ(data->GetLength(), device.ramSize);

    // The code page holds the downloaded program, read once per download.
    const std::vector<uint8_t> image = hexImage("QN14F02");
    ASSERT_GE(image.size(), 8u);
    EXPECT_FALSE(code->reloadPending());
    for (size_t i = 0; i < image.size() / 2; ++i) ASSERT_EQ(code->m_pData[i], imageWord(image, i)) << i;
    emulator->poke(0, {0x12, 0x34});
    emulator->clearJournal();
    refresh(kRefreshMemory, 0);
    EXPECT_EQ(code->m_pData[0], imageWord(image, 0));

    // The data page reads the cells on screen at every refresh.
    const unsigned shown = unsigned(data->m_nRows * data->m_nCellsPerRow);
    ASSERT_GT(shown, 4u);
    emulator->poke(uint16_t(device.ramStart + 3), {0x5A});
    emulator->poke(uint16_t(device.ramStart + device.ramSize - 1), {0x77});
    refresh(kRefreshMemory, 0);
    EXPECT_EQ(data->m_pData[3], 0x5Au);
    if (shown < device.ramSize) {
        EXPECT_EQ(data->m_pData[device.ramSize - 1], 0u);
    }
    EXPECT_GT(requests(sim::op::MemoryRead), 0u);

    // A typed value is not stored: neither the cell nor the target changes.
    emulator->clearJournal();
    data->EditData(3);
    ASSERT_NE(data->GetEditCtrl(), nullptr);
    data->GetEditCtrl()->selectAll();
    QTest::keyClicks(data->GetEditCtrl(), "11");
    QTest::keyClick(data->GetEditCtrl(), Qt::Key_Return);
    EXPECT_EQ(data->m_pData[3], 0x5Au);
    EXPECT_EQ(emulator->memory(uint16_t(device.ramStart + 3), 1), std::vector<uint8_t>{0x5A});
    EXPECT_EQ(requests(sim::op::MemoryWrite) + requests(sim::op::WriteRam), 0u);

    // A new download reads the code page again.
    frame().MarkMemoryPagesStale();
    refresh(kRefreshMemory, 0);
    EXPECT_EQ(code->m_pData[0], 0x3412u & 0x3FFF);

    // While the target runs nothing is read.
    command(kCmdRun);
    ASSERT_TRUE(waitUntil([&] { return emulator->running(); }));
    emulator->clearJournal();
    emulator->poke(uint16_t(device.ramStart + 3), {0x01});
    frame().MarkMemoryPagesStale();
    refresh(kRefreshAll, 0);
    EXPECT_EQ(requests(sim::op::MemoryRead), 0u);
    EXPECT_EQ(data->m_pData[3], 0x5Au);
    EXPECT_TRUE(code->reloadPending());
    command(kCmdHalt);
    ASSERT_TRUE(waitUntil([&] { return frame().RunState() == kRunHalted && !frame().DebugWorkerRunning(); }, 20000));
    EXPECT_TRUE(texts().empty()) << testing::PrintToString(texts());
}

TEST_F(DebugViewsTest, EepromPageShowsTheImageAndIgnoresTheKeyboardAndWheel) {
    startProject(ICE_PORT_USB);
    frame().Bar(kBarEeprom)->show();
    CIDEMemory* eeprom = frame().memoryPage(CIDEMemory::kEeprom);
    ASSERT_NE(eeprom, nullptr);
    EXPECT_EQ(eeprom->GetLength(), frame().project().device.eepromSize);
    const uint8_t bytes[] = {1, 2, 3};
    eeprom->SetEepromImage(bytes, 3);
    EXPECT_EQ(eeprom->GetLength(), 3u);
    EXPECT_EQ(eeprom->m_pData, (std::vector<uint32_t>{1, 2, 3}));
    eeprom->SetMemoryArea(CIDEMemory::kEeprom, 0, 4096, 8);
    const int top = eeprom->m_nTopIndex;
    press(*eeprom, Qt::Key_PageDown);
    press(*eeprom, Qt::Key_End);
    EXPECT_EQ(eeprom->m_nTopIndex, top);
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(eeprom->viewport(), &wheel);
    EXPECT_EQ(eeprom->m_nTopIndex, top);
    // The data page scrolls with the same key.
    CIDEMemory* data = frame().memoryPage(CIDEMemory::kData);
    data->SetMemoryArea(CIDEMemory::kData, 0, 4096, 8);
    frame().Bar(kBarMemory)->show();
    press(*data, Qt::Key_End);
    EXPECT_GT(data->m_nTopIndex, 0);
}

TEST_F(DebugViewsTest, DisassemblyRowsFollowTheTargetThePcAndTheBreakpointList) {
    startProject(ICE_PORT_USB);
    debug();
    ASSERT_EQ(frame().RunState(), kRunHalted) << testing::PrintToString(buildPage());
    command(kCmdViewDisassembly);
    CIDEDisWnd* view = frame().disassemblyView();
    ASSERT_NE(view, nullptr);
    frame().disassemblyWindow()->resize(600, 400);
    ASSERT_TRUE(waitUntil([&] { return view->visibleRows() > 4; }));
    refresh(kRefreshDisassembly, 1);

    // The rows read back the instructions the stand-in built, two blanks elsewhere.
    const std::vector<uint8_t> image = hexImage("QN14F02");
    const std::vector<std::string> rows = gui::testing::outputLines(*view);
    ASSERT_EQ(rows.size(), size_t(CIDEDisWnd::kLineCount));
    const size_t shown = std::min<size_t>(size_t(view->visibleRows()), image.size() / 2);
    for (size_t i = 0; i < shown; ++i)
        EXPECT_EQ(rows[i], DisassemblyRowText(CDisassembler(), uint32_t(i), uint16_t(imageWord(image, i))));
    EXPECT_EQ(rows.back(), "  ");

    // A step moves the arrow to the stepped row.
    act(kCmdStepInto);
    ASSERT_NE(emulator->pc(), 0);
    EXPECT_EQ(uint32_t(view->m_nPCLine), emulator->pc());

    // F9 on a row marks it and the emulator; Clear All takes every mark off.
    const uint32_t target = lineAddress(12);
    frame().mdiArea()->setActiveSubWindow(frame().disassemblyWindow());
    view->HighlightLine(target);
    command(kCmdToggleBreakpoint);
    EXPECT_EQ(emulator->breakpoints().count(uint16_t(target)), 1u);
    auto flagsOf = [&](uint32_t line) {
        auto lock = view->LockLines();
        return view->m_arrLines[line].nFlags;
    };
    EXPECT_TRUE(flagsOf(target) & CDisassemblyWnd::kFlagBreakpoint);
    EXPECT_EQ(flags(11), LINE_FLAG_BREAKPOINT);   // its source line, 1-based 12
    command(kCmdClearAllBreakpoints);
    EXPECT_TRUE(emulator->breakpoints().empty());
    for (uint32_t line = 0; line < uint32_t(CIDEDisWnd::kLineCount); ++line)
        ASSERT_FALSE(flagsOf(line) & CDisassemblyWnd::kFlagBreakpoint) << line;

    // A double click in the margin toggles the row through the session's
    // worker (the fixture fails any emulator call off it); on the text it
    // opens the source line.
    frame().OnDisassemblyDoubleClick(target, true);
    settle();
    EXPECT_EQ(emulator->breakpoints().count(uint16_t(target)), 1u);
    EXPECT_TRUE(flagsOf(target) & CDisassemblyWnd::kFlagBreakpoint);
    EXPECT_EQ(flags(11), LINE_FLAG_BREAKPOINT);
    frame().OnDisassemblyDoubleClick(target, true);
    settle();
    EXPECT_TRUE(emulator->breakpoints().empty());
    EXPECT_FALSE(flagsOf(target) & CDisassemblyWnd::kFlagBreakpoint);
    EXPECT_EQ(flags(11), 0u);
    frame().OnDisassemblyDoubleClick(target, true);
    settle();
    frame().OnDisassemblyDoubleClick(target, false);
    EXPECT_EQ(editor->document().buffer().findLineWithFlag(LINE_FLAG_LOCATED), 11);
    frame().OnDisassemblyDoubleClick(0x7F0, false);   // the password word: no source
    ASSERT_FALSE(texts().empty());
    EXPECT_EQ(texts().back(), "No valid source line corresponds to the address! ");

    // The command closes the window; a session's end does too.
    command(kCmdViewDisassembly);
    EXPECT_EQ(frame().disassemblyView(), nullptr);
}

// A window whose reads run on the thread that asks (a host's plain road)
// talks to the emulator from the UI thread: the check names the call. The
// frame's own windows ask the session's worker.
TEST_F(DebugViewsTest, AWindowThatReadsOnTheUiThreadIsCaught) {
    startProject(ICE_PORT_USB);
    debug();
    ASSERT_EQ(frame().RunState(), kRunHalted) << testing::PrintToString(buildPage());
    class UiThreadHost final : public DebugListHost {
    public:
        explicit UiThreadHost(CMainFrame& frame) : frame_(frame) {}
        bool IsTargetRunning() const override { return frame_.IsTargetRunning(); }
        CIceDebugger& debugger() override { return frame_.debugger(); }
        CProject& project() override { return frame_.project(); }
        uint32_t backgroundColor() const override { return frame_.backgroundColor(); }
        ProfileStore& profile() override { return frame_.app().profile(); }
        void RefreshViews(unsigned, intptr_t) override {}
        void ReloadSfrWindow() override {}

    private:
        CMainFrame& frame_;
    } host(frame());
    CStackWnd stack(host, " Auto ");
    ASSERT_TRUE(stack.Create());
    stack.OnRefresh();
    EXPECT_EQ(offWorker.take(), (std::vector<std::string>{"OpenHandle", "MemoryRead", "CloseHandle"}));

    command(kCmdViewStack);
    ASSERT_NE(frame().stackWindow(), nullptr);
    emulator->clearJournal();
    refresh(kRefreshStack, 0);
    EXPECT_GT(requests(sim::op::MemoryRead), 0u);
    EXPECT_TRUE(offWorker.take().empty());
}

// After a stop the frame refreshes every window shown at once: they are read
// in one piece of work, each location once, and beside what the windows ask
// for only general-purpose RAM of the shipped device.
TEST_F(DebugViewsTest, ARefreshOfEveryWindowReadsEachLocationOnceAndNoRegisterNobodyAskedFor) {
    startProject(ICE_PORT_USB);
    debug();
    ASSERT_EQ(frame().RunState(), kRunHalted) << testing::PrintToString(buildPage());
    for (unsigned id : {kCmdViewWatch, kCmdViewSfr, kCmdViewStack}) command(id);
    showBar(kBarMemory, kCmdViewMemory);
    command(kCmdViewDisassembly);
    CIDEDisWnd* view = frame().disassemblyView();
    ASSERT_NE(view, nullptr);
    frame().disassemblyWindow()->resize(600, 400);
    ASSERT_TRUE(waitUntil([&] { return view->visibleRows() > 4; }));
    frame().debugger().watches()[0] = {{"ticks", 0}, {"flag", 0}};
    act(kCmdStepInto);

    const CDeviceInfo& device = frame().project().device;
    CIDEMemory* data = frame().memoryPage(CIDEMemory::kData);
    ASSERT_NE(data, nullptr);
    frame().MarkMemoryPagesStale();
    emulator->clearJournal();
    refresh(kRefreshAll, 0);

    std::set<uint32_t> asked;
    auto ask = [&](const std::optional<LocationRead>& r) {
        for (uint64_t at = r ? r->from : 1; r && at <= r->to; ++at) asked.insert(uint32_t(at));
    };
    for (const LocationRead& r : SfrReads(device, device.registerGroups[0])) ask(r);
    ask(StackRead(device, device.stackStart, StackWindowLevels(device.stackSize)));
    for (const char* name : {"ticks", "flag"}) {
        const SymbolInfo* symbol = frame().project().FindSymbol(name);
        ASSERT_NE(symbol, nullptr);
        const uint32_t from = device.ramStart + symbol->address;
        ask(LocationRead{from, from + std::max(symbol->size, 1u) - 1, 0xFF});
    }
    ask(DataPageRead(device, uint32_t(data->m_nTopIndex), uint32_t(data->m_nRows * data->m_nCellsPerRow),
                     data->GetLength()));
    ask(CodePageRead(device, 0));
    ask(DisassemblyRead(device, uint32_t(view->topLine()), uint32_t(view->visibleRows())));

    const size_t width = device.byteWidth == 1 ? 1 : 2;
    std::multiset<uint32_t> taken;
    for (const sim::JournalEntry& e : emulator->journal()) {
        ASSERT_EQ(e.bytes[1], sim::op::MemoryRead);
        for (uint32_t k = 0; k < e.bytes[4] / width; ++k) taken.insert((e.bytes[2] | e.bytes[3] << 8) + k);
    }
    for (uint32_t at : asked) EXPECT_EQ(taken.count(at), 1u) << std::hex << at;
    for (uint32_t at : std::set<uint32_t>(taken.begin(), taken.end())) {
        EXPECT_EQ(taken.count(at), 1u) << std::hex << at;
        EXPECT_TRUE(asked.count(at) || IsGeneralPurposeRam(device, at)) << std::hex << at;
    }
    EXPECT_TRUE(texts().empty()) << testing::PrintToString(texts());
}

// Symbol tips over the words of a source while the target waits: the bytes
// come from the session's worker, and the Data page shows the same ones.
class SymbolTipTest : public DebugViewsTest {
protected:
    // Debugging `file` of a project on QN14F02, with the Data page on screen.
    void debugWith(const std::string& file, const std::string& text) {
        writeText(joinPath(work, file), text);
        start(ICE_PORT_USB);
        open("QN14F02", file);
        auto opened = app->OpenDocumentFile(joinPath(work, file));
        ASSERT_TRUE(opened.window);
        editor = editorWindowOf(opened.window->widget());
        ASSERT_NE(editor, nullptr);
        opened.window->showMaximized();
        debug();
        ASSERT_EQ(frame().RunState(), kRunHalted) << testing::PrintToString(buildPage());
        showBar(kBarMemory, kCmdViewMemory);
        data = frame().memoryPage(CIDEMemory::kData);
        ASSERT_NE(data, nullptr);
    }
    const SymbolInfo& symbol(const char* name) {
        const SymbolInfo* s = frame().project().FindSymbol(name);
        EXPECT_NE(s, nullptr) << name;
        static const SymbolInfo none;
        return s ? *s : none;
    }
    // One byte per location, whatever the locations' width.
    void poke(const char* name, const std::vector<uint8_t>& bytes) {
        std::vector<uint8_t> raw;
        for (uint8_t b : bytes) {
            raw.push_back(b);
            raw.resize(raw.size() + size_t(emulator->locationWidth() - 1), 0);
        }
        emulator->poke(uint16_t(frame().project().device.ramStart + symbol(name).address), raw);
    }
    // What the Data page shows of `count` bytes of a symbol, after a refresh.
    std::vector<uint8_t> dataPage(const char* name, uint32_t count) {
        refresh(kRefreshMemory, 0);
        std::vector<uint8_t> bytes;
        for (uint32_t i = 0; i < count; ++i) bytes.push_back(uint8_t(data->m_pData.at(symbol(name).address + i)));
        return bytes;
    }
    // The mouse over a word's first character.
    QPoint wordPoint(int line, int column) {
        const long pos = view().positionFromLineIndex(line, column);
        return QPoint(int(view().SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0ul, pos)) + 2,
                      int(view().SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0ul, pos)) + 2);
    }
    QLabel* tip() { return view().findChild<QLabel*>("SymbolTip"); }
    // The mouse leaves the text for the status bar. The leave is given as
    // the window system gives it: the offscreen platform's own tracking
    // depends on what earlier tests in the process did with the mouse.
    void leaveView() {
        QTest::mouseMove(frame().statusBar(), QPoint(5, 5));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(view().viewport(), &leave);
    }
    // The tip over a word, once the read has come back.
    std::string hover(int line, int column) {
        QTest::mouseMove(view().viewport(), wordPoint(line, column));
        EXPECT_TRUE(waitUntil([&] { return tip() && tip()->isVisible(); }, 20000)) << line << "," << column;
        return view().currentTipText().toStdString();
    }
    static std::string hex(const char* format, unsigned value) { return QString::asprintf(format, value).toStdString(); }

    CIDEMemory* data = nullptr;
};

TEST_F(SymbolTipTest, CVariablesShowTheirFirstByteAsTheDataPageDoes) {
    ASSERT_NO_FATAL_FAILURE(debugWith("main.c", "char ticks;\nint total;\nvoid main(void)\n{\n    for (;;)\n"
                                                "        ticks++;\n}\n"));
    poke("ticks", {0x07});
    poke("total", {0xE8, 0x03});   // 1000
    const std::vector<uint8_t> ticks = dataPage("ticks", 1), total = dataPage("total", 2);
    EXPECT_EQ(ticks, std::vector<uint8_t>{0x07});
    EXPECT_EQ(total, (std::vector<uint8_t>{0xE8, 0x03}));
    EXPECT_EQ(hover(0, 6), "ticks" + hex(" (0x%04X)", symbol("ticks").address) + hex(" = 0x%02X ", ticks[0]));
    // An int shows one byte: its low one.
    EXPECT_EQ(hover(1, 5), "total" + hex(" (0x%04X)", symbol("total").address) + " = 0xE8 ");
    EXPECT_EQ(emulator->memory(uint16_t(frame().project().device.ramStart + symbol("total").address), 1)[0],
              total[0]);

    // Leaving the view takes the tip away; back on the word it reads again.
    leaveView();
    ASSERT_TRUE(waitUntil([&] { return !tip()->isVisible(); }));
    poke("total", {0x2A, 0x00});
    EXPECT_EQ(hover(1, 5), "total" + hex(" (0x%04X)", symbol("total").address) + " = 0x2A ");
    // A blank between words: no tip.
    QTest::mouseMove(view().viewport(), wordPoint(1, 3));
    ASSERT_TRUE(waitUntil([&] { return !tip()->isVisible(); }));
    // While the target runs there is none.
    command(kCmdRun);
    ASSERT_TRUE(waitUntil([&] { return emulator->running(); }));
    QTest::mouseMove(view().viewport(), wordPoint(0, 6));
    settle();
    EXPECT_FALSE(tip()->isVisible());
    command(kCmdHalt);
    ASSERT_TRUE(waitUntil([&] { return frame().RunState() == kRunHalted && !frame().DebugWorkerRunning(); }, 20000));
    EXPECT_TRUE(texts().empty()) << testing::PrintToString(texts());
}

TEST_F(SymbolTipTest, AssemblerReservesShowEveryByteAsTheDataPageDoes) {
    ASSERT_NO_FATAL_FAILURE(debugWith("prog.asm", "wide    res 2 int\ntable   res 4\n        org 0\n"
                                                  "loop:   goto loop\n"));
    poke("wide", {0x2C, 0x01});   // 300
    poke("table", {0x11, 0x22, 0x33, 0x44});
    const std::vector<uint8_t> wide = dataPage("wide", 2), table = dataPage("table", 4);
    EXPECT_EQ(wide, (std::vector<uint8_t>{0x2C, 0x01}));
    EXPECT_EQ(table, (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
    auto shown = [&](const char* name, const std::vector<uint8_t>& bytes) {
        std::string text = name + hex(" (0x%04X)", symbol(name).address) + "=";
        for (uint8_t b : bytes) text += hex("0x%02x ", b);
        return text;
    };
    EXPECT_EQ(hover(0, 1), shown("wide", wide));
    EXPECT_TRUE(view().currentTipText().endsWith("=0x2c 0x01 "));
    EXPECT_EQ(hover(1, 2), shown("table", table));
    EXPECT_EQ(hover(3, 1), " Label Address: 0x0000 ");
    EXPECT_TRUE(texts().empty()) << testing::PrintToString(texts());
}

// A tip shows the target's value of now: it goes when a step, a run or a
// reset starts, and the same word under the mouse is read again after it.
TEST_F(SymbolTipTest, ATipGoesWhenTheTargetLeavesHaltedAndReadsItsWordAgain) {
    ASSERT_NO_FATAL_FAILURE(debugWith("main.c", "char ticks;\nvoid main(void)\n{\n    ticks = 42;\n    for (;;)\n"
                                                "        ticks++;\n}\n"));
    showBar(kBarWatch, kCmdViewWatch);
    QApplication::setActiveWindow(&frame());
    ASSERT_TRUE(waitUntil([&] { return frame().isActiveWindow(); }));
    CMyListCtrl* rows = frame().watchWindow(0)->list();
    type(rows, 0, CWatchWnd::kName, "ticks");
    ASSERT_TRUE(waitUntil([&] { return rows->rowCount() == 2 && !cell(rows, 0, CWatchWnd::kXValue).empty(); }));
    settle();
    const uint32_t at = frame().project().device.ramStart + symbol("ticks").address;
    auto core = [&] { return emulator->memory(uint16_t(at), 1)[0]; };
    auto tipOf = [&](unsigned value) {
        return "ticks" + hex(" (0x%04X)", symbol("ticks").address) + hex(" = 0x%02X ", value);
    };
    auto watched = [&] { return unsigned(std::stoul(cell(rows, 0, CWatchWnd::kXValue), nullptr, 16)); };
    auto key = [&](Qt::Key k) { QTest::keyClick(&view(), k); };
    auto halted = [&] { return frame().RunState() == kRunHalted && !frame().DebugWorkerRunning(); };
    auto tipShown = [&] { return tip() && tip()->isVisible(); };

    // From outside the text: the first move onto the word is a move.
    QTest::mouseMove(frame().statusBar(), QPoint(5, 5));
    poke("ticks", {0x07});
    EXPECT_EQ(hover(0, 6), tipOf(0x07));
    // F11 with the mouse still on the word: the old value goes with the step.
    key(Qt::Key_F11);
    ASSERT_TRUE(waitUntil(halted, 20000));
    ASSERT_NE(core(), 0x07) << "the step writes ticks";
    EXPECT_FALSE(tipShown()) << view().currentTipText().toStdString();
    // The same word again reads the value the step left, the watch's.
    EXPECT_EQ(hover(0, 8), tipOf(core()));
    EXPECT_EQ(watched(), core());

    // Reset: the tip goes; the word reads what the target holds after it.
    const unsigned stepped = core();
    poke("ticks", {0x55});
    command(kCmdReset);
    ASSERT_TRUE(waitUntil(halted, 20000));
    EXPECT_FALSE(tipShown());
    ASSERT_NE(core(), stepped);
    EXPECT_EQ(hover(0, 6), tipOf(core()));

    // F5: no tip while the target runs.
    key(Qt::Key_F5);
    ASSERT_TRUE(waitUntil([&] { return emulator->running() && frame().RunState() == kRunRunning; }, 20000));
    EXPECT_FALSE(tipShown());
    command(kCmdHalt);
    ASSERT_TRUE(waitUntil(halted, 20000));
    EXPECT_TRUE(texts().empty()) << testing::PrintToString(texts());
}

// The Data page opened for the first time in a halted session shows the
// target's bytes in every row on screen, and again after a resize.
TEST_F(DebugViewsTest, DataPageShowsEveryVisibleRowFromItsFirstShowAndAfterAResize) {
    startProject(ICE_PORT_USB);
    debug();
    ASSERT_EQ(frame().RunState(), kRunHalted) << testing::PrintToString(buildPage());
    const CDeviceInfo& device = frame().project().device;
    // No plain RAM byte is 0, the value of a cell never read.
    for (uint32_t i = 0; i < device.ramSize; ++i)
        if (IsGeneralPurposeRam(device, device.ramStart + i))
            emulator->poke(uint16_t(device.ramStart + i), {uint8_t(0x80 | (i & 0x7F))});
    auto expectRowsShowTheCore = [&](CIDEMemory& page) {
        // Settled on its present size: measured, laid out and every read back.
        QCoreApplication::processEvents();
        settle();
        page.viewport()->repaint();
        const uint32_t top = uint32_t(page.m_nTopIndex);
        const uint32_t shown = uint32_t(page.m_nRows * page.m_nCellsPerRow);
        const uint32_t end = std::min(top + shown, device.ramSize);
        EXPECT_GT(shown, 2u * uint32_t(page.m_nCellsPerRow)) << page.m_nRows;
        for (uint32_t i = top; i < end; ++i)
            EXPECT_EQ(page.m_pData.at(i), emulator->memory(uint16_t(device.ramStart + i), 1)[0])
                << "cell " << std::hex << i;
        return end;
    };

    ASSERT_FALSE(frame().Bar(kBarMemory)->isVisible());
    showBar(kBarMemory, kCmdViewMemory);
    CIDEMemory* data = frame().memoryPage(CIDEMemory::kData);
    ASSERT_NE(data, nullptr);
    const uint32_t firstEnd = expectRowsShowTheCore(*data);
    // Taller by four rows: the new rows come from the target too.
    CWorkControlBar* bar = frame().Bar(kBarMemory);
    frame().resizeDocks({bar}, {bar->height() + 4 * data->m_nRowHeight}, Qt::Vertical);
    ASSERT_TRUE(waitUntil([&] { return uint32_t(data->m_nRows * data->m_nCellsPerRow) > firstEnd; }));
    EXPECT_GT(expectRowsShowTheCore(*data), firstEnd);
    EXPECT_TRUE(texts().empty()) << testing::PrintToString(texts());
}

TEST_F(DebugSessionTest, OutputDoubleClicksOpenTheNamedLine) {
    start(ICE_PORT_USB);
    std::vector<std::pair<std::string, int>> opened;
    auto spy = [&](const std::string& file, int line) { opened.emplace_back(file, line); };
    for (CIDEOutputWnd* page : {frame().buildOutput(), frame().findOutput()}) {
        page->SetHandlers(spy, {});
        page->Clear();
        page->resize(400, 200);
    }
    frame().buildOutput()->InsertLine("main.c:12: error: x undeclared");
    frame().buildOutput()->InsertLine("Build finished");
    frame().findOutput()->InsertLine("/src/a b/util.c:7:  y = x / 2;");
    auto doubleClick = [](CIDEOutputWnd* page, int line) {
        QTest::mouseDClick(page->viewport(), Qt::LeftButton, Qt::NoModifier,
                           QPoint(5, line * page->m_nLineHeight + page->m_nLineHeight / 2));
    };
    for (CIDEOutputWnd* page : {frame().buildOutput(), frame().findOutput()}) page->viewport()->repaint();
    doubleClick(frame().buildOutput(), 0);
    doubleClick(frame().buildOutput(), 1);
    doubleClick(frame().findOutput(), 0);
    EXPECT_EQ(opened, (std::vector<std::pair<std::string, int>>{{"main.c", 12}, {"/src/a b/util.c", 7}}));
}

// The watch, SFR and stack bars through the View menu: after the session
// start and each step they show what the simulator holds; a watch edit
// writes its memory; a run leaves them alone until Halt.
TEST_F(RunControlTest, WatchSfrAndStackBarsFollowTheTarget) {
    startProject(ICE_PORT_USB);
    caret(10);
    command(kCmdToggleBreakpoint);
    debug();
    ASSERT_EQ(frame().RunState(), kRunHalted) << testing::PrintToString(buildPage());
    for (unsigned id : {kCmdViewWatch, kCmdViewSfr, kCmdViewStack}) command(id);
    CWatchWnd* watch = frame().watchWindow(0);
    CRegisterWnd* regs = frame().registerWindow();
    CStackWnd* stack = frame().stackWindow();
    ASSERT_TRUE(watch && regs && stack);
    ASSERT_TRUE(watch->isVisible() && regs->isVisible() && stack->isVisible());
    QApplication::setActiveWindow(&frame());
    ASSERT_TRUE(waitUntil([&] { return frame().isActiveWindow(); }));

    CMyListCtrl* rows = watch->list();
    // A signed char's "DValue" text.
    auto decimal = [](uint8_t value) { return std::to_string(int8_t(value)) + " "; };
    auto ramByte = [&](const char* name) {
        const uint32_t at = frame().project().device.ramStart + frame().project().FindSymbol(name)->address;
        return emulator->memory(uint16_t(at), 1)[0];
    };
    auto stackTexts = [&] {
        std::vector<std::string> out;
        for (int r = 0; r < stack->list()->rowCount(); ++r) out.push_back(cell(stack->list(), r, 1));
        return out;
    };
    auto expectedStack = [&] {
        std::vector<std::string> out(6, "0000");
        const std::vector<uint16_t> levels = emulator->returnStack();
        for (size_t i = 0; i < levels.size() && i < out.size(); ++i)
            out[i] = QString::asprintf("%04X", levels[i]).toStdString();
        return out;
    };
    auto expectSfrRows = [&] {
        expectSfrWindowShowsTheTarget(*regs, frame().project().device, *emulator);
        EXPECT_EQ(cell(regs->list(), 0, CRegisterWnd::kBin), "-");
    };

    // Expressions typed into the page; their values at once.
    type(rows, 0, CWatchWnd::kName, "ticks");
    // The value comes from the session's read, shortly after.
    ASSERT_TRUE(waitUntil([&] {
        return rows->rowCount() == 2 && !cell(rows, 0, CWatchWnd::kDValue).empty() && !frame().DebugWorkerRunning();
    }));
    type(rows, 1, CWatchWnd::kName, "flag");
    // The symbol-type file names each one's type: a char is one value, ended by a blank.
    ASSERT_TRUE(waitUntil([&] { return rows->rowCount() == 3 && !cell(rows, 1, CWatchWnd::kDValue).empty(); }));
    EXPECT_EQ(cell(rows, 1, CWatchWnd::kName), "flag");
    EXPECT_EQ(cell(rows, 0, CWatchWnd::kDValue), decimal(ramByte("ticks")));
    EXPECT_EQ(cell(rows, 0, CWatchWnd::kType), "char");
    expectSfrRows();
    EXPECT_EQ(stackTexts(), expectedStack());

    // F5 to the call of bump, F11 into it, F10 over the line that writes ticks.
    act(kCmdRun);
    EXPECT_EQ(markLine(), 10);
    expectSfrRows();
    EXPECT_EQ(stackTexts(), expectedStack());
    act(kCmdStepInto);
    ASSERT_EQ(emulator->returnStack().size(), 2u);
    EXPECT_EQ(stackTexts(), expectedStack());
    EXPECT_NE(stackTexts()[1], "0000");
    expectSfrRows();
    act(kCmdStepOver);
    EXPECT_EQ(markLine(), 5);
    EXPECT_EQ(cell(rows, 0, CWatchWnd::kDValue), "7 ");
    EXPECT_EQ(cell(rows, 0, CWatchWnd::kXValue), "0x07 ");
    expectSfrRows();

    // A watch edit writes the simulator's memory and shows it.
    type(rows, 0, CWatchWnd::kDValue, "3");
    settle();
    EXPECT_EQ(ramByte("ticks"), 3);
    EXPECT_EQ(cell(rows, 0, CWatchWnd::kDValue), "3 ");

    // F5: the program goes on for ever; nothing on the bars moves until Halt.
    const std::string pcBefore = cell(regs->list(), 0, CRegisterWnd::kHex);
    const std::vector<std::string> stackBefore = stackTexts();
    const std::string flagBefore = cell(rows, 1, CWatchWnd::kDValue);
    command(kCmdRun);
    ASSERT_EQ(frame().RunState(), kRunRunning);
    ASSERT_TRUE(waitUntil([&] { return ramByte("ticks") == 4 && emulator->running(); }));
    ASSERT_TRUE(waitUntil([&] { return decimal(ramByte("flag")) != flagBefore; }));
    EXPECT_EQ(cell(rows, 0, CWatchWnd::kDValue), "3 ");
    EXPECT_EQ(cell(rows, 1, CWatchWnd::kDValue), flagBefore);
    EXPECT_EQ(cell(regs->list(), 0, CRegisterWnd::kHex), pcBefore);
    EXPECT_EQ(stackTexts(), stackBefore);
    EXPECT_EQ(click(rows, 0, CWatchWnd::kDValue), nullptr);   // no value editor while it runs
    command(kCmdHalt);
    ASSERT_TRUE(waitUntil([&] { return frame().RunState() == kRunHalted && !frame().DebugWorkerRunning(); }, 20000));
    EXPECT_EQ(cell(rows, 0, CWatchWnd::kDValue), "4 ");
    EXPECT_EQ(cell(rows, 1, CWatchWnd::kDValue), decimal(ramByte("flag")));
    expectSfrRows();
    EXPECT_EQ(stackTexts(), expectedStack());
    EXPECT_TRUE(texts().empty()) << testing::PrintToString(texts());

    // Stop and close: the expressions go into the project file and the page empties.
    command(kCmdStopDebug);
    ASSERT_TRUE(frame().OnCloseProject());
    EXPECT_EQ(rows->rowCount(), 1);
    EXPECT_TRUE(frame().debugger().watches()[0].empty());
    const std::string saved = readText(joinPath(work, "QN14F02.tzp"));
    EXPECT_NE(saved.find("ticks 0"), std::string::npos);
    EXPECT_NE(saved.find("flag 0"), std::string::npos);
}


// Every device file the install tree ships.
std::vector<std::string> shippedDeviceFiles() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(QUENLOR_IDE_INSTALL_DIR "/Device"))
        if (entry.path().extension() == ".dev") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Every shipped device lists its registers where the simulated emulator holds
// them: the first of group 0 where it shows the PC, every other one at the
// data location RAM start + a file address the core has, inside the block
// MaskOfAddr reads. No device lists W: the emulator shows it nowhere.
TEST(ShippedDevices, EveryRegisterIsALocationOfTheSimulatedCore) {
    ScopedTempDir tmp;
    const std::vector<std::string> names = shippedDeviceFiles();
    ASSERT_FALSE(names.empty());
    // The registers the core gives a meaning of its own, at their files.
    const std::pair<const char*, uint32_t> coreRegisters[] = {
        {"INDF", 0x00}, {"PCL", 0x02}, {"STATUS", 0x03}, {"FSR", 0x04}, {"PCLATH", 0x0A}, {"INTCON", 0x0B}};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        CDeviceInfo device;
        ASSERT_TRUE(device.ReadDeviceFile(name, {QUENLOR_IDE_INSTALL_DIR, joinPath(tmp.path(), "Device")}));
        // The program's simulated emulator as it starts, on this chip's code word.
        sim::EmulatorSim core;
        core.setLocationWidth(device.byteWidth);
        core.setCpuBits(device.cpuBits);
        core.setPc(0x1234);
        ASSERT_FALSE(device.registerGroups.empty());
        const SfrInfo& pc = device.registerGroups[0].registers.at(0);
        EXPECT_EQ(pc.name, "PC");
        EXPECT_EQ(core.memory(uint16_t(pc.address), 2), (std::vector<uint8_t>{0x34, 0x12}));
        // f is seven bits; the 14-bit form adds the bank STATUS bits 6-5 select.
        const uint32_t coreFiles = device.cpuBits == 16 ? 0x80 : 4 * 0x80;

        const uint32_t mask = uint16_t(device.addressMask);
        uint32_t last = 0;
        for (const RegisterGroup& group : device.registerGroups) {
            for (const SfrInfo& sfr : group.registers) {
                SCOPED_TRACE(group.name + " " + sfr.name);
                EXPECT_NE(sfr.name, "WREG");
                EXPECT_NE(sfr.name, "W");
                EXPECT_EQ(sfr.address & 0xF000, mask);
                last = std::max(last, sfr.address);
                if (&sfr == &pc) continue;
                ASSERT_GE(sfr.address, device.ramStart);
                const uint32_t file = sfr.address - device.ramStart;
                // Inside the core's data and the Data page.
                EXPECT_LT(file, std::min(coreFiles, device.ramSize));
                for (const auto& [coreName, coreFile] : coreRegisters)
                    if (sfr.name == coreName) {
                        EXPECT_EQ(file, coreFile);
                    }
                if (file == 0x00 || file == 0x02) continue;   // INDF and PCL store nothing of their own
                // The core writes the location: its bank selected in STATUS, MOVLW, MOVWF f.
                const uint8_t value = uint8_t(0x40 + file);
                const uint16_t program[] = {isa::literalWord(isa::MOVLW, uint8_t(file / 0x80 << 5)),
                                            isa::fileWord(isa::MOVWF, isa::kStatusRegister),
                                            isa::literalWord(isa::MOVLW, value), isa::fileWord(isa::MOVWF, uint8_t(file))};
                core.setPc(0);
                for (size_t i = 0; i < std::size(program); ++i)
                    core.poke(uint16_t(i * 2 / device.byteWidth), {uint8_t(program[i]), uint8_t(program[i] >> 8)});
                for (size_t i = 0; i < std::size(program); ++i)
                    ASSERT_TRUE(core.comFrame({sim::op::StepInto}).has_value());
                EXPECT_EQ(core.memory(uint16_t(sfr.address), 1)[0], value);
            }
        }
        // One block from MaskOfAddr to the last register.
        EXPECT_LT(last - mask, kSfrBlockLocations);
    }
}

// No shipped device puts an option word where the download or the debugger
// puts anything else: the code, data memory, the stack, a register, the
// password, the code CRC, the breakpoint area, the link check or another
// option word. Each is counted in the emulator's locations.
TEST(ShippedDevices, OptionWordsLandOnNothingElse) {
    ScopedTempDir tmp;
    const std::vector<std::string> names = shippedDeviceFiles();
    ASSERT_FALSE(names.empty());
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        CDeviceInfo device;
        ASSERT_TRUE(device.ReadDeviceFile(name, {QUENLOR_IDE_INSTALL_DIR, joinPath(tmp.path(), "Device")}));
        const uint32_t width = device.byteWidth;
        auto locations = [&](uint32_t bytes) { return (bytes + width - 1) / width; };
        struct Span {
            std::string what;
            uint32_t from, to;   // [from, to)
        };
        std::vector<Span> taken = {
            {"code", 0, locations(device.romSize * 2)},
            {"RAM", device.ramStart, device.ramStart + device.ramSize},
            {"stack", device.stackStart, device.stackStart + locations(device.stackSize * 2)},
            {"breakpoint area", kBreakpointAreaStart, kBreakpointAreaEnd + 2},
            {"link check", uint32_t(kLinkCheckAddress), kLinkCheckAddress + locations(2)},
        };
        if (device.hasPassword)
            taken.push_back({"password", uint16_t(device.passwordAddress), uint16_t(device.passwordAddress) + locations(2)});
        if (device.crcAddress) taken.push_back({"code CRC", device.crcAddress, device.crcAddress + locations(2)});
        for (const RegisterGroup& group : device.registerGroups)
            for (const SfrInfo& sfr : group.registers)
                taken.push_back({sfr.name, sfr.address, sfr.address + locations(std::max(1, sfr.width / 2))});
        ASSERT_LE(device.optionWordCount, kMaxOptionWords);
        for (unsigned i = 0; i < device.optionWordCount; ++i) {
            // One code word, two bytes on the erasing download.
            const Span word{"option word " + std::to_string(i), device.optionAddresses[i],
                            device.optionAddresses[i] + locations(2)};
            for (const Span& other : taken)
                EXPECT_TRUE(word.to <= other.from || other.to <= word.from)
                    << word.what << " at 0x" << std::hex << word.from << " lies on " << other.what << " at 0x"
                    << other.from << "-0x" << other.to - 1;
            taken.push_back(word);
        }
    }
}

// A program that writes FSR, a RAM byte through INDF and STATUS's flags, then
// selects bank 1, writes TRISA (0x85) and OPTION_REG (0x81), and back in bank 0
// writes PORTA (0x05); one instruction per line (lines 3 to 18).
// The 16-bit form has no banks: there the two writes of bank 1 go to TRISA
// and TRISB (0x07, 0x08), on instructions of the same length.
std::string registerSource(int cpuBits) {
    const bool banks = cpuBits == 14;
    return std::string("value   res 1\n"
                       "        org 0\n"
                       "        movlw value\n"
                       "        movwf 0x04\n"
                       "        movlw 0xFF\n"
                       "        movwf 0x00\n"
                       "        incf 0x00, f\n"
                       "        addwf 0x00, f\n"
                       "        addlw 1\n"
                       "        incf 0x04, f\n"
                       "        bsf 0x03, 5\n"
                       "        movlw 0x0F\n") +
           (banks ? "        movwf 0x85\n" : "        movwf 0x07\n") + "        movlw 0x87\n" +
           (banks ? "        movwf 0x81\n" : "        movwf 0x08\n") +
           "        bcf 0x03, 5\n"
           "        movlw 0x5A\n"
           "        movwf 0x05\n"
           "loop:   goto loop\n";
}

// The devices the install holds, one test each, so that ctest can spread them.
const char* const kInstalledDevices[] = {"QN14F02", "QN16M08"};

class DebugViewsDeviceTest : public DebugViewsTest, public ::testing::WithParamInterface<const char*> {};

// On every shipped device, after each Step Into the SFR window, the Data page
// and the core agree: STATUS after each arithmetic instruction and bank
// select, FSR after its writes, PCL the PC's low byte, the RAM byte written
// through INDF. On the 14-bit form, which banks, TRISA and OPTION_REG take the
// bank-1 writes and their bank-0 twins PORTA and TMR0 do not.
TEST_P(DebugViewsDeviceTest, SfrWindowDataPageAndCoreAgreeAfterEachStep) {
    const std::string chip = GetParam();
    ASSERT_EQ(ScanDeviceNames(install),
              std::vector<std::string>(std::begin(kInstalledDevices), std::end(kInstalledDevices)));
    writeText(joinPath(work, "prog.asm"), registerSource(14));
    start(ICE_PORT_USB);
    frame().SetRunTimings(std::chrono::milliseconds(10), std::chrono::milliseconds(400));
    open(chip, "prog.asm");
    writeText(joinPath(work, "prog.asm"), registerSource(frame().project().device.cpuBits));
    debug();
    ASSERT_EQ(frame().RunState(), kRunHalted) << testing::PrintToString(buildPage())
                                              << testing::PrintToString(texts());
    showBar(kBarMemory, kCmdViewMemory);
    showBar(kBarSfr, kCmdViewSfr);
    CRegisterWnd* regs = frame().registerWindow();
    CIDEMemory* data = frame().memoryPage(CIDEMemory::kData);
    ASSERT_TRUE(regs && data);
    const CDeviceInfo& device = frame().project().device;
    const SymbolInfo* value = frame().project().FindSymbol("value");
    ASSERT_NE(value, nullptr);
    const uint8_t at = uint8_t(value->address);
    auto sfrText = [&](const char* name) {
        const std::vector<SfrInfo>& registers = device.registerGroups[0].registers;
        for (size_t r = 1; r < registers.size(); ++r)
            if (registers[r].name == name) return regs->list()->CellText(int(r), CRegisterWnd::kHex).toStdString();
        ADD_FAILURE() << name << " is not listed";
        return std::string();
    };
    auto hex = [](unsigned v) { return QString::asprintf("%02X", v).toStdString(); };
    auto ram = [&](uint32_t file) { return emulator->memory(uint16_t(device.ramStart + file), 1)[0]; };

    // The emulator keeps its data memory from one session to the next:
    // STATUS, FSR, the byte and the ports and timer registers start at 0 here.
    for (const uint32_t file : {0x03u, 0x04u, uint32_t(at), 0x01u, 0x05u, 0x81u, 0x85u})
        emulator->poke(uint16_t(device.ramStart + file), {0x00});
    // The state after each step: STATUS's bank bit 5, C, DC and Z, FSR, the
    // byte, and on the 14-bit form TRISA (0x85), OPTION_REG (0x81) and PORTA (0x05).
    struct After {
        uint16_t pc;
        int status, fsr, byte;
        int trisa = 0, option = 0, porta = 0;
    };
    const After steps[] = {{1, 0, 0, 0},
                           {2, 0, at, 0},
                           {3, 0, at, 0},
                           {4, 0, at, 0xFF},
                           {5, 0x04, at, 0x00},
                           {6, 0x00, at, 0xFF},
                           {7, 0x07, at, 0xFF},
                           {8, 0x03, at + 1, 0xFF},
                           {9, 0x23, at + 1, 0xFF},
                           {10, 0x23, at + 1, 0xFF},
                           {11, 0x23, at + 1, 0xFF, 0x0F},
                           {12, 0x23, at + 1, 0xFF, 0x0F},
                           {13, 0x23, at + 1, 0xFF, 0x0F, 0x87},
                           {14, 0x03, at + 1, 0xFF, 0x0F, 0x87},
                           {15, 0x03, at + 1, 0xFF, 0x0F, 0x87},
                           {16, 0x03, at + 1, 0xFF, 0x0F, 0x87, 0x5A},
                           {16, 0x03, at + 1, 0xFF, 0x0F, 0x87, 0x5A}};
    std::set<std::string> statusShown;
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("step " + std::to_string(i + 1));
        act(kCmdStepInto);
        const After& e = steps[i];
        ASSERT_EQ(emulator->pc(), e.pc);
        // The core.
        EXPECT_EQ(ram(0x03) & 0x27, e.status);
        EXPECT_EQ(ram(0x04), e.fsr);
        EXPECT_EQ(ram(at), e.byte);
        if (device.cpuBits == 14) {
            EXPECT_EQ(ram(0x85), e.trisa);
            EXPECT_EQ(ram(0x81), e.option);
            EXPECT_EQ(ram(0x05), e.porta);
            EXPECT_EQ(ram(0x01), 0);
            // The SFR window by name.
            EXPECT_EQ(sfrText("TRISA"), hex(unsigned(e.trisa)));
            EXPECT_EQ(sfrText("OPTION_REG"), hex(unsigned(e.option)));
            EXPECT_EQ(sfrText("PORTA"), hex(unsigned(e.porta)));
            EXPECT_EQ(sfrText("TMR0"), hex(0));
        }
        // The SFR window: every row the data location, and the core's registers by name.
        expectSfrWindowShowsTheTarget(*regs, device, *emulator);
        EXPECT_EQ(sfrText("STATUS"), hex(ram(0x03)));
        EXPECT_EQ(sfrText("FSR"), hex(ram(0x04)));
        EXPECT_EQ(sfrText("PCL"), hex(emulator->pc() & 0xFF));
        statusShown.insert(sfrText("STATUS"));
        // The Data page: the same locations.
        for (const SfrInfo& sfr : device.registerGroups[0].registers)
            EXPECT_EQ(data->m_pData.at(sfr.address - device.ramStart), ram(sfr.address - device.ramStart))
                << sfr.name;
        EXPECT_EQ(data->m_pData.at(at), ram(at));
    }
    EXPECT_EQ(statusShown.size(), 5u);
    EXPECT_TRUE(texts().empty()) << testing::PrintToString(texts());
    command(kCmdStopDebug);
}

INSTANTIATE_TEST_SUITE_P(EveryDevice, DebugViewsDeviceTest, ::testing::ValuesIn(kInstalledDevices),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });


// A watched int above 255 shows its two bytes as one value, and its type: a
// C global on every shipped device, and an assembler reserve; one test each.
struct WatchedProject {
    const char* chip;  // none: the default chip
    const char* file;
};
const WatchedProject kWatchedProjects[] = {
    {kInstalledDevices[0], "main.c"}, {kInstalledDevices[1], "main.c"}, {nullptr, "wide.asm"}};

class WatchedIntTest : public DebugSessionTest, public ::testing::WithParamInterface<WatchedProject> {};

TEST_P(WatchedIntTest, ShowsBothBytesAndItsType) {
    const std::string chip = GetParam().chip ? GetParam().chip : kDefaultChipName;
    const std::string file = GetParam().file;
    ASSERT_EQ(ScanDeviceNames(install),
              std::vector<std::string>(std::begin(kInstalledDevices), std::end(kInstalledDevices)));
    writeText(joinPath(work, "wide.asm"), "total   res 2 int\n        org 0\nloop:   goto loop\n");
    start(ICE_PORT_USB);
    QApplication::setActiveWindow(&frame());
    ASSERT_TRUE(waitUntil([&] { return frame().isActiveWindow(); }));
    open(chip, file);
    debug();
    ASSERT_EQ(frame().RunState(), kRunHalted) << testing::PrintToString(buildPage());
    if (!frame().Bar(kBarWatch)->isVisible()) command(kCmdViewWatch);
    CMyListCtrl* rows = frame().watchWindow(0)->list();
    const SymbolInfo* total = frame().project().FindSymbol("total");
    ASSERT_NE(total, nullptr);
    // 300, low byte first, one byte per location.
    emulator->poke(uint16_t(frame().project().device.ramStart + total->address), {0x2C, 0x00, 0x01, 0x00});
    // The project file may bring the expression back from an earlier session.
    if (cell(rows, 0, CWatchWnd::kName) != "total") type(rows, 0, CWatchWnd::kName, "total");
    frame().OnRefreshViews(0x100, 0);
    ASSERT_TRUE(waitUntil([&] { return rows->rowCount() == 2 && !frame().DebugWorkerRunning(); }));
    EXPECT_EQ(cell(rows, 0, CWatchWnd::kXValue), "0x12c ");
    EXPECT_EQ(cell(rows, 0, CWatchWnd::kDValue), "300 ");
    EXPECT_EQ(cell(rows, 0, CWatchWnd::kType), "int");
    command(kCmdStopDebug);
    EXPECT_TRUE(texts().empty()) << testing::PrintToString(texts());
}

INSTANTIATE_TEST_SUITE_P(EveryDeviceAndAssembler, WatchedIntTest, ::testing::ValuesIn(kWatchedProjects),
                         [](const ::testing::TestParamInfo<WatchedProject>& info) {
                             return std::string(info.param.chip ? info.param.chip : "Assembler");
                         });

// Emulator faults given as a user gives them: lines written to the IDE's
// simulation control while the program runs. Each command shows its text
// once, the session stays halted and the next command works.
TEST_F(RunControlTest, EmulatorFaultsGivenThroughTheControl) {
    const std::string control = joinPath(tmp.path(), "control");
    ScopedEnv named{kSimControlVariable, control};
    startProject(ICE_PORT_USB);
    // The project's port detection met the simulated emulator: its control is served.
    ASSERT_TRUE(std::filesystem::is_fifo(control));
    debug();
    ASSERT_EQ(frame().RunState(), kRunHalted) << testing::PrintToString(buildPage()) << testing::PrintToString(texts());
    const auto say = [&](const std::string& line) { tellControl(control, line); };
    struct Case {
        const char* line;
        unsigned command;
        const char* text;
        const char* after;  // the line that mends it, if the fault outlives the command
    };
    const Case cases[] = {
        {"fault no-reply cmd=step", kCmdStepInto, "Step Into Error!", nullptr},
        {"FAULT short-reply cmd=0x07", kCmdRun, "Run Error!", nullptr},
        {"fault late-reply cmd=reset delay=3000", kCmdReset, "Reset Error!", nullptr},
        {"fault no-reply cmd=status count=always", kCmdRun, "Read Status Error!", "clear"},
        {"fault no-reply cmd=read", kCmdReset, "Read PC Error!", nullptr},
        {"unplug USB", kCmdReset, kNotOpened, "plug USB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ui.fake.messages.clear();
        say(c.line);
        act(c.command);
        EXPECT_EQ(texts(), (c.command == kCmdStepInto ? std::vector<std::string>{c.text, kStepWarning}
                                                      : std::vector<std::string>{c.text}));
        EXPECT_EQ(frame().PaneText(1), "Debug");
        EXPECT_FALSE(emulator->running());
        if (c.after) say(c.after);
        // A late reply has come by now, so the next command drops it.
        ASSERT_TRUE(waitUntil([&] { return emulator->lateUsbReports() == 0; }));
        ui.fake.messages.clear();
        act(kCmdStepInto);
        EXPECT_TRUE(texts().empty()) << testing::PrintToString(texts());
    }
    // A breakpoint the emulator does not answer: its text, and no mark.
    ui.fake.messages.clear();
    say("# a comment line is skipped\nfault no-reply cmd=set-breakpoint");
    caret(12);
    command(kCmdToggleBreakpoint);
    EXPECT_EQ(texts(), std::vector<std::string>{"Set Breakpoint Error!"});
    EXPECT_TRUE(emulator->breakpoints().empty());
    command(kCmdStopDebug);
    EXPECT_EQ(frame().RunState(), kRunEdit);
    EXPECT_EQ(emulator->overlappingExchanges(), 0);
}

// A road to the emulator, with the simulation control's words that pull the
// emulator off it and plug it back.
struct EmulatorRoad {
    const char* name;
    int port;
    const char* unplug;
    const char* plug;
};

// The emulator pulled out in the middle of a session, on each road, through
// the program's own simulation control. Run, the steps, run to the cursor and
// Reset each check that it is there before anything starts: "打开串口失败"
// once per command, on the port road after the link's own box the first
// time. Nothing starts, the session stays halted with its PC and mark, and
// once the emulator is back the next command works and the link's texts
// return.
TEST_F(RunControlTest, APulledEmulatorIsToldForEachCommandUntilItIsBack) {
    const std::string control = joinPath(tmp.path(), "control");
    ScopedEnv named{kSimControlVariable, control};
    const EmulatorRoad roads[] = {
        {"USB", ICE_PORT_USB, "unplug USB", "plug USB"},
        {"driver device", 0, "unplug DRIVER", "plug DRIVER"},
        {"COM", int(emulink::kSimulatedComPort), "unplug COM", "plug COM"},
    };
    for (const EmulatorRoad& road : roads) {
        SCOPED_TRACE(road.name);
        const bool usb = road.port == ICE_PORT_USB;
        startProject(road.port);
        frame().SetRunTimings(std::chrono::milliseconds(10), kCursorTime);
        debug();
        ASSERT_EQ(frame().RunState(), kRunHalted) << testing::PrintToString(buildPage()) << testing::PrintToString(texts());
        act(kCmdStepInto);
        const int mark = markLine();
        const uint16_t pc = emulator->pc();
        tellControl(control, road.unplug);
        bool linkSaidIt = false;
        auto expectTold = [&](const std::vector<std::string>& told) { expectToldAfterPull(!usb, linkSaidIt, told); };
        auto expectNothingStarted = [&] {
            EXPECT_EQ(frame().RunState(), kRunHalted);
            EXPECT_EQ(frame().PaneText(1), "Debug");
            EXPECT_EQ(frame().session().state(), SessionState::Halted);
            EXPECT_FALSE(emulator->running());
            EXPECT_TRUE(emulator->journal().empty()) << "nothing reached the emulator";
            EXPECT_EQ(emulator->pc(), pc);
            EXPECT_EQ(markLine(), mark);
            EXPECT_FALSE(cursorTimerRuns());
        };
        for (unsigned id : {kCmdRun, kCmdStepInto, kCmdStepOver, kCmdReset, kCmdRun}) {
            SCOPED_TRACE(id);
            ui.fake.messages.clear();
            emulator->clearJournal();
            act(id);
            expectTold({kNotOpened});
            expectNothingStarted();
        }
        // Run to the cursor: no breakpoint is touched and no timer starts.
        ui.fake.messages.clear();
        emulator->clearJournal();
        caret(11);
        command(kCmdRunToCursor);
        expectTold({kNotOpened});
        expectNothingStarted();

        tellControl(control, road.plug);
        ui.fake.messages.clear();
        act(kCmdStepInto);
        EXPECT_TRUE(texts().empty()) << testing::PrintToString(texts());
        EXPECT_NE(markLine(), mark);
        if (!usb) {
            // The good open made the link usable: pulled again, it says so again.
            tellControl(control, road.unplug);
            linkSaidIt = false;
            ui.fake.messages.clear();
            act(kCmdReset);
            expectTold({kNotOpened});
            tellControl(control, road.plug);
            ui.fake.messages.clear();
            act(kCmdReset);
            EXPECT_TRUE(texts().empty()) << testing::PrintToString(texts());
        }
        command(kCmdStopDebug);
        frame().hide();
        app.reset();
        emulink::closeSimulatedLink();
        emulator->clearJournal();
    }
}

// The emulator pulled while a run polls it, on both roads, in an assembler
// and a C project. The session cannot halt the target: the window goes on
// showing the run, with no PC and nothing drawn anew, and leaves it to Halt.
// Halt with the emulator still gone says so and the run goes on; once it is
// back, Halt stops the target and the window shows where (in a C project
// where the search for a source line ended).
struct PulledRun {
    const char* name;
    int port;
    bool assembler;
    const char* unplug;
    const char* plug;
};

class PulledRunTest : public AsmSessionTest, public ::testing::WithParamInterface<PulledRun> {};

TEST_P(PulledRunTest, TheRunGoesOnUntilHaltFindsTheEmulatorBack) {
    const PulledRun& road = GetParam();
    const bool usb = road.port == ICE_PORT_USB;
    const std::string control = joinPath(tmp.path(), "control");
    ScopedEnv named{kSimControlVariable, control};
    if (road.assembler)
        startAsmProject(road.port);
    else
        startProject(road.port);
    debug();
    ASSERT_EQ(frame().RunState(), kRunHalted) << testing::PrintToString(buildPage()) << testing::PrintToString(texts());
    act(kCmdStepInto);
    const uint16_t before = emulator->pc();
    const int markBefore = markLine();
    ASSERT_GE(markBefore, 0);
    ASSERT_EQ(frame().PaneText(5), QString::asprintf("PC: %04X", before));
    ui.fake.messages.clear();
    command(kCmdRun);
    ASSERT_TRUE(waitUntil([&] { return emulator->running() && emulator->pc() != before; }));
    tellControl(control, road.unplug);
    ASSERT_TRUE(waitUntil([&] { return !frame().DebugWorkerRunning(); }, 20000));
    // The failed poll's text; on the port road the link's own box for the
    // port that did not open, after the status text when a request was cut.
    const std::vector<std::string> told = texts();
    if (usb) {
        EXPECT_EQ(told, std::vector<std::string>{"Read Status Error!"});
    } else {
        ASSERT_FALSE(told.empty());
        EXPECT_TRUE(told.back().starts_with("仿真器(") && told.back().find(")连接失败!") != std::string::npos)
            << told.back();
        const std::vector<std::string> first(told.begin(), told.end() - 1);
        EXPECT_TRUE(first.empty() || first == std::vector<std::string>{"Read Status Error!"})
            << testing::PrintToString(told);
    }
    // As during any run: "Running" without a PC, the mark where the run
    // began, Halt on and the run commands off.
    auto expectRunning = [&] {
        EXPECT_EQ(frame().session().state(), SessionState::Running);
        EXPECT_EQ(frame().RunState(), kRunRunning);
        EXPECT_EQ(frame().PaneText(1), "Running");
        EXPECT_EQ(frame().PaneText(5), "");
        EXPECT_EQ(markLine(), markBefore);
        expectWindowFollowsSession();
        EXPECT_TRUE(enabled(kCmdHalt));
    };
    expectRunning();

    ui.fake.messages.clear();
    command(kCmdHalt);
    ASSERT_TRUE(waitUntil([&] { return !frame().DebugWorkerRunning(); }, 20000));
    EXPECT_EQ(texts(), std::vector<std::string>{"Halt Error!"});
    expectRunning();

    tellControl(control, road.plug);
    ui.fake.messages.clear();
    command(kCmdHalt);
    ASSERT_TRUE(waitUntil([&] { return frame().RunState() == kRunHalted && !frame().DebugWorkerRunning(); }, 20000));
    EXPECT_TRUE(texts().empty()) << testing::PrintToString(texts());
    EXPECT_FALSE(emulator->running());
    const uint16_t pc = emulator->pc();
    EXPECT_NE(pc, before);
    EXPECT_EQ(frame().session().Pc(), pc);
    EXPECT_EQ(frame().PaneText(5), QString::asprintf("PC: %04X", pc));
    const SourcePosition at = frame().AddressToLine(pc);
    ASSERT_GT(at.line, 0);
    EXPECT_EQ(markLine(), at.line - 1);
    expectWindowFollowsSession();
    command(kCmdStopDebug);
    EXPECT_EQ(frame().RunState(), kRunEdit);
    closeProgram();
}

INSTANTIATE_TEST_SUITE_P(BothRoads, PulledRunTest,
                         ::testing::Values(PulledRun{"UsbAssembler", ICE_PORT_USB, true, "unplug USB", "plug USB"},
                                           PulledRun{"UsbC", ICE_PORT_USB, false, "unplug USB", "plug USB"},
                                           PulledRun{"ComAssembler", int(emulink::kSimulatedComPort), true,
                                                     "unplug COM", "plug COM"},
                                           PulledRun{"ComC", int(emulink::kSimulatedComPort), false, "unplug COM",
                                                     "plug COM"}),
                         [](const testing::TestParamInfo<PulledRun>& info) { return std::string(info.param.name); });

// The emulator pulled out while halted, on both roads: every breakpoint
// command that needs it says so once, with the text of the command it was to
// give ("Set Breakpoint Error!" or "Clear Breakpoint Error!"), the same on
// each road (on the port road after the link's own box the first time). It
// sends nothing, and the marks in the editor and the disassembly stay those
// of the breakpoints the emulator holds. Back again, a toggle works unsaid.
TEST_F(RunControlTest, BreakpointCommandsAfterAPullSayItOnceOnEachRoad) {
    const std::string control = joinPath(tmp.path(), "control");
    ScopedEnv named{kSimControlVariable, control};
    const EmulatorRoad roads[] = {
        {"USB", ICE_PORT_USB, "unplug USB", "plug USB"},
        {"COM", int(emulink::kSimulatedComPort), "unplug COM", "plug COM"},
    };
    for (const EmulatorRoad& road : roads) {
        SCOPED_TRACE(road.name);
        startProject(road.port);
        // Line 14's breakpoint is the one the emulator holds.
        caret(13);
        command(kCmdToggleBreakpoint);
        debug();
        ASSERT_EQ(frame().RunState(), kRunHalted) << testing::PrintToString(buildPage()) << testing::PrintToString(texts());
        const uint32_t held = lineAddress(14), free = lineAddress(12);
        ASSERT_EQ(emulator->breakpoints(), (std::set<uint16_t>{uint16_t(held)}));
        command(kCmdViewDisassembly);
        CIDEDisWnd* rows = frame().disassemblyView();
        ASSERT_NE(rows, nullptr);
        auto rowMarked = [&](uint32_t address) {
            auto lock = rows->LockLines();
            return (rows->m_arrLines[address].nFlags & CDisassemblyWnd::kFlagBreakpoint) != 0;
        };
        ASSERT_TRUE(rowMarked(held));
        auto marginClick = [&](int line) {
            frame().mdiArea()->setActiveSubWindow(frame().FindDocumentWindow(joinPath(work, "main.c")));
            const int y = int(view().SendScintilla(QsciScintilla::SCI_POINTYFROMPOSITION, 0UL,
                                                   view().positionFromLineIndex(line, 0))) + 2;
            QTest::mouseDClick(view().viewport(), Qt::LeftButton, {}, QPoint(2, y));
            settle();
        };
        auto toggleAt = [&](int line) {
            caret(line);
            command(kCmdToggleBreakpoint);
        };
        auto rowMargin = [&](uint32_t address) {
            frame().OnDisassemblyDoubleClick(address, true);
            settle();
        };
        ui.fake.dialogHandler = [](QDialog& dialog) {
            dynamic_cast<CBreakpointsDlg&>(dialog).clearAll->click();
            return int(QDialog::Accepted);
        };
        tellControl(control, road.unplug);
        emulator->clearJournal();
        struct Command {
            const char* name;
            std::function<void()> give;
            const char* text;
        };
        const Command commands[] = {
            {"F9 on a line without one", [&] { toggleAt(11); }, "Set Breakpoint Error!"},
            {"F9 there again", [&] { toggleAt(11); }, "Set Breakpoint Error!"},
            {"the margin's double click", [&] { marginClick(11); }, "Set Breakpoint Error!"},
            {"F9 on the held one", [&] { toggleAt(13); }, "Clear Breakpoint Error!"},
            {"the margin on the held one", [&] { marginClick(13); }, "Clear Breakpoint Error!"},
            {"a disassembly row's margin", [&] { rowMargin(free); },
             "Set Breakpoint Error!"},
            {"the held row's margin", [&] { rowMargin(held); },
             "Clear Breakpoint Error!"},
            {"Clear All Breakpoints", [&] { command(kCmdClearAllBreakpoints); }, "Clear Breakpoint Error!"},
            {"the dialog, cleared", [&] { command(kCmdBreakpoints); }, "Clear Breakpoint Error!"},
        };
        bool linkSaidIt = false;
        for (const Command& c : commands) {
            SCOPED_TRACE(c.name);
            ui.fake.messages.clear();
            c.give();
            expectToldAfterPull(road.port != ICE_PORT_USB, linkSaidIt, {c.text});
            EXPECT_EQ(frame().session().state(), SessionState::Halted);
            EXPECT_TRUE(emulator->journal().empty()) << "nothing reached the emulator";
            ASSERT_EQ(frame().debugger().Breakpoints().size(), 1u);
            EXPECT_EQ(frame().debugger().Breakpoints()[0].address, held);
            for (int line = 0; line < editor->document().buffer().lineCount(); ++line)
                EXPECT_EQ(flags(line) & LINE_FLAG_BREAKPOINT, line == 13 ? LINE_FLAG_BREAKPOINT : 0u) << line;
            EXPECT_TRUE(rowMarked(held));
            EXPECT_FALSE(rowMarked(free));
        }

        tellControl(control, road.plug);
        ui.fake.messages.clear();
        caret(11);
        command(kCmdToggleBreakpoint);
        EXPECT_TRUE(texts().empty()) << testing::PrintToString(texts());
        EXPECT_EQ(flags(11) & LINE_FLAG_BREAKPOINT, LINE_FLAG_BREAKPOINT);
        EXPECT_TRUE(rowMarked(free));
        EXPECT_EQ(emulator->breakpoints(), (std::set<uint16_t>{uint16_t(held), uint16_t(free)}));
        command(kCmdStopDebug);
        frame().hide();
        app.reset();
        emulink::closeSimulatedLink();
        emulator->clearJournal();
        emulator->clearBreakpoints();
    }
}

// Run to the cursor puts its breakpoints in place before anything runs: one
// the emulator refuses gives the engine's text alone, and the session stays
// halted, with no run, no halt, no reads of the windows and no timer.
TEST_F(RunControlTest, RunToCursorWithARefusedBreakpointStartsNothing) {
    startProject(ICE_PORT_USB);
    caret(13);
    command(kCmdToggleBreakpoint);
    debug();
    ASSERT_EQ(frame().RunState(), kRunHalted) << testing::PrintToString(buildPage());
    frame().SetRunTimings(std::chrono::milliseconds(10), kCursorTime);
    act(kCmdStepInto);
    const int mark = markLine();
    const uint16_t pc = emulator->pc();
    struct Case {
        const char* name;
        uint8_t opcode;
        const char* text;
    };
    const Case cases[] = {
        {"the listed breakpoint not cleared", sim::op::ClearBreakpoint, "Clear Breakpoint Error!"},
        {"the cursor's not set", sim::op::SetBreakpoint, "Set Breakpoint Error!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui.fake.messages.clear();
        emulator->addFault({sim::EmuFault::NoReply, c.opcode, 1});
        emulator->clearJournal();
        caret(11);
        command(kCmdRunToCursor);
        emulator->clearFaults();
        EXPECT_EQ(texts(), std::vector<std::string>{c.text});
        EXPECT_EQ(frame().RunState(), kRunHalted);
        EXPECT_EQ(frame().session().state(), SessionState::Halted);
        EXPECT_FALSE(cursorTimerRuns());
        const std::vector<uint8_t> sent = opcodes(emulator->journal());
        for (const uint8_t op : {sim::op::Run, sim::op::Halt, sim::op::Status, sim::op::MemoryRead})
            EXPECT_EQ(std::count(sent.begin(), sent.end(), op), 0) << int(op);
        EXPECT_EQ(emulator->pc(), pc);
        EXPECT_EQ(markLine(), mark);
        // The listed breakpoint is back in the emulator, and nothing else.
        EXPECT_EQ(emulator->breakpoints(), (std::set<uint16_t>{uint16_t(lineAddress(14))}));
    }
    // The same command with the emulator answering reaches its line.
    ui.fake.messages.clear();
    caret(11);
    act(kCmdRunToCursor);
    EXPECT_EQ(markLine(), 11);
    EXPECT_FALSE(cursorTimerRuns());
    EXPECT_TRUE(texts().empty()) << testing::PrintToString(texts());
}

// The worker's report of a command that moved the state waits for the window
// thread while the user ends the session: afterwards the window shows what
// the session is in, the commands follow it and the program closes.
TEST_F(RunControlTest, ASessionEndedWhileAReportWaitsLeavesTheWindowInEdit) {
    struct Case {
        const char* name;
        unsigned command;
        unsigned end;
    };
    const Case cases[] = {
        {"F10, then Stop Debug", kCmdStepOver, kCmdStopDebug},
        {"F5, then Close Project", kCmdRun, kCmdCloseProject},
        {"F11, then Close Project", kCmdStepInto, kCmdCloseProject},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startProject(ICE_PORT_USB);
        debug();
        ASSERT_EQ(frame().RunState(), kRunHalted) << testing::PrintToString(buildPage());
        holdReports();
        report.arm();
        ASSERT_TRUE(enabled(c.command));
        frame().OnCommand(c.command);
        ASSERT_TRUE(waitUntil([&] { return report.held(); }));
        // The session has moved on; the window has not drawn it yet.
        EXPECT_NE(frame().session().state(), SessionState::Halted);
        EXPECT_EQ(frame().RunState(), kRunHalted);
        ASSERT_TRUE(enabled(c.end));
        frame().OnCommand(c.end);
        report.release();
        ASSERT_TRUE(waitUntil([&] { return !frame().DebugWorkerRunning(); }, 20000));
        EXPECT_EQ(frame().session().state(), SessionState::Stopped);
        EXPECT_EQ(frame().RunState(), kRunEdit);
        EXPECT_EQ(frame().PaneText(1), "Edit");
        expectWindowFollowsSession();
        EXPECT_EQ(enabled(kCmdDebug), c.end == kCmdStopDebug);
        EXPECT_TRUE(enabled(kCmdCloseProject) || c.end == kCmdCloseProject);
        EXPECT_FALSE(emulator->running());
        closeProgram();
    }
}

// Halt is off from the moment its search for a source line starts, even
// before the window has drawn it, and on again for the next run.
TEST_F(RunControlTest, HaltIsOffWhileTheHaltSearchRuns) {
    startProject(ICE_PORT_USB);
    debug();
    ASSERT_EQ(frame().RunState(), kRunHalted) << testing::PrintToString(buildPage());
    ASSERT_TRUE(frame().project().device.hasCFiles);
    command(kCmdRun);
    ASSERT_TRUE(waitUntil([&] { return emulator->running(); }));
    ASSERT_TRUE(enabled(kCmdHalt));
    holdReports();
    report.arm();
    frame().OnCommand(kCmdHalt);
    EXPECT_FALSE(enabled(kCmdHalt)) << "the halt is on its way";
    // The first report after the halt went out: the search has begun.
    ASSERT_TRUE(waitUntil([&] { return report.held(); }));
    EXPECT_EQ(frame().session().state(), SessionState::Stepping);
    EXPECT_EQ(frame().RunState(), kRunRunning);
    EXPECT_FALSE(enabled(kCmdHalt));
    report.release();
    ASSERT_TRUE(waitUntil([&] { return frame().RunState() == kRunHalted && !frame().DebugWorkerRunning(); }, 20000));
    expectWindowFollowsSession();
    EXPECT_FALSE(enabled(kCmdHalt));
    EXPECT_TRUE(texts().empty()) << testing::PrintToString(texts());
    command(kCmdRun);
    ASSERT_TRUE(waitUntil([&] { return emulator->running(); }));
    EXPECT_TRUE(enabled(kCmdHalt));
    command(kCmdHalt);
    ASSERT_TRUE(waitUntil([&] { return frame().RunState() == kRunHalted && !frame().DebugWorkerRunning(); }, 20000));
    expectWindowFollowsSession();
    closeProgram();
}

// Step keys pressed while a step is given or running are ignored, however
// they fall: each accepted press is one step, each opening the emulator once.
TEST_F(RunControlTest, StepKeysWhileAStepIsPendingAreIgnored) {
    startProject(ICE_PORT_USB);
    debug();
    ASSERT_EQ(frame().RunState(), kRunHalted) << testing::PrintToString(buildPage());
    act(kCmdStepInto);
    const size_t before = handshakes();
    const int mark = markLine();
    holdReports();
    report.arm();
    // Twice before the worker took the first.
    frame().OnCommand(kCmdStepOver);
    frame().OnCommand(kCmdStepOver);
    ASSERT_TRUE(waitUntil([&] { return report.held(); }));
    // Once more while the step's report waits: the window still offers it.
    ASSERT_TRUE(enabled(kCmdStepOver));
    frame().OnCommand(kCmdStepOver);
    frame().OnCommand(kCmdStepInto);
    report.release();
    ASSERT_TRUE(waitUntil([&] { return frame().RunState() == kRunHalted && !frame().DebugWorkerRunning(); }, 20000));
    EXPECT_EQ(handshakes() - before, 1u);
    const int stepped = markLine();
    EXPECT_NE(stepped, mark);
    expectWindowFollowsSession();
    // The next press, once the window shows the step's end, steps again.
    act(kCmdStepOver);
    EXPECT_EQ(handshakes() - before, 2u);
    EXPECT_NE(markLine(), stepped);
    EXPECT_TRUE(texts().empty()) << testing::PrintToString(texts());
    closeProgram();
}

}  // namespace
}  // namespace quenlor::ide::test
