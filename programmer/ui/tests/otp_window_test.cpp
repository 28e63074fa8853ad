// The OTP burner in the real window, on a copy of the shipped DEV tree.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "programmer/burners/otp/otp_burner.h"
#include "programmer/core/file_dialog_helper.h"
#include "programmer/core/image_file.h"
#include "programmer/core/window_ids.h"
#include "programmer/ui/file_commands.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/qt/ui_thread.h"
#include "programmer/ui/tests/window_test_fixture.h"
#include "sim/programmer/otp_packet_handler.h"
#include "gui/tests/without_file_override.h"
#include "platform/testing/scoped_env.h"
#include <sys/stat.h>

using namespace quenlor;

namespace {

// Worker pauses take no time and let the UI thread serve what was posted.
class WorkerClock final : public Clock {
public:
    // Both clocks stand still at their epoch, so any time measured as a difference between two
    // readings is zero.
    std::chrono::system_clock::time_point now() const override { return {}; }
    std::chrono::steady_clock::time_point monotonic() const override { return {}; }
    // Instead of sleeping, the worker waits for an empty call to run on the UI thread.
    void sleepFor(std::chrono::milliseconds) override { callOnUiThread([] {}); }
};

class OtpWindowTest : public WindowTest {
protected:
    // The link keeps a journal of every transfer, which the tests clear and inspect.
    OtpWindowTest() {
        registerOtpBurner();
        link->keepJournal();
    }
    // The window goes before the OTP family's registration is emptied, so no burner outlives its
    // family.
    ~OtpWindowTest() override {
        dlg.reset();
        RegisterBurnerFamily(kBurnerOtp, {});
    }
    COtpBurner* otp() const { return dynamic_cast<COtpBurner*>(dlg->Burner()); }

    ScopedBurnerFamily flash{kBurnerFlash};
};

}  // namespace

TEST_F(OtpWindowTest, ChoosingEachShippedOtpChipLoadsItsDeviceFile) {
    start();
    struct Case {
        const char* chip;
        int width;
        uint16_t size;
        uint8_t calibrations;
    };
    COtpBurner* first = nullptr;
    // Two chips of different word width, code size and calibration count, chosen one after the
    // other in the same window.
    for (const Case c : {Case{"VX16P508", 14, 0x800, 1}, Case{"VX16P1604", 16, 0x1000, 2}}) {
        SCOPED_TRACE(c.chip);
        choose(c.chip);
        ASSERT_NE(otp(), nullptr);
        // Another chip of the family keeps the burner and reloads its file.
        if (first) {
            EXPECT_EQ(otp(), first);
        }
        first = otp();
        EXPECT_EQ(otp()->m_strChipName, c.chip);
        EXPECT_EQ(otp()->BitWidth(), c.width);
        EXPECT_EQ(otp()->MenuFacts().wordBits, c.width);
        EXPECT_TRUE(otp()->MenuFacts().deviceReady);
        EXPECT_EQ(otp()->Head().head.codeSize.get(), c.size);
        EXPECT_EQ(otp()->Head().head.flags, kOtpFlagsAfterReset);
        EXPECT_EQ(otp()->Calibration().count, c.calibrations);
        // The last word of the code image holds the blank word, so a new chip's image is blank up
        // to its code size.
        EXPECT_EQ(otp()->CodeImage()[c.size - 1], otp()->BlankWord());
        EXPECT_EQ(otp()->DeviceFolder(), joinPath(exe.path(), "DEV"));
        // After a chip is chosen, the light shows its name.
        EXPECT_EQ(dlg->m_light.text().toStdString(), c.chip);
        EXPECT_FALSE(log().contains("does not exist")) << log().toStdString();
    }
}

TEST_F(OtpWindowTest, ABurnFileWhoseChipHasNoDeviceFileFails) {
    // Only the device file for VX16P1604 is removed from the copied DEV tree.
    ASSERT_EQ(std::remove(joinPath(exe.path(), "DEV/OTP/CH_DEV/VX16P1604.dev").c_str()), 0);
    start();
    new FileCommands(*dlg, profile);
    // A 64-byte burn file, otherwise zero, with the chip code "16P1604" at offset 8; opening it
    // selects the chip whose device file is gone.
    std::string bytes(64, '\0');
    bytes[1] = 0x20;
    const std::string code = "16P1604";
    std::copy(code.begin(), code.end(), bytes.begin() + 8);
    ScopedTempDir files;
    const std::string path = joinPath(files.path(), "a.vx");
    ASSERT_TRUE(writeFileAtomically(path, bytes));

    ui.fake.fileAnswers.push_back(QString::fromStdString(path));
    button(IDC_OPEN)->click();
    EXPECT_EQ(dlg->m_light.text(), "FAIL");
    const QString text = log();
    // The missing file is reported once, and the open's own failure line ends the log.
    EXPECT_EQ(text.count("The configuration file does not exist"), 1) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QString::fromStdString("Failed to open the program file! " + path)))
        << text.toStdString();
    ASSERT_NE(otp(), nullptr);
    // The burner is created but marked as not ready, since its device file could not be read.
    EXPECT_FALSE(otp()->MenuFacts().deviceReady);
}

