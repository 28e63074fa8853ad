// Times the memory view over 1 MB of one-byte cells and the list control over
// many rows of three columns, each beside a QTableView over a model of the
// same data in the same run, in pairs (one side right after the other), and
// prints last the ratios, each the median of its pairs' ratios with their
// spread. Each table shows as many rows a page, of the same height, as the
// view beside it, so both page through the same pages.
//
//   gui_bench [bytes] [list rows] [pairs]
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

#include "bench/paired_ratio.h"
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

// Sizes a shown table so that a page holds `rows` rows of `rowHeight`.
void pageOf(QTableView& view, int rows, int rowHeight) {
    // The style's least row height would otherwise win over a lower one.
    view.verticalHeader()->setMinimumSectionSize(rowHeight);
    view.verticalHeader()->setDefaultSectionSize(rowHeight);
    view.resize(view.width(), view.height() - view.viewport()->height() + rows * rowHeight);
    settle();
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

// The page the memory view shows: its rows and their height.
struct Page {
    int rows = 0;
    int rowHeight = 0;
};

Times benchMemory(const std::vector<uint32_t>& bytes, const QFont& font, int& columns, Page& page) {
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
    page = {mem.m_nRows, mem.m_nRowHeight};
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

Times benchMemoryAnchor(const std::vector<uint32_t>& bytes, const QFont& font, int columns, Page page) {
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
    pageOf(view, page.rows, page.rowHeight);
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

Times benchList(const std::vector<QStringList>& rows, const QFont& font, Page& page) {
    Times t;
    CMyListCtrl list(QStringLiteral("New"));
    list.setFont(font);
    list.Create(quenlor::gui::kWsVisible | quenlor::gui::kLvsEditLabels, QRect(0, 0, kWidth, kHeight), nullptr, 2);
    list.setColumnCount(3);
    page.rowHeight = list.verticalHeader()->defaultSectionSize();
    showExposed(list);
    t.load = timed([&] {
        list.SetRows(rows);
        settle();
    });
    page.rows = list.verticalScrollBar()->pageStep();
    t.firstPaint = timed([&] { list.viewport()->repaint(); });
    t.pageDown = pageDownByBar(list, t.pages);
    t.wheel = wheelDown(list, true);
    return t;
}

Times benchListAnchor(const std::vector<std::array<QString, 3>>& rows, const QFont& font, Page page) {
    Times t;
    QTableView view;
    plainTable(view, font);
    showExposed(view);
    std::unique_ptr<TextModel> model;
    t.load = timed([&] {
        model = std::make_unique<TextModel>(rows);
        view.setModel(model.get());
        settle();
    });
    pageOf(view, page.rows, page.rowHeight);
    t.firstPaint = timed([&] { view.viewport()->repaint(); });
    t.pageDown = pageDownByBar(view, t.pages);
    t.wheel = wheelDown(view, true);
    return t;
}

// Each figure's median over the runs.
Times medianTimes(const std::vector<Times>& runs) {
    const auto of = [&](double Times::*field) {
        std::vector<double> x;
        for (const Times& t : runs) x.push_back(t.*field);
        return quenlor::bench::median(x);
    };
    Times m{of(&Times::load), of(&Times::firstPaint), of(&Times::pageDown), of(&Times::endHome), of(&Times::wheel)};
    m.pages = runs.empty() ? 0 : runs.front().pages;
    return m;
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
    const int pairs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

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

    // The first pair runs ours first: the anchor takes its page from ours.
    int columns = 16;
    Page memoryPage, listPage;
    std::vector<Times> memory, memoryAnchor, list, listAnchor;
    quenlor::bench::PairedRatio memoryRatio, listRatio, listLoadRatio;
    for (int pair = 0; pair < pairs; ++pair) {
        quenlor::bench::runPair(
            pair, [&] { memory.push_back(benchMemory(data, font, columns, memoryPage)); },
            [&] { memoryAnchor.push_back(benchMemoryAnchor(data, font, columns, memoryPage)); });
        quenlor::bench::runPair(
            pair, [&] { list.push_back(benchList(listCtrlRows, font, listPage)); },
            [&] { listAnchor.push_back(benchListAnchor(rows, font, listPage)); });
        memoryRatio.add(memory.back().Total(), memoryAnchor.back().Total());
        listRatio.add(list.back().Total(), listAnchor.back().Total());
        listLoadRatio.add(list.back().load, listAnchor.back().load);
    }
    // The two sides of a pair must page through the same pages to compare.
    bool samePages = true;
    for (int pair = 0; pair < pairs; ++pair)
        samePages = samePages && memory[size_t(pair)].pages == memoryAnchor[size_t(pair)].pages &&
                    list[size_t(pair)].pages == listAnchor[size_t(pair)].pages;

    std::printf("memory: %d one-byte cells, %d per row, %d rows a page; list: %d rows of 3 columns, %d a page; "
                "window %dx%d (ms, medians of %d pairs)\n",
                bytes, columns, memoryPage.rows, listRowCount, listPage.rows, kWidth, kHeight, pairs);
    std::printf("%-34s %9s %12s %10s %7s %10s %9s %10s\n", "", "load", "first paint", "page down", "(pages)",
                "end/home", "wheel", "total");
    printRow("CMemory", medianTimes(memory));
    printRow("QTableView over a model (bytes)", medianTimes(memoryAnchor));
    printRow("CMyListCtrl", medianTimes(list));
    printRow("QTableView over a model (rows)", medianTimes(listAnchor));
    if (!samePages) std::printf("the sides of a pair paged through different pages: the ratios do not compare\n");
    std::printf("list control / QTableView, loading the rows: %s\n", listLoadRatio.text().c_str());
    std::printf("list control / QTableView: %s\n", listRatio.text().c_str());
    std::printf("memory view / QTableView: %s\n", memoryRatio.text().c_str());
    return samePages ? 0 : 1;
}
