// TZ-IDE on the shipped install tree: Tools -> "Program Generator" on a
// QN14F02 project runs the wizard over the shipped database; every module's
// code, with its default values and with changed ones, lands in example.txt,
// is handed to the desktop's opener, leaves "int main" on the clipboard, and
// is C that the stand-in compiler takes and the host compiler's syntax check
// passes, and builds as the project's C file through the IDE's Build. The
// example project builds a burn file that the programmer's OTP burner opens
// and burns on the simulated programmer.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

#include "codegen/quillet/quillet_dlg.h"
#include "codegen/quillet/set_parameter.h"
#include "codegen/quillet/set_project_parameter.h"
#include "gui/testing/output_lines.h"
#include "ide/model/project.h"
#include "ide/shell/ide_app.h"
#include "ide/shell/ide_commands.h"
#include "ide/shell/main_frame.h"
#include "platform/file_io.h"
#include "platform/intel_hex.h"
#include "platform/paths.h"
#include "platform/process_runner.h"
#include "platform/profile_store.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/temp_files.h"
#include "platform/testing/scoped_env.h"
#include "platform/text_encoding.h"
#include "programmer/burners/otp/otp_burner.h"
#include "programmer/core/log_output.h"
#include "programmer/core/testing/fake_main_window_services.h"
#include "programmer/core/testing/text_log_pane.h"
#include "programmer/ui/chip_catalog.h"
#include "sim/programmer/otp_packet_handler.h"
#include "sim/programmer/simulated_backend.h"
#include "sim/programmer/simulated_programmer.h"
#include "sim/toolchain/c_subset.h"
#include "sim/toolchain/tool_journal.h"

#if !defined(QUENLOR_BIN_DIR) || !defined(QUENLOR_HOST_CC)
#error "QUENLOR_BIN_DIR names the built install tree, QUENLOR_HOST_CC the host C compiler"
#endif

namespace quenlor::quillet {
namespace {

// The chip used by every test except the one that walks all shipped chips.
constexpr const char* kChip = "QN14F02";

// Each test runs against the built install tree with the tool chain simulated, and with TMP, the
// config folder and the data folder all under one temporary folder, so no user settings are read
// or changed.
class ProgramGeneratorTest : public ::testing::Test {
protected:
    // A project of one endless main.c is saved as first.tzp for openExample to load; the test
    // walking all shipped chips saves one project for each chip the same way.
    void SetUp() override {
        ASSERT_TRUE(tmp.valid());
        setExecutableDirForTesting(QUENLOR_BIN_DIR);
        ASSERT_TRUE(makeDirectories(work));
        ASSERT_TRUE(makeDirectories(checks));
        ASSERT_TRUE(writeFileAtomically(joinPath(work, "main.c"), "int main(void) { for (;;) { } }\n"));
        ide::CProject project(ide::defaultProjectSettings());
        project.projectPath = joinPath(work, "first.tzp");
        project.projectFolder = work;
        ASSERT_TRUE(project.SetDevice(kChip));
        ASSERT_TRUE(project.AddFile(joinPath(work, "main.c")));
        ASSERT_TRUE(project.Save(project.projectPath));
        projectPath = project.projectPath;
    }
    // Resets the executable folder so later tests do not inherit the install tree.
    void TearDown() override { setExecutableDirForTesting({}); }
    // The example project and its main.c open in the IDE's frame.
    void openExample(ide::CMainFrame& frame) {
        // The fake file dialog returns the queued answers, so each path is queued before the
        // command that asks for it.
        ui.fake.fileAnswers = {QString::fromStdString(projectPath)};
        frame.Action(ide::kCmdOpenProject)->trigger();
        ASSERT_TRUE(frame.project().isOpen);
        ui.fake.fileAnswers = {QString::fromStdString(joinPath(work, "main.c"))};
        frame.Action(ide::kCmdFileOpen)->trigger();
    }

    std::string exampleFile() const {
        return joinPath(joinPath(tmp.path(), "Quenlor-" + std::to_string(::getuid())), "example.txt");
    }