// Without the chip's CIF file Program fails with its line once the
// programmer was told the OTP family, and no job transfer is sent.
TEST_F(OtpWindowTest, ProgramWithoutTheCifFileSendsNoJob) {
    ASSERT_EQ(std::remove(joinPath(exe.path(), "DEV/OTP/CIF/VX16P508.cif").c_str()), 0);
    WorkerClock workerClock;
    // The worker's pauses then take no time and let the UI thread run what the worker posted.
    setProcessClockForTesting(&workerClock);
    start();
    dlg->show();
    choose("VX16P508");
    ASSERT_NE(otp(), nullptr);
    // The chip's single steps are the programmer's own, not the menu's.
    for (int id : {ID_ERASE, ID_BLANK, ID_PROGRAM, ID_VERIFY}) EXPECT_FALSE(dlg->Command(id)->isEnabled()) << id;
    // Cleared so the journal holds only what Program sends.
    link->clearJournal();
    button(IDC_PROGRAM)->click();
    ASSERT_TRUE(waitUntil([this] { return !dlg->IsBusy(); }));
    EXPECT_EQ(dlg->m_light.text(), "FAIL");
    EXPECT_EQ(log().count("Failed to read CIF file!"), 1) << log().toStdString();
    // The programmer was told the OTP family before the CIF file was read, yet no memory transfer
    // followed.
    EXPECT_EQ(link->family(), kBurnerOtp);
    EXPECT_TRUE(sim::otpMemoryTraffic(link->journal()).empty());
    // The window must go, and the clock pointer be cleared, before the local WorkerClock is
    // destroyed at the end of the test.
    dlg.reset();
    setProcessClockForTesting(nullptr);
}

namespace {

// The burner's records a burn file carries, to compare two burners by.
struct Carried {
    // Head block bytes as Head().Bytes() returns them.
    std::vector<uint8_t> headAndTrailer;
    // Only the words up to the head's code size, so blank words beyond it are not compared.
    std::vector<uint16_t> code;
    std::vector<uint8_t> calibration;
    std::vector<uint8_t> rolCode;
    std::array<uint8_t, 4> password{};
    std::vector<TQ_ID> ids;
    uint8_t downloadLimit = 0;
    uint32_t time = 0;
    bool operator==(const Carried&) const = default;
};

// Copies each record a burn file carries, so two burners can be compared with the defaulted ==.
Carried carried(COtpBurner& b) {
    Carried c;
    const auto block = b.Head().Bytes();
    c.headAndTrailer.assign(block.begin(), block.end());
    c.code.assign(b.CodeImage().begin(), b.CodeImage().begin() + b.Head().head.codeSize.get());
    // The calibration header is copied as raw bytes, then each item's byData, one per count.
    const auto* cal = reinterpret_cast<const uint8_t*>(&b.Calibration());
    c.calibration.assign(cal, cal + sizeof(CaliBrate));
    for (size_t k = 0; k < b.Calibration().count; ++k) {
        const auto* d = reinterpret_cast<const uint8_t*>(&b.CalibrationItem(k)->byData);
        c.calibration.insert(c.calibration.end(), d, d + sizeof(CalibrateData));
    }
    c.rolCode.assign(b.RollingCode().bytes, b.RollingCode().bytes + kOtpRolCodeSize);
    c.password = b.FilePassword();
    for (size_t i = 0; i < b.BoundIds().Count(); ++i) c.ids.push_back(*b.BoundIds().Id(i));
    c.downloadLimit = b.DownloadLimit();
    c.time = b.CurrentTime();
    return c;
}

}  // namespace

