// The main frame's debug-session commands: Debug, Download, Reset and Clear
// Memory, the session start over the debugger engine, and the engine's view
// of the frame (progress, pending messages, EEPROM bar, CRC, power).
#include <QCoreApplication>
#include <QPointer>
#include <QProgressBar>

#include <algorithm>
#include <memory>

#include "gui/output_wnd.h"
#include "gui/work_control_bar.h"
#include "ide/debug/cof_debug_info.h"
#include "ide/debug/picc_debug_info.h"
#include "ide/shell/ide_app.h"
#include "ide/shell/main_frame.h"
#include "platform/qt/ui_services.h"
#include "platform/qt/ui_thread.h"

namespace quenlor::ide {

namespace {

constexpr int kDownloadPowerByte = 5;
constexpr int kFailedPowerByte = 4;
constexpr int kSessionPowerFlag = 8;

}  // namespace

// The engine calls these from the session's worker during a download: the
// bar moves on this thread, and what the engine asks of the window is read
// here while the worker waits.
void CMainFrame::SetProgressRange(int max) {
    QMetaObject::invokeMethod(progress_, [bar = QPointer<QProgressBar>(progress_), max] {
        if (bar) bar->setRange(0, std::max(max, 1));
    });
}

void CMainFrame::SetProgressPos(int pos) {
    QMetaObject::invokeMethod(progress_, [bar = QPointer<QProgressBar>(progress_), pos] {
        if (bar) bar->setValue(pos);
    });
}

// The download runs on the session's worker: this thread serves its own events.
void CMainFrame::PumpMessages() {}

bool CMainFrame::EepromBarVisible() const {
    return callOnUiThread([&] { return IsBarVisible(kBarEeprom); });
}

uint16_t CMainFrame::CodeCrc() const {
    return callOnUiThread([&] { return m_wCodeCrc; });
}

int CMainFrame::PowerSelection() const {
    return callOnUiThread([&] { return project_->powerSupply; });
}

bool CMainFrame::CanDebugProject() {
    if (project_->device.deviceName.empty()) {
        uiServices().messageBox(this, "Please select the device", QString(), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    return true;
}

void CMainFrame::OnStartDebug() {
    if (!CanDebugProject()) return;
    StartBuildOutput();
    if (project_->NeedsBuild() || flags_.deviceChanged.load()) BuildProject(AfterBuild::DebugSession);
    else OnStartDebugSession();
}

void CMainFrame::OnDownload() {
    if (!CanDebugProject()) return;
    StartBuildOutput();
    // The build's end starts the download after a good build only.
    if (project_->NeedsBuild() || flags_.deviceChanged.load()) BuildProject(AfterBuild::Download);
    else DownloadProgram();
}

// The worker works from copies of the device and, once the debug
// information is read, of the line table with its file list: the project
// stays this thread's, and files may be added or removed meanwhile.
void CMainFrame::ConnectAndLoad(std::function<void(bool loaded)> next) {
    session_->HandOver(project_->device);
    session_->SetTarget(TargetOfProject());
    session_->OpenLink(project_->powerSupply, [this, next = std::move(next)](bool opened, bool cifSent) {
        if (!opened) {
            uiServices().messageBox(this, kPortOpenFailed, kIdeCaption, MB_OK);
            return;
        }
        if (!cifSent) SetPaneText(1, "Download cif err");
        SetPaneText(1, "GetDebugInfo...");
        progress_->setRange(0, 100);
        progress_->show();
        progress_->setValue(5);
        PrintBuildLine(OutputTimeText() + " GetDebugInfo...");
        project_->symbols.clear();
        project_->lines.clear();
        // Projects without C files read the assembler tools' dump; paint events
        // go through for each of its lines.
        const bool loaded = project_->device.hasCFiles
                                ? LoadPiccDebugInfo(*project_, this)
                                : LoadCofDebugInfo(*project_, cofReader_, this, [] {
                                      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                                  });
        if (!loaded) PrintBuildLine(OutputTimeText() + " GetDebugInfo fail!");
        session_->HandOver(LineMapOf(*project_));
        next(loaded);
    });
}

void CMainFrame::ShowDownloadEnd(bool ok) {
    if (IsBarVisible(kBarEeprom)) Bar(kBarEeprom)->hide();
    if (ok) {
        CloseNonProjectDocuments();
        MarkMemoryPagesStale();
    }
    PrintBuildLine(OutputTimeText() + " Download " + (ok ? "success" : "fail"));
}

// The status pane leaves "GetDebugInfo..." or "Downloading..." for the
// state the download ended in.
void CMainFrame::FinishDownloadUi() {
    progress_->setValue(0);
    progress_->hide();
    ApplyBuildOutputStyle();
    UpdateStatus();
}

namespace {

// What a download sends, taken on the window's thread for the worker.
struct DownloadImages {
    std::vector<uint8_t> code;
    std::vector<uint8_t> eeprom;
};

DownloadImages imagesOf(const CProject& project, const std::vector<uint8_t>& eepromImage) {
    const size_t eepromCount = std::min<size_t>(project.device.eepromSize, eepromImage.size());
    return {project.codeImage, std::vector<uint8_t>(eepromImage.begin(), eepromImage.begin() + std::ptrdiff_t(eepromCount))};
}

const uint8_t* orNull(const std::vector<uint8_t>& bytes) { return bytes.empty() ? nullptr : bytes.data(); }

}  // namespace

void CMainFrame::StartSession() {
    ConnectAndLoad([this](bool loaded) {
        if (!loaded) {
            FinishDownloadUi();
            session_->Work([](CIceDebugger& engine) { return engine.api().SetMcuPower(kFailedPowerByte) == ICE_OK; },
                           [](bool) {});
            return;
        }
        ApplyDebugFlags();
        SetPaneText(1, "Downloading...");
        PrintBuildLine(OutputTimeText() + " Downloading...");
        const bool erase = project_->device.erase;
        const int power = project_->powerSupply;
        auto images = std::make_shared<DownloadImages>(imagesOf(*project_, m_pEepromImage));
        session_->Work(
            [erase, power, images](CIceDebugger& engine) {
                const DownloadImages& i = *images;
                const bool ok =
                    erase ? engine.DownloadSessionErase(i.code.data(), i.code.size(), orNull(i.eeprom), i.eeprom.size())
                          : engine.DownloadSession(i.code.data(), i.code.size(), orNull(i.eeprom), i.eeprom.size());
                engine.api().SetMcuPower(ok ? power | kSessionPowerFlag : kFailedPowerByte);
                return ok;
            },
            [this](bool ok) {
                ShowDownloadEnd(ok);
                FinishDownloadUi();
                if (!ok) return;
                session_->Started(true);
                CWorkControlBar::GlobalLoadState(this, kIdeProfileName, app_.profile());
                LoadBarState(this, kIdeProfileName, app_.profile());
                OnReset();
            });
    });
}

void CMainFrame::DownloadProgram() {
    ConnectAndLoad([this](bool loaded) {
        const bool erase = project_->device.erase;
        const int power = project_->powerSupply;
        auto images = std::make_shared<DownloadImages>(imagesOf(*project_, m_pEepromImage));
        session_->Work(
            [loaded, erase, power, images](CIceDebugger& engine) {
                const DownloadImages& i = *images;
                bool ok = false;
                if (loaded) {
                    ok = erase ? engine.DownloadProgramErase(i.code.data(), i.code.size(), orNull(i.eeprom),
                                                             i.eeprom.size())
                               : engine.DownloadProgram(i.code.data(), i.code.size(), orNull(i.eeprom),
                                                        i.eeprom.size());
                }
                engine.api().SetMcuPower(kDownloadPowerByte);
                engine.api().SetMcuPower(power);
                return ok;
            },
            [this, loaded](bool ok) {
                if (loaded) ShowDownloadEnd(ok);
                FinishDownloadUi();
            });
    });
}

void CMainFrame::OnReset() {
    HideSymbolTips();
    session_->Reset([this](bool ok) {
        if (ok) OnRefreshViews(kRefreshAll, 0);
    });
}

void CMainFrame::OnClearMemory() {
    const CDeviceInfo& device = project_->device;
    if (device.ramSize == 0) return;
    session_->HandOver(device);
    // Before any session or download of this run the link is not set up yet.
    if (!session_->LinkOpen()) session_->SetTarget(TargetOfProject());
    session_->OpenLinkIfClosed([this](bool opened) {
        if (!opened) uiServices().messageBox(this, kPortOpenFailed, kIdeCaption, MB_OK);
    });
    const uint32_t from = device.ramStart, to = device.ramStart + device.ramSize - 1;
    session_->Work([this, from, to](CIceDebugger& engine) { return session_->LinkOpen() && engine.ClearMemory(from, to); },
                   [this](bool ok) {
                       if (ok) OnRefreshViews(kRefreshAll, 0);
                       progress_->hide();
                   });
}

}  // namespace quenlor::ide
