// A RISC-V chip end to end: the window on the shipped DEV tree, the real
// burner and the operation worker, the simulated LINK with its UART bridge
// and the simulated chip behind it.
#include <QLineEdit>
#include <QTreeWidget>
#include <chrono>
#include <future>
#include <thread>

#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/qt/ui_thread.h"
#include "programmer/burners/arm/memory_view_refresher.h"
#include "programmer/burners/arm/rsicv_burner.h"
#include "programmer/core/window_ids.h"
#include "programmer/ui/file_commands.h"
#include "programmer/ui/tests/window_test_fixture.h"
#include "sim/programmer/rsicv_bridge_handler.h"
#include "sim/pty/pty_server.h"

using namespace quenlor;

namespace {

class WorkerClock final : public Clock {
public:
    std::chrono::system_clock::time_point now() const override { return {}; }
    std::chrono::steady_clock::time_point monotonic() const override { return {}; }
    void sleepFor(std::chrono::milliseconds) override {
        callOnUiThread([] {});
    }
};

class RsicvWindowTest : public WindowTest {
protected:
    RsicvWindowTest() {
        setProcessClockForTesting(&workerClock);
        registerRsicvBurner();
        link->addHandler(bridge);
        chip().keepJournal();
    }
    ~RsicvWindowTest() override {
        // The view's text reaches the window through this thread: serve it.
        if (rsicv()) waitUntil([this] { return rsicv()->ViewIdle(); });
        dlg.reset();
        RegisterBurnerFamily(kBurnerRsicv, {});
        setProcessClockForTesting(nullptr);
    }
    void startOnRsicv() {
        profile.writeString("SET", "Mcu", "TZR3201");
        start();
        new FileCommands(*dlg, profile);  // owned by the window
    }
    ::testing::AssertionResult endsWith(const char* result) {
        if (!waitUntil([this] { return !dlg->IsBusy(); })) return ::testing::AssertionFailure() << "still busy";
        if (dlg->m_light.text() != result)
            return ::testing::AssertionFailure() << "light " << dlg->m_light.text().toStdString() << "\n"
                                                 << log().toStdString();
        return ::testing::AssertionSuccess();
    }
    QComboBox* portCombo() const { return dlg->findChild<QComboBox*>(QString::number(IDC_PORT)); }
    CRsicvBurner* rsicv() const { return dlg ? dynamic_cast<CRsicvBurner*>(dlg->Burner()) : nullptr; }
    sim::RsicvLoader& chip() { return bridge->loader(); }
    std::vector<uint8_t> chipBytes(uint32_t address, size_t n) {
        std::vector<uint8_t> out(n);
        chip().store().read(address, out);
        return out;
    }
    std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = files.path() + "/" + name;
        EXPECT_TRUE(writeFileAtomically(path, std::string(bytes.begin(), bytes.end())));
        return path;
    }

    WorkerClock workerClock;
    std::shared_ptr<sim::RsicvBridgeHandler> bridge = std::make_shared<sim::RsicvBridgeHandler>();
    ScopedTempDir files;
};

}  // namespace

