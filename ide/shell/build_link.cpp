#include "ide/shell/build_link.h"

#include <QMetaObject>

#include "ide/shell/main_frame.h"

namespace quenlor::ide {

void FrameBuildLink::PrintBuildLine(const std::string& text) { frame_.PrintBuildLine(text); }

void FrameBuildLink::ShowBuildMessage(const std::string& text, MessageIcon icon) {
    frame_.ShowBuildMessage(text, icon);
}

void FrameBuildLink::OnBuildDone(const BuildResult& result) {
    // Queued even from the UI thread, so the end always arrives as an event
    // after the command that started the build has returned; a frame that
    // is gone drops it.
    QMetaObject::invokeMethod(
        &frame_, [frame = &frame_, result] { frame->OnBuildDone(result); }, Qt::QueuedConnection);
}

}  // namespace quenlor::ide
