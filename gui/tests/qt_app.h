#pragma once
// One QApplication for the whole test program (offscreen platform).
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <functional>
#include <map>

namespace guitest {

QApplication& app();

// Runs the event loop until `done` holds or `ms` of real time pass (by
// default a bound that only catches a hang).
bool waitFor(const std::function<bool()>& done, int ms = 30000);

// Counts the events of each type that reach a watched object.
class EventCounter : public QObject {
public:
    explicit EventCounter(QObject* watched) { watched->installEventFilter(this); }
    int operator[](QEvent::Type type) const {
        auto it = counts_.find(type);
        return it == counts_.end() ? 0 : it->second;
    }
    bool eventFilter(QObject*, QEvent* e) override {
        ++counts_[e->type()];
        return false;
    }

private:
    std::map<QEvent::Type, int> counts_;
};

}  // namespace guitest
