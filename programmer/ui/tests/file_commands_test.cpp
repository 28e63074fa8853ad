// Open and Save through the real window on the shipped DEV tree, with fake
// burners and scripted file dialogs.
#include <gtest/gtest.h>

#include <QLabel>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <filesystem>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/temp_files.h"
#include "programmer/core/file_dialog_helper.h"
#include "programmer/core/testing/fake_burner.h"
#include "programmer/core/testing/fake_settings_dialogs.h"
#include "programmer/ui/file_commands.h"
#include "programmer/ui/programmer_dlg.h"
#include "programmer/ui/tests/window_test_fixture.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"

using namespace quenlor;
namespace fs = std::filesystem;

namespace {

// The trailing space sits before the path that failure reports append; trimmed() is used to check
// that no failure line appears at all, whatever its path.
const QString kOpenFailed = "Failed to open the program file! ";

// A plain burn file of the current layout naming chip code `code`.
std::string burnFile(const std::string& code) {
    // The head is 64 zero bytes with byte 1 set to 0x20, and up to 8 characters of `code` from
    // offset 8; a longer code is cut at 8.
    std::string bytes(64, '\0');
    bytes[1] = 0x20;
    for (size_t i = 0; i < code.size() && i < 8; ++i) bytes[8 + i] = code[i];
    return bytes;
}
// FakeBurner recognises this mark as a scrambled file. It records the plain copies it makes in
// burnFiles().copies, which copiesGone checks afterwards.
std::string scrambled(const std::string& plain) { return std::string(FakeBurner::kScrambledMark) + plain; }

class FileCommandsTest : public WindowTest {
protected:
    // burnFiles() is shared static state, so copies and failDescramble left by an earlier test are
    // cleared here.
    FileCommandsTest() { FakeBurner::burnFiles() = {}; }

    // Starts on setting.ini's chip, VX8F1016 (Flash).
    void start() {
        WindowTest::start();
        // The window owns the commands object, so the fixture keeps only a raw pointer to it.
        commands = new FileCommands(*dlg, profile);
        ASSERT_NE(burner(), nullptr);
        // Clearing the startup calls lets each expectation start from the command under test.
        burner()->calls.clear();
    }
    // Picks `path` (nullopt: cancels) in the open dialog.
    void open(const std::optional<std::string>& path) {
        // A nullopt answer makes the fake dialog report a cancel.
        ui.fake.fileAnswers.push_back(path ? std::optional<QString>(QString::fromStdString(*path)) : std::nullopt);
        button(IDC_OPEN)->click();
    }
    // Types `name` in the save dialog with the filter `label` chosen.
    void save(const std::optional<std::string>& name, const QString& label = {}) {
        ui.fake.fileAnswers.push_back(name ? std::optional<QString>(QString::fromStdString(*name)) : std::nullopt);
        // A filter is queued only when a label is given; otherwise the fake's own default is used.
        if (!label.isEmpty()) ui.fake.selectedFilters.push_back(label);
        button(IDC_SAVE)->click();
    }
    std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = joinPath(files.path(), name);
        // Names such as "keep.dec/s.vx" need their folders created first.
        fs::create_directories(parentPath(path));
        EXPECT_TRUE(writeFileAtomically(path, bytes));
        return path;
    }
    // True only when no copy a burner recorded is still on disk.
    bool copiesGone() const {
        for (const auto& copy : FakeBurner::burnFiles().copies)
            if (fileExists(copy)) return false;
        return true;
    }

    ScopedTempDir files;
    // These register fake makers for four families. RISC-V has none, so opening a .qvf finds no
    // burner.
    ScopedBurnerFamily flash{kBurnerFlash};
    ScopedBurnerFamily otp{kBurnerOtp};
    ScopedBurnerFamily arm{kBurnerArm};
    ScopedBurnerFamily mtp{kBurnerMtp};
    FileCommands* commands = nullptr;  // owned by the window
};

}  // namespace

