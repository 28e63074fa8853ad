// The main window's commands, burn modes and operation workers.
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QProgressBar>
#include <QUrl>

#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/qt/ui_services.h"
#include "platform/qt/ui_thread.h"
#include "programmer/core/operation_codes.h"
#include "programmer/core/operation_runner.h"
#include "programmer/core/resource_texts.h"
#include "programmer/core/shared_texts.h"
#include "programmer_dlg.h"

namespace quenlor {

// Builds the window's command map. The two openers hand paths and links to the desktop, and each
// entry of builtins_ calls one member handler. openDocument relies on m_openDocument returning
// false when the desktop could not open the file.
void CProgrammerDlg::registerCommands() {
    m_openDocument = [](const std::string& path) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
    };
    m_openUrl = [](const std::string& url) { return QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };
    // The menu item and the button for the pin assignment share one handler, OnPinAssignment, so
    // both act the same.
    const std::pair<int, void (CProgrammerDlg::*)()> table[] = {
        {ID_MODE_RND, &CProgrammerDlg::OnModeRnD},
        {ID_MODE_ISP, &CProgrammerDlg::OnModeIsp},
        {ID_MODE_PRODUCTION, &CProgrammerDlg::OnModeProduction},
        {ID_MODE_SERVICE, &CProgrammerDlg::OnModeService},
        {ID_AUTO_MASS_MODE, &CProgrammerDlg::OnAutoMassMode},
        {ID_ERASE, &CProgrammerDlg::OnErase},
        {ID_BLANK, &CProgrammerDlg::OnBlank},
        {ID_PROGRAM, &CProgrammerDlg::OnProgram},
        {ID_VERIFY, &CProgrammerDlg::OnVerify},
        {ID_OPTION_BYTES, &CProgrammerDlg::OnOptionBytes},
        {ID_RESET_CONFIG, &CProgrammerDlg::OnResetConfig},
        {ID_EDIT_CODE, &CProgrammerDlg::OnEditCode},
        {ID_EDIT_EEPROM, &CProgrammerDlg::OnEditEeprom},
        {ID_OFFLINE_ISP_FIRMWARE, &CProgrammerDlg::OnOfflineIspFirmware},
        {ID_CLEAR_PASSWORD, &CProgrammerDlg::OnClearPassword},
        {ID_CLEAR_ISP, &CProgrammerDlg::OnClearIsp},
        {ID_GET_DEVICE_UID, &CProgrammerDlg::OnGetDeviceUid},
        {ID_QUALITY, &CProgrammerDlg::OnQuality},
        {ID_UPDATE_FIRMWARE, &CProgrammerDlg::OnUpdateFirmware},
        {ID_LANGUAGE_CHINESE, &CProgrammerDlg::OnLanguageChinese},
        {ID_LANGUAGE_ENGLISH, &CProgrammerDlg::OnLanguageEnglish},
        {ID_PIN_ASSIGNMENT, &CProgrammerDlg::OnPinAssignment},
        {ID_VIEW_HELP, &CProgrammerDlg::OnViewHelp},
        {ID_APP_ABOUT, &CProgrammerDlg::OnAbout},
        {IDC_PIN_ASSIGNMENT, &CProgrammerDlg::OnPinAssignment},
        {IDC_DOWNLOAD, &CProgrammerDlg::OnBnClickedDownload},
        {IDC_PROGRAM, &CProgrammerDlg::OnBnClickedProgram},
        {IDC_READ, &CProgrammerDlg::OnBnClickedRead},
        {IDC_SETTINGS, &CProgrammerDlg::OnSettings},
    };
    // Each lambda keeps its own copy of the member pointer and captures this. An entry may
    // therefore only be called while the window exists.
    for (const auto& [id, handler] : table) builtins_[id] = [this, h = handler] { (this->*h)(); };
}

// ---- burn modes

// The rules are those of the current burner's family, which every caller names.
bool CProgrammerDlg::ApplyBurnMode(int /*familyCode*/, int mode) {
    // Runs the mode change on the UI thread and hands back its result, so a worker can call it
    // too. The family code is not used.
    return callOnUiThread([&] { return applyBurnMode(mode); });
}