    // example.txt as text: the UTF-16LE mark, then the code.
    std::string readExample() const {
        const std::optional<std::string> bytes = readFile(exampleFile());
        // A missing file, or one without the FF FE mark, gives a marker text, so comparisons fail
        // with a readable value instead of crashing.
        if (!bytes || bytes->size() < 2 || bytes->substr(0, 2) != "\xFF\xFE") return "<no example.txt>";
        std::u16string wide;
        // Pairs of bytes are read low byte first; a trailing odd byte is dropped by the i + 1
        // bound.
        for (size_t i = 2; i + 1 < bytes->size(); i += 2)
            wide.push_back(char16_t(uint8_t((*bytes)[i]) | uint8_t((*bytes)[i + 1]) << 8));
        return utf16ToUtf8(wide);
    }

    // The stand-in's C subset and the host compiler's syntax check, with
    // the chip header from the shipped data folder.
    void expectBuildableC(const std::string& name, const std::string& code) {
        SCOPED_TRACE(name);
        // The simulated compiler is given the core's bit width and ROM size; each diagnostic it
        // reports becomes its own test failure.
        const sim::toolchain::CompileResult r =
            sim::toolchain::compileProgram({{name, code}}, {cpuBits, romWords, true, true});
        for (const auto& d : r.diagnostics) ADD_FAILURE() << d.format();
        EXPECT_TRUE(r.ok());
        const std::string source = joinPath(checks, name);
        ASSERT_TRUE(writeFileAtomically(source, code));
        const std::string log = joinPath(checks, "cc.log");
        // The host compiler only checks syntax, and -Werror turns every warning into a failure;
        // the chip's header is found through the -I data folder, and the run is stopped after 60
        // seconds.
        const ProcessResult cc = runProcess(
            {QUENLOR_HOST_CC,
             {"-std=c99", "-fsyntax-only", "-Wall", "-Wextra", "-Werror", "-I", joinPath(dataFolder, ""), source},
             checks,
             {},
             std::chrono::seconds(60),
             log});
        EXPECT_TRUE(cc.succeeded()) << cc.describe() << "\n" << readFile(log).value_or("") << "\n" << code;
    }

    // One press of the OK button and what it left behind.
    void generate(CSetParameter& dialog, const std::string& what, const QuilletModule& module) {
        SCOPED_TRACE(module.name + ", " + what);
        // The clipboard is set to "before" so that "int main" afterwards shows that this press
        // copied.
        QApplication::clipboard()->setText("before");
        // The count before the press lets the check demand exactly one new open.
        const size_t opened = ui.fake.opened.size();
        dialog.findChild<QPushButton*>(QString::number(kIdOk))->click();
        ASSERT_EQ(ui.fake.opened.size(), opened + 1);
        EXPECT_EQ(ui.fake.opened.back().toStdString(), exampleFile());
        EXPECT_EQ(QApplication::clipboard()->text(), "int main");
        const std::string code = readExample();
        // Makes sure the key check below checks something; each substitution key must be gone from
        // the generated text.
        ASSERT_FALSE(dialog.substitutions().pairs.empty());
        for (const auto& [key, value] : dialog.substitutions().pairs)
            EXPECT_EQ(code.find(key), std::string::npos) << key << " left in\n" << code;
        generated.push_back(code);
        // Each text is checked under its own file name: module1.c, module2.c and so on.
        expectBuildableC("module" + std::to_string(generated.size()) + ".c", code);
    }

    // Presses the button of every function module of the wizard in turn;
    // while its parameter dialog runs, `current` names the module.
    static void openFunctionModules(CQuilletDlg& wizard, const QuilletModule*& current, int& opened) {
        // Stops at the first entry with an empty name, or at kModuleCount, and skips entries
        // flagged as example projects.
        for (int k = 0; k < kModuleCount && !wizard.modules()[k].name.empty(); ++k) {
            if (wizard.modules()[k].exampleFlag == 1) continue;
            // current must be set before the click, because the click runs the parameter dialog
            // through the fake handler, which reads current, before click returns.
            current = &wizard.modules()[k];
            ++opened;
            wizard.findChild<QPushButton*>(QString::number(kFirstEntryButtonId + k))->click();
        }
    }

