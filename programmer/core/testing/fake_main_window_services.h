/*
 * A fake main window that records each call into public fields for a test to inspect, and answers
 * each query from fields the test sets beforehand. Setters store or append their values, getters
 * return the stored fields, and MessageBox, RunPageDialog and ApplyBurnMode log their arguments
 * before returning scripted answers. Result states and progress are linked: a chip result resets
 * the position, and positions outside the last range are counted.
 */
#pragma once
// Test double of the main window: keeps what burners and workers show, and
// answers the page dialog and message boxes from a script.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "programmer/core/main_window_services.h"
#include "programmer/core/port.h"

namespace quenlor {

class FakeMainWindowServices final : public MainWindowServices {
public:
    struct Message {
        std::string text;
        std::string caption;
        unsigned flags;
    };

    std::vector<unsigned> resultStates;
    int progressRange = 100;
    int progressPos = 0;
    // Positions set outside the range set last.
    int progressOutOfRange = 0;
    std::string memoryText;
    std::string memoryHeading;
    std::vector<std::pair<std::string, std::string>> checksums;
    std::map<int, std::string> statusPanes;
    std::vector<bool> readyStates;
    std::vector<OptionReadback> optionViews;  // copies, as the window keeps them
    std::vector<std::string> addressItems;
    std::string addressText;
    std::string sizeText;
    int dataWidthIndex = 0;
    int titleResets = 0;
    bool readFieldsEnabled = true;
    // The default is 1024 * 1024 = 1048576 bytes.
    uint32_t readBufferSize = 1024 * 1024;
    bool autoMassMode = true;
    int langId = 2052;
    // The port is built with a function that returns an empty list of SerialPortInfo.
    CPort port{[] { return std::vector<SerialPortInfo>{}; }};
    std::map<uint8_t, std::vector<std::string>> chips;
    std::vector<Message> messages;
    int messageAnswer = 1;
    // Answers the page dialog: edits the states, returns true for OK. Empty:
    // Cancel.
    std::function<bool(PageDialogRequest&)> pageDialog;
    std::vector<PageDialogRequest> pageDialogsRun;
    std::vector<std::pair<int, int>> burnModes;

    // States above kResultWait are dropped without a record. A kResultChip state also puts the
    // progress position back to zero.
    void SetResultState(unsigned state) override {
        if (state > kResultWait) return;
        resultStates.push_back(state);
        if (state == kResultChip) progressPos = 0;
    }
    void SetProgressRange(int steps) override { progressRange = steps; }
    // The bounds are inclusive. With a range of 100, positions 0 and 100 pass, while -1 or 101
    // raise progressOutOfRange. The position is stored either way.
    void SetProgressPos(int position) override {
        progressPos = position;
        if (position < 0 || position > progressRange) ++progressOutOfRange;
    }
    void ResetProgress() override { progressPos = 0; }
    void SetMemoryText(const std::string& text) override { memoryText = text; }
    void AppendMemoryText(const std::string& text) override { memoryText += text; }
    void SetMemoryHeading(const std::string& text) override { memoryHeading = text; }
    void ResetTitle() override { ++titleResets; }
    void ClearChecksums() override { checksums.clear(); }
    void AddChecksumRow(const std::string& caption, const std::string& value) override {
        checksums.emplace_back(caption, value);
    }
    void SetStatusPane(int pane, const std::string& text) override { statusPanes[pane] = text; }
    void ShowReadyState(bool ready) override { readyStates.push_back(ready); }
    // Each readback also records kResultFail as a light, so resultStates shows it alongside the
    // copy.
    void ShowOptionRead(const OptionReadback& record) override {
        optionViews.push_back(record);
        resultStates.push_back(kResultFail);
    }
    std::string AddressText() const override { return addressText; }
    void SetAddressItems(const std::vector<std::string>& items, const std::string& text) override {
        addressItems = items;
        addressText = text;
    }
    std::string SizeText() const override { return sizeText; }
    void SetSizeText(const std::string& text) override { sizeText = text; }
    int DataWidthIndex() const override { return dataWidthIndex; }
    void SetDataWidthIndex(int index) override { dataWidthIndex = index; }
    void SetReadFieldsEnabled(bool enabled) override { readFieldsEnabled = enabled; }
    bool AutoMassMode() const override { return autoMassMode; }
    int LangId() const override { return langId; }
    CPort& Port() override { return port; }
    // A family code with no entry yields an empty list, and the map is not changed.
    std::vector<std::string> ListChips(uint8_t familyCode) const override {
        const auto it = chips.find(familyCode);
        return it == chips.end() ? std::vector<std::string>{} : it->second;
    }
    std::string burnFileSuffix = "vx";
    std::string BurnFileSuffix(int) const override { return burnFileSuffix; }
    // Every box is recorded, and each one returns the same messageAnswer.
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override {
        messages.push_back({text, caption, flags});
        return messageAnswer;
    }
    // A copy is pushed before the script may edit the request, so pageDialogsRun holds requests as
    // they arrived. With no script set, the dialog returns false, as a Cancel.
    bool RunPageDialog(PageDialogRequest& request) override {
        pageDialogsRun.push_back(request);
        return pageDialog ? pageDialog(request) : false;
    }
    bool burnModeAnswer = true;
    // Each family and mode pair is recorded, then burnModeAnswer is returned for every call.
    bool ApplyBurnMode(int familyCode, int mode) override {
        burnModes.emplace_back(familyCode, mode);
        return burnModeAnswer;
    }
};

}  // namespace quenlor