bool CProgrammerDlg::applyBurnMode(int mode) {
    // A mode never changes under a running operation.
    if (!m_pBurner || IsBusy()) return false;
    // kModeReapply keeps the burner's current mode, runs the checks again and refreshes the
    // controls without calling SetMode. Service mode's access code is not asked for again on a
    // reapply.
    const bool reapply = mode == kModeReapply;
    int eff = reapply ? m_pBurner->Mode() : mode;
    // The production command passes kModeProductionByte. It is folded into kModeProduction here,
    // before the checks and before SetMode.
    if (eff == kModeProductionByte) eff = kModeProduction;
    // The memory view follows the mode (ApplyControlStates): masked in
    // production, shown again only once a check let the user out of it.
    if (eff == kModeRnd || (m_pBurner->Capabilities().ispMode && eff == kModeIsp)) {
        // R&D mode, and ISP mode on a burner that reports ispMode, need the file password. A
        // failed check returns false and leaves the mode as it was. ISP mode on a burner without
        // ispMode skips the check.
        if (!m_pBurner->CheckFilePassword()) return false;
    } else if (eff == kModeService) {
        // Only the family's access code opens service mode.
        if (!reapply && !m_pBurner->CheckModeAccessCode()) return false;
    }
    // Only a new mode is stored; a reapply leaves the burner's mode untouched.
    if (!reapply) m_pBurner->SetMode(eff, 1);
    // Any mode other than service removes the Tool Debugging item. Adding it is left to
    // OnModeService, after this call has returned true.
    if (eff != kModeService) setToolDebuggingItem(false);
    ApplyControlStates();
    return true;
}

// Adding an item that already exists, or removing one that does not, does nothing. An empty
// caption adds nothing, so a later call tries again.
void CProgrammerDlg::setToolDebuggingItem(bool present) {
    if (present && !toolDebugging_) {
        const QString caption = text(IDS_TOOL_DEBUGGING);
        if (caption.isEmpty()) return;
        toolDebugging_ = helpMenu_->addAction(caption);
        toolDebugging_->setObjectName("sys9");
        // Triggering the item sends kSysCommandToolDebugging to OnSysCommand.
        connect(toolDebugging_, &QAction::triggered, this, [this] { OnSysCommand(kSysCommandToolDebugging); });
    } else if (!present && toolDebugging_) {
        helpMenu_->removeAction(toolDebugging_);
        // The removed action is deleted and the pointer cleared, so the next add builds a fresh
        // one.
        delete toolDebugging_;
        toolDebugging_ = nullptr;
    }
}

void CProgrammerDlg::OnModeRnD() { ApplyBurnMode(m_pBurner->m_family, kModeRnd); }

void CProgrammerDlg::OnModeIsp() { ApplyBurnMode(m_pBurner->m_family, kModeIsp); }

void CProgrammerDlg::OnModeProduction() { ApplyBurnMode(m_pBurner->m_family, kModeProductionByte); }

void CProgrammerDlg::OnModeService() {
    // The Tool Debugging item appears only after service mode was accepted.
    if (ApplyBurnMode(m_pBurner->m_family, kModeService)) setToolDebuggingItem(true);
}

void CProgrammerDlg::OnAutoMassMode() {
    // The new value is stored under Settings/AutoMassMode so it survives a restart, then the
    // command states are refreshed.
    m_bAutoMassMode = !m_bAutoMassMode.load();
    profile_.writeInt("Settings", "AutoMassMode", m_bAutoMassMode ? 1 : 0);
    UpdateCommandStates();
}

// ---- operation commands

void CProgrammerDlg::OnErase() {
    // The prompt is in Chinese or English depending on m_langId. Only a Yes answer starts the
    // erase; any other answer does nothing.
    const int answer = uiServices().messageBox(
        this, QString::fromUtf8(pickText(m_langId, "请确认是否擦除芯片", "Please confirm whether to erase the chip")),
        QString::fromUtf8(pickText(m_langId, "提示", "Tip")), MB_YESNO | MB_ICONQUESTION);
    if (answer == IDYES) StartOperation(kOpErase);
}

void CProgrammerDlg::OnBlank() { StartOperation(kOpBlank); }

void CProgrammerDlg::OnProgram() { StartOperation(kOpProgram); }

void CProgrammerDlg::OnVerify() { StartOperation(kOpVerify); }

void CProgrammerDlg::OnOptionBytes() {
    // The option-bytes operation code comes from the burner's capabilities. When the optional is
    // empty, the command does nothing.
    if (const auto op = m_pBurner->Capabilities().optionBytes) StartOperation(*op);
}

void CProgrammerDlg::OnGetDeviceUid() { StartOperation(kOpUid); }

void CProgrammerDlg::OnQuality() { StartOperation(kOpQuality); }

// The Program button runs kOpAutomatic, whereas the Program menu item runs kOpProgram.
void CProgrammerDlg::OnBnClickedProgram() { StartOperation(kOpAutomatic); }

// The size field is read from the control when the read starts (ReadSize).
void CProgrammerDlg::OnBnClickedRead() { StartOperation(kOpRead); }

void CProgrammerDlg::OnBnClickedDownload() { StartDownload(); }