TEST_F(FileCommandsTest, OpenChoosesTheFamilyByTheFilesSuffix) {
    start();
    FakeBurner* flashBurner = burner();

    // An image goes to the current burner, whatever its folder is called.
    const std::string image = joinPath(files.path(), "x.qpf/a.hex");
    // The ".qpf" is only a folder name here; the file's ".hex" suffix keeps it on the current
    // burner.
    open(image);
    EXPECT_EQ(burner(), flashBurner);
    EXPECT_EQ(burner()->calls, (std::vector<std::string>{"LoadCode:" + image, "InitMainView", "RefreshView"}));
    EXPECT_TRUE(dlg->windowTitle().startsWith("VX-Programmer V1.0.0")) << dlg->windowTitle().toStdString();
    EXPECT_TRUE(dlg->windowTitle().contains("Simulated programmer"));
    EXPECT_TRUE(dlg->windowTitle().endsWith(QString::fromStdString("  " + image)));
    EXPECT_FALSE(log().contains(kOpenFailed.trimmed()));
    // The dialog offers images and every family's files.
    EXPECT_TRUE(ui.fake.lastFileFilter.startsWith("Burn file (*.bin *.hex *.qcf *.qpf *.vx *.qvf)"))
        << ui.fake.lastFileFilter.toStdString();

    // An ARM project switches to the ARM burner, which opens it.
    const std::string project = joinPath(files.path(), "a.hex.QPF");
    open(project);
    ASSERT_NE(burner(), nullptr);
    EXPECT_EQ(burner()->m_family, kBurnerArm);
    // One live burner means the Flash burner was destroyed when ARM took over.
    EXPECT_EQ(FakeBurner::alive(), 1);
    EXPECT_EQ(profile.getInt("SET", "Programmer", -1), kBurnerArm);
    EXPECT_EQ(burner()->calls, (std::vector<std::string>{"OpenProject:" + project, "InitMainView", "RefreshView"}));
    EXPECT_EQ(dlg->findChild<QLabel*>("409")->text(), "ARM Program");

    // A name no family claims is the current burner's project.
    FakeBurner* armBurner = burner();
    const std::string other = joinPath(files.path(), "a.qcf.txt");
    open(other);
    EXPECT_EQ(burner(), armBurner);
    // The ARM burner's calls were not cleared, so its first three entries come from the project
    // open above, and this OpenProject is entry 3.
    EXPECT_EQ(burner()->calls.at(3), "OpenProject:" + other);

    // A family without a burner fails the open; the switch stays made.
    const std::string riscv = joinPath(files.path(), "r.qvf");
    open(riscv);
    // The switch to RISC-V has already happened when creating its burner fails, so the window is
    // left with no burner and an empty pane title.
    EXPECT_EQ(dlg->Burner(), nullptr);
    EXPECT_EQ(dlg->findChild<QLabel*>("409")->text(), "");
    EXPECT_TRUE(log().contains(kOpenFailed + QString::fromStdString(riscv))) << log().toStdString();
    EXPECT_EQ(dlg->m_light.text(), "FAIL");
}

TEST_F(FileCommandsTest, CancellingChangesNothingAndSaysNothing) {
    start();
    const QString title = dlg->windowTitle();
    const QString before = log();
    open(std::nullopt);
    save(std::nullopt);
    EXPECT_TRUE(burner()->calls.empty());

    // Backing out of a choice inside the load ends the command quietly.
    burner()->cancelLoad = true;
    open(joinPath(files.path(), "a.bin"));
    EXPECT_EQ(burner()->calls.size(), 1u);
    EXPECT_EQ(dlg->windowTitle(), title);
    EXPECT_EQ(log(), before);
    // The light still shows the chip name rather than FAIL.
    EXPECT_EQ(dlg->m_light.text(), "VX8F1016");
}

