// A RISC-V chip in the program as main builds it, with QUENLOR_SIMULATE=1:
// the shipped chip, an image opened from a file, the Program button and a
// read-back, all against the simulated programmer's bridge and chip.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <atomic>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/temp_files.h"
#include "platform/testing/scoped_env.h"
#include "programmer/burners/arm/rsicv_burner.h"
#include "programmer/core/window_ids.h"
#include "programmer/settings/page_controls.h"
#include "programmer/settings/rsicv_set_burner.h"
#include "programmer/ui/programmer_dlg.h"
#include "programmer/ui/programmer_program.h"
#include "programmer/ui/tests/program_window_fixture.h"
#include "sim/programmer/rsicv_bridge_handler.h"
#include "sim/programmer/simulated_bench.h"

namespace quenlor {
namespace {

// Real time, but the programmer's fixed pauses pass quickly.
class RsicvProgramTest : public ProgramWindowTest {
protected:
    ~RsicvProgramTest() override {
        if (dlg) waitUntil([this] { return !rsicv() || rsicv()->ViewIdle(); });
        program.reset();  // while the dialog handler's state lives
    }
    CRsicvBurner* rsicv() const { return dynamic_cast<CRsicvBurner*>(dlg->Burner()); }
    void startOnRsicv(int langId = 1033) {
        program = std::make_unique<ProgrammerProgram>();
        program->app.Profile().writeInt("Settings", "LANGID", langId);
        program->app.Profile().writeString("SET", "Mcu", "TZR3201");
        dlg = &program->app.StartMainWindow();
        dlg->show();
        ASSERT_TRUE(idle());
        ASSERT_NE(rsicv(), nullptr);
    }
    std::string writeImage(const char* name, const std::vector<uint8_t>& image) {
        const std::string path = joinPath(files.path(), name);
        EXPECT_TRUE(writeFileAtomically(path, std::string(image.begin(), image.end())));
        return path;
    }
    void open(const std::vector<uint8_t>& image) {
        ui.fake.fileAnswers.push_back(QString::fromStdString(writeImage("app.bin", image)));
        button(IDC_OPEN)->click();
        ASSERT_TRUE(idle());
    }
};

TEST_F(RsicvProgramTest, TheShippedChipIsProgrammedAndReadBack) {
    startOnRsicv();
    std::vector<uint8_t> image(0x900);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 5 + 3);
    open(image);
    ASSERT_TRUE(waitUntil([this] { return dlg->MemoryText().startsWith("0x00000000 03 08 0D 12 "); }))
        << dlg->MemoryText().left(60).toStdString() << "\n"
        << log().toStdString();

    // The settings sheet closed with Cancel leaves the image.
    button(IDC_SETTINGS)->click();
    EXPECT_EQ(ui.fake.dialogsRun, std::vector<QString>{"182"});
    EXPECT_TRUE(dlg->MemoryText().startsWith("0x00000000 03 08 0D 12 "));

    button(IDC_PROGRAM)->click();
    ASSERT_TRUE(idle());
    ASSERT_EQ(dlg->m_light.text(), "PASS") << log().toStdString();
    // The chip's own checksum of what it holds matched the image.
    EXPECT_TRUE(log().contains("Verify Success")) << log().toStdString();

