#pragma once
// The programmer's main window: device, port and chip choice, the current
// burner of the chip's family, and the views the burners report into.
#include <QDialog>
#include <QFont>
#include <QIcon>
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "color_static.h"
#include "programmer/core/burner.h"
#include "programmer/core/log_output.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/operation_runner.h"
#include "programmer/core/port.h"
#include "programmer/core/settings_dialogs.h"
#include "programmer/ui/chip_catalog.h"
#include "programmer/ui/control_states.h"
#include "programmer/ui/settings_record.h"
#include "programmer/ui/version_check.h"

class QAction;
class QComboBox;
class QLineEdit;
class QKeyEvent;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QGroupBox;
class QLabel;
class QStatusBar;
class QTreeWidget;
class QVBoxLayout;

namespace quenlor {

class DeviceChangeMonitor;
class ProfileStore;
class QtLogPane;

class CProgrammerDlg : public QDialog, public MainWindowServices, private OperationEvents {
    Q_OBJECT
public:
    // `profile` outlives the window.
    CProgrammerDlg(ProfileStore& profile, int langId, QWidget* parent = nullptr);
    ~CProgrammerDlg() override;

    // Result states of the light.
    enum : unsigned { kFail = kResultFail, kPass = kResultPass, kChip = kResultChip, kWait = kResultWait };

    // Reads the DEV tree, builds the catalogue, makes the burner of the
    // chosen chip and sets the controls up. Runs once, before the window shows.
    void OnInitDialog();
    // The rest of start-up, which the first paint of the window does not wait
    // for: runs once, after that paint, or at once when called (tests).
    void CompleteStartup();

    // ---- chip choice
    // Makes the current burner one of this family; false when there is none.
    bool SwitchBurner(int familyCode);
    bool CheckDeviceConfig(const std::string& chip) const;
    void SelectChip();
    void OnSelchangeDevice(int index);
    void OnSelchangePort(int index);
    void OnDeviceChange();
    void OnSelchangeDataWidth();

    // ---- services for burners and workers
    void SetResultState(unsigned state) override;
    void SetProgressRange(int steps) override;
    void SetProgressPos(int position) override;
    void ResetProgress() override;
    void SetMemoryText(const std::string& text) override;
    void AppendMemoryText(const std::string& text) override;
    void SetMemoryHeading(const std::string& text) override;
    void ResetTitle() override;
    void ClearChecksums() override;
    void AddChecksumRow(const std::string& caption, const std::string& value) override;
    void SetStatusPane(int pane, const std::string& text) override;
    void ShowReadyState(bool ready) override;
    void ShowOptionRead(const OptionReadback& record) override;
    std::string AddressText() const override;
    void SetAddressItems(const std::vector<std::string>& items, const std::string& text) override;
    std::string SizeText() const override;
    void SetSizeText(const std::string& text) override;
    int DataWidthIndex() const override;
    void SetDataWidthIndex(int index) override;
    void SetReadFieldsEnabled(bool enabled) override;
    // The operation the window started last (OperationCode).
    uint8_t OpCode() const { return m_opCode.load(); }
    bool AutoMassMode() const override { return m_bAutoMassMode.load(); }
    int LangId() const override { return m_langId; }
    CPort& Port() override { return m_port; }
    std::vector<std::string> ListChips(uint8_t familyCode) const override;
    std::string BurnFileSuffix(int familyCode) const override;
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override;
    bool RunPageDialog(PageDialogRequest& request) override;
    bool ApplyBurnMode(int familyCode, int mode) override;

    // ---- commands
    void OnLanguageChinese();
    void OnLanguageEnglish();
    void OnAbout();
    void OnSysCommand(int id);
    void OnResetProgress();
    void OnModeRnD();
    void OnModeIsp();
    void OnModeProduction();
    void OnModeService();
    void OnAutoMassMode();
    void OnErase();
    void OnBlank();
    void OnProgram();
    void OnVerify();
    void OnOptionBytes();
    void OnResetConfig();
    void OnEditCode();
    void OnEditEeprom();
    void OnOfflineIspFirmware();
    void OnClearPassword();
    void OnClearIsp();
    void OnGetDeviceUid();
    void OnQuality();
    void OnUpdateFirmware();
    void OnPinAssignment();
    void OnViewHelp();
    void OnBnClickedDownload();
    void OnBnClickedProgram();
    void OnBnClickedRead();
    void OnSettings();