void CProgrammerDlg::OnUpdateFirmware() { StartFirmwareUpdate(); }

// ---- burner commands

void CProgrammerDlg::OnSettings() { m_pBurner->ShowSettings(); }

void CProgrammerDlg::OnResetConfig() {
    const int answer = uiServices().messageBox(
        this,
        QString::fromUtf8(pickText(m_langId, "将重置数据和设置，是否继续",
                                   "Are you sure to replace the code and options with default settings?")),
        QString::fromUtf8(pickText(m_langId, "提示", "Tips")), MB_OKCANCEL);
    // Only OK resets the configuration, but the title is rebuilt from baseTitle after either
    // answer.
    if (answer == IDOK) m_pBurner->ResetConfig(1);
    setWindowTitle(baseTitle());
}

// The chip's word width: 14 or 16 on an OTP or MTP chip, 16 on the others.
void CProgrammerDlg::OnEditCode() { m_pBurner->EditCode(m_pBurner->MenuFacts().wordBits); }

void CProgrammerDlg::OnEditEeprom() { m_pBurner->EditEeprom(); }

void CProgrammerDlg::OnOfflineIspFirmware() {
    // Each of these toggles acts only when the burner's capabilities allow it, but the command
    // states are refreshed in every case.
    if (m_pBurner->Capabilities().ispFirmwareToggles) m_pBurner->ToggleOfflineIspFirmware();
    UpdateCommandStates();
}

void CProgrammerDlg::OnClearPassword() {
    if (m_pBurner->Capabilities().clearPassword != ClearPasswordKind::kNone) m_pBurner->ToggleClearPassword();
    UpdateCommandStates();
}

void CProgrammerDlg::OnClearIsp() {
    if (m_pBurner->Capabilities().ispFirmwareToggles) m_pBurner->ToggleClearIsp();
    UpdateCommandStates();
}

// ---- documents

void CProgrammerDlg::openDocument(const std::string& path) {
    // A document that is not installed, or that nothing can show, says so.
    int reason = 0;
    // A missing file reports "not found". A missing opener, or an opener that returns false,
    // reports "not opened". The message gets the path as its argument and the program name as its
    // title.
    if (!fileExists(path)) reason = IDS_DOCUMENT_NOT_FOUND;
    else if (!m_openDocument || !m_openDocument(path)) reason = IDS_DOCUMENT_NOT_OPENED;
    if (reason)
        uiServices().messageBox(this, QString::fromStdString(programmerText(reason, m_langId, {path})),
                                m_strProgramName, MB_OK | MB_ICONWARNING);
}

void CProgrammerDlg::OnPinAssignment() {
    // With no burner, the window's own chip name is used.
    const std::string chip = m_pBurner ? m_pBurner->m_strChipName : m_strChip;
    // A chip name names one file in the PIN folder, nothing outside it.
    if (!isPlainFileName(chip)) return;
    // Example: chip "X" opens <exe dir>/PIN/X.pdf.
    openDocument(joinPath(m_strExeDir, "PIN/" + chip + ".pdf"));
}

void CProgrammerDlg::OnViewHelp() {
    openDocument(joinPath(m_strExeDir, isChinese(m_langId) ? "Doc/使用手册.pdf" : "Doc/Manual.pdf"));
}

// ---- starting workers

bool CProgrammerDlg::StartOperation(uint8_t opCode) {
    // Claimed here, on the UI thread, before any worker exists: a second
    // command finds the window busy at once.
    if (!m_pBurner || !m_pBurner->MenuFacts().deviceReady || !TryBeginOperation()) return false;
    // The opcode is stored before the worker exists, so the window can read it while the run is
    // going on.
    m_opCode = opCode;
    startWorker([this, opCode] { OperationThread(opCode); });
    return true;
}

bool CProgrammerDlg::StartDownload() {
    // Same gate as StartOperation: a burner, a ready device and a successful claim of the window.
    if (!m_pBurner || !m_pBurner->MenuFacts().deviceReady || !TryBeginOperation()) return false;
    m_opCode = kOpDownload;
    startWorker([this] { DownloadThread(); });
    return true;
}

bool CProgrammerDlg::StartFirmwareUpdate() {
    // A firmware update does not need a ready device or TryBeginOperation. It needs enabled
    // controls and claims m_bFirmwareUpdating with a compare-exchange, so a second start while one
    // is running returns false.
    if (!m_pBurner || !m_bControlsEnabled.load()) return false;
    bool expected = false;
    if (!m_bFirmwareUpdating.compare_exchange_strong(expected, true)) return false;
    // Called after the flag is set, so the controls already reflect the update.
    ApplyControlStates();
    startWorker([this] { FirmwareUpdateThread(); });
    return true;
}

