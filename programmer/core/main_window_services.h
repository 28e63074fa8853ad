#pragma once
// What burners and workers use of the main window: the status light, the
// progress bar, the memory view and its heading, the checksum list, the
// status-bar panes, the read fields, the port list and the window's user
// messages. The Qt window implements it; core tests use
// FakeMainWindowServices (testing/fake_main_window_services.h).
//
// Every operation may be called from the UI thread or from the one worker
// that runs at a time; the window runs each call on its UI thread and waits,
// so nothing here needs a lock of the caller.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quenlor {

class CPort;

// Result states of the status light.
enum ResultState : unsigned {
    kResultFail = 0,
    kResultPass = 1,
    kResultChip = 2,  // the burner's chip name
    kResultWait = 3,
};

// Option words read back from an OTP or MTP chip in service mode. Passed by
// value semantics: the window's view keeps its own copy, never the sender's.
struct OptionReadback {
    std::array<uint16_t, 16> optionWords{};  // from word address 0x2000
    uint16_t openShortPins = 0;              // the view stores [Package] OpenShortPINS here
    std::array<uint8_t, 8> packageBytes{};
    uint16_t wordMask = 0;
    std::string devicePath;
};

// What the page-selection dialog is given and gives back.
struct PageDialogRequest {
    std::string title;
    uint32_t rowUnit = 1;  // 1: one row per 1 KB page; 4: one row per 4 KB
    uint32_t codeSize = 0;
    int langId = 2052;
    std::vector<int> states;  // rows 1 to N: in the current choice, out the ticks after OK
};

// The rows a memory view of `memoryWidth` pixels shows beside a log of
// `logWidth` pixels; 0 when either is 0 (nothing to store then).
uint8_t MemoryRowWidthFor(int memoryWidth, int logWidth);

// The read size a size-field text asks for: hexadecimal, "0x" allowed,
// unreadable text 0, up to `limit`; nothing above it.
std::optional<uint32_t> ParseReadSize(const std::string& text, uint32_t limit);

// What a burner shows of its project and of what it read: the memory view
// and its heading, the checksum list, the status panes, the option read-back
// and the read fields' contents. During a run a burner reaches it through
// the run's events; outside a run through the window.
class BurnerViews {
public:
    virtual ~BurnerViews() = default;

    // Memory view (1023) and its heading (1146); no length limit.
    virtual void SetMemoryText(const std::string& text) = 0;
    virtual void AppendMemoryText(const std::string& text) = 0;
    virtual void SetMemoryHeading(const std::string& text) = 0;
    // The window's own title again (name, " V", version), as a view ends;
    // a simulated run keeps its marker.
    virtual void ResetTitle() = 0;

    // Checksum list (1022): two columns, caption and value.
    virtual void ClearChecksums() = 0;
    virtual void AddChecksumRow(const std::string& caption, const std::string& value) = 0;

    // Status-bar panes 0 to 3; pane 0 is the ready/busy pane.
    virtual void SetStatusPane(int pane, const std::string& text) = 0;
    // WM_SHOW_READY_STATE: "ready"/"就绪" or "wait"/"等待" in pane 0.
    virtual void ShowReadyState(bool ready) = 0;
    // WM_SHOW_OPTION_READ: replaces the read-back view with one showing a
    // copy of `record`, and shows FAIL on the light.
    virtual void ShowOptionRead(const OptionReadback& record) = 0;

    // Read fields: address combo 1066, size edit 1067, data width combo 1073.
    virtual void SetAddressItems(const std::vector<std::string>& items, const std::string& text) = 0;
    virtual void SetSizeText(const std::string& text) = 0;
    // Selects a width without the refresh a user's choice starts.
    virtual void SetDataWidthIndex(int index) = 0;
    // The address, size and data-width fields together.
    virtual void SetReadFieldsEnabled(bool enabled) = 0;
};

class MainWindowServices : public BurnerViews {
public:
    // 0 FAIL, 1 PASS, 2 the current burner's chip name (also resets the
    // progress), 3 WAIT; any other value changes nothing.
    virtual void SetResultState(unsigned state) = 0;

    // Progress: the range is 0..steps (16-bit), then positions.
    virtual void SetProgressRange(int steps) = 0;
    virtual void SetProgressPos(int position) = 0;
    // WM_RESET_PROGRESS.
    virtual void ResetProgress() = 0;

    // Read fields: address combo 1066, size edit 1067 (m_strSize), data width
    // combo 1073 (0 "8 bits", 1 "16 bits", 2 "32 bits").
    virtual std::string AddressText() const = 0;
    virtual std::string SizeText() const = 0;
    virtual int DataWidthIndex() const = 0;

    // Profile Settings/AutoMassMode as the window holds it.
    virtual bool AutoMassMode() const = 0;
    virtual int LangId() const = 0;
    // The port list; `CBurner::Open` takes the selected entry's path.
    virtual CPort& Port() = 0;
    // The catalogue's chips of one family, series by series.
    virtual std::vector<std::string> ListChips(uint8_t familyCode) const = 0;
    // The burn-file suffix of an OTP or MTP family (setting.ini Suffix_Otp,
    // Suffix_Mtp), without its dot.
    virtual std::string BurnFileSuffix(int familyCode) const = 0;

    // A message box; flags and answer are the MB_* and ID* values of the UI
    // services (0 = one OK button, answer 1 = OK).
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned flags) = 0;
    // Runs the page-selection dialog; true on OK, with `request.states` the
    // ticks of the page rows.
    virtual bool RunPageDialog(PageDialogRequest& request) = 0;

    // Re-applies or changes the burn mode (mode 100 re-applies, 255
    // production); false when a password or access code was refused, and
    // then nothing changed.
    virtual bool ApplyBurnMode(int familyCode, int mode) = 0;
};

}  // namespace quenlor
