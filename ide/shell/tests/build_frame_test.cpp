/*
 * Checks that build output and build messages reach the main frame correctly: lines printed from a
 * worker thread land on the Build page, message boxes asked for from a worker are shown on the UI
 * thread, map lines fill the frame's runtime routines, and a C build hands its result, CRC and
 * symbol-type file to the frame on the UI thread. The fixture points the executable directory and
 * UI services at test doubles before it creates the app, and TearDown undoes each of these after
 * the app is destroyed.
 */
#include <gtest/gtest.h>

#include <QThread>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <filesystem>

#include "gui/testing/output_lines.h"
#include "gui/output_wnd.h"
#include "ide/toolchain/c_build.h"
#include "ide/toolchain/library_container.h"
#include "platform/file_io.h"
#include "ide/shell/ide_app.h"
#include "ide/shell/main_frame.h"
#include "platform/paths.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/temp_files.h"
#include "platform/testing/scoped_env.h"
#include "platform/testing/test_data.h"

namespace quenlor::ide::test {
namespace {

// Records each message box and the thread it was shown on.
class ThreadRecordingUi final : public MessageOnlyUiServices {
public:
    struct Shown {
        QString text;
        QString caption;
        unsigned flags;
        bool onUiThread;
    };
    std::vector<Shown> shown;

    // Always answers IDOK, and records whether the call came on the application's main thread.
    int messageBox(QWidget*, const QString& text, const QString& caption, unsigned flags) override {
        shown.push_back({text, caption, flags, QThread::currentThread() == QCoreApplication::instance()->thread()});
        return IDOK;
    }
};

class BuildFrameTest : public ::testing::Test {
protected:
    // UI services are replaced before the app is created, so every box the app shows during
    // InitInstance is recorded in `ui`.
    void SetUp() override {
        ASSERT_TRUE(tmp.valid());
        ASSERT_TRUE(makeDirectories(joinPath(tmp.path(), "install/Device")));
        setExecutableDirForTesting(joinPath(tmp.path(), "install"));
        setUiServicesForTesting(&ui);
        app = std::make_unique<CIDEApp>(joinPath(tmp.path(), "config"));
        ASSERT_TRUE(app->InitInstance({}));
    }
    // The app is reset before the UI services are cleared, so any box shown while the app is
    // destroyed still reaches the recorder.
    void TearDown() override {
        if (app && app->mainFrame()) app->mainFrame()->hide();
        app.reset();
        setUiServicesForTesting(nullptr);
        setExecutableDirForTesting({});
    }
    std::vector<std::string> buildPage() {
        COutputWnd* page = app->mainFrame()->buildOutput();
        return gui::testing::outputLines(*page);
    }

    // Member order matters: `tmp` must be built before `dataHome` reads its path. `app` is
    // declared last, so it is destroyed before the objects it may still use.
    ScopedTempDir tmp;
    // Keeps the app's data directory inside the temporary tree.
    ScopedEnv dataHome{"XDG_DATA_HOME", joinPath(tmp.path(), "data")};
    ThreadRecordingUi ui;
    std::unique_ptr<CIDEApp> app;
};

TEST_F(BuildFrameTest, WorkerLinesReachTheBuildPageAndBoxesTheUiThread) {
    CMainFrame& frame = *app->mainFrame();
    // The frame is used through its BuildOutput and BuildMessages interfaces, the way a worker
    // reaches it.
    BuildOutput& output = frame;
    BuildMessages& messages = frame;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        output.PrintBuildLine("Building.........");
        messages.ShowBuildMessage("/p/demo.hex Open Failed.", MessageIcon::Error);
        output.PrintBuildLine("\"demo\" - 0 Error(s), 0 Warning(s).");
        done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done.load(); }));
    worker.join();

    // The message box line must not appear on the page, only the two printed lines, in order.
    EXPECT_EQ(buildPage(), (std::vector<std::string>{"Building.........", "\"demo\" - 0 Error(s), 0 Warning(s)."}));
    ASSERT_EQ(ui.shown.size(), 1u);
    EXPECT_EQ(ui.shown[0].text, "/p/demo.hex Open Failed.");
    EXPECT_EQ(ui.shown[0].caption, kIdeCaption);
    EXPECT_EQ(ui.shown[0].flags, unsigned(MB_OK | MB_ICONERROR));
    // The box was asked for on the worker but must have been shown on the UI thread.
    EXPECT_TRUE(ui.shown[0].onUiThread);
}

