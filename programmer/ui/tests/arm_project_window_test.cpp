// ARM and RISC-V projects end to end: saved and opened through the window's
// file commands, downloaded by the Download button and its worker into the
// simulated TQ programmer until the project's download limit is used up.
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/qt/ui_thread.h"
#include "programmer/burners/arm/rsicv_burner.h"
#include "programmer/core/image_file.h"
#include "programmer/core/window_ids.h"
#include "programmer/ui/file_commands.h"
#include "programmer/ui/tests/window_test_fixture.h"
#include "protocol/corvix_protocol.h"
#include "sim/programmer/rsicv_bridge_handler.h"

using namespace quenlor;

namespace {

namespace proto = corvix::protocol;
using Bytes = std::vector<uint8_t>;

// Worker pauses take no time and let the UI thread serve what was posted;
// the wall clock stands at a day that stamps limited projects.
class WorkerClock final : public Clock {
public:
    std::chrono::system_clock::time_point now() const override {
        return std::chrono::system_clock::time_point(std::chrono::seconds(0x65000000));
    }
    std::chrono::steady_clock::time_point monotonic() const override { return {}; }
    void sleepFor(std::chrono::milliseconds) override { callOnUiThread([] {}); }
};

Bytes pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 29 + seed + (i >> 10));
    return b;
}

class ArmProjectWindowTest : public WindowTest {
protected:
    ArmProjectWindowTest() {
        setProcessClockForTesting(&workerClock);
        registerArmBurner();
        registerRsicvBurner();
        profile.writeInt("Settings", "Device", 1);
        tq->addHandler(std::make_shared<sim::RsicvBridgeHandler>());
        tq->keepJournal();
    }
    ~ArmProjectWindowTest() override {
        settleView();
        dlg.reset();
        RegisterBurnerFamily(kBurnerArm, {});
        RegisterBurnerFamily(kBurnerRsicv, {});
        setProcessClockForTesting(nullptr);
    }
    // The RISC-V view's text reaches the window through the UI thread: serve it.
    void settleView() {
        if (auto* r = dynamic_cast<CRsicvBurner*>(burner())) waitUntil([r] { return r->ViewIdle(); });
    }
    CArmBurner* burner() const { return dlg ? dynamic_cast<CArmBurner*>(dlg->Burner()) : nullptr; }
    // A window of its own on `chip`, as the program starts it.
    void startOn(const char* chip) {
        settleView();
        dlg.reset();
        profile.writeString("SET", "Mcu", chip);
        start();
        new FileCommands(*dlg, profile);  // owned by the window
        ui.fake.dialogHandler = [](QDialog&) { return QDialog::Accepted; };  // every page taken
        ASSERT_EQ(dlg->Burner()->m_device.name, "TQ");
        settleView();
    }
    void openFile(const std::string& path) {
        // An open may switch the family: the view of the burner it replaces is done first.
        settleView();
        ui.fake.fileAnswers.push_back(QString::fromStdString(path));
        button(IDC_OPEN)->click();
        ASSERT_NE(dlg->m_light.text(), "FAIL") << log().toStdString();
    }
    void saveFile(const std::string& path) {
        ui.fake.fileAnswers.push_back(QString::fromStdString(path));
        button(IDC_SAVE)->click();
        ASSERT_TRUE(log().contains(QString::fromStdString("Saved " + path))) << log().toStdString();
    }
    // The log of one download (the firmware check starts it afresh).
    QString download() {
        tq->clearJournal();
        button(IDC_DOWNLOAD)->click();
        EXPECT_TRUE(waitUntil([this] { return !dlg->IsBusy(); }));
        return log();
    }
    bool erased() const {
        for (const auto& r : tq->requests()) {
            if (r[1] == proto::kServicePrefix && r[2] == static_cast<uint8_t>(proto::Service::EraseFlash)) return true;
            if (r[1] == 0xFE && r[64] == 0) return true;
        }
        return false;
    }
    Bytes programmer(uint32_t address, size_t n) const {
        Bytes out(n);
        tq->projectMemory().read(address, out);
        return out;
    }
    // Two downloads pass and count down; the project reopened in a new
    // window goes on counting, and the third download is refused before the
    // programmer's memory is erased.
    void downloadUntilUsedUp(const std::string& project, const char* otherChip) {
        for (int left : {1, 0}) {
            SCOPED_TRACE(left);
            const QString text = download();
            EXPECT_EQ(dlg->m_light.text(), "PASS") << text.toStdString();
            EXPECT_TRUE(text.contains("Start downloading...")) << text.toStdString();
            const QString counted("The number of file downloads is limited to 2 times, and there is %1 left.");
            EXPECT_TRUE(text.contains(counted.arg(left))) << text.toStdString();
            EXPECT_TRUE(text.contains("Download finished")) << text.toStdString();
            EXPECT_TRUE(erased());
        }
        startOn(otherChip);
        openFile(project);
        const QString text = download();
        EXPECT_EQ(dlg->m_light.text(), "FAIL") << text.toStdString();
        EXPECT_EQ(text.count("The number of downloads has exceeded the maximum limit, please regenerate the file!"), 1)
            << text.toStdString();
        EXPECT_FALSE(text.contains("Download finished"));
        EXPECT_FALSE(erased());
    }

