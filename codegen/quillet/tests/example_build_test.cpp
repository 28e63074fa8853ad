// The example-project dialog over an install root of its own: the example
// is copied into the build folder and filled, the configuration compiler
// runs the stand-in compiler and the writer stand-in on the build worker,
// and every failure ends in "生成失败" with one message.
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QThread>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "codegen/morvane/morvane.h"
#include "codegen/quillet/set_project_parameter.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/string_util.h"
#include "platform/temp_files.h"
#include "platform/testing/scoped_env.h"
#include "platform/text_encoding.h"
#include "sim/toolchain/tool_journal.h"

namespace {

// The configuration compiler's exports as the dialog calls them: recorded
// with their thread here, then passed on to the library.
struct Call {
    std::string name;
    std::vector<std::string> args;
    // The thread is recorded so the tests can check that all exports run on one thread other than
    // the test's.
    std::thread::id thread;
};
// Guards g_calls, which the build worker fills while the test thread reads and clears it.
std::mutex g_callsMutex;
std::vector<Call> g_calls;

// Converts the arguments to UTF-8 before taking the lock, so assertions compare them with
// std::string paths.
void recordCall(std::string name, std::vector<std::u16string> args) {
    std::vector<std::string> text;
    for (const auto& a : args) text.push_back(quenlor::utf16ToUtf8(a));
    std::lock_guard lock(g_callsMutex);
    g_calls.push_back({std::move(name), std::move(text), std::this_thread::get_id()});
}

template <typename F>
F next(const char* name) {
    // RTLD_NEXT finds the next definition of the name in lookup order after this object, which
    // lets each wrapper below forward to the library's own export.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {
// Each wrapper records the call before forwarding it, so a call the library then fails on is still
// counted.
void _SetConfig(std::u16string root, std::u16string folder, std::u16string file) {
    recordCall("_SetConfig", {root, folder, file});
    next<void (*)(std::u16string, std::u16string, std::u16string)>("_SetConfig")(root, folder, file);
}
bool _Compile(std::u16string output, std::u16string chip) {
    recordCall("_Compile", {output, chip});
    return next<bool (*)(std::u16string, std::u16string)>("_Compile")(output, chip);
}
bool _GenerateVx(std::u16string path) {
    recordCall("_GenerateVx", {path});
    return next<bool (*)(std::u16string)>("_GenerateVx")(path);
}
}

namespace quenlor::quillet {
namespace {

namespace fs = std::filesystem;

// Used both as the data subfolder name and as the chip argument of _Compile; the compiler sees it
// lower-cased as --chip=qn14f02.
constexpr const char* kChip = "QN14F02";
// GBK text, its last line without a line end.
const std::string kSource = "/* 闪烁例程 */\nunsigned char interval = #INTERVAL;\nunsigned char pin = #LEDPIN;\r\n"
                            "int main(void) { for (;;) { } }";
// One configuration word whose value is the placeholder #OSC, so the Choice item's selected option
// fills the project file itself.
const std::string kProject =
    "[File Count]\nCount=1\n[Project Files]\nFile0=main.c\n[Settings]\nConfigCount=1\n"
    "ConfigAddress0=0x2007\nConfigBitValue0=#OSC\n";

// Item indexes matter to the test: the Value item is 0 (INTERVAL), the Choice item is 1 (OSC) and
// the BitList item is 2 (LEDPIN), the only one and so table column 0.
QuilletModule exampleModule() {
    QuilletModule m;
    m.name = "Blink";
    m.exampleFlag = 1;
    ConfigItem interval;
    interval.name = "间隔";
    interval.defaultValue = "100";
    interval.kind = Value;
    interval.groupName = "定时";
    // Each parameter pair is value then placeholder, as in the option lists below.
    interval.options = {{"", {{"", "INTERVAL"}}}};
    ConfigItem osc;
    osc.name = "振荡器";
    // The default of "0" selects IRC; the first test switches to XT, whose 0x3FFC is expected in
    // Blink.vxp.
    osc.defaultValue = "0";
    osc.kind = Choice;
    osc.groupName = "定时";
    osc.options = {{"IRC", {{"0x3FFF", "OSC"}}}, {"XT", {{"0x3FFC", "OSC"}}}};
    ConfigItem led;
    led.name = "LED";
    led.kind = BitList;
    // Both options share LEDPIN, so their values are ORed; the first test expects #LEDPIN to
    // become 0x01.
    led.options = {{"LED0", {{"0x01", "LEDPIN"}}}, {"LED1", {{"0x02", "LEDPIN"}}}};
    m.items = {interval, osc, led};
    // The folder, then the project, then the files to fill. Blink.vxp appears again so that it
    // gets filled, while doc/notes.txt is not listed and keeps its #INTERVAL.
    m.examples = {"\\Blink", "\\Blink\\Blink.vxp", "\\Blink\\main.c", "\\Blink\\Blink.vxp"};
    return m;
}

class ExampleBuildTest : public ::testing::Test {
protected:
    // Lays out a private install root: the compiler, a link to the writer library, the DEV link,
    // the chip's device file, and the example folder with main.c in GBK.
    void SetUp() override {
        ASSERT_TRUE(tmp.valid());
        setExecutableDirForTesting(root);
        ASSERT_TRUE(makeDirectories(joinPath(root, "simulation/picc_compiler/bin")));
        ASSERT_TRUE(makeDirectories(joinPath(root, "Device")));
        ASSERT_TRUE(makeDirectories(joinPath(example, "doc")));
        // TMP points here, so the build folder and its copy of the example land inside the test's
        // temporary directory.
        ASSERT_TRUE(makeDirectories(joinPath(tmp.path(), "tmp")));
        fs::copy_file(VXPICC_STAND_IN, joinPath(root, "simulation/picc_compiler/bin/vxpicc"));
        fs::create_symlink(LUMARO_LIBRARY, joinPath(root, "simulation/libLumaro.so"));
        fs::create_directory_symlink(QUENLOR_DEV_DIR, joinPath(root, "DEV"));
        fs::copy_file(QUENLOR_IDE_INSTALL_DIR "/Device/QN14F02.dev", joinPath(root, "Device/QN14F02.dev"));
        ASSERT_TRUE(writeFileAtomically(joinPath(example, "main.c"), utf8ToGbk(kSource)));
        ASSERT_TRUE(writeFileAtomically(joinPath(example, "Blink.vxp"), kProject));
        ASSERT_TRUE(writeFileAtomically(joinPath(example, "doc/notes.txt"), "#INTERVAL stays"));
        // Cleared under the lock, so each test starts with no recorded calls.
        std::lock_guard lock(g_callsMutex);
        g_calls.clear();
    }
    void TearDown() override {
        _Close();
        setExecutableDirForTesting({});
    }