TEST_F(FileCommandsTest, AFailedOpenIsReportedWithItsPath) {
    start();
    struct Case {
        const char* what;
        const char* name;
        bool result;
        const char* throwOn;
    } cases[] = {
        {"image refused", "a.hex", false, ""},
        {"project refused", "a.qcf", false, ""},
        {"load throws", "a.bin", true, "LoadCode"},
        {"view throws", "b.qcf", true, "InitMainView"},
    };
    for (const auto& c : cases) {
        // Resetting the light before each case proves that the FAIL below comes from that case.
        dlg->SetResultState(CProgrammerDlg::kChip);
        burner()->result = c.result;
        // A false result makes the call refuse; a method name in throwOn makes that call throw.
        // Both cases end with the same failure line.
        burner()->throwOn = c.throwOn;
        const std::string path = joinPath(files.path(), c.name);
        open(path);
        EXPECT_TRUE(log().endsWith(kOpenFailed + QString::fromStdString(path))) << c.what << ": " << log().toStdString();
        EXPECT_EQ(dlg->m_light.text(), "FAIL") << c.what;
    }
}

TEST_F(FileCommandsTest, ABurnFileSwitchesToTheChipItNames) {
    start();
    struct Case {
        const char* what;
        std::string name;
        std::string bytes;
        std::string chip;
        BurnerType family;
    } cases[] = {
        {"plain OTP file", "a.vx", burnFile("16P508"), "VX16P508", kBurnerOtp},
        {"scrambled MTP file", "b.VX", scrambled(burnFile("18M1620")), "VX18M1620", kBurnerMtp},
        {"found with the second series prefix", "c.vx", burnFile("M1620"), "VX18M1620", kBurnerMtp},
    };
    for (const auto& c : cases) {
        // Each case starts with no recorded copies.
        FakeBurner::burnFiles() = {};
        const std::string path = file(c.name, c.bytes);
        open(path);
        ASSERT_NE(burner(), nullptr) << c.what;
        EXPECT_EQ(burner()->m_family, c.family) << c.what;
        // The third case's head names only "M1620", and the chip is found under the second series
        // prefix as VX18M1620.
        EXPECT_EQ(burner()->m_strChipName, c.chip) << c.what;
        EXPECT_EQ(dlg->CurrentChip(), c.chip) << c.what;
        // The chip and family are written to the profile before the file itself is opened.
        EXPECT_EQ(profile.getString("SET", "Mcu", ""), c.chip) << c.what;
        EXPECT_EQ(profile.getInt("SET", "Programmer", -1), c.family) << c.what;
        // The burner reads the user's file itself, after the plain copy is gone.
        EXPECT_EQ(burner()->calls.at(0), "LoadConfig:" + c.chip + ":reset") << c.what;
        EXPECT_EQ(burner()->calls.at(1), "OpenProject:" + path) << c.what;
        EXPECT_FALSE(log().contains(kOpenFailed.trimmed())) << c.what << ": " << log().toStdString();
        EXPECT_TRUE(copiesGone()) << c.what;
        EXPECT_TRUE(fileExists(path)) << c.what;
        burner()->calls.clear();
    }
    EXPECT_EQ(FakeBurner::alive(), 1);  // the burner that undid the scrambling is gone
}

TEST_F(FileCommandsTest, AnUnknownChipCodeIsRefusedAndTheBurnerStays) {
    start();
    FakeBurner* before = burner();
    // Both an unknown code and an empty code are refused.
    for (const std::string& code : {std::string("ZZ999"), std::string()}) {
        const std::string path = file("u.vx", scrambled(burnFile(code)));
        open(path);
        EXPECT_EQ(burner(), before);
        EXPECT_TRUE(burner()->calls.empty());
        EXPECT_TRUE(log().endsWith(QString::fromStdString("This burn file does not support this chip: " + code)))
            << log().toStdString();
        EXPECT_FALSE(log().contains(kOpenFailed.trimmed()));
        // Refusing the file does not count as a failed open, so neither the burner nor the chip
        // changes.
        EXPECT_EQ(dlg->m_light.text(), "VX8F1016");  // no FAIL
        EXPECT_EQ(dlg->CurrentChip(), "VX8F1016");
        // "none" comes back only if the open never wrote the Mcu key.
        EXPECT_EQ(profile.getString("SET", "Mcu", "none"), "none");
        EXPECT_TRUE(copiesGone());
        EXPECT_TRUE(fileExists(path));
    }
}

