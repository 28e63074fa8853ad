// Opens a generated C file of 200,000 lines (or the count given) in the IDE's
// editor and in a plain editor with the kit's C++ lexer, and reports for each
// the time to the first paint and to a full colouring of the file; then types
// and pages at the top, the middle and the end of files of 100,000 and
// 1,000,000 lines in ours and in the kit's editor without colouring. Each
// ratio of ours to the kit's comes from pairs (ours and the kit's started one
// after the other, each in a fresh process) as the median of the pairs'
// ratios, with their spread. The kit's editor slows down with the caret's
// depth by itself, so the fair typing figures, printed last, are at the top
// of the file against the kit's, and ours at the end against ours at the top.
//   ide_editor_bench [lines] [runs]      opening, then typing and paging
//   ide_editor_bench --typing-only [runs]
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QProcess>
#include <Qsci/qscilexercpp.h>
#include <Qsci/qsciscintilla.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/paired_ratio.h"
#include "ide/editor/ide_doc.h"
#include "ide/editor/ide_view.h"
#include "platform/file_io.h"
#include "platform/profile_store.h"
#include "platform/temp_files.h"

namespace {

std::string makeSource(int lines) {
    static const char* const pattern[] = {
        "/* block comment opening",
        "   still inside the comment */",
        "#define REG_%d 0x%04X",
        "static unsigned char buffer_%d[16]; // line comment",
        "int function_%d(int a, char b)",
        "{",
        "    if (a > %d && b != 'x') return a * 0b00001111 + 0FFh;",
        "    for (int i = 0; i < 10; ++i) { volatile long v = i; }",
        "    asm(\"nop\"); CALL(%d);",
        "}",
    };
    std::string out;
    out.reserve(static_cast<size_t>(lines) * 48);
    char buf[160];
    for (int i = 0; i < lines; ++i) {
        std::snprintf(buf, sizeof buf, pattern[i % 10], i, i & 0xFFFF);
        out += buf;
        out += "\r\n";
    }
    return out;
}

class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) painted = true;
        return false;
    }
};

struct Timing {
    double firstPaintMs = 0;
    double fullColourMs = 0;
};

Timing measure(QsciScintilla& editor, const std::function<void()>& load, QElapsedTimer& clock) {
    Timing t;
    PaintWatch watch;
    editor.viewport()->installEventFilter(&watch);
    load();
    editor.resize(1000, 800);
    editor.show();
    while (!watch.painted) QApplication::processEvents(QEventLoop::AllEvents, 10);
    t.firstPaintMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0ul, -1l);
    t.fullColourMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    editor.viewport()->removeEventFilter(&watch);
    return t;
}

double median(const std::vector<Timing>& v, double Timing::*field) {
    std::vector<double> x;
    for (const Timing& t : v) x.push_back(t.*field);
    return quenlor::bench::median(x);
}

// One measurement in this process: "ours" or "kit" on the file at `path`,
// printed as "<first paint ms> <full colouring ms> <styled bytes>".
int measureOne(const std::string& which, const std::string& path, const std::string& profileDir) {
    quenlor::ProfileStore profile(quenlor::kCompanyKey, "ide_editor_bench", profileDir);
    // Fonts, the backing store and the file cache are set up once per process;
    // neither measured editor should pay for them.
    {
        QsciScintilla warm;
        warm.setText(QStringLiteral("int warm;"));
        warm.show();
        QApplication::processEvents();
        (void)quenlor::readFile(path);
    }
    QElapsedTimer clock;
    clock.start();
    Timing t;
    long styled = 0;
    if (which == "ours") {
        quenlor::ide::CIDEDoc doc(nullptr);
        std::unique_ptr<quenlor::ide::CIDEView> view;
        t = measure(
            *[&] {
                if (!doc.OnOpenDocument(path)) std::exit(1);
                view = std::make_unique<quenlor::ide::CIDEView>(doc, profile);
                return view.get();
            }(),
            [] {}, clock);
        styled = view->SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED);
    } else {
        QsciScintilla plain;
        QsciLexerCPP cpp;
        t = measure(
            plain,
            [&] {
                const auto bytes = quenlor::readFile(path);
                if (!bytes) std::exit(1);
                plain.setUtf8(true);
                plain.setLexer(&cpp);
                plain.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<uintptr_t>(bytes->size()),
                                    bytes->data());
            },
            clock);
        styled = plain.SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED);
    }
    std::printf("%.3f %.3f %ld\n", t.firstPaintMs, t.fullColourMs, styled);
    return 0;
}


// Typing and paging: at each place, the median time of one key from its
// press to the repainted view. A place is a line; the cursor goes to its end.
constexpr int kPlaces = 3;
const char* const kPlaceNames[kPlaces] = {"top", "middle", "end"};

using quenlor::bench::PairedRatio;
const auto medianOf = quenlor::bench::median;

