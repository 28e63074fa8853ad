#pragma once
// The main frame as the window of both builds. Lines reach the "Build" page
// at once and message boxes run on the UI thread while the worker waits; the
// build's end is posted to the frame, which takes the build's result from it.
#include "ide/toolchain/build_worker.h"

namespace quenlor::ide {

class CMainFrame;

class FrameBuildLink final : public BuildHost {
public:
    explicit FrameBuildLink(CMainFrame& frame) : frame_(frame) {}
    void PrintBuildLine(const std::string& text) override;
    void ShowBuildMessage(const std::string& text, MessageIcon icon) override;
    void OnBuildDone(const BuildResult& result) override;

private:
    CMainFrame& frame_;
};

}  // namespace quenlor::ide