TEST_F(RsicvWindowTest, BurnFilesFromTheSheetAreProgrammedByTheProgramButton) {
    startOnRsicv();
    ASSERT_NE(rsicv(), nullptr);
    EXPECT_TRUE(button(IDC_PROGRAM)->isEnabled());
    EXPECT_FALSE(button(IDC_DOWNLOAD)->isEnabled());  // no download over a LINK
    EXPECT_EQ(dlg->findChild<QLineEdit*>(QString::number(IDC_SIZE))->text(), "0x20000");

    std::vector<uint8_t> app(3000), tail(200);
    for (size_t i = 0; i < app.size(); ++i) app[i] = static_cast<uint8_t>(i * 13 + 1);
    for (size_t i = 0; i < tail.size(); ++i) tail[i] = static_cast<uint8_t>(0xC0 + i);
    const std::string appPath = writeFile("app.bin", app);
    const std::string tailPath = writeFile("tail.bin", tail);
    dialogs.fake.onSheet<RsicvSheetRequest>(kBurnerRsicv, [&](RsicvSheetRequest& request) {
        *request.burnFiles = {{appPath, "10000000"}, {tailPath, "10001000"}};
        return kDialogOk;
    });
    button(IDC_SETTINGS)->click();
    ASSERT_TRUE(waitUntil([this] { return dlg->MemoryText().startsWith("0x00000000 01 0E 1B 28 "); }))
        << dlg->MemoryText().left(60).toStdString();
    EXPECT_EQ(dlg->findChild<QTreeWidget*>(QString::number(IDC_CHECKSUMS))->topLevelItemCount(), 3);

    link->clearJournal();
    button(IDC_PROGRAM)->click();
    ASSERT_TRUE(endsWith("PASS"));
    for (const char* line :
         {"Start Erase", "Erase Success", "Start Download", "Download Success", "Start Verify", "Verify Success"})
        EXPECT_EQ(log().count(line), 1) << line << "\n" << log().toStdString();
    EXPECT_EQ(chipBytes(kRsicvFlashBase, app.size()), app);
    EXPECT_EQ(chipBytes(kRsicvFlashBase + 0x1000, tail.size()), tail);
    EXPECT_EQ(bridge->bridgeBaud(), 256000u);
    EXPECT_FALSE(link->isOpen());

    // Another chip in the socket that is not this model: FAIL before anything is erased.
    chip().newChip();
    chip().clearJournal();
    chip().knobs.chipId = 0x44;
    button(IDC_PROGRAM)->click();
    ASSERT_TRUE(endsWith("FAIL"));
    EXPECT_EQ(log().count("CP_ID Error!"), 1) << log().toStdString();
    for (const auto& frame : chip().journal()) EXPECT_NE(frame.frame.command, rsicv::Command::Erase);
    EXPECT_EQ(chipBytes(kRsicvFlashBase, 4), std::vector<uint8_t>(4, 0xFF));
}

// A read shows the chip beside the opened file: the title keeps its name
// through Program and Read.
TEST_F(RsicvWindowTest, TheOpenedFileStaysInTheTitleThroughARead) {
    startOnRsicv();
    std::vector<uint8_t> app(0x800);
    for (size_t i = 0; i < app.size(); ++i) app[i] = static_cast<uint8_t>(i * 7 + 3);
    const std::string path = writeFile("app.bin", app);
    const auto titled = [&] { return dlg->windowTitle().endsWith(QString::fromStdString("  " + path)); };
    ui.fake.fileAnswers.push_back(QString::fromStdString(path));
    button(IDC_OPEN)->click();
    ASSERT_TRUE(waitUntil([this] { return rsicv()->ViewIdle(); }));
    EXPECT_TRUE(titled()) << dlg->windowTitle().toStdString();

    button(IDC_PROGRAM)->click();
    ASSERT_TRUE(endsWith("PASS"));
    ASSERT_TRUE(waitUntil([this] { return rsicv()->ViewIdle(); }));
    EXPECT_TRUE(titled()) << dlg->windowTitle().toStdString();

    dlg->findChild<QLineEdit*>(QString::number(IDC_SIZE))->setText("0x800");
    combo(IDC_ADDRESS)->setEditText("10000000");
    button(IDC_READ)->click();
    ASSERT_TRUE(endsWith("PASS"));
    EXPECT_TRUE(dlg->MemoryText().startsWith("0x00000000 03 0A 11 18 ")) << dlg->MemoryText().left(40).toStdString();
    EXPECT_TRUE(titled()) << dlg->windowTitle().toStdString();
}