    // Every value changed through the widgets: the last choice of each list,
    // 7 typed into each edit box, a second bit-list row on the last choices.
    static void changeEverything(CSetParameter& dialog) {
        // Only lists whose object name is a number at or above kFirstListId are changed; others
        // are left alone, and the bit-list cells are set below.
        for (QComboBox* list : dialog.findChildren<QComboBox*>())
            if (list->objectName().toInt() >= kFirstListId) list->setCurrentIndex(list->count() - 1);
        for (CEidtPl* edit : dialog.findChildren<CEidtPl*>()) {
            // Selecting all makes "7" replace the text; the check confirms no maximum refused it.
            edit->selectAll();
            QTest::keyClicks(edit, "7");
            EXPECT_EQ(edit->text(), "7");
        }
        if (auto* bits = dialog.findChild<QTableWidget*>(QString::number(kBitListId))) {
            // Adds a second row (index 1) and puts each of its columns on the last choice.
            dialog.findChild<QPushButton*>(QString::number(kAddRowId))->click();
            for (int c = 0; c < bits->columnCount(); ++c) {
                auto* cell = qobject_cast<QComboBox*>(bits->cellWidget(1, c));
                ASSERT_NE(cell, nullptr);
                cell->setCurrentIndex(cell->count() - 1);
            }
        }
    }

