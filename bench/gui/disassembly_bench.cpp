// Fills the disassembly window with 100,000 lines (or the count given), then
// paints it at the top, in the middle and at the end, pages down through all
// lines, jumps the program counter about and runs a search that misses. A
// plain QAbstractScrollArea over the same lines takes the same steps in the
// same run; its times are the anchor. The two run in pairs, one right after
// the other; each ratio is the median of its pairs' ratios, with their
// spread for the total.
//
//   gui_disassembly_bench [lines] [pairs]
#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/paired_ratio.h"
#include "gui/disassembly_wnd.h"

namespace {

// Each jump moves the program counter to a random line and repaints, so the jump row sums this
// many repaints.
constexpr int kPcJumps = 2000;

// Builds one pseudo-listing line from its index alone, so every run and both sides get the same
// text: a five-digit hex index, a 14-bit value taken from i times a fixed multiplier, an opcode
// with operand (i * 7) & 0xFF, and a source reference i / 3; for i = 3 the opcode is "GOTO 0x0015"
// and the reference main.c(1).
std::string lineText(int i) {
    static const char* const ops[] = {"MOVLW 0x%02X", "MOVWF 0x%02X", "CALL 0x%04X", "GOTO 0x%04X", "NOP",
                                      "BTFSC 0x%02X,3", "ADDWF 0x%02X,F", "RETURN"};
    char op[32];
    // Formats without a conversion, such as "NOP" and "RETURN", leave the operand unused.
    std::snprintf(op, sizeof op, ops[i % 8], (i * 7) & 0xFF);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%05X  %04X  %-16s ; main.c(%d)", i, (i * 2654435761u) & 0x3FFF, op, i / 3);
    return buf;
}

uint32_t lineFlags(int i) { return (i % 7 == 0 ? 1u : 0u) | (i % 11 == 0 ? 2u : 0u); }

// The anchor: lines in a QStringList, drawn row by row with a plain margin.
// Its vertical bar is always shown, as the window's is: repainting a bar
// costs more than the rows.
class PlainList : public QAbstractScrollArea {
public:
    PlainList() { setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn); }
    QStringList lines;
    std::vector<uint32_t> flags;
    int top = 0, pc = 0;

    // Counts whole rows that fit, but never fewer than one, so paging and showLine always move and
    // the page loop can end; a 400-pixel viewport with 20-pixel rows gives 20.
    int rows() const { return std::max(1, viewport()->height() / QFontMetrics(font()).height()); }
    // Advances a page but clamps so the last page stays full, and leaves top unchanged once the
    // last line is visible, which is what stops the page loop in runAnchor; with 100 lines, 20
    // rows and top 70, top becomes min(90, 80) = 80, then stays.
    void pageDown() {
        if (top + rows() < int(lines.size())) top = std::min(top + rows(), int(lines.size()) - rows());
    }
    void showLine(int line) {
        if (line < top || line >= top + rows()) top = std::max(0, line < top ? line - 1 : line - rows() + 1);
    }
    // Case-insensitive linear scan, so a miss reads every line before returning -1.
    int find(const QString& text) const {
        for (int i = 0; i < int(lines.size()); ++i)
            if (lines[i].contains(text, Qt::CaseInsensitive)) return i;
        return -1;
    }

protected:
    // The scroll bar's range and value are set on every paint, so the bar repaints along with the
    // rows, as the window's does.
    void paintEvent(QPaintEvent*) override {
        QPainter p(viewport());
        const int h = QFontMetrics(font()).height();
        p.fillRect(viewport()->rect(), Qt::white);
        verticalScrollBar()->setRange(0, std::max(0, int(lines.size()) - rows()));
        verticalScrollBar()->setValue(top);
        for (int i = top, y = 0; i < int(lines.size()) && y < viewport()->height(); ++i, y += h) {
            // The program counter's yellow wins over a flag's red on the same line.
            if (flags[size_t(i)] || i == pc) p.fillRect(QRect(0, y, h, h), i == pc ? Qt::yellow : Qt::red);
            p.drawText(QRect(h, y, viewport()->width() - h, h), Qt::AlignLeft | Qt::AlignTop, lines[i]);
        }
    }
};