// An image opened, limits put on it, saved as a burn file and opened again in
// a fresh window: everything comes back, and the file's password guards R&D.
TEST_F(OtpWindowTest, ABurnFileWithLimitsComesBackWholeInAFreshWindow) {
    ScopedTempDir files;
    ScopedTempDir tmp;
    // The program's private temporary folder then lives in a folder the test owns, so it can be
    // checked empty at the end.
    ScopedEnv ownTmp("TMP", tmp.path());
    start();
    new FileCommands(*dlg, profile);
    choose("VX16P508");
    ASSERT_NE(otp(), nullptr);

    // Sixty-four bytes give 32 words. Word 1 comes from bytes 2 and 3: 2*3 = 6 and (2/2)&0x3F = 1,
    // so 0x0106.
    std::vector<uint8_t> image(64);
    for (size_t i = 0; i < image.size(); i += 2) {
        image[i] = static_cast<uint8_t>(i * 3);
        image[i + 1] = static_cast<uint8_t>((i / 2) & 0x3F);
    }
    const std::string hex = joinPath(files.path(), "code.hex");
    ASSERT_TRUE(CHexFile().Write(image, hex, false, 0, std::nullopt));
    ui.fake.fileAnswers.push_back(QString::fromStdString(hex));
    button(IDC_OPEN)->click();
    ASSERT_NE(dlg->m_light.text(), "FAIL") << log().toStdString();
    EXPECT_EQ(otp()->CodeImage()[1], 0x0106);
    // Word 32 lies past the opened image and stays blank.
    EXPECT_EQ(otp()->CodeImage()[32], otp()->BlankWord());

    otp()->Head().head.flags |= kOtpFlagRolCode;
    otp()->RollingCode().bytes[0] = 1;
    otp()->RollingCode().bytes[1] = 0x5A;
    otp()->RollingCode().bytes[9] = 0x07;
    otp()->Head().head.programLimit.set(500);
    otp()->FilePassword() = {0xDE, 0xAD, 0xBE, 0xEF};
    otp()->DownloadLimit() = 4;
    otp()->CurrentTime() = 0x01020304;
    // Two bound ids, one filled with 1s and one with 2s.
    for (uint8_t n : {1, 2}) {
        TQ_ID id{};
        id.fill(n);
        ASSERT_TRUE(otp()->BoundIds().Append(id));
    }
    const std::string job = joinPath(files.path(), "job.vx");
    ui.fake.fileAnswers.push_back(QString::fromStdString(job));
    button(IDC_SAVE)->click();
    ASSERT_TRUE(log().contains(QString::fromStdString("Saved " + job))) << log().toStdString();
    const Carried saved = carried(*otp());
    // Limits make the file a scrambled one.
    EXPECT_EQ(readFile(job)->size(), 32 + 2 * 0x800 + 2 + 4 + 12 + 10 + 10 + 2 + 10 + 24 + 32 + 16u);
    std::string bytes = *readFile(job);
    // Flips the low bit of byte 56 to make a damaged copy of the saved file.
    bytes[16 + 40] = static_cast<char>(bytes[16 + 40] ^ 0x01);
    const std::string damaged = joinPath(files.path(), "damaged.vx");
    ASSERT_TRUE(writeFileAtomically(damaged, bytes));

    // From here on the files' folder is read-only.
    guitest::ScopedNoFileOverride noOverride;
    // The folder is made read-only, so an open that wrote anything beside the burn files would
    // fail.
    ASSERT_EQ(::chmod(files.path().c_str(), 0555), 0);
    dlg.reset();
    start();
    new FileCommands(*dlg, profile);
    // A different chip is chosen first; opening the file must switch to the chip the file names.
    choose("VX16P1604");
    ui.fake.fileAnswers.push_back(QString::fromStdString(job));
    button(IDC_OPEN)->click();
    ASSERT_NE(dlg->m_light.text(), "FAIL") << log().toStdString();
    ASSERT_NE(otp(), nullptr);
    EXPECT_EQ(otp()->m_strChipName, "VX16P508");
    EXPECT_TRUE(carried(*otp()) == saved);
    EXPECT_TRUE(dlg->windowTitle().endsWith(QString::fromStdString(job)));
    // The file's password puts the window in production mode; R&D asks for it.
    EXPECT_EQ(otp()->Mode(), kModeProduction);
    dialogs.fake.calls.clear();
    dialogs.fake.result = kDialogOk;
    // Only the last byte differs from the file's password, so R&D is refused and the mode stays
    // production.
    dialogs.fake.flashPassword = {0xDE, 0xAD, 0xBE, 0x00};
    dlg->OnModeRnD();
    EXPECT_EQ(otp()->Mode(), kModeProduction);
    ASSERT_FALSE(ui.fake.messages.empty());
    EXPECT_EQ(ui.fake.messages.back().text, "Password is wrong!");
    dialogs.fake.flashPassword = {0xDE, 0xAD, 0xBE, 0xEF};
    dlg->OnModeRnD();
    EXPECT_EQ(otp()->Mode(), kModeRnd);
    // Each attempt asks for the password through one FlashPassword dialog.
    EXPECT_EQ(dialogs.fake.calls, (std::vector<std::string>{"FlashPassword", "FlashPassword"}));
    // The password is never written to the log in hex.
    EXPECT_FALSE(log().contains("DEADBEEF", Qt::CaseInsensitive));

    // A damaged copy: FAIL with its line, and the burner still works.
    ui.fake.fileAnswers.push_back(QString::fromStdString(damaged));
    button(IDC_OPEN)->click();
    EXPECT_EQ(dlg->m_light.text(), "FAIL");
    // The damaged byte is caught by the identity check, reported once.
    EXPECT_EQ(log().count("Failed to check Identity, read value = 0x"), 1) << log().toStdString();
    EXPECT_TRUE(log().endsWith(QString::fromStdString("Failed to open the program file! " + damaged)));
    // The failed open leaves the burner ready, and the good file still opens after it.
    EXPECT_TRUE(otp()->MenuFacts().deviceReady);
    ui.fake.fileAnswers.push_back(QString::fromStdString(job));
    button(IDC_OPEN)->click();
    EXPECT_NE(dlg->m_light.text(), "FAIL") << log().toStdString();
    EXPECT_EQ(otp()->BoundIds().Count(), 2);
    // No open left a file beside the burn files, nor a private copy.
    EXPECT_EQ(listDirectorySorted(files.path()), (std::vector<std::string>{"code.hex", "damaged.vx", "job.vx"}));
    EXPECT_TRUE(listDirectorySorted(*privateTempFolder()).empty());
    // Write permission is restored so ScopedTempDir can delete the folder.
    ASSERT_EQ(::chmod(files.path().c_str(), 0700), 0);
}

