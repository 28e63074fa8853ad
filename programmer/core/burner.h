#pragma once
// One chip family's programming operations. The main window owns exactly one
// burner at a time, made by CreateBurner from the chip's family code; the
// workers call its operations, one at a time. Each family derives from
// CBurner and registers its maker with RegisterBurnerFamily.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "programmer/core/device_selection.h"
#include "programmer/core/ini_file.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/operation_codes.h"
#include "programmer/core/run_context.h"
#include "programmer/core/step_result.h"
#include "programmer/core/usb_package.h"

namespace quenlor {

class MainWindowServices;
class OperationEvents;
class ProfileStore;

// Family code; also profile SET/Programmer.
enum BurnerType : uint8_t {
    kBurnerFlash = 0,
    kBurnerOtp = 1,
    kBurnerArm = 2,
    kBurnerMtp = 3,
    kBurnerRsicv = 4,
};
inline constexpr int kBurnerFamilyCount = 5;

// Burn modes as the burner holds them, and the two values only the mode
// switch takes: production as a byte, and re-apply the current mode.
inline constexpr int kModeRnd = 0;
inline constexpr int kModeIsp = 2;
inline constexpr int kModeService = 3;
inline constexpr int kModeProduction = -1;
inline constexpr int kModeProductionByte = 255;
inline constexpr int kModeReapply = 100;

// What LoadCode did; the same three outcomes for every family.
enum class LoadResult : int {
    Failed = 0,
    Loaded = 1,
    Cancelled = 2,  // the user backed out of a choice inside the load; nothing to report
};

// The read buffer the workers pass to Read and ReadOption.
inline constexpr size_t kReadBufferSize = 1024 * 1024;
// ARM option bytes, the address the worker reads them from.
inline constexpr uint32_t kArmOptionAddress = 0x4002201C;

// Chip facts behind the menu rules; a family fills what it has.
struct BurnerMenuFacts {
    bool ispAllowed = false;          // the device file allows ISP mode
    int chipSeries = 0;
    bool hasDataEeprom = false;       // Edit EEPROM
    bool offlineIspMarked = false;    // off-line ISP firmware chosen
    bool clearIspMarked = false;      // clear ISP chosen
    bool clearPasswordAllowed = false;
    int clearState = 0;               // 0 none, 1 clear password, 2 clear ISP
    bool clearPasswordMarked = false; // the burn file's clear-password flag
    int wordBits = 16;                // Edit CODE word width
    // The chip's device file has loaded: without it the chip's geometry is
    // a guess, and nothing may work on the chip.
    bool deviceReady = true;
};

// How the Clear Password item works for a family.
enum class ClearPasswordKind : uint8_t {
    kNone,
    kChipOptions,  // a mark in the chip options, where the chip allows it, not in production
    kBurnFileFlag, // the burn file's flag, in every mode
};

// What a family offers beyond what every burner has. The window's control
// rules and commands read these instead of the family code; the defaults are
// a family with nothing extra.
struct BurnerCapabilities {
    // Burn modes beside R&D and production.
    bool ispMode = false;      // where the chip's device file allows it
    bool serviceMode = false;  // behind the family's access code
    // The single steps of the Online Operate menu, on a LINK probe.
    bool eraseBlank = false;
    bool programStep = false;
    bool verifyStep = false;
    // The single steps in R&D and production mode only, and Erase and Blank
    // in R&D mode not on a chip of series 3.
    bool stepsByMode = false;
    int programStepText = 0;  // the Program item's caption (a text id); 0 keeps its own
    // What OPTION BYTES starts (nothing: the item is off) and its caption.
    std::optional<OperationCode> optionBytes;
    int optionBytesText = 0;
    bool readInServiceModeOnly = false;
    // Its download goes to a stand-alone programmer: none from a LINK probe.
    bool downloadNeedsTq = false;
    bool resetConfigInProduction = false;
    bool editCode = true;
    bool editEeprom = false;  // for a chip with a data EEPROM
    bool ispFirmwareToggles = false;  // Offline Program ISP Firmware and Clear ISP
    ClearPasswordKind clearPassword = ClearPasswordKind::kNone;
    // Code images in Intel HEX as well as binary.
    bool hexImages = true;
    // A binary save writes the words read back from the chip.
    bool binarySavesReadBack = false;
    // The programmer is reached through a serial port as well: the port
    // list shows serial ports.
    bool serialPorts = false;
    // The programmer stays connected to the chip after a download.
    bool staysConnectedAfterDownload = false;

