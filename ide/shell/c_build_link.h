#pragma once
// The main frame as the C build's window. Lines reach the "Build" page at
// once; the CRC display, the project's symbol-type file and the
// build-finished message run on the UI thread while the worker waits, as the
// worker's SendMessage did.
#include "ide/build/asm_build.h"
#include "ide/build/c_build.h"

namespace quenlor::ide {

class CMainFrame;

class FrameBuildLink final : public CBuildFrame {
public:
    explicit FrameBuildLink(CMainFrame& frame) : frame_(frame) {}
    void PrintBuildLine(const std::string& text) override;
    void ShowBuildMessage(const std::string& text, MessageIcon icon) override;
    void SetCodeCrc(uint16_t crc) override;
    void SetSymbolTypeFile(const std::string& path) override;
    void ApplyOutputStyle() override;
    void OnBuildDone(int errors) override;

private:
    CMainFrame& frame_;
};

// The main frame as the assembler build's window; the build runs on the UI
// thread, so every call reaches the frame directly.
class FrameAsmBuildLink final : public CAsmBuildFrame {
public:
    explicit FrameAsmBuildLink(CMainFrame& frame) : frame_(frame) {}
    void PrintBuildLine(const std::string& text) override;
    void ShowBuildMessage(const std::string& text, MessageIcon icon) override;
    void SetCodeCrc(uint16_t crc) override;
    RuntimeRoutines& runtimeRoutines() override;
    void PumpMessages() override;

private:
    CMainFrame& frame_;
};

}  // namespace quenlor::ide
