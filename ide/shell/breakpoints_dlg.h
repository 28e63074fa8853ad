#pragma once
// The "BreakPoint..." dialog: the project's breakpoints in closed files, then
// those marked in open documents; the user removes some or all, and OK hands
// back what is left.
#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;

namespace quenlor::ide {

class CBreakpointsDlg : public QDialog {
    Q_OBJECT
public:
    struct Item {
        std::string path;
        int line = 0;        // 1-based
        int fileIndex = 0;   // the whole project index
        uint32_t kind = 0;   // LINE_FLAG_BREAKPOINT or LINE_FLAG_BREAKPOINT_DISABLED
    };

    explicit CBreakpointsDlg(std::vector<Item> items, QWidget* parent = nullptr);
    // The items left, in list order.
    const std::vector<Item>& items() const { return items_; }

    QListWidget* list;       // 1067
    QPushButton* remove;     // 1060
    QPushButton* clearAll;   // 1061

private:
    void Fill();
    std::vector<Item> items_;
};

}  // namespace quenlor::ide
