// The main frame's debug-session commands: Debug, Download, Reset and Clear
// Memory, the session start over the debugger engine, and the engine's view
// of the frame (progress, pending messages, EEPROM bar, CRC, power).
#include <QCoreApplication>
#include <QProgressBar>

#include "gui/output_wnd.h"
#include "gui/work_control_bar.h"
#include "ide/debug/cof_debug_info.h"
#include "ide/debug/picc_debug_info.h"
#include "ide/shell/ide_app.h"
#include "ide/shell/main_frame.h"
#include "platform/qt/ui_services.h"

namespace quenlor::ide {

namespace {

constexpr int kDownloadPowerByte = 5;
constexpr int kFailedPowerByte = 4;
constexpr int kSessionPowerFlag = 8;

int handshakeMode(const CDeviceInfo& device) {
    if (device.mtpType != 0) return device.mtpType;
    return device.isMtp ? 3 : 1;
}

}  // namespace

void CMainFrame::SetProgressRange(int max) { progress_->setRange(0, std::max(max, 1)); }

void CMainFrame::SetProgressPos(int pos) { progress_->setValue(pos); }

// Keeps the window painted during a long download; no command can start
// meanwhile, as user input waits.
void CMainFrame::PumpMessages() { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); }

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

bool CMainFrame::OpenDebuggerPort() {
    IceApi& api = debugger_->api();
    if (api.Open(m_nPort) != 1) {
        uiServices().messageBox(this, "打开串口失败", kIdeCaption, MB_OK);
        return false;
    }
    api.Hand(handshakeMode(project_->device));
    return true;
}

bool CMainFrame::ConnectAndLoad(bool& loaded) {
    loaded = false;
    IceApi& api = debugger_->api();
    CDeviceInfo& device = project_->device;
    api.SetUsb(m_nPort);
    if (api.Open(m_nPort) != 1) {
        uiServices().messageBox(this, "打开串口失败", kIdeCaption, MB_OK);
        return false;
    }
    api.SetMtpFlag(device.isMtp ? 1 : 0);
    api.Hand(handshakeMode(device));
    debugger_->SetDevice(&device);
    if (device.isMtp && !debugger_->SendCif()) SetPaneText(1, "Download cif err");
    api.SetIcePort(m_nPort);
    api.SetMcuPower(project_->powerSupply);
    linkReady_ = true;

    SetPaneText(1, "GetDebugInfo...");
    progress_->setRange(0, 100);
    progress_->show();
    progress_->setValue(5);
    PrintBuildLine(OutputTimeText() + " GetDebugInfo...");
    project_->symbols.clear();
    project_->lines.clear();
    // Projects without C files read the assembler tools' dump; paint events
    // go through for each of its lines.
    loaded = project_->device.hasCFiles ? LoadPiccDebugInfo(*project_, this)
                                        : LoadCofDebugInfo(*project_, cofReader_, this, [this] { PumpMessages(); });
    if (!loaded) PrintBuildLine(OutputTimeText() + " GetDebugInfo fail!");
    return true;
}

void CMainFrame::FinishDownloadUi() {
    progress_->setValue(0);
    progress_->hide();
    ApplyBuildOutputStyle();
}

void CMainFrame::StartSession() {
    bool loaded = false;
    if (!ConnectAndLoad(loaded)) return;
    CDeviceInfo& device = project_->device;
    bool ok = false;
    int power = kFailedPowerByte;
    if (loaded) {
        ApplyDebugFlags();
        SetPaneText(1, "Downloading...");
        PrintBuildLine(OutputTimeText() + " Downloading...");
        const uint8_t* eeprom = m_pEepromImage.empty() ? nullptr : m_pEepromImage.data();
        const size_t eepromCount = std::min<size_t>(device.eepromSize, m_pEepromImage.size());
        const size_t count = project_->codeImage.size();
        ok = device.erase ? debugger_->DownloadSessionErase(project_->codeImage.data(), count, eeprom, eepromCount)
                          : debugger_->DownloadSession(project_->codeImage.data(), count, eeprom, eepromCount);
        if (IsBarVisible(kBarEeprom)) Bar(kBarEeprom)->hide();
        if (ok) {
            CloseNonProjectDocuments();
            MarkMemoryPagesStale();
            OnDebugStateChanged(kRunHalted, 1);
            power = project_->powerSupply | kSessionPowerFlag;
        }
        PrintBuildLine(OutputTimeText() + " Download " + (ok ? "success" : "fail"));
    }
    FinishDownloadUi();
    debugger_->api().SetMcuPower(power);
    if (!ok) return;
    CWorkControlBar::GlobalLoadState(this, kIdeProfileName, app_.profile());
    LoadBarState(this, kIdeProfileName, app_.profile());
    OnReset();
}

void CMainFrame::DownloadProgram() {
    bool loaded = false;
    if (!ConnectAndLoad(loaded)) return;
    CDeviceInfo& device = project_->device;
    if (loaded) {
        const uint8_t* eeprom = m_pEepromImage.empty() ? nullptr : m_pEepromImage.data();
        const size_t eepromCount = std::min<size_t>(device.eepromSize, m_pEepromImage.size());
        const size_t count = project_->codeImage.size();
        const bool ok =
            device.erase ? debugger_->DownloadProgramErase(project_->codeImage.data(), count, eeprom, eepromCount)
                         : debugger_->DownloadProgram(project_->codeImage.data(), count, eeprom, eepromCount);
        if (IsBarVisible(kBarEeprom)) Bar(kBarEeprom)->hide();
        if (ok) {
            CloseNonProjectDocuments();
            MarkMemoryPagesStale();
        }
        PrintBuildLine(OutputTimeText() + " Download " + (ok ? "success" : "fail"));
    }
    FinishDownloadUi();
    debugger_->api().SetMcuPower(kDownloadPowerByte);
    debugger_->api().SetMcuPower(project_->powerSupply);
    UpdateStatus();
}

void CMainFrame::OnReset() {
    if (!OpenDebuggerPort()) return;
    lastStopAddress_ = 0;
    if (debugger_->Reset()) OnRefreshViews(kRefreshAll, 0);
}

void CMainFrame::OnClearMemory() {
    CDeviceInfo& device = project_->device;
    debugger_->SetDevice(&device);
    // Before any session or download of this run the link is not set up yet.
    if (!linkReady_) {
        debugger_->api().SetUsb(m_nPort);
        debugger_->api().SetMtpFlag(device.isMtp ? 1 : 0);
        if (!OpenDebuggerPort()) return;
        debugger_->api().SetIcePort(m_nPort);
        linkReady_ = true;
    }
    if (device.ramSize == 0) return;
    if (debugger_->ClearMemory(device.ramStart, device.ramStart + device.ramSize - 1))
        OnRefreshViews(kRefreshAll, 0);
    progress_->hide();
}

}  // namespace quenlor::ide
