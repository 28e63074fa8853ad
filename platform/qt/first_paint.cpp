#include "platform/qt/first_paint.h"

#include <QEvent>
#include <QMetaObject>
#include <QWidget>
#include <utility>

namespace quenlor {

namespace {

// Owned by the window, so it goes with a window that never painted.
class FirstPaintWatch final : public QObject {
public:
    FirstPaintWatch(QWidget* window, std::function<void()> work) : QObject(window), work_(std::move(work)) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Paint && work_) {
            watched->removeEventFilter(this);
            // Queued: the rest of the frame is painted and handed on first.
            QMetaObject::invokeMethod(watched, std::exchange(work_, {}), Qt::QueuedConnection);
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> work_;
};

}  // namespace

void runAfterFirstPaint(QWidget* window, std::function<void()> work) {
    if (window && work) new FirstPaintWatch(window, std::move(work));
}

}  // namespace quenlor
