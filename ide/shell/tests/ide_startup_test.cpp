// TZ-IDE started as its main starts it: the application object over the
// shipped install tree, the real message boxes and dialogs, the simulated
// emulator. Only the file dialogs answer from a script, and the desktop's
// document handler is recorded instead of run.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>

#include <csignal>

#include <deque>
#include <filesystem>
#include <set>

#include "gui/output_wnd.h"
#include "ide/shell/editor_document_factory.h"
#include "ide/shell/ide_app.h"
#include "ide/editor/ide_doc.h"
#include "ide/editor/ide_view.h"
#include "sim/emulator/simulated_transports.h"
#include "ide/shell/main_frame.h"
#include "ide/model/project.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/qt/testing/screen_checks.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/qt/ui_services.h"
#include "platform/temp_files.h"
#include "platform/testing/scoped_env.h"
#include "sim/emulator/emulator_sim.h"

#ifndef QUENLOR_BIN_DIR
#error "QUENLOR_BIN_DIR names the folder of the built programs and their install tree"
#endif

namespace quenlor::ide {
namespace {

// The real services, except that file dialogs answer from a script.
class RealUiButFileDialogs final : public UiServices {
public:
    int messageBox(QWidget* parent, const QString& text, const QString& caption, unsigned flags) override {
        return real.messageBox(parent, text, caption, flags);
    }
    int runModal(QDialog& dialog) override { return real.runDialog(dialog); }
    std::optional<QString> openFileName(QWidget*, const QString& caption, const QString&, const QString&) override {
        return answer(caption);
    }
    std::optional<QString> saveFileName(QWidget*, const QString& caption, const QString&, const QString&) override {
        return answer(caption);
    }
    std::optional<QString> existingFolder(QWidget*, const QString& caption, const QString&) override {
        return answer(caption);
    }

    QtUiServices real;
    std::deque<std::optional<QString>> answers;   // none left: the user cancels
    std::vector<QString> asked;                   // captions of the file dialogs shown

private:
    std::optional<QString> answer(const QString& caption) {
        asked.push_back(caption);
        if (answers.empty()) return std::nullopt;
        auto a = answers.front();
        answers.pop_front();
        return a;
    }
};

// Closes every modal window the moment it shows and says what it was. A
// question is answered No where it can be, so that closing never stalls.
class ModalWatcher : public QObject {
public:
    ModalWatcher() {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, &ModalWatcher::poll);
        timer_.start();
    }
    std::vector<QString> seen;
    std::vector<std::string> offScreen;  // what a dialog showed out of the screen

private:
    void noteOffScreen(const QWidget& dialog, const QString& name) {
        for (const std::string& fault : offScreenFaults(dialog)) offScreen.push_back(name.toStdString() + ": " + fault);
    }
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == closing_) return;
        closing_ = modal;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen.push_back("message: " + box->text());
            QAbstractButton* no = box->button(QMessageBox::No);
            QAbstractButton* pick = no ? no : box->escapeButton();
            if (pick) pick->click();
            else box->reject();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            const QString name =
                dialog->objectName().isEmpty() ? QString(dialog->metaObject()->className()) : dialog->objectName();
            seen.push_back("dialog: " + name);
            // On the screen at every tab, as the user leafs through them.
            noteOffScreen(*dialog, name);
            for (QTabWidget* tabs : dialog->findChildren<QTabWidget*>()) {
                for (int i = 0; i < tabs->count(); ++i) {
                    tabs->setCurrentIndex(i);
                    QApplication::processEvents();
                    noteOffScreen(*dialog, name + " tab " + tabs->tabText(i));
                }
            }
            dialog->reject();
        } else {
            seen.push_back(QString("window: ") + modal->metaObject()->className());
            modal->close();
        }
    }
    QTimer timer_;
    QPointer<QWidget> closing_;
};