    dlg->findChild<QLineEdit*>(QString::number(IDC_SIZE))->setText("0x40");
    dlg->findChild<QComboBox*>(QString::number(IDC_ADDRESS))->setEditText("10000010");
    button(IDC_READ)->click();
    ASSERT_TRUE(idle());
    ASSERT_EQ(dlg->m_light.text(), "PASS") << log().toStdString();
    EXPECT_TRUE(dlg->MemoryText().startsWith("0x00000000 53 58 5D 62 ")) << dlg->MemoryText().left(60).toStdString();
    EXPECT_EQ(dlg->MemoryText().count('\n'), 4);
    EXPECT_EQ(program->app.Profile().getInt("SET", "RsicvReadSize", 0), 0x40);
}

// The burn-file list of the sheet: a file added through the file dialog at
// the FLASH start makes the image once the sheet is confirmed.
TEST_F(RsicvProgramTest, AFileAddedInTheSheetBecomesTheImage) {
    startOnRsicv();
    std::vector<uint8_t> image(0x500);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(0xC0 + i % 7);
    const std::string path = writeImage("part.bin", image);
    ui.fake.dialogHandler = [&](QDialog& d) {
        d.show();
        auto& sheet = dynamic_cast<CRsicvSetBurner&>(d);
        CRsicvProgramSettingDlg* burn = sheet.ProgramPage();
        burn->AreaRadio(1)->click();
        ui.fake.fileAnswers.push_back(QString::fromStdString(path));
        FindNumbered<QPushButton>(burn, CRsicvProgramSettingDlg::IDC_ADD_FILE)->click();
        d.findChild<QPushButton*>("1", Qt::FindDirectChildrenOnly)->click();
        d.hide();
        return d.result();
    };
    button(IDC_SETTINGS)->click();
    ASSERT_EQ(rsicv()->BurnFiles().size(), 1u);
    EXPECT_EQ(rsicv()->BurnFiles()[0].path, path);
    EXPECT_EQ(rsicv()->BurnFiles()[0].address, "10000000");
    EXPECT_EQ(rsicv()->CodeImage()[0x4FF], image[0x4FF]);
    ASSERT_TRUE(waitUntil([this] { return dlg->MemoryText().startsWith("0x00000000 C0 C1 C2 C3 "); }))
        << dlg->MemoryText().left(60).toStdString() << "\n"
        << log().toStdString();

    button(IDC_PROGRAM)->click();
    ASSERT_TRUE(idle());
    ASSERT_EQ(dlg->m_light.text(), "PASS") << log().toStdString();
}

// The serial twin: no programmer on the bus, the chip's loader on the bench's
// USB-serial bridge, the bench as the program gets it and changed through its
// control commands.
class RsicvSerialProgramTest : public RsicvProgramTest {
protected:
    ~RsicvSerialProgramTest() override {
        if (dlg) waitUntil([this] { return !rsicv() || rsicv()->ViewIdle(); });
        program.reset();  // before the bench goes
        dlg = nullptr;
        g_bSerialLink = false;
    }
    sim::SimulatedBench& bench() const {
        return *dynamic_cast<corvix::SimulatedBackend&>(*corvix::backend()).bench();
    }
    QComboBox* port() const { return dlg->findChild<QComboBox*>(QString::number(IDC_PORT)); }
    std::string serialEntry() const { return std::string(sim::kSimulatedSerialDescription) + " (" + bench().serialPath() + ")"; }
    void startOverSerial(int langId = 1033) {
        startOnRsicv(langId);
        if (!rsicv()) return;
        // Nothing on a bare port answers the programmer's own words; their
        // waits would only make the test slow.
        RsicvSerialTimings fast;
        fast.online = std::chrono::milliseconds(20);
        fast.handshake = std::chrono::milliseconds(100);
        rsicv()->RsicvLink().SetSerialTimings(fast);
    }
    std::string run(int id) {
        button(id)->click();
        if (!idle()) return "still busy";
        return dlg->m_light.text().toStdString();
    }
    void readAt(const char* address, const char* size) {
        dlg->findChild<QLineEdit*>(QString::number(IDC_SIZE))->setText(size);
        dlg->findChild<QComboBox*>(QString::number(IDC_ADDRESS))->setEditText(address);
    }

    // The bench an earlier test's program made goes first: only this test's
    // serves a serial port.
    bool earlierBenchGone = !corvix::installBackend(nullptr);
    corvix::ScopedBackend backend{corvix::makeProgramSimulatedBackend()};
};

TEST_F(RsicvSerialProgramTest, ProgramVerifyAndReadOverTheSerialBridge) {
    ASSERT_TRUE(bench().serialPlugged());
    EXPECT_EQ(bench().apply("unplug LINK"), "unplugged LINK");
    EXPECT_EQ(bench().apply("unplug TQ"), "unplugged TQ");
    startOverSerial();
    ASSERT_EQ(port()->count(), 1);
    EXPECT_EQ(port()->currentText().toStdString(), serialEntry());
    EXPECT_TRUE(g_bSerialLink);

    std::vector<uint8_t> image(0x900);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 5 + 3);
    open(image);
    ASSERT_EQ(run(IDC_PROGRAM), "PASS") << log().toStdString();
    // The chip's own checksum of what it holds matched the image.
    EXPECT_EQ(log().count("Verify Success"), 1) << log().toStdString();
    std::vector<uint8_t> stored(image.size());
    bench().serialLoader().store().read(kRsicvFlashBase, stored);
    EXPECT_EQ(stored, image);
    EXPECT_FALSE(rsicv()->RsicvLink().serialPort().isOpen());

    readAt("10000010", "0x40");
    ASSERT_EQ(run(IDC_READ), "PASS") << log().toStdString();
    EXPECT_TRUE(dlg->MemoryText().startsWith("0x00000000 53 58 5D 62 ")) << dlg->MemoryText().left(60).toStdString();
}