    ScopedTempDir tmp;
    // Setting QUENLOR_SIMULATE to 1 makes builds use the simulated tool chain, as the status line
    // in the burn test shows.
    ScopedEnv simulate{"QUENLOR_SIMULATE", "1"};
    ScopedEnv tmpVariable{"TMP", tmp.path()};
    ScopedEnv config{"XDG_CONFIG_HOME", joinPath(tmp.path(), "config")};
    ScopedEnv data{"XDG_DATA_HOME", joinPath(tmp.path(), "data")};
    ScopedFakeUiServices ui;
    std::string work = joinPath(tmp.path(), "work");
    std::string checks = joinPath(tmp.path(), "checks");
    std::string dataFolder = joinPath(QUENLOR_BIN_DIR, std::string("data/") + kChip);
    // The core the generated code is compiled for.
    unsigned cpuBits = 14;
    uint32_t romWords = 2048;
    std::string projectPath;
    std::vector<std::string> generated;
};

TEST_F(ProgramGeneratorTest, EveryShippedModuleGivesCodeThatBuilds) {
    ide::CIDEApp app(joinPath(tmp.path(), "config"));
    ASSERT_TRUE(app.InitInstance({}));
    ide::CMainFrame& frame = *app.mainFrame();
    ASSERT_NO_FATAL_FAILURE(openExample(frame));
    frame.UpdateCommandUI();
    QAction* command = frame.Action(ide::kCmdProgramGenerator);
    ASSERT_TRUE(command->isVisible());
    ASSERT_TRUE(command->isEnabled());

    int modules = 0;
    const QuilletModule* current = nullptr;
    // Each function module's dialog generates twice, with defaults and after changeEverything, and
    // the two texts must differ; so three modules give six texts.
    ui.fake.dialogHandler = [&](QDialog& dialog) {
        if (auto* wizard = dynamic_cast<CQuilletDlg*>(&dialog)) {
            EXPECT_GE(wizard->functionModuleCount(), 3);
            EXPECT_GE(wizard->exampleProjectCount(), 1);
            openFunctionModules(*wizard, current, modules);
        } else if (auto* parameters = dynamic_cast<CSetParameter*>(&dialog)) {
            generate(*parameters, "default values", *current);
            changeEverything(*parameters);
            generate(*parameters, "changed values", *current);
            EXPECT_NE(generated[generated.size() - 2], generated.back());
        }
        return int(QDialog::Rejected);
    };
    command->trigger();
    EXPECT_EQ(ui.fake.dialogsRun.front(), "3000");
    EXPECT_EQ(modules, 3);
    EXPECT_EQ(generated.size(), 6u);
    EXPECT_TRUE(ui.fake.messages.empty());
    // Each generated text, as the project's C file, builds through the IDE's
    // own Build with the stand-in tool chain.
    for (QMdiSubWindow* window : frame.DocumentWindows()) window->close();
    ASSERT_TRUE(waitUntil([&] { return frame.DocumentWindows().empty(); }));
    for (size_t i = 0; i < generated.size(); ++i) {
        SCOPED_TRACE("generated text " + std::to_string(i + 1));
        ASSERT_TRUE(writeFileAtomically(joinPath(work, "main.c"), generated[i]));
        frame.OnCommand(ide::kCmdBuild);
        // Waits up to 30 seconds for both the frame and the builder to finish.
        ASSERT_TRUE(waitUntil([&] { return !frame.IsBuilding() && !app.piccBuilder().Running(); }, 30000));
        const std::vector<std::string> page = gui::testing::outputLines(*frame.buildOutput());
        ASSERT_GE(page.size(), 2u);
        // The line before last carries the error and warning counts, the last one the success
        // note.
        EXPECT_EQ(page[page.size() - 2], "\"first\" - 0 Error(s), 0 Warning(s).") << generated[i];
        EXPECT_TRUE(page.back().ends_with(" Build success.")) << page.back();
    }
    // The IDE's help documents go through the same opener.
    const size_t opened = ui.fake.opened.size();
    // The fake records the path without opening anything, so a path outside the test folder does
    // no harm.
    EXPECT_TRUE(app.openExternal("/opt/tz/Manual.pdf"));
    ASSERT_EQ(ui.fake.opened.size(), opened + 1);
    EXPECT_EQ(ui.fake.opened.back(), "/opt/tz/Manual.pdf");
    frame.hide();
}

// Every chip the IDE ships has its code generator database: the wizard
// opens on its entries without a word of failure, and every function
// module's code, with its default values, is C for the chip's core and its
// shipped header.
TEST_F(ProgramGeneratorTest, EveryShippedChipHasItsDatabase) {
    std::vector<std::string> chips;
    {
        // This app lives only in this block, to read the device list, and is destroyed before the
        // loop creates one app per chip.
        ide::CIDEApp scan(joinPath(tmp.path(), "config"));
        ASSERT_TRUE(scan.InitInstance({}));
        chips = scan.deviceNames();
        scan.mainFrame()->hide();
    }
    ASSERT_GE(chips.size(), 2u);
    for (const std::string& chip : chips) {
        SCOPED_TRACE(chip);
        EXPECT_TRUE(fileExists(joinPath(QUENLOR_BIN_DIR, "data/" + chip + "/" + chip + ".db")));
        ide::CProject project(ide::defaultProjectSettings());
        project.projectPath = joinPath(work, chip + ".tzp");
        project.projectFolder = work;
        ASSERT_TRUE(project.SetDevice(chip));
        ASSERT_TRUE(project.AddFile(joinPath(work, "main.c")));
        ASSERT_TRUE(project.Save(project.projectPath));
        projectPath = project.projectPath;
        // The data folder, bit width and ROM size follow the chip, so the checks use its header
        // and core.
        dataFolder = joinPath(QUENLOR_BIN_DIR, "data/" + chip);
        cpuBits = project.device.cpuBits;
        romWords = project.device.romSize;

        ide::CIDEApp app(joinPath(tmp.path(), "config"));
        ASSERT_TRUE(app.InitInstance({}));
        ide::CMainFrame& frame = *app.mainFrame();
        ASSERT_NO_FATAL_FAILURE(openExample(frame));
        int entries = 0, functionModules = 0;
        const QuilletModule* current = nullptr;
        // The fake's records are cleared for each chip, so the counts and the message check below
        // cover one chip only.
        ui.fake.messages.clear();
        ui.fake.dialogsRun.clear();
        generated.clear();
        ui.fake.dialogHandler = [&](QDialog& dialog) {
            if (auto* wizard = dynamic_cast<CQuilletDlg*>(&dialog)) {
                entries = wizard->functionModuleCount() + wizard->exampleProjectCount();
                openFunctionModules(*wizard, current, functionModules);
            } else if (auto* parameters = dynamic_cast<CSetParameter*>(&dialog)) {
                generate(*parameters, "default values", *current);
            }
            return int(QDialog::Rejected);
        };
        frame.UpdateCommandUI();
        QAction* command = frame.Action(ide::kCmdProgramGenerator);
        ASSERT_TRUE(command->isEnabled());
        command->trigger();
        EXPECT_EQ(ui.fake.dialogsRun.front(), "3000");
        EXPECT_GE(entries, 1);
        // Each function module was generated once, with its defaults.
        EXPECT_EQ(generated.size(), size_t(functionModules));
        for (const auto& m : ui.fake.messages) ADD_FAILURE() << m.text.toStdString();
        frame.hide();
    }
}

// A desktop with no program for text files: the code is still written and
// copied, and a message names the file, once per press.
TEST_F(ProgramGeneratorTest, WithoutAnOpenerAMessageNamesTheGeneratedFile) {
    ide::CIDEApp app(joinPath(tmp.path(), "config"));
    ASSERT_TRUE(app.InitInstance({}));
    ide::CMainFrame& frame = *app.mainFrame();
    ASSERT_NO_FATAL_FAILURE(openExample(frame));
    frame.UpdateCommandUI();
    // The fake opener now reports failure, though the attempt is still recorded in opened.
    ui.fake.openerAvailable = false;
    bool pressed = false;
    ui.fake.dialogHandler = [&](QDialog& dialog) {
        if (auto* wizard = dynamic_cast<CQuilletDlg*>(&dialog)) {
            // Only the first function module is pressed; pressed also shows afterwards that the
            // wizard offered one.
            for (int k = 0; k < kModuleCount && !pressed; ++k) {
                if (wizard->modules()[k].name.empty() || wizard->modules()[k].exampleFlag == 1) continue;
                pressed = true;
                dialog.findChild<QPushButton*>(QString::number(kFirstEntryButtonId + k))->click();
            }
        } else if (dynamic_cast<CSetParameter*>(&dialog)) {
            QApplication::clipboard()->setText("before");
            dialog.findChild<QPushButton*>(QString::number(kIdOk))->click();
        }
        return int(QDialog::Rejected);
    };
    frame.Action(ide::kCmdProgramGenerator)->trigger();
    ASSERT_TRUE(pressed);
    ASSERT_EQ(ui.fake.opened.size(), 1u);
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_TRUE(ui.fake.messages[0].text.contains(QString::fromStdString(exampleFile())))
        << ui.fake.messages[0].text.toStdString();
    EXPECT_EQ(QApplication::clipboard()->text(), "int main");
    EXPECT_NE(readExample(), "<no example.txt>");
    frame.hide();
}

// The shipped example project's source, filled as its build will fill it, is
// C of the same kind; its flow chart lies beside it.
TEST_F(ProgramGeneratorTest, TheShippedExampleProjectIsBuildableC) {
    std::string code = readFile(joinPath(dataFolder, "LedBlink/main.c")).value_or("");
    ASSERT_FALSE(code.empty());
    // Only the first place each key appears is filled.
    for (const auto& [key, value] : {std::pair{"#INTERVAL", "100"}, std::pair{"#LEDPIN", "0x01"}}) {
        const size_t at = code.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        code.replace(at, std::string(key).size(), value);
    }
    expectBuildableC("main.c", code);
    EXPECT_TRUE(fileExists(joinPath(dataFolder, "LedBlink/LedBlink.vxp")));
    EXPECT_TRUE(fileExists(joinPath(dataFolder, std::string("LedBlink/") + kChip + ".pdf")));
}

// The example's button, a changed value, "生成烧录文件" with the save dialog
// answered; then the programmer's OTP burner opens the file and burns it on
// the simulated LINK, and the chip holds the image and the option words.
TEST_F(ProgramGeneratorTest, TheExampleProjectBecomesABurnedChip) {
    const std::string journal = joinPath(tmp.path(), "journal.txt");
    ScopedEnv journalVariable{sim::toolchain::kToolJournalVariable, journal};
    ide::CIDEApp app(joinPath(tmp.path(), "config"));
    ASSERT_TRUE(app.InitInstance({}));
    ide::CMainFrame& frame = *app.mainFrame();
    ASSERT_NO_FATAL_FAILURE(openExample(frame));
    // PATH is saved so the end of the test can show the build left it unchanged.
    const char* const pathBefore = std::getenv("PATH");
    const std::string path = pathBefore ? pathBefore : "";

    const std::string output = joinPath(tmp.path(), "LedBlink.vx");
    QString status, simulatedLine;
    ui.fake.dialogHandler = [&](QDialog& dialog) {
        if (auto* wizard = dynamic_cast<CQuilletDlg*>(&dialog)) {
            // Presses every entry flagged as an example project.
            for (int k = 0; k < kModuleCount && !wizard->modules()[k].name.empty(); ++k)
                if (wizard->modules()[k].exampleFlag == 1)
                    dialog.findChild<QPushButton*>(QString::number(kFirstEntryButtonId + k))->click();
        } else if (auto* example = dynamic_cast<CSetProjectParameter*>(&dialog)) {
            // Third choice of the first list; the source check below expects PORTB = 0x04.
            dialog.findChild<QComboBox*>(QString::number(kFirstListId))->setCurrentIndex(2);
            CEidtPl* interval = dialog.findChild<CEidtPl*>(QString::number(kFirstEditId + 1));
            interval->selectAll();
            // Typing into the second edit box after selecting all replaces its value with 50.
            QTest::keyClicks(interval, "50");
            // The save dialog's answer is queued before OK, which asks for the output file.
            ui.fake.fileAnswers = {QString::fromStdString(output)};
            dialog.findChild<QPushButton*>(QString::number(kIdOk))->click();
            // The build dialog runs inside the OK click, so its texts are read after the click
            // returns.
            status = example->BuildDialog().StatusText();
            simulatedLine = example->BuildDialog().SimulatedText();
        } else if (auto* progress = dynamic_cast<CBuildDlg*>(&dialog)) {
            EXPECT_EQ(progress->windowTitle(), "Building");
            // Waits up to 60 seconds for the status to change from the "please wait" text, then
            // closes the build dialog as Accepted.
            EXPECT_TRUE(waitUntil([&] { return progress->StatusText() != "生成文件中，请稍等..."; }, 60000));
            return int(QDialog::Accepted);
        }
        return int(QDialog::Rejected);
    };
    frame.UpdateCommandUI();
    QAction* command = frame.Action(ide::kCmdProgramGenerator);
    ASSERT_TRUE(command->isEnabled());
    command->trigger();
    // The wizard, the example dialog and the build dialog ran in that order.
    EXPECT_EQ(ui.fake.dialogsRun, (std::vector<QString>{"3000", "4001", "4002"}));
    EXPECT_EQ(status, "生成完成");
    EXPECT_EQ(simulatedLine, QStringLiteral("Tool chain simulated (QUENLOR_SIMULATE=1): %1/simulation")
                                 .arg(QString::fromStdString(QUENLOR_BIN_DIR)));
    for (const auto& m : ui.fake.messages) ADD_FAILURE() << m.text.toStdString();
    EXPECT_EQ(std::getenv("PATH") ? std::string(std::getenv("PATH")) : "", path);

    // The journal named by the environment variable records one compiler run, whose model and size
    // match the 14-bit core and 2048 words.
    const auto runs = sim::toolchain::readToolJournal(journal);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].arguments, (std::vector<std::string>{"--output=LedBlink.hex", "--model=14", "--size=2048",
                                                           "--chip=qn14f02", "--fsr=1", "--bank=1", "--mtp=0",
                                                           "--series=0", "--interrupt=1", "main.c"}));
    // The build works on a copy of the example in a per-user QuenlorCompile folder; its main.c has
    // CRLF line ends and the values chosen above.
    const std::string copy = joinPath(joinPath(tmp.path(), "QuenlorCompile-" + std::to_string(::getuid())), "LedBlink");
    const std::string source = readFile(joinPath(copy, "main.c")).value_or("");
    EXPECT_NE(source.find("unsigned char blink_interval = 50;\r\n"), std::string::npos) << source;
    EXPECT_NE(source.find("PORTB = 0x04;\r\n"), std::string::npos) << source;