// A sixth family whose files name their chip plugs in by its registration
// alone: its suffix routes the file, its own burner undoes the scrambling and
// its own chips are the ones the head is sought among.
TEST_F(FileCommandsTest, ASixthFamilysFilesThatNameTheirChipOpenThroughItsOwnRegistration) {
    // kBurnerFamilyCount is the first family number past the shipped ones.
    constexpr auto kSixth = static_cast<BurnerType>(kBurnerFamilyCount);
    const std::string mcuIni = joinPath(exe.path(), "DEV/Mcu.ini");
    std::string catalogue = readFile(mcuIni).value_or("");
    const std::string lastSeries = "SERIES4=RISC-V\n";
    ASSERT_NE(catalogue.find(lastSeries), std::string::npos);
    // The catalogue gains a fifth series, NOVA, after RISC-V, with one chip NV1000, so the head's
    // code can be found among that family's chips.
    catalogue.replace(catalogue.find(lastSeries), lastSeries.size(), lastSeries + "SERIES5=NOVA\n");
    catalogue += "\n[NOVA]\nSERIES0=NV1\n\n[NV1]\nTYPE=0\nMCU0=NV1000\n";
    ASSERT_TRUE(writeFileAtomically(mcuIni, catalogue));
    // filesNameTheirChip makes opening a file of this suffix read the chip code from its head, as
    // with .vx files.
    RegisterFamilyFiles(kSixth, {.deviceFile = "NOVA/%s.ini",
                                 .paneZh = "NOVA 烧录",
                                 .paneEn = "NOVA Program",
                                 .suffixKey = "Suffix_Nova",
                                 .suffixDefault = "nvf",
                                 .filesNameTheirChip = true,
                                 .openOrder = 5});
    // The destructor unregisters the family even when an assertion ends the test early.
    struct Unregister {
        ~Unregister() { UnregisterFamilyFiles(kBurnerFamilyCount); }
    } unregister;
    // This is set up before start() so the window already knows a maker for the new family.
    ScopedBurnerFamily sixth{kSixth};
    start();

    const std::string path = file("n.nvf", scrambled(burnFile("NV1000")));
    open(path);
    ASSERT_NE(burner(), nullptr);
    EXPECT_EQ(burner()->m_family, kSixth);
    EXPECT_EQ(burner()->m_strChipName, "NV1000");
    EXPECT_EQ(profile.getString("SET", "Mcu", ""), "NV1000");
    EXPECT_EQ(profile.getInt("SET", "Programmer", -1), kSixth);
    EXPECT_EQ(burner()->calls, (std::vector<std::string>{"LoadConfig:NV1000:reset", "OpenProject:" + path,
                                                         "InitMainView", "RefreshView"}));
    EXPECT_EQ(dlg->findChild<QLabel*>("409")->text(), "NOVA Program");
    EXPECT_FALSE(log().contains(kOpenFailed.trimmed())) << log().toStdString();
    // Exactly one plain copy was made, because the file carries the scrambled mark.
    EXPECT_EQ(FakeBurner::burnFiles().copies.size(), 1u);
    EXPECT_TRUE(copiesGone());
    EXPECT_EQ(FakeBurner::alive(), 1);

    // An OTP chip named in the family's file is none of its chips.
    FakeBurner* before = burner();
    burner()->calls.clear();
    // This file is plain, and 16P508 is sought only among NOVA's chips, so it is refused.
    open(file("o.nvf", burnFile("16P508")));
    EXPECT_EQ(burner(), before);
    EXPECT_TRUE(burner()->calls.empty());
    EXPECT_TRUE(log().endsWith("This burn file does not support this chip: 16P508")) << log().toStdString();
}