    // ---- workers
    // Claims the window for an operation on the UI thread and starts its
    // worker; false (nothing started) while another one runs.
    bool StartOperation(uint8_t opCode);
    bool StartDownload();
    bool StartFirmwareUpdate();
    // Runs (or refuses) a command or button as the user's click would.
    void RunCommand(int id) { runCommand(id); }
    // The memory view shows '*' for every character (production mode).
    bool MemoryMasked() const { return m_bMemoryMasked; }
    QString MemoryText() const;

    bool RestartRequested() const { return m_bRestart; }
    // An operation, download or firmware update is running; the window then
    // refuses to close or switch language and disables its controls.
    bool IsBusy() const {
        return m_startupPending.load() || !m_bControlsEnabled.load() || m_bFirmwareUpdating.load();
    }
    // One step for a worker: true when no operation ran and this one starts.
    bool TryBeginOperation();
    // Takes (false) or gives back (true) the operation controls with the
    // controls-enabled flag; `keep` leaves the flag and only re-applies the
    // control states. While a worker runs only its own end gives them back.
    void EnableControls(bool enable, bool keep);
    // The firmware update runs: every control waits for it.
    void SetFirmwareUpdating(bool updating);

    // Starts the new instance after a language switch; replaceable in tests.
    void SetRelauncher(std::function<bool()> relaunch) { m_relaunch = std::move(relaunch); }
    // What a button (by control id) or a menu command runs. The window calls
    // it only while the control is enabled and a burner exists.
    void SetCommandHandler(int id, std::function<void()> handler);
    // Builds the read-back option view from a copy of the record.
    using OptionViewFactory = std::function<std::unique_ptr<QWidget>(QWidget* parent, const OptionReadback& copy)>;
    void SetOptionViewFactory(OptionViewFactory factory) { m_optionViewFactory = std::move(factory); }
    // Opens a document (pin diagram, manual) as the desktop does; replaceable in tests.
    void SetDocumentOpener(std::function<bool(const std::string&)> open) { m_openDocument = std::move(open); }
    // Opens a web address in the browser; replaceable in tests.
    void SetUrlOpener(std::function<bool(const std::string&)> open) { m_openUrl = std::move(open); }

    // ---- software version check
    // Asks the version page for the published version, when the settings
    // switch the check on; the answer is handled when it arrives.
    void CheckSoftwareVersion();
    // What fetches the version page; set before OnInitDialog (tests).
    void SetVersionPageGetter(std::unique_ptr<VersionPageGetter> getter) { m_versionGetter = std::move(getter); }

    QAction* Command(int id) const;
    void UpdateCommandStates();
    // The states every control has now.
    ControlStates CurrentControlStates() const;
    // Recomputes and applies the control states.
    void ApplyControlStates();

    CBurner* Burner() const { return m_pBurner.get(); }
    // Tests: the serial ports the port list sees instead of the system's;
    // the list is built again at once.
    void SetSerialListerForTesting(CPort::SerialLister lister);
    const CChipCatalog& Catalog() const { return m_catalog; }
    const SettingsRecord& Settings() const { return m_settings; }
    const std::string& CurrentChip() const { return m_strChip; }
    // A burn file names its chip; the next SwitchBurner gives it to the burner.
    void SetCurrentChip(std::string chip) { m_strChip = std::move(chip); }
    const std::string& DevDir() const { return m_strDevDir; }
    // The font the settings pages and prompts set on their controls.
    const QFont& DialogFont() const { return m_fonts[3]; }
    const std::optional<OptionReadback>& LastOptionRead() const { return m_optionRead; }
    QWidget* OptionView() const { return m_pOptionView.get(); }
    uint8_t* ReadBuffer() { return m_pReadBuffer.get(); }