namespace {

// The window with the programmer that burns OTP jobs behind both devices.
class OtpJobWindowTest : public OtpWindowTest {
protected:
    // The same simulated OTP handler serves both the LINK and the stand-alone programmer, so each
    // test can use either device.
    OtpJobWindowTest() {
        setProcessClockForTesting(&workerClock);
        link->addHandler(otpHandler);
        tq->addHandler(otpHandler);
    }
    // The window goes before the clock pointer is cleared, and both before workerClock is
    // destroyed.
    ~OtpJobWindowTest() override {
        dlg.reset();
        setProcessClockForTesting(nullptr);
    }
    // A code image of 32 words opened in the window for the 14-bit chip.
    void openCode(const ScopedTempDir& files) {
        new FileCommands(*dlg, profile);
        choose("VX16P508");
        ASSERT_NE(otp(), nullptr);
        std::vector<uint8_t> image(64);
        for (size_t i = 0; i < image.size(); i += 2) {
            // Different code than the burn-file test: word 1 is bytes 2 and 3, 2*5+1 = 11 and 1,
            // so 0x010B.
            image[i] = static_cast<uint8_t>(i * 5 + 1);
            image[i + 1] = static_cast<uint8_t>((i / 2) & 0x3F);
        }
        const std::string hex = joinPath(files.path(), "code.hex");
        ASSERT_TRUE(CHexFile().Write(image, hex, false, 0, std::nullopt));
        ui.fake.fileAnswers.push_back(QString::fromStdString(hex));
        button(IDC_OPEN)->click();
        ASSERT_NE(dlg->m_light.text(), "FAIL") << log().toStdString();
    }
    // Returns false if the window stays busy past the wait.
    bool run(int buttonId) {
        button(buttonId)->click();
        return waitUntil([this] { return !dlg->IsBusy(); });
    }
    static uint16_t chipWord(sim::SimulatedProgrammer& p, uint32_t wordAddress) {
        // Chip memory is bytes, low byte first, two per word; at() throws if the address lies past
        // the chip.
        return static_cast<uint16_t>(p.chip().memory.at(wordAddress * 2) | p.chip().memory.at(wordAddress * 2 + 1) << 8);
    }

    WorkerClock workerClock;
    std::shared_ptr<sim::OtpPacketHandler> otpHandler = std::make_shared<sim::OtpPacketHandler>();
};

}  // namespace

