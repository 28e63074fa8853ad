// Times the memory view over 1 MB of one-byte cells and the list control over
// many rows of three columns, each beside a QTableView over a model of the
// same data in the same run, and prints the ratios last.
#include <array>
#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>
#include <QWheelEvent>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "gui/memory.h"
#include "gui/my_list_ctrl.h"
#include "gui/window_style.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kEndHomeRounds = 50;
constexpr int kWheelNotches = 500;

double msSince(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

double timed(const std::function<void()>& work) {
    QElapsedTimer t;
    t.start();
    work();
    return msSince(t);
}

void showExposed(QWidget& w) {
    w.show();
    while (!w.windowHandle() || !w.windowHandle()->isExposed()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    QApplication::processEvents();
}

// Lazy layout work (scroll ranges, header geometry) runs from posted events:
// it belongs to the load.
void settle() {
    QApplication::processEvents();
}

void key(QWidget* w, int k, Qt::KeyboardModifiers mods = {}) {
    QKeyEvent press(QEvent::KeyPress, k, mods);
    QCoreApplication::sendEvent(w, &press);
}

void wheel(QWidget* w, int delta) {
    const QPointF pos(20, 20);
    QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

// Bytes as the memory view shows them: rows of `columns` two-digit cells.
class BytesModel : public QAbstractTableModel {
public:
    BytesModel(std::vector<uint32_t> bytes, int columns) : bytes_(std::move(bytes)), columns_(columns) {}
    int rowCount(const QModelIndex& = {}) const override { return int((bytes_.size() + columns_ - 1) / columns_); }
    int columnCount(const QModelIndex& = {}) const override { return columns_; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return {};
        const size_t i = size_t(index.row()) * size_t(columns_) + size_t(index.column());
        if (i >= bytes_.size()) return {};
        return QString::number(bytes_[i], 16).toUpper().rightJustified(2, QLatin1Char('0'));
    }

private:
    std::vector<uint32_t> bytes_;
    int columns_;
};

class TextModel : public QAbstractTableModel {
public:
    explicit TextModel(std::vector<std::array<QString, 3>> rows) : rows_(std::move(rows)) {}
    int rowCount(const QModelIndex& = {}) const override { return int(rows_.size()); }
    int columnCount(const QModelIndex& = {}) const override { return 3; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return {};
        return rows_[size_t(index.row())][size_t(index.column())];
    }

private:
    std::vector<std::array<QString, 3>> rows_;
};

struct Times {
    double load = 0, firstPaint = 0, pageDown = 0, endHome = 0, wheel = 0;
    int pages = 0;
    double Total() const { return load + firstPaint + pageDown + endHome + wheel; }
};

void plainTable(QTableView& view, const QFont& font) {
    view.setFont(font);
    view.setShowGrid(false);
    view.setWordWrap(false);
    view.verticalHeader()->hide();
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height());
    view.resize(kWidth, kHeight);
}

// Pages down through the scroll bar until it stops, painting each page.
double pageDownByBar(QAbstractScrollArea& view, int& pages) {
    QScrollBar* bar = view.verticalScrollBar();
    return timed([&] {
        for (int last = -1; bar->value() != last; ++pages) {
            last = bar->value();
            bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
            view.viewport()->repaint();
        }
    });
}

// Turns the wheel down notch by notch, painting after each; `fromTop` first
// puts the bar back to the top.
double wheelDown(QAbstractScrollArea& view, bool fromTop) {
    return timed([&] {
        if (fromTop) view.verticalScrollBar()->setValue(0);
        for (int i = 0; i < kWheelNotches; ++i) {
            wheel(view.viewport(), -120);
            view.viewport()->repaint();
        }
    });
}

Times benchMemory(const std::vector<uint32_t>& bytes, const QFont& font, int& columns) {
    Times t;
    CMemory mem;
    mem.SetTextFont(font);
    mem.Create(quenlor::gui::kWsVisible | quenlor::gui::kWsVScroll, QRect(0, 0, kWidth, kHeight), nullptr, 1);
    mem.SetMemory(0, unsigned(bytes.size()), 2);
    showExposed(mem);
    t.load = timed([&] {
        mem.SetData(bytes.data(), unsigned(bytes.size()));
        settle();
    });
    t.firstPaint = timed([&] { mem.viewport()->repaint(); });
    columns = mem.m_nCellsPerRow;
    t.pageDown = timed([&] {
        for (int last = -1; mem.m_nTopIndex != last; ++t.pages) {
            last = mem.m_nTopIndex;
            key(&mem, Qt::Key_PageDown);
            mem.viewport()->repaint();
        }
    });
    t.endHome = timed([&] {
        for (int i = 0; i < kEndHomeRounds; ++i) {
            key(&mem, Qt::Key_End);
            mem.viewport()->repaint();
            key(&mem, Qt::Key_Home);
            mem.viewport()->repaint();
        }
    });
    t.wheel = wheelDown(mem, false);
    return t;
}

Times benchMemoryAnchor(const std::vector<uint32_t>& bytes, const QFont& font, int columns) {
    Times t;
    QTableView view;
    plainTable(view, font);
    showExposed(view);
    std::unique_ptr<BytesModel> model;
    t.load = timed([&] {
        model = std::make_unique<BytesModel>(bytes, columns);
        view.setModel(model.get());
        settle();
    });
    t.firstPaint = timed([&] { view.viewport()->repaint(); });
    t.pageDown = pageDownByBar(view, t.pages);
    t.endHome = timed([&] {
        for (int i = 0; i < kEndHomeRounds; ++i) {
            key(&view, Qt::Key_End, Qt::ControlModifier);
            view.viewport()->repaint();
            key(&view, Qt::Key_Home, Qt::ControlModifier);
            view.viewport()->repaint();
        }
    });
    t.wheel = wheelDown(view, false);
    return t;
}

std::vector<std::array<QString, 3>> listRows(int count) {
    std::vector<std::array<QString, 3>> rows(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        rows[size_t(i)] = {QStringLiteral("var_%1").arg(i), QStringLiteral("unsigned char"),
                           QStringLiteral("0x%1").arg(i & 0xFF, 2, 16, QLatin1Char('0'))};
    return rows;
}

Times benchList(const std::vector<QStringList>& rows, const QFont& font, int& rowHeight) {
    Times t;
    CMyListCtrl list(QStringLiteral("New"));
    list.setFont(font);
    list.Create(quenlor::gui::kWsVisible | quenlor::gui::kLvsEditLabels, QRect(0, 0, kWidth, kHeight), nullptr, 2);
    list.setColumnCount(3);
    rowHeight = list.verticalHeader()->defaultSectionSize();
    showExposed(list);
    t.load = timed([&] {
        list.SetRows(rows);
        settle();
    });
    t.firstPaint = timed([&] { list.viewport()->repaint(); });
    t.pageDown = pageDownByBar(list, t.pages);
    t.wheel = wheelDown(list, true);
    return t;
}

Times benchListAnchor(const std::vector<std::array<QString, 3>>& rows, const QFont& font, int rowHeight) {
    Times t;
    QTableView view;
    plainTable(view, font);
    // Rows as tall as the list's, so both page through as many.
    view.verticalHeader()->setDefaultSectionSize(rowHeight);
    showExposed(view);
    std::unique_ptr<TextModel> model;
    t.load = timed([&] {
        model = std::make_unique<TextModel>(rows);
        view.setModel(model.get());
        settle();
    });
    t.firstPaint = timed([&] { view.viewport()->repaint(); });
    t.pageDown = pageDownByBar(view, t.pages);
    t.wheel = wheelDown(view, true);
    return t;
}

void printRow(const char* name, const Times& t) {
    std::printf("%-34s %9.1f %12.1f %10.1f (%5d) %10.1f %9.1f %10.1f\n", name, t.load, t.firstPaint, t.pageDown,
                t.pages, t.endHome, t.wheel, t.Total());
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int bytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1 << 20;
    const int listRowCount = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100000;

    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(13);
    std::vector<uint32_t> data(static_cast<size_t>(bytes));
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint32_t((i * 7 + (i >> 8)) & 0xFF);
    const auto rows = listRows(listRowCount);
    std::vector<QStringList> listCtrlRows;
    for (const auto& r : rows) listCtrlRows.push_back({r[0], r[1], r[2]});

    // Fonts and the backing store are set up once per process; neither side
    // should pay for them.
    {
        QTableView warm;
        plainTable(warm, font);
        showExposed(warm);
        warm.viewport()->repaint();
    }

    int columns = 16;
    const Times memory = benchMemory(data, font, columns);
    const Times memoryAnchor = benchMemoryAnchor(data, font, columns);
    int rowHeight = 0;
    const Times list = benchList(listCtrlRows, font, rowHeight);
    const Times listAnchor = benchListAnchor(rows, font, rowHeight);

    std::printf("memory: %d one-byte cells, %d per row; list: %d rows of 3 columns; window %dx%d (ms)\n", bytes,
                columns, listRowCount, kWidth, kHeight);
    std::printf("%-34s %9s %12s %10s %7s %10s %9s %10s\n", "", "load", "first paint", "page down", "(pages)",
                "end/home", "wheel", "total");
    printRow("CMemory", memory);
    printRow("QTableView over a model (bytes)", memoryAnchor);
    printRow("CMyListCtrl", list);
    printRow("QTableView over a model (rows)", listAnchor);
    std::printf("memory view / QTableView: %.2f\n", memory.Total() / memoryAnchor.Total());
    std::printf("list control / QTableView: %.2f\n", list.Total() / listAnchor.Total());
    std::printf("list control / QTableView, loading the rows: %.2f\n", list.load / listAnchor.load);
    return 0;
}