TEST_F(BuildFrameTest, MapLinesFillTheFramesRoutines) {
    CMainFrame& frame = *app->mainFrame();
    const std::string start = "                    __main       code   0x000012    program     extern main.c";
    frame.ParseMapLine(start);
    frame.ParseMapLine("       S__mulint___mulint       code   0x000120    program     static mulint.asm");
    // With no C files in the project, `__main` does not set the start address. The `S__` helper at
    // 0x120 is recorded anyway.
    EXPECT_EQ(frame.runtimeRoutines().startAddress, 0u);   // the project has no C files
    EXPECT_EQ(frame.runtimeRoutines().helpers, (std::vector<uint16_t>{0x120}));

    frame.project().device.hasCFiles = true;
    frame.ParseMapLine(start);
    // The same `__main` line, once `hasCFiles` is set, gives a start address of 0x12.
    EXPECT_EQ(frame.runtimeRoutines().startAddress, 0x12u);
}

// The C build reaches the real frame: Build page lines from the worker, the
// CRC and the symbol-type file from the build's end, handled on the UI thread.
class CBuildThroughFrameTest : public BuildFrameTest {
protected:
    // The tool chain executable and the library keys must be in place before BuildFrameTest::SetUp
    // creates the app, so the base SetUp runs last. TearDown runs the steps in the reverse order.
    void SetUp() override {
        ASSERT_TRUE(tmp.valid());
        const std::string bin = joinPath(tmp.path(), "install/simulation/picc_compiler/bin");
        ASSERT_TRUE(makeDirectories(bin));
        std::filesystem::copy_file(VXPICC_STAND_IN, joinPath(bin, "vxpicc"));
        keys = std::make_unique<LibraryKeyService>(testDataPath("tests/data/containers/test.key"));
        setLibraryKeysForTesting(keys.get());
        BuildFrameTest::SetUp();
    }
    void TearDown() override {
        BuildFrameTest::TearDown();
        setLibraryKeysForTesting(nullptr);
    }
    // As a member, the variable is already set when SetUp runs.
    ScopedEnv simulate{"QUENLOR_SIMULATE", "1"};
    std::unique_ptr<LibraryKeyService> keys;
};

TEST_F(CBuildThroughFrameTest, BuildDoneAndCrcReachTheFrameOnItsThread) {
    CMainFrame& frame = *app->mainFrame();
    const std::string folder = joinPath(tmp.path(), "prj");
    ASSERT_TRUE(makeDirectories(folder));
    ASSERT_TRUE(writeFileAtomically(joinPath(folder, "main.c"), "char n;\nvoid main(void) { n = 0x5A; }\n"));
    CProject& project = frame.project();
    project.projectFolder = folder;
    project.projectPath = joinPath(folder, "demo.tzp");
    project.projectName = "demo";
    project.AddFile(joinPath(folder, "main.c"));
    std::atomic<bool> onUiThread{false};
    // A value of -1 means the buildDone hook has not run yet; the hook stores the error count
    // here.
    std::atomic<int> result{-1};
    frame.hooks().buildDone = [&](int errors) {
        onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        result = errors;
    };
    ASSERT_TRUE(app->buildHost());
    app->piccBuilder().Build(project, app->buildTools(), *app->buildHost());
    EXPECT_TRUE(waitUntil([&] { return result.load() != -1; }));
    EXPECT_EQ(result.load(), 0);
    EXPECT_TRUE(onUiThread.load());
    const std::vector<std::string> page = buildPage();
    ASSERT_FALSE(page.empty());
    // `rfind(x, 0) == 0` tests that the first line starts with the simulated tool chain text.
    EXPECT_EQ(page.front().rfind(kSimulatedToolChainLine, 0), 0u);
    ASSERT_GE(page.size(), 2u);
    // The next-to-last line is the build summary; the last line is the success line.
    EXPECT_EQ(page[page.size() - 2], "\"demo\" - 0 Error(s), 0 Warning(s).");
    EXPECT_TRUE(page.back().ends_with(" Build success.")) << page.back();
    EXPECT_EQ(frame.codeCrc(), app->piccBuilder().codeCrc());
    EXPECT_NE(frame.codeCrc(), 0);
    EXPECT_EQ(project.symbolTypeFile, joinPath(folder, "main.c"));
}

}  // namespace
}  // namespace quenlor::ide::test