// What a user can see of the IDE and of the files it writes.
QStringList observe(CMainFrame& frame, const std::string& work) {
    QStringList facts;
    facts << "title " + frame.windowTitle() << QString("project %1").arg(frame.project().isOpen);
    for (int pane = 0; pane <= 6; ++pane) facts << "pane " + frame.PaneText(pane);
    for (QDockWidget* bar : frame.findChildren<QDockWidget*>())
        facts << QString("bar %1 %2").arg(bar->objectName()).arg(bar->isVisible());
    for (QToolBar* bar : frame.findChildren<QToolBar*>())
        facts << QString("toolbar %1 %2").arg(bar->objectName()).arg(bar->isVisible());
    QMdiArea* area = frame.mdiArea();
    for (QMdiSubWindow* child : area->subWindowList()) {
        const QRect r = child->geometry();
        facts << QString("window %1 %2,%3 %4x%5 %6 %7")
                     .arg(child->windowTitle())
                     .arg(r.x())
                     .arg(r.y())
                     .arg(r.width())
                     .arg(r.height())
                     .arg(int(child->windowState()))
                     .arg(child == area->activeSubWindow());
        if (EditorDocumentWindow* editor = editorWindowOf(child->widget())) {
            CIDEView& view = editor->view();
            QStringList flags;
            for (int line = 0; line < editor->document().buffer().lineCount(); ++line)
                flags << QString::number(editor->document().buffer().lineFlags(line), 16);
            facts << "text " + view.text() << "flags " + flags.join(',')
                  << QString("selection %1-%2 tab %3")
                         .arg(view.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART))
                         .arg(view.SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND))
                         .arg(view.tabSize());
        }
    }
    facts << "clipboard " + QApplication::clipboard()->text();
    for (const auto& entry : std::filesystem::directory_iterator(work))
        facts << QString("file %1 %2 %3")
                     .arg(QString::fromStdString(entry.path().filename().string()))
                     .arg(entry.last_write_time().time_since_epoch().count())
                     .arg(entry.is_regular_file() ? qint64(entry.file_size()) : -1);
    return facts;
}

// Every command of the menus and toolbars, in menu order, once.
std::vector<QAction*> frameCommands(CMainFrame& frame) {
    std::vector<QAction*> commands;
    std::set<QAction*> known;
    std::function<void(const QList<QAction*>&)> collect = [&](const QList<QAction*>& actions) {
        for (QAction* action : actions) {
            if (action->isSeparator()) continue;
            if (action->menu()) {
                collect(action->menu()->actions());
                continue;
            }
            // The recent-file entries open what they name; Exit ends the walk.
            if (action->data().toUInt() >= kCmdFileMru1 && action->data().toUInt() < kCmdFileMru1 + 16) continue;
            if (action->data().toUInt() == kCmdAppExit) continue;
            // Widgets on a toolbar (the checksum text) are no commands.
            if (frame.Action(action->data().toUInt()) != action) continue;
            if (known.insert(action).second) commands.push_back(action);
        }
    };
    collect(frame.menuBar()->actions());
    for (QToolBar* bar : frame.findChildren<QToolBar*>()) collect(bar->actions());
    return commands;
}


class IdeStartUpTest : public ::testing::Test {
protected:
    static constexpr const char* kStaleImage = "first.hex";
    static constexpr const char* kStaleImageText = ":00000001FF\n";
    void SetUp() override {
        ASSERT_TRUE(tmp.valid());
        work = joinPath(tmp.path(), "work");
        ASSERT_TRUE(makeDirectories(work));
        ASSERT_TRUE(writeFileAtomically(joinPath(work, "main.asm"), "start:\n  nop\n  goto start\n"));
        ASSERT_TRUE(writeFileAtomically(joinPath(work, "util.c"), "int twice(int x) { return 2 * x; }\n"));
        ASSERT_TRUE(writeFileAtomically(joinPath(work, kStaleImage), kStaleImageText));
        setExecutableDirForTesting(QUENLOR_BIN_DIR);
        // A project on the shipped device, as the new-project wizard would leave it.
        CProject project(defaultProjectSettings());
        project.projectPath = joinPath(work, "first.tzp");
        project.projectFolder = work;
        ASSERT_TRUE(project.SetDevice(kDefaultChipName));
        ASSERT_TRUE(project.AddFile(joinPath(work, "main.asm")));
        ASSERT_TRUE(project.Save(project.projectPath));
        projectPath = project.projectPath;
        setUiServicesForTesting(&services);
    }
    void TearDown() override {
        setUiServicesForTesting(nullptr);
        setExecutableDirForTesting({});
    }