void CProgrammerDlg::startWorker(std::function<void()> body) {
    // Any earlier worker is finished first: assigning a new thread to a std::thread that is still
    // joinable calls std::terminate.
    joinWorker();
    // Cleared before the new thread starts, so joinWorker cannot see the previous run's true.
    m_workerDone = false;
    m_worker = std::thread([this, body = std::move(body)] {
        t_windowWorker = true;
        body();
        // Set only after the body returns; joinWorker polls this flag.
        m_workerDone = true;
    });
}

void CProgrammerDlg::joinWorker() {
    // The worker may still wait for this thread: keep serving it.
    while (m_worker.joinable() && !m_workerDone.load()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (m_worker.joinable()) m_worker.join();
}

// The worker's last window call: its end gives the controls back.
void CProgrammerDlg::finishOperation() { EnableControls(true, false); }

// ---- workers

OperationContext CProgrammerDlg::operationContext() {
    // Built inside each worker, so the settings and read fields are taken when the worker starts.
    // The port name and programmer path are functions, evaluated only when the runner asks for
    // them.
    OperationContext context;
    context.firmware = {m_settings.checkFmVer, m_settings.fmVer, m_settings.linkVer};
    context.readBuffer = m_pReadBuffer.get();
    // The runner writes into the window's own buffer, m_pReadBuffer, up to kReadBufferSize bytes.
    context.readBufferSize = kReadBufferSize;
    context.serialLink = g_bSerialLink.load();
    context.serialPortName = [this] {
        // The port name is read on the UI thread because it comes from a combo box widget.
        return callOnUiThread([this] { return m_comboPort->currentText().toStdString(); });
    };
    context.langId = m_langId;
    context.readFields = {AddressText(), SizeText(), DataWidthIndex()};
    context.programmerPath = [this] { return m_port.GetSelectedPath(); };
    return context;
}

void CProgrammerDlg::OperationThread(uint8_t opCode) {
    // The worker takes the window's language, so its texts match the ones on the window.
    setThreadUiLanguage(m_langId);
    // The runner gets the burner and this window as its event target, and runs the operation to
    // its end on this thread.
    OperationRunner(*m_pBurner, *this, operationContext()).RunOperation(opCode);
}

void CProgrammerDlg::DownloadThread() {
    setThreadUiLanguage(m_langId);
    OperationRunner(*m_pBurner, *this, operationContext()).RunDownload();
}

// ---- the runner's events, rendered on the window

void CProgrammerDlg::Log(const LogEntry& entry) { logSink_->Post(entry); }

void CProgrammerDlg::ProgressRange(int steps) { SetProgressRange(steps); }

void CProgrammerDlg::Progress(int position) {
    // Any other value sets the position directly. kProgressToEnd fills the bar to its maximum,
    // which is read from the widget on the UI thread.
    if (position != kProgressToEnd) return SetProgressPos(position);
    callOnUiThread([this] { showProgress(m_pProgress->maximum()); });
}

// Through the log's queue: the light changes once the run's lines are in.
void CProgrammerDlg::Verdict(ResultState state) {
    // The verdict is queued behind the log, so the result light changes only after the run's lines
    // have been shown.
    logSink_->AfterLines([this, state] { SetResultState(state); });
}

int CProgrammerDlg::AskUser(const std::string& t, const std::string& caption, unsigned style) {
    // The user's answer goes back to the runner unchanged.
    return MessageBox(t, caption, style);
}

void CProgrammerDlg::ControlsBack() {
    // The two kinds of run hand back differently. A firmware update only clears its flag;
    // operations and downloads get their controls back through finishOperation.
    if (m_bFirmwareUpdating.load()) {
        // The update never claimed the controls; it only held the window.
        SetFirmwareUpdating(false);
        return;
    }
    finishOperation();
}

bool CProgrammerDlg::applicationPortPresent() const {
    // Present again only as an entry of the application firmware: an empty
    // list while the device re-enumerates is not one.
    const std::string name = m_port.GetSelectedName();
    // Example: an empty name, or one containing kBootloaderPortName, gives false; any other name
    // gives true.
    return !name.empty() && name.find(kBootloaderPortName) == std::string::npos;
}

void CProgrammerDlg::FirmwareUpdateThread() {
    setThreadUiLanguage(m_langId);
    // The runner gets the firmware folder and a probe it can poll to see when the application port
    // has come back.
    OperationRunner(*m_pBurner, *this, operationContext())
        .RunFirmwareUpdate(m_strFirmwareDir, [this] { return applicationPortPresent(); });
}

}  // namespace quenlor