double timeKeys(QsciScintilla& editor, int key, const QString& text, int count) {
    std::vector<double> each;
    QElapsedTimer clock;
    for (int i = 0; i < count; ++i) {
        clock.start();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(&editor, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(&editor, &release);
        QApplication::processEvents();
        editor.viewport()->repaint();
        each.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    return medianOf(each);
}

// Prints "<type top> <type middle> <type end> <page top> <page middle> <page end>" in ms, for
// "ours" or for "kit", the kit's editor without colouring.
int measureTyping(const std::string& which, const std::string& path, const std::string& profileDir) {
    quenlor::ProfileStore profile(quenlor::kCompanyKey, "ide_editor_bench", profileDir);
    quenlor::ide::CIDEDoc doc(nullptr);
    std::unique_ptr<quenlor::ide::CIDEView> view;
    std::unique_ptr<QsciScintilla> plain;
    QsciScintilla* editor = nullptr;
    if (which == "ours") {
        if (!doc.OnOpenDocument(path)) return 1;
        view = std::make_unique<quenlor::ide::CIDEView>(doc, profile);
        editor = view.get();
    } else {
        const auto bytes = quenlor::readFile(path);
        if (!bytes) return 1;
        plain = std::make_unique<QsciScintilla>();
        plain->setUtf8(true);
        plain->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<uintptr_t>(bytes->size()), bytes->data());
        editor = plain.get();
    }
    editor->resize(1000, 800);
    editor->show();
    editor->setFocus();
    QApplication::processEvents();
    const int lines = editor->lines();
    const int pageLines = std::max(1, static_cast<int>(editor->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN)));
    const int typeAt[kPlaces] = {20, lines / 2, lines - 1};
    // Paging ends where it starts from at the end: 20 pages before the last.
    const int pageFrom[kPlaces] = {0, lines / 2, std::max(0, lines - 21 * pageLines)};
    double type[kPlaces], page[kPlaces];
    for (int p = 0; p < kPlaces; ++p) {
        editor->setCursorPosition(typeAt[p], editor->lineLength(typeAt[p]));
        editor->ensureCursorVisible();
        editor->viewport()->repaint();
        timeKeys(*editor, Qt::Key_X, QStringLiteral("x"), 5);
        type[p] = timeKeys(*editor, Qt::Key_X, QStringLiteral("x"), 40);
        editor->setCursorPosition(pageFrom[p], 0);
        editor->setFirstVisibleLine(pageFrom[p]);
        editor->viewport()->repaint();
        page[p] = timeKeys(*editor, Qt::Key_PageDown, QString(), 20);
    }
    std::printf("%.3f %.3f %.3f %.3f %.3f %.3f\n", type[0], type[1], type[2], page[0], page[1], page[2]);
    return 0;
}

struct TypingTimes {
    double type[kPlaces];
    double page[kPlaces];
};

// The fair figures of one file, printed last.
struct TypingHeadline {
    int lines = 0;
    PairedRatio typeTop, pageTop;  // ours / the kit's without colouring, at the top
    PairedRatio ownTypeDepth, ownPageDepth;  // ours at the end / ours at the top
};

std::vector<TypingHeadline> benchTyping(const std::string& dirPath, int runs) {
    std::vector<TypingHeadline> headlines;
    for (const int lines : {100000, 1000000}) {
        const std::string path = dirPath + "/typing-" + std::to_string(lines) + ".c";
        if (!quenlor::writeFileAtomically(path, makeSource(lines))) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            std::exit(1);
        }
        const auto runOne = [&](const char* which) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {"--typing", which, QString::fromStdString(path), QString::fromStdString(dirPath)});
            TypingTimes t{};
            if (!child.waitForFinished(600000) || child.exitCode() != 0 ||
                std::sscanf(child.readAllStandardOutput().constData(), "%lf %lf %lf %lf %lf %lf", &t.type[0],
                            &t.type[1], &t.type[2], &t.page[0], &t.page[1], &t.page[2]) != 6) {
                std::fprintf(stderr, "the %s typing measurement failed\n", which);
                std::exit(1);
            }
            return t;
        };
        std::vector<TypingTimes> own, kit;
        TypingHeadline headline;
        headline.lines = lines;
        PairedRatio typeAt[kPlaces], pageAt[kPlaces], kitTypeDepth, kitPageDepth;
        for (int r = 0; r < runs; ++r) {
            quenlor::bench::runPair(
                r, [&] { own.push_back(runOne("ours")); }, [&] { kit.push_back(runOne("kit")); });
            const TypingTimes& o = own.back();
            const TypingTimes& k = kit.back();
            for (int p = 0; p < kPlaces; ++p) {
                typeAt[p].add(o.type[p], k.type[p]);
                pageAt[p].add(o.page[p], k.page[p]);
            }
            headline.ownTypeDepth.add(o.type[2], o.type[0]);
            headline.ownPageDepth.add(o.page[2], o.page[0]);
            kitTypeDepth.add(k.type[2], k.type[0]);
            kitPageDepth.add(k.page[2], k.page[0]);
        }
        headline.typeTop = typeAt[0];
        headline.pageTop = pageAt[0];
        const auto med = [](const std::vector<TypingTimes>& v, bool typing, int place) {
            std::vector<double> x;
            for (const TypingTimes& t : v) x.push_back(typing ? t.type[place] : t.page[place]);
            return medianOf(x);
        };
        std::printf("\n%d lines, one key from press to repaint, median ms of %d runs each in a fresh process; the kit's\n"
                    "editor without colouring\n",
                    lines, runs);
        std::printf("%-8s %12s %12s %12s %12s\n", "place", "type ours", "type kit", "page ours", "page kit");
        for (int p = 0; p < kPlaces; ++p)
            std::printf("%-8s %12.2f %12.2f %12.2f %12.2f\n", kPlaceNames[p], med(own, true, p), med(kit, true, p),
                        med(own, false, p), med(kit, false, p));
        std::printf("%d lines, the kit's own slowdown, its end / its top: typing %s, paging %s\n", lines,
                    kitTypeDepth.text().c_str(), kitPageDepth.text().c_str());
        // Below the top the kit's slowdown is in the ratio: shown, not a headline.
        for (int p = 1; p < kPlaces; ++p)
            std::printf("%d lines, %s, ours / kit: typing %s, paging %s\n", lines, kPlaceNames[p],
                        typeAt[p].text().c_str(), pageAt[p].text().c_str());
        headlines.push_back(headline);
    }
    return headlines;
}