    // Runs every enabled command once and expects each to show or change
    // something; `restore` puts back what a command took away.
    void walkCommands(CIDEApp& ide, const char* state, const std::function<void()>& restore) {
        CMainFrame& frame = *ide.mainFrame();
        for (QAction* action : frameCommands(frame)) {
            frame.UpdateCommandUI();
            if (!action->isEnabled() || !action->isVisible()) continue;
            const QString name = action->text().section('\t', 0, 0);
            SCOPED_TRACE(testing::Message() << state << ": " << name.toStdString() << " ("
                                            << action->objectName().toStdString() << ")");
            const QStringList before = observe(frame, work);
            const size_t modals = watcher.seen.size(), fileDialogs = services.asked.size(),
                         opened = external.size(), programs = started.size();
            // Outside a session Clear Memory changes only the emulator's RAM.
            const bool clearsRam = action == frame.Action(kCmdClearMemory) && !frame.IsDebugging();
            const uint16_t ram = static_cast<uint16_t>(frame.project().device.ramStart);
            if (clearsRam) emulink::simulatedEmulator()->poke(ram, {0x5A, 0x5A});
            action->trigger();
            QApplication::processEvents();
            // A build runs on its worker; the next command waits for its end.
            EXPECT_TRUE(waitUntil([&] { return !frame.IsBuilding(); }, 60000));
            // The emulator's work goes on the debug session's worker.
            if (!frame.IsTargetRunning()) frame.WaitForDebugWorker();
            const bool said = watcher.seen.size() > modals || services.asked.size() > fileDialogs ||
                              external.size() > opened || started.size() > programs;
            if (clearsRam) {
                EXPECT_EQ(emulink::simulatedEmulator()->memory(ram, 2), (std::vector<uint8_t>{0, 0}));
            } else {
                EXPECT_TRUE(said || observe(frame, work) != before) << "the command did nothing visible";
            }
            // Every command is carried out; none stands in for a missing piece.
            if (watcher.seen.size() > modals) {
                EXPECT_FALSE(watcher.seen.back().contains("not available")) << watcher.seen.back().toStdString();
            }
            // A bar shown or hidden goes back as it was.
            if (action->isCheckable() && action->objectName() != QString::number(kCmdViewDisassembly))
                action->trigger();
            restore();
        }
    }

    ScopedTempDir tmp;
    ScopedEnv simulate{"QUENLOR_SIMULATE", "1"};
    ScopedEnv config{"XDG_CONFIG_HOME", joinPath(tmp.path(), "config")};
    ScopedEnv data{"XDG_DATA_HOME", joinPath(tmp.path(), "data")};
    RealUiButFileDialogs services;
    ModalWatcher watcher;
    std::vector<std::string> external;
    std::vector<ProcessRequest> started;   // outside programs the IDE started
    std::string work;
    std::string projectPath;
};