    WorkerClock workerClock;
    ScopedTempDir files;
};

}  // namespace

TEST_F(ArmProjectWindowTest, AnArmProjectIsSavedOpenedElsewhereAndDownloadedUntilItsLimitIsUsedUp) {
    startOn("TZ32F030C8");
    const Bytes image = pattern(0x1C00, 5);
    const std::string hex = files.path() + "/app.hex";
    ASSERT_TRUE(CHexFile().Write32(image, hex, 0x08000000, uint8_t{0xFF}));
    openFile(hex);
    burner()->Config().downloadLimit = 2;
    const std::string project = files.path() + "/app.qpf";
    saveFile(project);

    // A window on a RISC-V chip switches to the project's family.
    startOn("TZR3201");
    openFile(project);
    ASSERT_EQ(burner()->m_family, kBurnerArm);
    EXPECT_EQ(burner()->m_strChipName, "TZ32F030C8");
    EXPECT_EQ(burner()->DeviceInfo().imageLength.get(), 0x1C00u);
    EXPECT_TRUE(dlg->windowTitle().endsWith(QString::fromStdString(project)));

    downloadUntilUsedUp(project, "TZR3201");
    EXPECT_EQ(programmer(0x20000, image.size()), image);
    EXPECT_EQ(programmer(0, 3072), Bytes(reinterpret_cast<const uint8_t*>(&burner()->Config()),
                                         reinterpret_cast<const uint8_t*>(&burner()->Config()) + 3072));
    Bytes info(256);
    tq->informationMemory().read(0, info);
    EXPECT_EQ(info, Bytes(burner()->ProgrammerInfo().begin(), burner()->ProgrammerInfo().begin() + 256));
}

TEST_F(ArmProjectWindowTest, ARsicvProjectGoesDownInTheProgrammersReportsUntilItsLimitIsUsedUp) {
    startOn("TZR3201");
    const Bytes image = pattern(0x900, 9);
    const std::string bin = files.path() + "/app.bin";
    ASSERT_TRUE(writeFileAtomically(bin, std::string(image.begin(), image.end())));
    openFile(bin);
    burner()->Config().downloadLimit = 2;
    const std::string project = files.path() + "/app.qvf";
    saveFile(project);

    startOn("TZ32F030C8");
    openFile(project);
    ASSERT_EQ(burner()->m_family, kBurnerRsicv);
    EXPECT_EQ(burner()->m_strChipName, "TZR3201");

    downloadUntilUsedUp(project, "TZ32F030C8");
    EXPECT_EQ(programmer(0x20000, image.size()), image);
    EXPECT_EQ(programmer(0x20000 + 0x900, 32), Bytes(32, 0xFF));
    EXPECT_EQ(programmer(0, 3072), Bytes(reinterpret_cast<const uint8_t*>(&burner()->Config()),
                                         reinterpret_cast<const uint8_t*>(&burner()->Config()) + 3072));
}