TEST_F(RsicvWindowTest, TheOtpTestCommandConnectsWhenConfirmed) {
    startOnRsicv();
    dialogs.fake.result = kDialogOk;
    dlg->Command(ID_OPTION_BYTES)->trigger();
    ASSERT_TRUE(endsWith("PASS"));
    EXPECT_EQ(log().count("Start Test"), 1) << log().toStdString();
    EXPECT_EQ(log().count("Test End"), 1);

    // Each operation starts a fresh log: a cancelled test only ends.
    dialogs.fake.result = kDialogCancel;
    dlg->Command(ID_OPTION_BYTES)->trigger();
    ASSERT_TRUE(endsWith("PASS"));
    EXPECT_EQ(log().count("Start Test"), 0) << log().toStdString();
    EXPECT_EQ(log().count("Test End"), 1);
}

// No HID programmer: the chip's USB-serial port is the port, and the same
// road runs over it.
TEST_F(RsicvWindowTest, OverAUsbSerialPortTheProgramButtonProgramsTheChip) {
    sim::RsicvLoader serialChip;
    sim::PtyServer server(serialChip);
    ASSERT_TRUE(server.start());
    link->unplug();
    tq->unplug();
    startOnRsicv();
    const std::string slave = server.slavePath();
    dlg->SetSerialListerForTesting([slave] {
        return std::vector<SerialPortInfo>{{slave, "USB-SERIAL CH340", -1, -1}};
    });
    ASSERT_EQ(portCombo()->count(), 1);
    EXPECT_EQ(portCombo()->currentText().toStdString(), "USB-SERIAL CH340 (" + slave + ")");
    EXPECT_TRUE(g_bSerialLink);
    RsicvSerialTimings fast;
    fast.online = std::chrono::milliseconds(20);  // nothing answers the programmer's words on a bare port
    rsicv()->RsicvLink().SetSerialTimings(fast);

    std::vector<uint8_t> app(1500);
    for (size_t i = 0; i < app.size(); ++i) app[i] = static_cast<uint8_t>(i * 3 + 2);
    dialogs.fake.onSheet<RsicvSheetRequest>(kBurnerRsicv, [path = writeFile("app.bin", app)](RsicvSheetRequest& request) {
        *request.burnFiles = {{path, "10000000"}};
        return kDialogOk;
    });
    button(IDC_SETTINGS)->click();
    button(IDC_PROGRAM)->click();
    const bool passed = endsWith("PASS");
    server.stop();
    ASSERT_TRUE(passed);
    EXPECT_EQ(log().count("Verify Success"), 1) << log().toStdString();
    std::vector<uint8_t> stored(app.size());
    serialChip.store().read(kRsicvFlashBase, stored);
    EXPECT_EQ(stored, app);
    EXPECT_FALSE(rsicv()->RsicvLink().serialPort().isOpen());
    g_bSerialLink = false;
}

// A view whose text is ready but not yet shown when its refresher and window
// go (a family switch, closing the program) is dropped; the window is never
// reached after it is destroyed.
TEST_F(RsicvWindowTest, AViewNotYetShownWhenItsWindowGoesIsDropped) {
    startOnRsicv();
    ASSERT_TRUE(waitUntil([this] { return rsicv()->ViewIdle(); }));
    std::promise<void> built;
    const MemoryViewRefresher::Builder builder = [&](std::span<const uint8_t> data, size_t size, int width,
                                                     bool reversal) {
        MemoryViewText text = BuildMemoryView(data, size, width, reversal);
        built.set_value();
        return text;
    };
    auto refresher = std::make_unique<MemoryViewRefresher>(*dlg, builder);
    const std::vector<uint8_t> image(RsicvViewLength(0), 0x5A);
    refresher->Refresh(image, image.size(), 0, false);
    built.get_future().wait();
    // The text is on its way to the UI thread, which does not serve it yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    refresher.reset();
    dlg.reset();
    waitUntil([] { return false; }, 300);

    // The burner's own refresher, with a whole view still building.
    start();
    ASSERT_NE(rsicv(), nullptr);
    rsicv()->RefreshView();
    dlg.reset();
    waitUntil([] { return false; }, 300);
}
