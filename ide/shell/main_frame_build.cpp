// The main frame's build commands: the build routine every build and debug
// command goes through, its end when the build worker reports, the compiler
// settings and the library containers of the "Files" tree.
#include <QAction>
#include <QFont>
#include <QMenu>
#include <QProgressBar>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <algorithm>
#include <ctime>

#include "gui/output_wnd.h"
#include "gui/work_control_bar.h"
#include "gui/work_tab_ctrl.h"
#include "ide/toolchain/library_container.h"
#include "ide/shell/compiler_setting_dlg.h"
#include "ide/shell/ide_app.h"
#include "ide/shell/main_frame.h"
#include "ide/shell/workspace_trees.h"
#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/qt/ui_services.h"

namespace quenlor::ide {

namespace {

// Bars that a build turns off; its commands go off by id (UpdateCommandUI).
constexpr unsigned kBarsOffWhileBuilding[] = {kToolBarStandard, kToolBarProject, kToolBarDebug, kBarChecksum};
constexpr int kProgressShownAfterBuildMs = 500;

// The container "Generate vxlib" writes: the source's extension replaced.
std::string libraryPathOf(const std::string& source) {
    const std::string extension = fileExtension(source);
    return source.substr(0, source.size() - extension.size()) + ".vxlib";
}

}  // namespace

std::string OutputTimeText() {
    const std::tm local = processClock().localTime();
    char text[32];
    return std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) ? std::string(text) : std::string();
}

void CMainFrame::OnBuild() {
    if (ProjectHasFiles()) BuildProject(AfterBuild::Nothing);
}

void CMainFrame::OnBuildAll() { BuildProject(AfterBuild::Nothing); }

void CMainFrame::EnableBuildControls(bool on) {
    // The recent documents are the one menu entry that is not a command.
    if (recentFileMenu_) recentFileMenu_->menuAction()->setEnabled(on);
    for (unsigned id : kBarsOffWhileBuilding)
        if (QToolBar* bar = ToolBar(id)) bar->setEnabled(on);
}

void CMainFrame::BuildProject(AfterBuild next) {
    if (!project_->isOpen || building_) return;
    afterBuild_ = next;
    building_ = true;
    if (progressHide_) progressHide_->stop();
    EnableBuildControls(false);
    progress_->setValue(0);
    progress_->show();
    SetPaneText(1, "Building...");
    UpdateCommandUI();

    OnClean();
    StartBuildOutput();
    OnSaveAll();
    progress_->setValue(45);

    // Both builds run on the build worker; the rest follows in OnBuildDone,
    // on this thread, when the worker reports.
    BuildHost* host = app_.buildHost();
    if (!host) {
        PrintBuildLine("The build could not be started.");
        OnBuildDone({project_->device.hasCFiles ? BuildKind::C : BuildKind::Assembler, 1, {}, {}, {}});
    } else if (project_->device.hasCFiles) {
        app_.piccBuilder().Build(*project_, app_.buildTools(), *host);
    } else {
        app_.sdccBuilder().Build(*project_, *host);
    }
}

void CMainFrame::FinishBuild(int result) {
    PrintBuildLine(OutputTimeText() + " Build " + (result == 0 ? "success" : "fail") + ".");
    ApplyBuildOutputStyle();
    project_->RememberHexTime();
    project_->modified = false;
    flags_.deviceChanged = 0;
    progress_->setValue(100);
    building_ = false;
    EnableBuildControls(true);
    UpdateCommandUI();
    update();

    const AfterBuild next = afterBuild_;
    if (result != 0 || next == AfterBuild::Nothing) return;
    // Queued, so the build's end is handled in full before a session or a
    // download begins.
    QTimer::singleShot(0, this, [this, next] {
        if (building_) return;   // a later build decides what follows it
        if (next == AfterBuild::DebugSession) OnStartDebugSession();
        else if (hooks_.downloadProgram) hooks_.downloadProgram();
    });
}

void CMainFrame::OnBuildDone(const BuildResult& result) {
    // Everything of this build comes from its end, never from the drivers.
    if (result.codeCrc) SetCodeCrc(*result.codeCrc);
    if (!result.symbolTypeFile.empty()) project_->symbolTypeFile = result.symbolTypeFile;
    if (result.runtimeRoutines) m_runtimeRoutines = *result.runtimeRoutines;
    m_nLastBuildResult = result.result;
    if (result.kind == BuildKind::C) {
        progress_->setValue(80);
        FinishBuild(result.result);
        progress_->hide();
        SetPaneText(1, "Eidt");
    } else {
        FinishBuild(result.result);
        // The full bar stays a moment; "Building..." stays in pane 1.
        if (!progressHide_) {
            progressHide_ = new QTimer(this);
            progressHide_->setSingleShot(true);
            connect(progressHide_, &QTimer::timeout, progress_, &QWidget::hide);
        }
        progressHide_->start(kProgressShownAfterBuildMs);
    }
    if (hooks_.buildDone) hooks_.buildDone(result.result);
}

void CMainFrame::ApplyBuildOutputStyle() {
    if (buildOutput_) buildOutput_->ApplyStyle(m_bkColor);
}

void CMainFrame::OnCompilerSetting() {
    CDeviceInfo& device = project_->device;
    CCompilerSettingDlg dialog({device.projectInit != 0, device.projectClear != 0, device.initEnabled != 0,
                                device.clearEnabled != 0},
                               this);
    if (uiServices().runDialog(dialog) != QDialog::Accepted) return;
    // The project file takes them at the next save.
    device.projectInit = dialog.values().init;
    device.projectClear = dialog.values().clear;
}

void CMainFrame::OnGenerateLibrary() {
    // The file's stored path: the tree shows only its name.
    const std::string source = projectTree_ ? ItemPath(projectTree_->selectedItem()) : std::string();
    std::string error;
    if (!source.empty() && GenerateLibrary(source, &error)) {
        const std::string library = libraryPathOf(source);
        PrintBuildLine("SUCCESS" + library);
        PrintBuildLine("生成文件" + library);
    } else {
        PrintBuildLine("FAIL");
        PrintBuildLine("加密失败 检查文件是否存在");
        // A file that is there failed for another reason (the key, the disk): say which.
        if (!source.empty() && fileExists(source) && !error.empty()) PrintBuildLine(error);
    }
    ApplyBuildOutputStyle();
}

}  // namespace quenlor::ide