// Milliseconds per step; total() feeds the last row and its ratio.
struct Times {
    double insert = 0, paintTop = 0, paintMiddle = 0, paintEnd = 0, pageDown = 0, pcJumps = 0, search = 0;
    double total() const { return insert + paintTop + paintMiddle + paintEnd + pageDown + pcJumps + search; }
};

// QElapsedTimer's nanoseconds divided by 1e6 give fractional milliseconds.
double ms(const std::function<void()>& step) {
    QElapsedTimer t;
    t.start();
    step();
    return double(t.nsecsElapsed()) / 1e6;
}

// The fixed seed gives both sides, and every run, the same targets; lines must be at least 1,
// which main ensures.
std::vector<int> jumpTargets(int lines) {
    std::mt19937 rng(42);
    std::uniform_int_distribution<int> pick(0, lines - 1);
    std::vector<int> out(kPcJumps);
    for (int& line : out) line = pick(rng);
    return out;
}

// sendEvent delivers the key at once, so the window has moved before the repaint that follows.
void pressPageDown(QWidget& w) {
    QKeyEvent e(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
}

// A fresh window each run keeps one pair's state out of the next; the processEvents after show
// lets the first layout and paint happen before any timing.
Times runOurs(const std::vector<std::string>& texts, const QFont& font) {
    Times t;
    CDisassemblyWnd wnd;
    wnd.SetTextFont(font);
    wnd.resize(1000, 800);
    wnd.show();
    QApplication::processEvents();
    const int n = int(texts.size());
    t.insert = ms([&] {
        for (int i = 0; i < n; ++i) wnd.InsertLine(texts[size_t(i)].c_str(), lineFlags(i), -1);
    });
    // Flushes updates queued by the inserts so they are not counted in the top paint.
    QApplication::processEvents();
    t.paintTop = ms([&] { wnd.viewport()->repaint(); });
    t.paintMiddle = ms([&] {
        wnd.EnsureVisible(n / 2);
        wnd.viewport()->repaint();
    });
    t.paintEnd = ms([&] {
        wnd.EnsureVisible(n - 1);
        wnd.viewport()->repaint();
    });
    wnd.EnsureVisible(0);
    wnd.viewport()->repaint();
    t.pageDown = ms([&] {
        int last = -1;
        // Stops once a Page Down leaves the top line unchanged, that is, at the end.
        while (wnd.m_nTopLine != last) {
            last = wnd.m_nTopLine;
            pressPageDown(wnd);
            wnd.viewport()->repaint();
        }
    });
    const std::vector<int> targets = jumpTargets(n);
    t.pcJumps = ms([&] {
        for (int line : targets) {
            wnd.UpdatePC(unsigned(line));
            wnd.viewport()->repaint();
        }
    });
    int hit = 0;
    // No line contains this text, so the search must read every line and return -1; anything else
    // is reported.
    t.search = ms([&] { hit = wnd.SearchText(QStringLiteral("no such text"), false, 0); });
    if (hit != -1) std::fprintf(stderr, "search hit line %d\n", hit);
    return t;
}

// Mirrors runOurs step for step; a jump sets pc and scrolls with showLine, standing in for
// UpdatePC.
Times runAnchor(const std::vector<std::string>& texts, const QFont& font) {
    Times t;
    PlainList list;
    list.setFont(font);
    list.resize(1000, 800);
    list.show();
    QApplication::processEvents();
    const int n = int(texts.size());
    t.insert = ms([&] {
        for (int i = 0; i < n; ++i) {
            list.lines.append(QString::fromUtf8(texts[size_t(i)]));
            list.flags.push_back(lineFlags(i));
        }
    });
    QApplication::processEvents();
    t.paintTop = ms([&] { list.viewport()->repaint(); });
    t.paintMiddle = ms([&] {
        list.showLine(n / 2);
        list.viewport()->repaint();
    });
    t.paintEnd = ms([&] {
        list.showLine(n - 1);
        list.viewport()->repaint();
    });
    // Resets the view directly, untimed, as EnsureVisible(0) does for the window.
    list.top = 0;
    list.viewport()->repaint();
    t.pageDown = ms([&] {
        int last = -1;
        while (list.top != last) {
            last = list.top;
            list.pageDown();
            list.viewport()->repaint();
        }
    });
    const std::vector<int> targets = jumpTargets(n);
    t.pcJumps = ms([&] {
        for (int line : targets) {
            list.pc = line;
            list.showLine(line);
            list.viewport()->repaint();
        }
    });
    int hit = 0;
    t.search = ms([&] { hit = list.find(QStringLiteral("no such text")); });
    if (hit != -1) std::fprintf(stderr, "search hit line %d\n", hit);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    // Offscreen unless the caller chose a platform, so the bench runs without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A missing, zero or non-numeric argument still yields at least one line and one pair.
    const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int pairs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::vector<std::string> texts;
    texts.reserve(size_t(lines));
    // The texts are built once, outside every timing, and shared by both sides.
    for (int i = 0; i < lines; ++i) texts.push_back(lineText(i));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(15);

    // Fonts and the backing store are set up once per process; neither side
    // should pay for them.
    {
        // The warm-up widget is scoped so it is gone before any measured run.
        PlainList warm;
        warm.setFont(font);
        warm.lines << QStringLiteral("warm");
        warm.flags.push_back(0);
        warm.show();
        warm.viewport()->repaint();
    }

    // A first run of each side goes uncounted: it pays for the allocator's
    // and the glyph cache's warm-up.
    runOurs(texts, font);
    runAnchor(texts, font);
    std::vector<Times> ours, anchor;
    // Each pair appends to both vectors, so ours[i] and anchor[i] belong to the same pair.
    for (int pair = 0; pair < pairs; ++pair)
        quenlor::bench::runPair(
            pair, [&] { ours.push_back(runOurs(texts, font)); }, [&] { anchor.push_back(runAnchor(texts, font)); });

    std::printf("%d lines, %d program-counter jumps, %d pairs; medians\n", lines, kPcJumps, pairs);
    std::printf("%-26s %14s %14s %8s\n", "step", "CDisassemblyWnd", "plain area", "ratio");
    // Prints each side's own median and the median of the per-pair ratios, which can differ from
    // the ratio of the two medians; returns the ratios so the total can show their spread.
    const auto row = [&](const char* name, const std::function<double(const Times&)>& figure) {
        std::vector<double> a, b;
        quenlor::bench::PairedRatio ratio;
        for (size_t i = 0; i < ours.size(); ++i) {
            a.push_back(figure(ours[i]));
            b.push_back(figure(anchor[i]));
            ratio.add(a.back(), b.back());
        }
        std::printf("%-26s %14.2f %14.2f %8.2f\n", name, quenlor::bench::median(a), quenlor::bench::median(b),
                    ratio.median());
        return ratio;
    };
    row("InsertLine ms", [](const Times& t) { return t.insert; });
    row("paint top ms", [](const Times& t) { return t.paintTop; });
    row("paint middle ms", [](const Times& t) { return t.paintMiddle; });
    row("paint end ms", [](const Times& t) { return t.paintEnd; });
    row("Page Down to the end ms", [](const Times& t) { return t.pageDown; });
    row("UpdatePC jumps ms", [](const Times& t) { return t.pcJumps; });
    row("SearchText miss ms", [](const Times& t) { return t.search; });
    // The total is summed within each run before pairing, so its ratio is not built from the step
    // ratios.
    const quenlor::bench::PairedRatio total = row("total ms", [](const Times& t) { return t.total(); });
    std::printf("ratio (CDisassemblyWnd / plain area, total time): %s\n", total.text().c_str());
    return 0;
}