TEST_F(IdeStartUpTest, ASaveBeyondTheFileSizeLimitFailsInsteadOfKillingTheIde) {
    ::signal(SIGXFSZ, SIG_DFL);
    CIDEApp ide;
    struct sigaction now {};
    ::sigaction(SIGXFSZ, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
}

TEST_F(IdeStartUpTest, FirstUseOfEveryCommandShowsOrSaysSomething) {
    CIDEApp ide;   // the profile of the user, the install folder of the program
    ide.openExternal = [this](const std::string& path) { return external.push_back(path), true; };
    ide.startProgram = [this](const ProcessRequest& request) {
        started.push_back(request);
        return ProcessStart{1, {}};
    };
    // A guard: the test never hangs in the event loop.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(120000);

    auto script = [&] {
        CMainFrame& frame = *ide.mainFrame();
        // Start-up: maximised, nothing open, the shipped devices, the emulator said to be simulated.
        EXPECT_TRUE(frame.isVisible());
        EXPECT_TRUE(frame.windowState() & Qt::WindowMaximized);
        EXPECT_TRUE(frame.DocumentWindows().empty());
        EXPECT_EQ(frame.PaneText(0), "Ready - simulated emulator (QUENLOR_SIMULATE=1)");
        EXPECT_NE(std::find(ide.deviceNames().begin(), ide.deviceNames().end(), kDefaultChipName),
                  ide.deviceNames().end());

        // The whole command table, context-menu commands included: each has its handler.
        for (QAction* action : frame.findChildren<QAction*>()) {
            const unsigned id = action->data().toUInt();
            if (frame.Action(id) != action) continue;
            EXPECT_TRUE(frame.HasCommandHandler(id)) << id << " " << action->text().toStdString();
        }

        walkCommands(ide, "nothing open", [] {});
        for (QMdiSubWindow* child : frame.DocumentWindows()) delete child;

        // A project and a source opened through the commands a user picks.
        services.answers = {QString::fromStdString(projectPath)};
        frame.Action(kCmdOpenProject)->trigger();
        ASSERT_TRUE(frame.project().isOpen);
        EXPECT_EQ(frame.project().device.deviceName, kDefaultChipName);
        EXPECT_EQ(frame.project().device.romSize, 2048u);
        frame.UpdateCommandUI();
        services.answers = {QString::fromStdString(joinPath(work, "main.asm"))};
        frame.Action(kCmdFileOpen)->trigger();
        ASSERT_EQ(frame.DocumentWindows().size(), 1u);
        QMdiSubWindow* source = frame.DocumentWindows().front();
        EXPECT_GE(source->width(), frame.mdiArea()->viewport()->width() / 2);

        walkCommands(ide, "project and source open", [&] {
            if (!frame.project().isOpen) frame.OpenProject(projectPath);
            // The image of an earlier build, which Clean and every build delete first.
            const std::string stale = joinPath(work, kStaleImage);
            if (!fileExists(stale)) writeFileAtomically(stale, kStaleImageText);
            if (frame.DocumentWindows().empty()) ide.OpenDocumentFile(joinPath(work, "main.asm"));
            // The caret off the start of its line, so that a jump to a bookmark shows.
            if (CIDEView* view = frame.ActiveEditorView()) view->setCursorPosition(1, 2);
        });

        // Exit ends the program.
        frame.UpdateCommandUI();
        frame.Action(kCmdAppExit)->trigger();
        EXPECT_FALSE(frame.isVisible());
    };
    QTimer::singleShot(0, [&] {
        script();
        // Ended early by a failed assertion: close all the same.
        if (ide.mainFrame()->isVisible()) ide.mainFrame()->close();
    });
    EXPECT_EQ(ide.Run({}), 0);
    EXPECT_TRUE(guard.isActive());
    // The help documents are not installed: each was named, none handed to the desktop.
    EXPECT_TRUE(external.empty());
    const auto said = [&](const QString& text) {
        return std::any_of(watcher.seen.begin(), watcher.seen.end(),
                           [&](const QString& s) { return s.contains(text); });
    };
    EXPECT_TRUE(said(QString::fromStdString(joinPath(QUENLOR_BIN_DIR, "Manual.pdf")) + " not found"));
    EXPECT_TRUE(said("dialog: 203"));   // Compiler Setting
    // Every dialog and message shown fits the smallest supported screen.
    EXPECT_EQ(QGuiApplication::primaryScreen()->availableGeometry().size(),
              QSize(kLaptopScreenWidth, kLaptopScreenHeight));
    EXPECT_TRUE(said("CSettingsSheet"));  // at every tab
    for (const std::string& fault : watcher.offScreen) ADD_FAILURE() << fault;
    // The project holds only assembler sources: the simulated assembler tools build it.
    EXPECT_EQ(ide.mainFrame()->lastBuildResult(), 0);
    EXPECT_TRUE(said("dialog: 100"));   // About
    EXPECT_TRUE(said("dialog: 244"));   // Font && BkColor
    // Program OTP MCU starts the stand-in beside the built programs, in its folder.
    ASSERT_FALSE(started.empty());
    const std::string tq40 = joinPath(QUENLOR_BIN_DIR, "simulation/TQ40");
    EXPECT_EQ(started.back().program, joinPath(tq40, "TZ-TQ40"));
    EXPECT_EQ(started.back().workingDir, tq40);
    EXPECT_TRUE(fileExists(started.back().program));
}

}  // namespace
}  // namespace quenlor::ide