    // One press of "生成烧录文件" with the save dialog answered by `output`.
    void build(CSetProjectParameter& dialog, std::optional<std::string> output) {
        // The save dialog gets a single answer; nullopt stands for cancelling it.
        ui.fake.fileAnswers = {output ? std::optional<QString>(QString::fromStdString(*output)) : std::nullopt};
        // Runs in place of the modal progress dialog. It waits up to 60000 ms for the status to
        // leave "生成文件中，请稍等..." (that is, for the worker to report) and then accepts.
        ui.fake.dialogHandler = [](QDialog& d) {
            auto& progress = dynamic_cast<CBuildDlg&>(d);
            EXPECT_TRUE(waitUntil([&] { return progress.StatusText() != "生成文件中，请稍等..."; }, 60000));
            return int(QDialog::Accepted);
        };
        // Buttons and controls are found by an object name equal to their numeric id.
        dialog.findChild<QPushButton*>(QString::number(kIdOk))->click();
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(g_callsMutex);
        return g_calls;
    }
    std::string buildFolder() const {
        // The name is the prefix, a dash and the user id, under TMP; the example is copied to
        // <buildFolder>/Blink.
        const std::string name = std::string(kBuildFolderPrefix) + "-" + std::to_string(::getuid());
        return joinPath(joinPath(tmp.path(), "tmp"), name);
    }