    // The words the compiler produced, over the chip's blank words.
    std::vector<uint16_t> image(2048, 0x3FFF);
    intel_hex::read(readFile(joinPath(copy, "LedBlink.hex")).value_or(""),
                    [&](uint32_t address, const intel_hex::Record& record, size_t) {
                        for (size_t i = 0; i < record.data.size(); ++i) {
                            // Byte address a goes to word a / 2, the low byte when a is even, the
                            // high byte when odd: byte 3 is the high byte of word 1.
                            const size_t w = (address + i) / 2;
                            const int shift = (address + i) % 2 ? 8 : 0;
                            image[w] = static_cast<uint16_t>((image[w] & ~(0xFF << shift)) | record.data[i] << shift);
                        }
                        return true;
                    });
    // A changed first word shows the hex file held code.
    ASSERT_NE(image[0], 0x3FFF);

    // The programmer, with its shipped catalogue, opens the file and burns it.
    const std::string dev = joinPath(QUENLOR_BIN_DIR, "DEV");
    // The OTP burner's chip list comes from the shipped Mcu.ini, given to it through the fake main
    // window.
    CChipCatalog catalog;
    LoadChipCatalog(joinPath(dev, "Mcu.ini"), catalog);
    FakeMainWindowServices window;
    window.chips[kBurnerOtp] = catalog.ListChips(kBurnerOtp);
    TextLogPane log;
    // Burner output goes to the text pane, so failures can print log.text().
    CLogOutput::Instance().SetSink(&log.sink);
    auto handler = std::make_shared<sim::OtpPacketHandler>();
    auto programmer = std::make_shared<sim::SimulatedProgrammer>(sim::ProgrammerKind::Link, "P1");
    programmer->addHandler(handler);
    {
        // The scoped backend routes the burner's programmer traffic to the simulated Link with its
        // OTP handler for this block only.
        corvix::ScopedBackend backend(corvix::makeSimulatedBackend(programmer));
        ProfileStore profile(kCompanyKey, "vx-programmer", joinPath(tmp.path(), "config"));
        COtpBurner burner(profile);
        burner.m_language = 1033;
        burner.m_pMainWnd = &window;
        burner.m_device = DeviceSelection::fromIndex(0);
        // The burner starts on another chip; opening the file switches it to the chip named in the
        // file.
        burner.m_strChipName = "VX16P508";
        ASSERT_TRUE(burner.LoadConfig(dev, true));
        ASSERT_TRUE(burner.OpenProject(output)) << log.text();
        EXPECT_EQ(burner.m_strChipName, kChip);
        ASSERT_EQ(burner.Head().head.codeSize.get(), 2048u);
        // The file's code must match the image built from the hex file, word for word.
        for (size_t w = 0; w < image.size(); ++w) ASSERT_EQ(burner.CodeImage()[w], image[w]) << w;
        // 16383 is 0x3FFF, the blank value.
        EXPECT_EQ(burner.Head().OptionWord(0x2007), 16383);
        // Open, choose the family, then connect, all before programming.
        ASSERT_TRUE(burner.Open() && burner.Choice(burner.ChoiceFamily()) && burner.Connect()) << log.text();
        EXPECT_TRUE(burner.AutoProgram()) << log.text();
        burner.Close();

        const auto chipWord = [&](uint32_t w) {
            // The simulated chip holds two bytes per word, low byte first.
            return static_cast<uint16_t>(programmer->chip().memory.at(w * 2) |
                                         programmer->chip().memory.at(w * 2 + 1) << 8);
        };
        for (uint32_t w = 0; w < image.size(); ++w) ASSERT_EQ(chipWord(w), image[w]) << w;
        EXPECT_EQ(chipWord(0x2007), 16383);
        // The file keeps its code CRC in the low byte of 0x2008.
        EXPECT_EQ(chipWord(0x2008), burner.Head().OptionWord(0x2008));
        // 16127 is 0x3EFF, so the high byte must be 0x3E.
        EXPECT_EQ(chipWord(0x2008) >> 8, 16127 >> 8);
    }
    // The sink is cleared because the log pane goes out of scope at the end of the test.
    CLogOutput::Instance().SetSink(nullptr);
    frame.hide();
}

}  // namespace
}  // namespace quenlor::quillet
