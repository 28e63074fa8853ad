// Opens a generated C file of 200,000 lines (or the count given) in the IDE's
// editor and in a plain editor with the kit's C++ lexer, and reports for each
// the time to the first paint and to a full colouring of the file, and last
// the ratios of ours to the kit's.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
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

double median(std::vector<Timing> v, double Timing::*field) {
    std::sort(v.begin(), v.end(), [&](const Timing& a, const Timing& b) { return a.*field < b.*field; });
    const size_t n = v.size();
    return n % 2 ? v[n / 2].*field : (v[n / 2 - 1].*field + v[n / 2].*field) / 2;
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

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 5 && std::strcmp(argv[1], "--one") == 0) return measureOne(argv[2], argv[3], argv[4]);
    const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;

    quenlor::ScopedTempDir dir("editor-bench");
    const std::string path = dir.path() + "/big.c";
    if (!quenlor::writeFileAtomically(path, makeSource(lines))) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }

    // Every measurement in a fresh process: neither editor may reuse the
    // memory the other took from the system. The two alternate, so a change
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
    for (int r = 0; r < runs; ++r) {
        own.push_back(runOne("ours", styledOwn));
        kit.push_back(runOne("kit", styledKit));
    }
    const double ownPaint = median(own, &Timing::firstPaintMs), ownFull = median(own, &Timing::fullColourMs);
    const double kitPaint = median(kit, &Timing::firstPaintMs), kitFull = median(kit, &Timing::fullColourMs);

    std::printf("%d lines, median of %d runs each, each in a fresh process\n", lines, runs);
    std::printf("%-28s %16s %18s %12s\n", "editor", "first paint ms", "full colouring ms", "styled bytes");
    std::printf("%-28s %16.1f %18.1f %12ld\n", "TZ-IDE parser (ide_editor)", ownPaint, ownFull, styledOwn);
    std::printf("%-28s %16.1f %18.1f %12ld\n", "kit C++ lexer (QsciLexerCPP)", kitPaint, kitFull, styledKit);
    std::printf("first paint ratio (ours / kit) %.2f\n", ownPaint / kitPaint);
    std::printf("full colouring ratio (ours / kit) %.2f\n", ownFull / kitFull);
    return 0;
}