TEST_F(FileCommandsTest, OnlyThePlainCopyOfThisOpenIsEverDeleted) {
    start();
    // User files whose names look like a plain copy's.
    const std::string neighbour = file("keep.dec/s.dec", "mine");
    const std::string plainNamedLikeACopy = file("keep.dec/s.dec.vx", burnFile("16P508"));
    struct Case {
        const char* what;
        std::string name;
        std::string bytes;
        bool failDescramble;
        const char* throwOn;  // in the burner of the file's family
    } cases[] = {
        {"found", "keep.dec/s.vx", scrambled(burnFile("16P508")), false, ""},
        {"no catalogue chip", "keep.dec/s.vx", scrambled(burnFile("ZZ")), false, ""},
        {"head too short", "keep.dec/s.vx", scrambled(std::string(20, 'A')), false, ""},
        {"not descrambled", "keep.dec/s.vx", scrambled(burnFile("16P508")), true, ""},
        {"new burner throws", "keep.dec/s.vx", scrambled(burnFile("18M1620")), false, "LoadConfig"},
        {"plain file named like a copy", "keep.dec/s.dec.vx", burnFile("16P508"), false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeBurner::burnFiles() = {};
        FakeBurner::burnFiles().failDescramble = c.failDescramble;
        const std::string throwOn = c.throwOn;
        // The MTP maker is replaced for each case, so only the case whose head names the MTP chip
        // 18M1620 gets a burner that throws in LoadConfig.
        RegisterBurnerFamily(kBurnerMtp, [throwOn](ProfileStore& p) {
            auto b = std::make_unique<FakeBurner>(p, kBurnerMtp);
            b->throwOn = throwOn;
            return b;
        });
        // The last case opens the existing plain file rather than writing a new one.
        const std::string path = c.name == "keep.dec/s.dec.vx" ? plainNamedLikeACopy : file(c.name, c.bytes);
        open(path);
        // A copy exists only when the file carried the mark and descrambling succeeded.
        const bool copied = c.bytes.starts_with(FakeBurner::kScrambledMark) && !c.failDescramble;
        EXPECT_EQ(FakeBurner::burnFiles().copies.size(), copied ? 1u : 0u);
        EXPECT_TRUE(copiesGone());
        EXPECT_TRUE(fileExists(path));
        EXPECT_EQ(readFile(neighbour), "mine");
        EXPECT_TRUE(fileExists(plainNamedLikeACopy));
        // A failed descramble, a head too short to name a chip, or a throwing burner counts as a
        // failed open. An unknown chip gets its own message instead.
        const bool failed = c.failDescramble || std::string(c.what) == "head too short" || *c.throwOn;
        EXPECT_EQ(log().endsWith(kOpenFailed + QString::fromStdString(path)), failed) << log().toStdString();
    }
}

TEST_F(FileCommandsTest, WithoutAnOtpBurnerABurnFileCannotBeOpened) {
    start();
    // An empty maker leaves OTP with no way to build a burner, even though .vx still routes to it.
    RegisterBurnerFamily(kBurnerOtp, {});
    FakeBurner* before = burner();
    const std::string path = file("a.vx", burnFile("16P508"));
    open(path);
    // The window keeps the burner it had before.
    EXPECT_EQ(burner(), before);
    EXPECT_TRUE(log().contains("The OTP burner is not built yet")) << log().toStdString();
    EXPECT_TRUE(log().endsWith(kOpenFailed + QString::fromStdString(path)));
}

TEST_F(FileCommandsTest, SaveReportsWhatHappenedToTheFile) {
    start();
    const std::string base = joinPath(files.path(), "out");
    struct Case {
        const char* what;
        BurnerType family;
        const char* label;  // filter chosen in the dialog
        std::string typed;
        std::string call;
        bool result;
        const char* throwOn;
    } cases[] = {
        {"image", kBurnerFlash, "hex (*.hex)", base, "SaveCode:" + base + ".hex", true, ""},
        {"project", kBurnerFlash, "qcf (*.qcf)", base + ".hex", "SaveProject:" + base + ".hex.qcf", true, ""},
        {"binary", kBurnerArm, "bin (*.bin)", base + ".BIN", "SaveCode:" + base + ".BIN", true, ""},
        {"raw words", kBurnerOtp, "bin (*.bin)", base, "SaveRawWords:" + base + ".bin", true, ""},
        {"raw words", kBurnerMtp, "bin (*.bin)", base, "SaveRawWords:" + base + ".bin", true, ""},
        {"burn file", kBurnerOtp, "vx (*.vx)", base, "SaveProject:" + base + ".vx", true, ""},
        {"failed write", kBurnerFlash, "hex (*.hex)", base, "SaveCode:" + base + ".hex", false, ""},
        {"throws", kBurnerArm, "qpf (*.qpf)", base, "", true, "SaveProject"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case switches to its family so the save route follows that family's capabilities.
        ASSERT_TRUE(dlg->SwitchBurner(c.family));
        // The chip name is checked below as the default file name the save dialog offers.
        burner()->m_strChipName = "CHIP" + std::to_string(c.family);
        burner()->calls.clear();
        burner()->result = c.result;
        burner()->throwOn = c.throwOn;
        // This line must be gone after the save, since the pane keeps only the report.
        dlg->m_pLog->PrintText(1, "earlier");
        // The chosen filter's suffix is appended unless the typed name already ends with it in any
        // letter case. "out" with hex gives "out.hex", "out.hex" with qcf gives "out.hex.qcf", and
        // "out.BIN" with bin stays as typed.
        save(c.typed, c.label);
        EXPECT_EQ(CFileDialogHelper::GetInstance().DefaultFileName(), burner()->m_strChipName);
        if (c.call.empty()) {
            EXPECT_TRUE(burner()->calls.empty());
        } else {
            EXPECT_EQ(burner()->calls, std::vector<std::string>{c.call});
        }
        const bool ok = c.result && !*c.throwOn;
        // The throwing case records no call, so its path comes from the qpf filter: base plus
        // ".qpf".
        const std::string saved = c.call.empty() ? base + ".qpf" : c.call.substr(c.call.find(':') + 1);
        // Only the report stays in the log pane.
        const QString report = QString::fromUtf8(ok ? "Saved " : "Failed to save the file ") + QString::fromStdString(saved);
        EXPECT_TRUE(log().endsWith(report)) << log().toStdString();
        EXPECT_FALSE(log().contains("earlier"));
        // No newline means the report is the pane's only line.
        EXPECT_EQ(log().count('\n'), 0);
    }
}

TEST_F(FileCommandsTest, ASaveGuardCanRefuseBeforeTheDialog) {
    start();
    bool allow = false;
    // The guard runs before the dialog, and a false result ends the save.
    commands->SetSaveGuard([&] { return allow; });
    save(joinPath(files.path(), "a"), "hex (*.hex)");
    // The queued answer was not consumed, which shows the dialog never opened.
    EXPECT_EQ(ui.fake.fileAnswers.size(), 1u);  // no dialog shown
    EXPECT_TRUE(burner()->calls.empty());
    allow = true;
    // This click uses the answer and filter still queued from the refused save, so exactly one
    // save call follows.
    button(IDC_SAVE)->click();
    EXPECT_TRUE(ui.fake.fileAnswers.empty());
    EXPECT_EQ(burner()->calls.size(), 1u);
}