void printHeadlines(const std::vector<TypingHeadline>& headlines) {
    std::printf("\ntyping and paging, the fair figures: at the top of the file, ours / the kit's editor without\n"
                "colouring; ours at the end / ours at the top\n");
    for (const TypingHeadline& h : headlines) {
        std::printf("%d lines, at the top, ours / kit: typing %s, paging %s\n", h.lines, h.typeTop.text().c_str(),
                    h.pageTop.text().c_str());
        std::printf("%d lines, ours, end / top: typing %s, paging %s\n", h.lines, h.ownTypeDepth.text().c_str(),
                    h.ownPageDepth.text().c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "--one") == 0) return measureOne(argv[2], argv[3], argv[4]);
    if (argc == 5 && std::strcmp(argv[1], "--typing") == 0) return measureTyping(argv[2], argv[3], argv[4]);
    if (argc >= 2 && std::strcmp(argv[1], "--typing-only") == 0) {
        quenlor::ScopedTempDir dir("editor-bench");
        printHeadlines(benchTyping(dir.path(), argc > 2 ? std::max(1, std::atoi(argv[2])) : 5));
        return 0;
    }
    const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;

    quenlor::ScopedTempDir dir("editor-bench");
    const std::string path = dir.path() + "/big.c";
    if (!quenlor::writeFileAtomically(path, makeSource(lines))) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }

    // Every measurement in a fresh process: neither editor may reuse the
    // memory the other took from the system. They run in pairs, so a change
    // of machine load hits both alike.
    const auto runOne = [&](const char* which, long& styled) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {"--one", which, QString::fromStdString(path), QString::fromStdString(dir.path())});
        Timing t;
        if (!child.waitForFinished(120000) || child.exitCode() != 0 ||
            std::sscanf(child.readAllStandardOutput().constData(), "%lf %lf %ld", &t.firstPaintMs, &t.fullColourMs,
                        &styled) != 3) {
            std::fprintf(stderr, "the %s measurement failed\n", which);
            std::exit(1);
        }
        return t;
    };
    std::vector<Timing> own, kit;
    long styledOwn = 0, styledKit = 0;
    PairedRatio paintRatio, fullRatio;
    for (int r = 0; r < runs; ++r) {
        quenlor::bench::runPair(
            r, [&] { own.push_back(runOne("ours", styledOwn)); }, [&] { kit.push_back(runOne("kit", styledKit)); });
        paintRatio.add(own.back().firstPaintMs, kit.back().firstPaintMs);
        fullRatio.add(own.back().fullColourMs, kit.back().fullColourMs);
    }
    const double ownPaint = median(own, &Timing::firstPaintMs), ownFull = median(own, &Timing::fullColourMs);
    const double kitPaint = median(kit, &Timing::firstPaintMs), kitFull = median(kit, &Timing::fullColourMs);

    std::printf("%d lines, median of %d runs each, each in a fresh process\n", lines, runs);
    std::printf("%-28s %16s %18s %12s\n", "editor", "first paint ms", "full colouring ms", "styled bytes");
    std::printf("%-28s %16.1f %18.1f %12ld\n", "TZ-IDE parser (ide_editor)", ownPaint, ownFull, styledOwn);
    std::printf("%-28s %16.1f %18.1f %12ld\n", "kit C++ lexer (QsciLexerCPP)", kitPaint, kitFull, styledKit);
    std::printf("first paint ratio (ours / kit) %s\n", paintRatio.text().c_str());
    std::printf("full colouring ratio (ours / kit) %s\n", fullRatio.text().c_str());
    printHeadlines(benchTyping(dir.path(), std::min(runs, 5)));
    return 0;
}