// Run after programming: the chip leaves its loader for the code. Over a
// serial port the connect has no power to cycle, so the chip stays in its
// code until its supply drops (the bridge pulled out and plugged in again).
TEST_F(RsicvSerialProgramTest, AChipRunningItsCodeAnswersOnlyAfterItsPowerDrops) {
    bench().apply("unplug ALL");
    ASSERT_EQ(bench().apply("plug SERIAL"), "plugged in SERIAL");
    startOverSerial();
    std::vector<uint8_t> image(0x400);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(0x30 + i % 11);
    open(image);
    rsicv()->Config().runAfterProgram = 3;
    ASSERT_EQ(run(IDC_PROGRAM), "PASS") << log().toStdString();
    EXPECT_EQ(log().count("StartUp"), 1) << log().toStdString();
    EXPECT_TRUE(bench().serialLoader().silent());
    EXPECT_EQ(bench().serialLoader().startedAt(), kRsicvFlashBase);

    readAt("10000000", "0x20");
    EXPECT_EQ(run(IDC_READ), "FAIL") << log().toStdString();
    EXPECT_TRUE(bench().serialLoader().silent()) << "a serial connect cycled the chip's power";

    EXPECT_EQ(bench().apply("unplug SERIAL"), "unplugged SERIAL");
    ASSERT_TRUE(waitUntil([this] { return port()->count() == 0; }));
    EXPECT_EQ(bench().apply("plug SERIAL"), "plugged in SERIAL");
    ASSERT_TRUE(waitUntil([this] { return port()->count() == 1; }));
    EXPECT_EQ(port()->currentText().toStdString(), serialEntry());
    ASSERT_EQ(run(IDC_READ), "PASS") << log().toStdString();
    EXPECT_TRUE(dlg->MemoryText().startsWith("0x00000000 30 31 32 33 ")) << dlg->MemoryText().left(60).toStdString();
}

// Over the serial port no programmer takes part: the cause of a failed step
// names the port by its path, and an empty socket adds nothing to the line
// that names the chip, in both languages.
TEST_F(RsicvSerialProgramTest, AFailureOverTheSerialPortNamesThePortNotAProgrammer) {
    bench().apply("unplug LINK");
    bench().apply("unplug TQ");
    struct Text {
        const char* en;
        const char* zh;
    };
    const struct {
        const char* name;
        const char* knob;  // the loader's, through the bench's control
        int button;
        Text step;
        std::optional<Text> cause;  // %s: the port
    } cases[] = {
        {"the socket empty", "chip SERIAL absent", IDC_PROGRAM,
         {"Failed to connect chip! Please check whether the chip is connected properly.",
          "芯片连接失败！请检查芯片是否连接正常。"},
         std::nullopt},
        {"the chip refuses a write", "loader SERIAL fail-write=2", IDC_PROGRAM,
         {"Failed to write! Address 0x10000400", "写入失败！地址 0x10000400"},
         Text{"The reply that came through the serial port %s was wrong", "经由串口 %s 收到的回应有误"}},
        // The read's first reply, the chip's id, comes cut short.
        {"a read reply cut short", "loader SERIAL read-cut=16", IDC_READ, {"读取CP_ID失败", "读取CP_ID失败"},
         Text{"No answer came through the serial port %s", "没有经由串口 %s 收到回应"}},
    };
    std::vector<uint8_t> image(0x900);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 5 + 3);
    for (const int langId : {1033, 2052}) {
        SCOPED_TRACE(langId);
        startOverSerial(langId);
        ASSERT_EQ(port()->currentText().toStdString(), serialEntry());
        open(image);
        readAt("10000000", "0x400");
        const auto in = [langId](const Text& t) { return QString::fromUtf8(langId == 2052 ? t.zh : t.en); };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            bench().apply("clear SERIAL");
            bench().serialLoader().reset();  // its write count from the start
            ASSERT_EQ(bench().apply(c.knob).find("SERIAL"), std::string::npos) << "the control took it";
            // The serial road runs no firmware check, which empties the pane.
            dlg->findChild<QPlainTextEdit*>(QString::number(IDC_LOG))->clear();
            EXPECT_EQ(run(c.button), "FAIL") << log().toStdString();
            const QString text = log();
            const QString step = in(c.step);
            EXPECT_EQ(text.count(step), 1) << text.toStdString();
            const qsizetype at = text.indexOf(step);
            if (c.cause) {
                const QString cause = in(*c.cause).replace("%s", QString::fromStdString(bench().serialPath()));
                const QString line = text.mid(at + step.size()).section('\n', 1, 1);
                EXPECT_TRUE(line.endsWith(cause)) << "the cause follows the step's line\n" << text.toStdString();
                EXPECT_EQ(text.count(cause), 1) << text.toStdString();
            }
            // No programmer took part: none is named.
            EXPECT_FALSE(text.contains("programmer", Qt::CaseInsensitive) || text.contains("烧录器"))
                << text.toStdString();
            if (!c.cause) {
                EXPECT_FALSE(text.contains(QString::fromStdString(bench().serialPath()))) << text.toStdString();
            }
        }
        bench().apply("clear SERIAL");
        program.reset();
        dlg = nullptr;
    }
}