    // Declared first because members initialise in declaration order, and root, example and
    // journalPath all use tmp.path().
    ScopedTempDir tmp;
    std::string root = joinPath(tmp.path(), "install");
    std::string example = joinPath(root, std::string("data/") + kChip + "/Blink");
    std::string journalPath = joinPath(tmp.path(), "journal.txt");
    // The status text asserted later carries this variable in its "Tool chain simulated" prefix.
    ScopedEnv simulate{"QUENLOR_SIMULATE", "1"};
    ScopedEnv tmpVariable{"TMP", joinPath(tmp.path(), "tmp")};
    // Compiler runs are written to journalPath, which readToolJournal reads back.
    ScopedEnv journal{sim::toolchain::kToolJournalVariable, journalPath};
    ScopedEnv record{"QUENLOR_LUMARO_RECORD", "1"};
    ScopedFakeUiServices ui;
    QuilletModule module = exampleModule();
};

TEST_F(ExampleBuildTest, TheExampleIsCopiedFilledAndBuiltOnTheWorker) {
    CSetProjectParameter dialog(module, kChip);
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.findChild<QPushButton*>(QString::number(kIdOk))->text(), "生成烧录文件");
    EXPECT_FALSE(dialog.findChild<QPushButton*>(QString::number(kFlowChartButtonId))->isHidden());
    // The edit for item 0 gets 50, which must reach main.c as interval = 50.
    dialog.findChild<CEidtPl*>(QString::number(kFirstEditId))->setText("50");
    // The list id is offset by the item index; index 1 is XT.
    dialog.findChild<QComboBox*>(QString::number(kFirstListId + 1))->setCurrentIndex(1);
    // Left from an earlier build: gone after the copy.
    const std::string copy = joinPath(buildFolder(), "Blink");
    ASSERT_TRUE(makeDirectories(copy, 0700));
    ASSERT_TRUE(writeFileAtomically(joinPath(copy, "stale.hex"), ":00000001FF\n"));
    // A link in the data folder is not copied: nothing outside comes along.
    ASSERT_TRUE(writeFileAtomically(joinPath(tmp.path(), "outside.c"), "int secret;\n"));
    fs::create_symlink(joinPath(tmp.path(), "outside.c"), joinPath(example, "link.c"));

    const std::string output = joinPath(tmp.path(), "example.vx");
    build(dialog, output);
    // Exactly one modal dialog ran: the progress dialog.
    EXPECT_EQ(ui.fake.dialogsRun, (std::vector<QString>{"4002"}));
    EXPECT_EQ(dialog.BuildDialog().StatusText(), "生成完成");
    EXPECT_TRUE(dialog.BuildDialog().SimulatedText().startsWith("Tool chain simulated (QUENLOR_SIMULATE=1): "));
    // On failure, prints the first message that was shown.
    EXPECT_TRUE(ui.fake.messages.empty()) << ui.fake.messages.front().text.toStdString();
    // The save dialog opens in the home folder with the suggested name, not at the path it
    // returns.
    EXPECT_EQ(ui.fake.startFolders.back(), QDir::home().filePath("example.vx"));
    EXPECT_EQ(ui.fake.lastFileFilter, "Program File(*.vx)");

    // The copied tree: every file, the stale one gone; only the named files filled.
    EXPECT_FALSE(fileExists(joinPath(copy, "stale.hex")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(joinPath(copy, "link.c"))));
    EXPECT_EQ(readFile(joinPath(copy, "doc/notes.txt")), "#INTERVAL stays");
    // The filled file stays in GBK. Every line ends in \r\n, including the last line, which had no
    // line end in the source.
    EXPECT_EQ(readFile(joinPath(copy, "main.c")),
              utf8ToGbk("/* 闪烁例程 */\r\nunsigned char interval = 50;\r\nunsigned char pin = 0x01;\r\n"
                        "int main(void) { for (;;) { } }\r\n"));
    EXPECT_NE(readFile(joinPath(copy, "Blink.vxp")).value_or("").find("ConfigBitValue0=0x3FFC\r\n"),
              std::string::npos);

