#include "platform/qt/screen_fit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace quenlor {

namespace {

// The top-level window a dialog is placed over before it has a screen of its own.
const QWidget& anchorOf(const QWidget& window) {
    if (window.isVisible() || !window.parentWidget()) return window;
    return *window.parentWidget()->window();
}

QMargins frameOf(const QWidget& window) {
    // The window manager tells the frame only once a window is mapped; until
    // then the frame of the window it opens over is the best guess.
    const QWidget* parent = window.parentWidget() ? window.parentWidget()->window() : nullptr;
    for (const QWidget* w : {&window, parent}) {
        const QWindow* handle = w ? w->windowHandle() : nullptr;
        if (handle && w->isVisible() && !handle->frameMargins().isNull()) return handle->frameMargins();
    }
    return {};
}

const QString kName = QStringLiteral("quenlor_screen_keeper");

// Owned by the window it watches, so it goes with it.
class ScreenKeeper final : public QObject {
public:
    explicit ScreenKeeper(QWidget& window) : QObject(&window), window_(window), ownMaximum_(window.maximumSize()) {
        setObjectName(kName);
        window.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &window_) return false;
        switch (event->type()) {
            case QEvent::Show:
                // Before the dialog centres itself over its parent, which
                // keeps a dialog of the right size on the screen.
                bound();
                break;
            // Not on a move: where the user drags a dialog, it stays.
            case QEvent::Resize:
            case QEvent::ScreenChangeInternal:
                if (window_.isVisible()) place();
                break;
            default: break;
        }
        return false;
    }

private:
    // The size held to the room on the screen; a layout that asks for more
    // is held to it as well.
    void bound() {
        const QSize room = roomOnScreen(window_);
        if (!room.isValid()) return;
        if (window_.minimumWidth() > room.width() || window_.minimumHeight() > room.height())
            window_.setMinimumSize(window_.minimumSize().boundedTo(room));
        // A maximum the dialog set itself since (a fixed size) is its own.
        if (window_.maximumSize() != lastMaximum_) ownMaximum_ = window_.maximumSize();
        lastMaximum_ = ownMaximum_.boundedTo(room);
        window_.setMaximumSize(lastMaximum_);
        if (window_.width() > room.width() || window_.height() > room.height())
            window_.resize(window_.size().boundedTo(room));
    }

    void place() {
        if (placing_) return;
        placing_ = true;
        bound();
        const QRect area = availableArea(window_);
        const QRect frame = window_.frameGeometry();
        if (area.isValid()) {
            const QRect inside = placedInside(frame, area);
            if (inside.topLeft() != frame.topLeft()) window_.move(inside.topLeft());
        }
        placing_ = false;
    }

    QWidget& window_;
    QSize ownMaximum_;
    QSize lastMaximum_ = ownMaximum_;
    bool placing_ = false;
};

}  // namespace

QRect availableArea(const QWidget& window) {
    const QScreen* screen = anchorOf(window).screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QSize roomOnScreen(const QWidget& window) {
    const QRect area = availableArea(window);
    if (!area.isValid()) return {};
    const QMargins frame = frameOf(window);
    return area.size().shrunkBy(frame).expandedTo(QSize(1, 1));
}

QRect placedInside(const QRect& frame, const QRect& area) {
    QRect placed = frame;
    placed.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
    placed.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    return placed;
}

void keepOnScreen(QWidget& window) {
    if (window.findChild<QObject*>(kName, Qt::FindDirectChildrenOnly)) return;
    new ScreenKeeper(window);
}

}  // namespace quenlor