    bool operator==(const BurnerCapabilities&) const = default;
};

// Firmware images of the programmer hardware, in the firmware folder.
inline constexpr uint32_t kFirmwareBase = 0x08005000;
inline constexpr size_t kLinkFirmwareSize = 0x3B000;
inline constexpr size_t kTqFirmwareSize = 0x2D000;

class CBurner {
public:
    explicit CBurner(ProfileStore& profile);
    virtual ~CBurner();
    CBurner(const CBurner&) = delete;
    CBurner& operator=(const CBurner&) = delete;

    // ---- operations, in slot order
    virtual bool Open();
    virtual void Close();
    virtual std::string GetVersion();
    virtual std::string GetUid();
    virtual bool AfterProgram();
    // Tells the programmer firmware which chip family follows.
    virtual bool Choice(uint8_t family);
    virtual bool Connect();
    virtual bool Disconnect();
    virtual bool AutoProgram() = 0;
    // `buffer` holds `length` bytes; a family never writes past them.
    virtual bool Read(uint32_t startAddress, uint8_t* buffer, size_t length, int flag) = 0;
    virtual bool Erase() = 0;
    virtual bool BlankCheck() = 0;
    virtual bool Program() = 0;
    virtual bool Verify() = 0;
    virtual bool DownloadToProgrammer() = 0;
    virtual bool RunTest();
    // The programmer's burn statistics (the quality command); the base has none.
    virtual void ReadOperationCount();
    virtual bool UpdateFirmware(const std::string& firmwareFolder);
    virtual bool OpenProject(const std::string& path) = 0;
    virtual bool SaveProject(const std::string& path) = 0;
    virtual LoadResult LoadCode(const std::string& path) = 0;
    // `image` 0 is the code image.
    virtual bool SaveCode(const std::string& path, int image) = 0;
    virtual bool LoadConfig(const std::string& deviceFolder, bool reset) = 0;
    virtual int GetCodeSize();
    virtual bool ShowSettings() = 0;
    virtual void InitMainView() = 0;
    virtual void RefreshView() = 0;
    virtual void UpdateChecksums();
    // 14 or 16 for OTP and MTP chips, 16 for the others.
    virtual void EditCode(int wordBits);
    virtual void EditEeprom();
    // `buffer` holds `length` bytes.
    virtual bool ReadOption(uint32_t address, uint8_t* buffer, size_t length, int flag);
    virtual int ResetConfig(int flag) = 0;
    virtual bool SetMode(int mode, int flag);
    virtual void ToggleClearPassword();

    // ---- checks and facts the main window asks of a family
    // Asks for the project or burn file's password when it has one; true when
    // there is none or the user typed it. R&D and ISP mode, and saving in
    // production mode, pass through it.
    virtual bool CheckFilePassword();
    // The service-mode access code. The base refuses: only a family that
    // defines the code lets the user into service mode.
    virtual bool CheckModeAccessCode();
    // The family byte the programmer firmware is told before an operation.
    virtual uint8_t ChoiceFamily() const;
    // What the menus show for the loaded chip.
    virtual BurnerMenuFacts MenuFacts() const;
    // What the family offers the window.
    virtual BurnerCapabilities Capabilities() const;