    const std::vector<Call> made = calls();
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0].name, "_SetConfig");
    // The install root with a trailing slash, then the copy folder and the project inside the
    // copy, never the data folder.
    EXPECT_EQ(made[0].args, (std::vector<std::string>{root + "/", copy, joinPath(copy, "Blink.vxp")}));
    EXPECT_EQ(made[1].name, "_Compile");
    // The project name comes from ExampleProjectName of the project entry.
    EXPECT_EQ(made[1].args, (std::vector<std::string>{"Blink", kChip}));
    EXPECT_EQ(made[2].name, "_GenerateVx");
    EXPECT_EQ(made[2].args, (std::vector<std::string>{output}));
    // All three exports ran on one thread, and it is not the test thread.
    for (const Call& c : made) {
        EXPECT_NE(c.thread, std::this_thread::get_id()) << c.name;
        EXPECT_EQ(c.thread, made[0].thread) << c.name;
    }

    const auto runs = sim::toolchain::readToolJournal(journalPath);
    ASSERT_EQ(runs.size(), 1u);
    // The compiler runs once, with relative file names, and its options are taken from the chip's
    // device file.
    EXPECT_EQ(runs[0].arguments, (std::vector<std::string>{"--output=Blink.hex", "--model=14", "--size=2048",
                                                           "--chip=qn14f02", "--fsr=1", "--bank=1", "--mtp=0",
                                                           "--series=0", "--interrupt=1", "main.c"}));
    EXPECT_TRUE(fileExists(output));
    EXPECT_NE(readFile(output + ".args").value_or("").find("config=3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 3FFF 3FFC 3FFF"),
              std::string::npos);

    // A second build whose compile fails writes no file from the first image.
    ASSERT_TRUE(writeFileAtomically(joinPath(example, "main.c"), "/* vxpicc: error no */\n" + kSource));
    const std::string second = joinPath(tmp.path(), "second.vx");
    build(dialog, second);
    EXPECT_EQ(dialog.BuildDialog().StatusText(), "生成失败");
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    // The message names the copy folder, where the compiler's output stays.
    EXPECT_EQ(ui.fake.messages[0].text.toStdString(), "编译失败，编译器的输出在 " + copy);
    EXPECT_FALSE(fileExists(second));
    // Only two more calls, so the failed build never reached a third export.
    EXPECT_EQ(calls().size(), 5u);
}

// The shown dialog's own modal loop ends when the worker reports, however
// early that is.
TEST_F(ExampleBuildTest, TheShownBuildingDialogClosesWhenTheWorkerEnds) {
    // Returns its path directly instead of opening a save dialog, so the build starts without the
    // test's file answers.
    class Chosen : public CSetProjectParameter {
    public:
        using CSetProjectParameter::CSetProjectParameter;
        std::string path;
        std::string AskSavePath() override { return path; }
    };
    Chosen dialog(module, kChip);
    dialog.OnInitDialog();
    // Without UI services the progress dialog runs its own modal loop, which only the worker's
    // report can end.
    setUiServicesForTesting(nullptr);
    // An empty path first, then a real one; after each press the dialog must be hidden again with
    // result kIdOk.
    for (const std::string& path : {std::string(), joinPath(tmp.path(), "shown.vx")}) {
        dialog.path = path;
        dialog.findChild<QPushButton*>(QString::number(kIdOk))->click();
        EXPECT_FALSE(dialog.BuildDialog().isVisible());
        EXPECT_EQ(dialog.BuildDialog().result(), kIdOk);
    }
    // Restored before the fixture's UI services are destroyed.
    setUiServicesForTesting(&ui.fake);
    EXPECT_EQ(dialog.BuildDialog().StatusText(), "生成完成");
    EXPECT_TRUE(fileExists(joinPath(tmp.path(), "shown.vx")));
}