    CColorStatic m_light;
    CLogOutput* m_pLog = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QString m_strChipName;
    QString m_strProgramName = QStringLiteral("Programmer");
    QString m_strProgramVersion;
    QIcon m_icon;
    QString m_iconPath;
    std::atomic<uint8_t> m_opCode{0};
    std::atomic<bool> m_bAutoMassMode{true};

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    QPushButton* makeCommandButton(int id, const QString& caption);
    QWidget* buildOperationPanel();
    QVBoxLayout* buildMemoryPanel();
    void buildStatusBar();
    void buildMenu();
    void switchLanguage(int langId);
    // A setting the profile cannot save is shown to the user once (which
    // file, why); it holds for the rest of the run.
    void reportUnsavedSettings();
    void updateRowWidth();
    // Sets the bar on the UI thread.
    void showProgress(int position);
    void sizeChecksumColumns();
    void setFamilyPane(int familyCode, bool chipChoice);
    void reportNoBurner(const std::string& reason);
    std::vector<ChipTreeFamily> chipTree() const;
    void runCommand(int id);
    void registerCommands();
    bool commandEnabled(int id) const;
    bool applyBurnMode(int mode);
    void setMemoryMasked(bool masked);
    void showMemoryText();
    // The view's text for `text`: every character '*' while masked.
    QString shownMemoryText(QString text) const;
    void setToolDebuggingItem(bool present);
    void openDocument(const std::string& path);
    QString baseTitle() const;
    void onVersionPage(const VersionPageReply& reply);
    // Workers: each runs on its own thread and ends with the controls given back.
    // The operation and download workers run the runner and render its events.
    OperationContext operationContext();
    void Log(const LogEntry& entry) override;
    void ProgressRange(int steps) override;
    void Progress(int position) override;
    void Verdict(ResultState state) override;
    int AskUser(const std::string& text, const std::string& caption, unsigned style) override;
    void ControlsBack() override;
    BurnerViews* Views() override { return this; }
    void OperationThread(uint8_t opCode);
    void DownloadThread();
    void FirmwareUpdateThread();
    void startWorker(std::function<void()> body);
    void joinWorker();
    // Gives the controls back on the UI thread; the worker's last window call.
    void finishOperation();
    bool applicationPortPresent() const;
    DeviceSelection currentDevice() const;
    QString text(int id) const;

    ProfileStore& profile_;
    int m_langId;
    bool m_bRestart = false;
    bool m_bOnLineOption = true;
    // Cleared while an operation runs; read by workers.
    std::atomic<bool> m_bControlsEnabled{true};
    std::atomic<bool> m_bFirmwareUpdating{false};
    std::function<bool()> m_relaunch;

    SettingsRecord m_settings;
    std::unique_ptr<CBurner> m_pBurner;
    CPort m_port;
    std::unique_ptr<uint8_t[]> m_pReadBuffer;
    CChipCatalog m_catalog;
    std::string m_strExeDir, m_strDevDir, m_strFirmwareDir, m_strChip;
    // The device chosen in the combo; the burner keeps its own copy.
    DeviceSelection m_device;
    std::array<QFont, 4> m_fonts;
    double m_displayScale = 1.0;

    QMenuBar* menuBar_ = nullptr;
    QPlainTextEdit* logEdit_ = nullptr;
    std::unique_ptr<QtLogPane> logPane_;
    // The log's one sink; CLogOutput and the runs' events write into it.
    std::unique_ptr<LogSink> logSink_;
    QComboBox* m_comboDevice = nullptr;
    QComboBox* m_comboPort = nullptr;
    QTreeWidget* m_listChecksum = nullptr;
    QComboBox* m_comboAddress = nullptr;
    QLineEdit* m_editSize = nullptr;
    QComboBox* m_comboDataWidth = nullptr;
    QPlainTextEdit* m_editMemoryHead = nullptr;
    QPlainTextEdit* m_editMemory = nullptr;
    QStatusBar* m_statusBar = nullptr;
    std::array<QLabel*, 4> m_panes{};
    std::map<int, QPushButton*> buttons_;
    std::map<int, QAction*> commands_;
    std::map<int, std::function<void()>> handlers_;

    OptionViewFactory m_optionViewFactory;
    std::unique_ptr<QWidget> m_pOptionView;
    std::optional<OptionReadback> m_optionRead;
    std::unique_ptr<DeviceChangeMonitor> m_deviceMonitor;
    std::atomic<bool> m_startupPending{false};
    std::map<int, std::function<void()>> builtins_;
    std::function<bool(const std::string&)> m_openDocument;
    std::function<bool(const std::string&)> m_openUrl;
    std::unique_ptr<VersionPageGetter> m_versionGetter;
    std::string m_memoryText;
    bool m_bMemoryMasked = false;
    QMenu* helpMenu_ = nullptr;
    QAction* toolDebugging_ = nullptr;
    std::thread m_worker;
    std::atomic<bool> m_workerDone{true};
    // True on the thread of the window's worker.
    static inline thread_local bool t_windowWorker = false;
    // The progress position a worker posted last, and whether a post is on its way.
    std::atomic<int> m_progressLatest{0};
    std::atomic<bool> m_progressPosted{false};
};

// Finds the program icon beside the executable ("Dev/ico.dll", any case).
QString findProgramIcon();

// Display scale from the screen's dots per inch: 1, 1.25, 1.5, ...
double DisplayScale(int dpiX, int dpiY);

}  // namespace quenlor