    // ---- steps of the operation worker a family may fill
    // Applies the chip's supply voltage before an operation (ARM); true when
    // the family has none.
    virtual bool ConfigureVdd();
    // The family looks at the programmer once more before this operation:
    // CheckProgrammerData on a TQ, a pause, the firmware check and Connect
    // again.
    virtual bool RechecksProgrammer(uint8_t opCode) const;
    // Flash over TQ: the programmer holds this project, else it is
    // downloaded again. True when the operation may go on.
    virtual bool CheckProgrammerData();
    // Ends the operation with the chip; `ok` is its result.
    virtual void EndOperation(bool ok, bool automatic);
    // How the last step failed, when the family has not reported it yet;
    // taking it marks it reported. The runner logs it.
    virtual std::optional<StepResult> TakeStepFailure();
    // Why a request to the programmer failed, as a step's cause, had the
    // step failed now (Mismatch without a link).
    StepCause LinkCause() const;
    // The cause kept where the failing call of a step the family logged
    // itself returned; taking it clears it. The runner tells it where no
    // FAIL of the family's does (the firmware update).
    std::optional<StepResult> TakeCallCause() { return std::exchange(m_callCause, std::nullopt); }
    // The serial port the last request went through; empty when it went to
    // the programmer (or there is no link).
    std::string LinkPort() const;
    // A notice the user must see once the operation ended (read protection
    // found by a read); empty when none. Taking it clears it.
    virtual std::string TakeOperationNotice();
    // The serial port (its friendly name) a serial-link family talks through.
    virtual void SelectSerialPort(const std::string& friendlyName);
    // The road a serial-link family's requests take until the next run
    // chooses: the serial port (true) or the programmer (false).
    virtual void UseSerialLink(bool serial);
    // Menu toggles of the Flash chip.
    virtual void ToggleOfflineIspFirmware();
    virtual void ToggleClearIsp();

    // Lets the user choose the code pages a loaded file may fill: one flag
    // byte per entry of `pageSize` x `grouping` bytes. True when at least one
    // entry was chosen; then each flag is 1 (chosen) or 0. Cancel, nothing
    // chosen, or no entry at all tell the user and give false.
    bool SelectPages(uint8_t* flags, size_t flagCount, const std::string& caption, uint32_t pageSize,
                     uint32_t grouping);

    // The one warning of a code file larger than the chip's code area, of
    // which only what fits the chip was taken: a stamped log line naming
    // both sizes and the file. Returns the line's text.
    std::string ReportImageCut(size_t fileSize, size_t chipSize, const std::string& path) const;

    // What the window hands its burner, in one call: itself, the chosen chip
    // and the chosen programmer device.
    void Attach(MainWindowServices* window, const std::string& chip, const DeviceSelection& device);

    // A question for the user: through the running operation's events while
    // one runs (the worker waits for the answer), else the window's box.
    // MB_* styles in, ID* answers out; 0 without a window.
    int AskUser(const std::string& text, const std::string& caption, unsigned style);
    // Set by the operation runner for the length of a run; null outside one.
    // A run starts with no failure of an earlier step left over.
    void SetRun(const RunContext* run) {
        if (run) {
            m_stepFailure.reset();
            m_callCause.reset();
            m_failShown = false;
        }
        m_pRun.store(run);
    }

    uint8_t RowWidth() const { return m_rowWidth.load(); }
    void SetRowWidth(uint8_t width) { m_rowWidth.store(width); }
    int Mode() const { return m_mode.load(); }
    void SetModeValue(int mode) { m_mode.store(mode); }