TEST_F(ExampleBuildTest, ACancelledSaveBuildsNothing) {
    CSetProjectParameter dialog(module, kChip);
    dialog.OnInitDialog();
    build(dialog, std::nullopt);
    // Even with the save cancelled one modal dialog runs, yet no export is called, no message is
    // shown and no copy is made.
    EXPECT_EQ(ui.fake.dialogsRun, (std::vector<QString>{"4002"}));
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(ui.fake.messages.empty());
    EXPECT_FALSE(fileExists(buildFolder() + "/Blink"));
}

// Each failure: "生成失败", one message, and nothing compiled or written.
TEST_F(ExampleBuildTest, FailuresSayWhyOnce) {
    // examples replaces the module's list, before prepares the install root, and calls is the
    // number of exports expected before the failure.
    struct Case {
        const char* what;
        std::vector<std::string> examples;
        std::function<void()> before;
        std::string message;
        size_t calls;
    };
    // The path cases fail before anything is copied. A missing folder fails in the copy, a missing
    // fill file fails when it is opened, and a missing writer fails only after all three exports.
    const Case cases[] = {
        {"a folder out of the data folder",
         {"\\..\\Blink", "\\..\\Blink\\Blink.vxp"},
         {},
         "例程路径无效：\\..\\Blink",
         0},
        {"a file out of the example",
         {"\\Blink", "\\Blink\\Blink.vxp", "\\Blink\\..\\..\\x.c"},
         {},
         "例程路径无效：\\Blink\\..\\..\\x.c",
         0},
        {"the whole data folder", {"\\", "\\Blink\\Blink.vxp"}, {}, "例程路径无效：\\", 0},
        {"no example folder", {"\\Gone", "\\Gone\\Gone.vxp"}, {}, "copy失败", 0},
        {"a file to fill missing", {"\\Blink", "\\Blink\\Blink.vxp", "\\Blink\\gone.c"}, {}, "Open File Fail", 0},
        {"no writer installed",
         module.examples,
         [this] { fs::remove(joinPath(root, "simulation/libLumaro.so")); },
         "未安装烧录文件生成库：" + joinPath(root, "simulation/libLumaro.so"),
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before) c.before();
        // A copy of the module, so each case swaps only the example list.
        QuilletModule entry = module;
        entry.examples = c.examples;
        CSetProjectParameter dialog(entry, kChip);
        dialog.OnInitDialog();
        // Messages and calls are cleared per case so the counts below belong to this build alone.
        ui.fake.messages.clear();
        {
            std::lock_guard lock(g_callsMutex);
            g_calls.clear();
        }
        // Every case writes to the same output, so the check below also relies on no earlier case
        // having made it.
        const std::string output = joinPath(tmp.path(), "failed.vx");
        build(dialog, output);
        EXPECT_EQ(dialog.BuildDialog().StatusText(), "生成失败");
        ASSERT_EQ(ui.fake.messages.size(), 1u);
        EXPECT_EQ(ui.fake.messages[0].text.toStdString(), c.message);
        EXPECT_EQ(calls().size(), c.calls);
        EXPECT_FALSE(fileExists(output));
    }
}

TEST(ExampleProjectName, LosesEveryVxpAndItsFolders) {
    EXPECT_EQ(ExampleProjectName("\\LedBlink\\LedBlink.vxp"), "LedBlink");
    // Every ".vxp" is removed from the last segment, wherever it occurs: "b.vxpx" becomes "bx".
    EXPECT_EQ(ExampleProjectName("\\a.vxp\\b.vxpx"), "bx");
    EXPECT_EQ(ExampleProjectName("plain"), "plain");
}

}  // namespace
}  // namespace quenlor::quillet