// What the user does at one frame of a serial job: pulls the adapter (that
// frame and every later one are lost on the line), or plugs the LINK in (the
// loader holds that frame until the test lets it go, once the window's port
// list has followed).
struct ActAtFrame {
    ActAtFrame(sim::SimulatedBench& b, rsicv::Command c, int n, bool p) : bench(b), command(c), at(n), pull(p) {}
    bool operator()(const rsicv::Frame& f) {
        if (reached) return !pull;
        if (f.command != command || ++seen != at) return true;
        if (!pull) bench.apply("plug LINK");
        reached = true;
        if (pull) return false;
        released.wait();
        return true;
    }
    sim::SimulatedBench& bench;
    rsicv::Command command;
    int at;
    bool pull;
    int seen = 0;  // on the serving thread only
    std::atomic<bool> reached = false;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
};

// A job keeps the road it started on to its end, while the port list follows
// every device change: the adapter pulled mid-Program or mid-Read is told by
// its port, never as the programmer's; a LINK plugged in beside a serial job
// leaves it to end as it would alone.
TEST_F(RsicvSerialProgramTest, AJobKeepsItsRoadWhileDevicesComeAndGo) {
    bench().apply("unplug LINK");
    bench().apply("unplug TQ");
    startOverSerial();
    // The frames held while the window follows a change wait as long as it takes.
    RsicvSerialTimings patient;
    patient.online = std::chrono::milliseconds(20);
    patient.handshake = std::chrono::milliseconds(100);
    patient.erase = patient.identify = patient.write = patient.readPiece = patient.start = std::chrono::seconds(30);
    rsicv()->RsicvLink().SetSerialTimings(patient);
    std::vector<uint8_t> image(0x2000);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 13 + 1);
    open(image);
    readAt("10000000", "0x2000");

    const auto serialListed = [this] {
        return waitUntil(
            [this] { return port()->count() == 1 && port()->currentText().toStdString() == serialEntry(); });
    };
    const auto runAlone = [&](int id) {
        dlg->findChild<QPlainTextEdit*>(QString::number(IDC_LOG))->clear();
        EXPECT_EQ(run(id), "PASS") << log().toStdString();
        return logLines();
    };
    const QStringList programAlone = runAlone(IDC_PROGRAM);
    const QStringList readAlone = runAlone(IDC_READ);
    ASSERT_FALSE(HasFailure());

    const struct {
        const char* name;
        int button;
        rsicv::Command command;
        int at;  // the nth such frame of the job
        bool pull;
    } cases[] = {
        {"adapter pulled at the connect", IDC_PROGRAM, rsicv::Command::Handshake, 1, true},
        {"adapter pulled mid-Program", IDC_PROGRAM, rsicv::Command::Write, 5, true},
        {"adapter pulled mid-Read", IDC_READ, rsicv::Command::Read, 4, true},
        {"LINK plugged in mid-Program", IDC_PROGRAM, rsicv::Command::Write, 5, false},
        {"LINK plugged in mid-Read", IDC_READ, rsicv::Command::Read, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bench().serialLoader().newChip();
        dlg->findChild<QPlainTextEdit*>(QString::number(IDC_LOG))->clear();
        const std::string path = bench().serialPath();
        auto act = std::make_shared<ActAtFrame>(bench(), c.command, c.at, c.pull);
        bench().serialLoader().setFrameHook([act](const rsicv::Frame& f) { return (*act)(f); });
        button(c.button)->click();
        const bool reached = waitUntil([&] { return act->reached.load(); });
        if (c.pull) {
            EXPECT_EQ(bench().apply("unplug SERIAL"), "unplugged SERIAL");
            // The list follows at once, while the job is still at the pulled port.
            EXPECT_TRUE(waitUntil([this] { return port()->count() == 0; }));
        } else {
            if (reached) {
                EXPECT_TRUE(waitUntil([this] { return port()->currentText() == "TZ-Debugger"; }));
                EXPECT_FALSE(g_bSerialLink);
            }
            act->release.set_value();
        }
        ASSERT_TRUE(idle()) << log().toStdString();
        bench().serialLoader().setFrameHook(nullptr);
        ASSERT_TRUE(reached) << log().toStdString();

        const std::string all = log().toStdString();
        // No programmer took part in a serial job: none is named.
        EXPECT_FALSE(log().contains("programmer", Qt::CaseInsensitive) || log().contains("烧录器")) << all;
        if (c.pull) {
            EXPECT_EQ(dlg->m_light.text(), "FAIL") << all;
            const QString gone = QString("The serial port %1 was disconnected").arg(QString::fromStdString(path));
            const QString unsent =
                QString("The request could not be sent through the serial port %1").arg(QString::fromStdString(path));
            const QStringList told = logLines().filter(QString::fromStdString(path));
            EXPECT_EQ(told.size(), 1) << all;
            EXPECT_TRUE(!told.isEmpty() && (told[0] == gone || told[0] == unsent)) << all;
            // The empty list keeps the flag, but with no port to go to the
            // next job says that no programmer could be opened, as with
            // nothing plugged in, and blames neither the chip nor a port.
            dlg->findChild<QPlainTextEdit*>(QString::number(IDC_LOG))->clear();
            EXPECT_EQ(run(c.button), "FAIL") << log().toStdString();
            EXPECT_EQ(logLines(), QStringList{"Failed to connect the emulator!"}) << log().toStdString();
            EXPECT_EQ(bench().apply("plug SERIAL"), "plugged in SERIAL");
        } else {
            EXPECT_EQ(dlg->m_light.text(), "PASS") << all;
            EXPECT_EQ(logLines(), c.button == IDC_PROGRAM ? programAlone : readAlone) << all;
            if (c.button == IDC_PROGRAM) {
                std::vector<uint8_t> stored(image.size());
                bench().serialLoader().store().read(kRsicvFlashBase, stored);
                EXPECT_EQ(stored, image);
            }
            EXPECT_EQ(bench().apply("unplug LINK"), "unplugged LINK");
        }
        ASSERT_TRUE(serialListed()) << port()->currentText().toStdString();
        EXPECT_TRUE(g_bSerialLink);
    }
}