// A burn file limited to two downloads, programmed on the LINK: the job goes
// down, the programmer burns the chip and says so; the third Program is
// refused before anything is written.
TEST_F(OtpJobWindowTest, ProgramOnTheLinkBurnsTheChipUntilTheFileIsUsedUp) {
    ScopedTempDir files;
    ScopedTempDir tmp;
    ScopedEnv ownTmp("TMP", tmp.path());
    start();
    dlg->show();
    openCode(files);
    // The limits are saved and the file opened again, so Program works from what the burn file
    // carries.
    otp()->Head().head.programLimit.set(500);
    otp()->DownloadLimit() = 2;
    otp()->CurrentTime() = 0x5A000001;
    const std::string job = joinPath(files.path(), "job.vx");
    ui.fake.fileAnswers.push_back(QString::fromStdString(job));
    button(IDC_SAVE)->click();
    ui.fake.fileAnswers.push_back(QString::fromStdString(job));
    button(IDC_OPEN)->click();
    ASSERT_NE(dlg->m_light.text(), "FAIL") << log().toStdString();
    ASSERT_EQ(otp()->DownloadLimit(), 2);

    // Each Program uses up one of the two downloads; the log reports 1 left, then 0.
    for (int left : {1, 0}) {
        SCOPED_TRACE(left);
        ASSERT_TRUE(run(IDC_PROGRAM));
        const QString text = log();
        EXPECT_EQ(dlg->m_light.text(), "PASS") << text.toStdString();
        for (const char* line : {"Downloading client programs...", "Client program was successfully downloaded.",
                                 "CIF file was successfully downloaded.", "Data download complete and then start burning",
                                 "Burn completed"})
            EXPECT_EQ(text.count(line), 1) << line << "\n" << text.toStdString();
        EXPECT_TRUE(text.contains(
            QString("The number of file downloads is limited to 2 times, and there is %1 left.").arg(left)))
            << text.toStdString();
    }
    for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(chipWord(*link, i), otp()->CodeImage()[i]) << i;
    // The option words the masks mark; the others stay blank.
    for (uint32_t a = kOtpOptionBase; a < kOtpOptionBase + kOtpOptionWordCount; ++a)
        EXPECT_EQ(chipWord(*link, a), otp()->Head().OptionUsed(a) ? *otp()->Head().OptionWord(a) : 0xFFFF) << a;
    // Two burns counted by the handler after two Program runs.
    EXPECT_EQ(otpHandler->burnCounts(), (std::pair<uint32_t, uint32_t>{2, 2}));

    link->clearJournal();
    ASSERT_TRUE(run(IDC_PROGRAM));
    EXPECT_EQ(dlg->m_light.text(), "FAIL");
    // The refused run is reported once, and the burn counts below stay at two.
    EXPECT_EQ(log().count("The number of downloads has exceeded the maximum limit 2"), 1) << log().toStdString();
    for (const sim::OtpTransfer& t : sim::otpMemoryTraffic(link->journal())) EXPECT_NE(t.command, 0x12);
    EXPECT_EQ(otpHandler->burnCounts(), (std::pair<uint32_t, uint32_t>{2, 2}));
}

// On a stand-alone programmer Download leaves the job, the flag block and the
// start flags there; its start key then burns the chip.
TEST_F(OtpJobWindowTest, DownloadOnTheTqLeavesTheJobForItsStartKey) {
    // Device 1 in the profile makes the window use the stand-alone programmer, as the TQ name
    // check shows.
    profile.writeInt("Settings", "Device", 1);
    ScopedTempDir files;
    start();
    dlg->show();
    openCode(files);
    ASSERT_EQ(otp()->m_device.name, "TQ");
    ASSERT_TRUE(run(IDC_DOWNLOAD));
    EXPECT_EQ(dlg->m_light.text(), "PASS") << log().toStdString();
    EXPECT_EQ(log().count("CIF file was successfully downloaded."), 1) << log().toStdString();
    EXPECT_EQ(otpHandler->plainCommands(), std::vector<uint8_t>{53});
    std::array<uint8_t, 4> head{};
    tq->projectMemory().read(0, head);
    // Bytes 2 and 3 of the project memory hold the code size, low byte first: 0x800 for VX16P508.
    EXPECT_EQ(head[2] | head[3] << 8, 0x800);
    std::vector<uint8_t> flags(128);
    tq->informationMemory().read(0, flags);
    // Expected flag block: 0xFF in bytes 0 to 3, 0x01 in byte 96, 0xFF in bytes 97 to 99, and zero
    // in the rest.
    std::vector<uint8_t> want(128, 0);
    std::fill_n(want.begin(), 4, 0xFF);
    want[96] = 0x01;
    std::fill_n(want.begin() + 97, 3, 0xFF);
    EXPECT_EQ(flags, want);
    EXPECT_EQ(chipWord(*tq, 1), 0xFFFF) << "nothing burned before the key";
    // Pressing the start key burns the job left by Download; the chip then holds the code image.
    EXPECT_EQ(otpHandler->pressStartKey(*tq), std::optional<uint8_t>(0));
    for (uint32_t i = 0; i < 32; ++i) EXPECT_EQ(chipWord(*tq, i), otp()->CodeImage()[i]) << i;
}