    // Set by the main window right after the factory returns.
    MainWindowServices* m_pMainWnd = nullptr;
    int m_codeSize = 0;
    std::string m_strChipName;
    DeviceSelection m_device;
    BurnerType m_family = kBurnerFlash;
    // Bytes per row of the memory view's hex dumps; the window rewrites it
    // on every resize while a worker may be formatting.
    std::atomic<uint8_t> m_rowWidth{0};
    // Burn mode; -1 until the family's construction sets 0.
    std::atomic<int> m_mode{-1};
    CIniFile m_deviceFile;
    std::unique_ptr<CUsbPackage> m_pLink;
    std::array<uint32_t, 3> m_checksums{};
    uint16_t m_language = 2052;

protected:
    // The run this burner works for now; null outside one.
    const RunContext* Run() const { return m_pRun.load(); }
    // An operation runner runs this burner now: its failures go to the runner.
    bool InRun() const { return Run() != nullptr; }
    // The operation running; 0 outside a run.
    uint8_t RunningOperation() const;
    // The progress bar and the status light: through the run's events during
    // a run, else the window's own (a view refreshed outside a run).
    void ProgressRange(int steps);
    void ProgressPos(int position);
    void ShowResult(ResultState state);
    // What the burner shows: the run's views during a run, else the window's.
    BurnerViews* Views() const;
    // The read fields of the run; outside a run, as the window shows them.
    ReadFields CurrentReadFields() const;
    // The size field as a number; a size that is not one the read buffer
    // takes is logged (the run's log during a run) and gives nothing.
    std::optional<uint32_t> RequestedReadSize();
    // Records why a step failed, for the runner to log once; the cause comes
    // from the link's last request unless the step knows better. False, so
    // that a step can end with it.
    bool StepFailed(std::string step, std::string text, std::optional<uint32_t> address = std::nullopt,
                    std::optional<StepCause> cause = std::nullopt);
    // Records a failure taken earlier (TakeStepFailure) as it stands, once
    // the step is done with what followed it. False.
    bool StepFailed(StepResult failure);
    // As StepFailed, with what the failure left behind told on a line of its
    // own after the failure's line and its cause, unless that line says it
    // already; with no failure taken, what it left behind is the failure.
    // False.
    bool StepFailedLeaving(std::optional<StepResult> failure, std::string leftBehind);
    // As StepFailed; outside a run, where no runner tells it, the log tells
    // it at once. False.
    bool FailStep(std::string step, std::string text, std::optional<uint32_t> address = std::nullopt,
                  std::optional<StepCause> cause = std::nullopt);
    // The cause of a step whose own line names the chip: a refusal, a wrong
    // reply or no answer through the bridge or the serial port say no more
    // than that line (an empty socket looks just so), so the link adds
    // nothing then; a programmer that did not answer, left or took no
    // request still tells, and so does a port that went or took nothing.
    StepCause ChipCause() const { return ChipCause(LinkCause(), !LinkPort().empty()); }
    static StepCause ChipCause(StepCause linkCause, bool overPort);
    // The step failed on the call that just returned and its line is logged
    // already (by the family or a helper): that call's cause (or `cause`,
    // taken where that call returned) is the one the FAIL the family shows
    // next tells, whatever is sent meanwhile. False.
    bool KeepCallCause(std::optional<StepCause> cause = std::nullopt);
    // What the failure kept by KeepCallCause left behind, told on a line of
    // its own after its cause.
    void KeepLeftBehind(std::string line);
    // Logs the failure recorded and not yet taken, once.
    void LogStepFailure();
    // Logs the link's part in a failure the family logged itself, after its
    // line; nothing when the link did its part.
    void LogCause(StepCause cause, const std::string& via = {}) const;

    ProfileStore& m_profile;

private:
    // Pieces of UpdateFirmware: the application hands over to its boot
    // loader; the padded image is written and read back piece by piece.
    bool EnterBootLoader();
    bool WriteFirmware(const std::vector<uint8_t>& buffer, size_t length, const std::string& loader);

    std::atomic<const RunContext*> m_pRun{nullptr};
    std::optional<StepResult> m_stepFailure;
    // The cause KeepCallCause kept (text empty), until the FAIL tells it.
    std::optional<StepResult> m_callCause;
    // The run's light was set to FAIL by the family: its reason is told.
    bool m_failShown = false;
};

using BurnerMaker = std::function<std::unique_ptr<CBurner>(ProfileStore&)>;

// Plugs a family in (replacing an earlier maker); an empty maker takes it out.
void RegisterBurnerFamily(BurnerType family, BurnerMaker maker);
bool IsBurnerFamilyBuilt(int familyCode);

// The burner of a family code (taken as a signed byte; 0 to 4 are the
// families, and a code beyond them is one only while a family registers it).
// Null for any other code, for a family that is not built, or when the
// construction fails; `failure` then gets the reason for the user in the
// language `langId` (empty for a code that is no family).
std::unique_ptr<CBurner> CreateBurner(int familyCode, ProfileStore& profile, std::string* failure = nullptr,
                                      int langId = 2052);

// "Flash", "OTP", "ARM", "MTP", "RISC-V"; empty for any other code.
std::string BurnerFamilyName(int familyCode);

}  // namespace quenlor
