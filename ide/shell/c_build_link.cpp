/*
 * Hands a build's callbacks to the main frame. FrameBuildLink passes build lines and message boxes
 * straight to the frame, but runs the CRC display, the project's symbol-type file, the output
 * style and the error count through callOnUiThread. FrameAsmBuildLink calls the frame directly for
 * everything, including the runtime routines and message pumping.
 */
#include "ide/shell/c_build_link.h"

#include "ide/shell/main_frame.h"
#include "platform/qt/ui_thread.h"

namespace quenlor::ide {

void FrameBuildLink::PrintBuildLine(const std::string& text) { frame_.PrintBuildLine(text); }

void FrameBuildLink::ShowBuildMessage(const std::string& text, MessageIcon icon) {
    frame_.ShowBuildMessage(text, icon);
}

void FrameBuildLink::SetCodeCrc(uint16_t crc) {
    // Every lambda here captures by reference, so it relies on callOnUiThread finishing before
    // this method returns.
    callOnUiThread([&] { frame_.SetCodeCrc(crc); });
}

void FrameBuildLink::SetSymbolTypeFile(const std::string& path) {
    // The project's field is written on the UI thread, not from the build's caller.
    callOnUiThread([&] { frame_.project().symbolTypeFile = path; });
}

void FrameBuildLink::ApplyOutputStyle() {
    callOnUiThread([&] { frame_.ApplyBuildOutputStyle(); });
}

void FrameBuildLink::OnBuildDone(int errors) {
    callOnUiThread([&] { frame_.OnBuildDone(errors); });
}

void FrameAsmBuildLink::PrintBuildLine(const std::string& text) { frame_.PrintBuildLine(text); }

void FrameAsmBuildLink::ShowBuildMessage(const std::string& text, MessageIcon icon) {
    frame_.ShowBuildMessage(text, icon);
}

void FrameAsmBuildLink::SetCodeCrc(uint16_t crc) { frame_.SetCodeCrc(crc); }

RuntimeRoutines& FrameAsmBuildLink::runtimeRoutines() { return frame_.runtimeRoutines(); }

void FrameAsmBuildLink::PumpMessages() { frame_.PumpMessages(); }

}  // namespace quenlor::ide