// The probe pulled out in the middle of Program: FAIL, the port list without
// it (the serial bridge takes its place, as for a RISC-V chip with no HID
// programmer), and with the probe back the same Program passes.
TEST_F(RsicvSerialProgramTest, AProbePulledOutMidProgramFailsAndComesBack) {
    bench().apply("unplug TQ");
    // At the fourth write frame that reaches the chip, the probe leaves the bus.
    struct PullOut final : sim::CommandHandler {
        explicit PullOut(sim::SimulatedBench& b) : bench(b) {}
        bool handle(sim::SimulatedProgrammer& p, const sim::Message& m, std::vector<std::vector<uint8_t>>&) override {
            const bool writeFrame = p.family() == sim::kRsicvFamily && m[63] >= 16 && m[0] == 0xD4 && m[5] == 1;
            if (writeFrame && ++frames == 4) bench.apply("unplug LINK");
            return false;
        }
        sim::SimulatedBench& bench;
        std::atomic<int> frames = 0;
    };
    auto pullOut = std::make_shared<PullOut>(bench());
    bench().link()->addHandler(pullOut);
    startOnRsicv();
    ASSERT_EQ(port()->currentText().toStdString(), "TZ-Debugger");
    std::vector<uint8_t> image(0x1800, 0x5A);
    open(image);

    EXPECT_EQ(run(IDC_PROGRAM), "FAIL") << log().toStdString();
    ASSERT_TRUE(waitUntil([this] { return port()->currentText().toStdString() == serialEntry(); }))
        << port()->currentText().toStdString();
    EXPECT_EQ(port()->count(), 1);

    pullOut->frames = 100;
    EXPECT_EQ(bench().apply("plug LINK"), "plugged in LINK");
    ASSERT_TRUE(waitUntil([this] { return port()->currentText() == "TZ-Debugger"; }));
    EXPECT_FALSE(g_bSerialLink);
    EXPECT_EQ(run(IDC_PROGRAM), "PASS") << log().toStdString();
}

}  // namespace
}  // namespace quenlor
