// Opens a generated C file of 200,000 lines (or the count given) in the IDE's
// editor and in a plain editor with the kit's C++ lexer, and reports for each
// the time to the first paint and to a full colouring of the file, and last
// the ratios of ours to the kit's.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <Qsci/qscilexercpp.h>
#include <Qsci/qsciscintilla.h>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "ide/shell/ide_doc.h"
#include "ide/shell/ide_view.h"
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

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200000;

    quenlor::ScopedTempDir dir("editor-bench");
    const std::string path = dir.path() + "/big.c";
    if (!quenlor::writeFileAtomically(path, makeSource(lines))) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    quenlor::ProfileStore profile(quenlor::kCompanyKey, "ide_editor_bench", dir.path());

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
    quenlor::ide::CIDEDoc doc(nullptr);
    std::unique_ptr<quenlor::ide::CIDEView> ours;
    const Timing own = measure(
        *[&] {
            if (!doc.OnOpenDocument(path)) std::exit(1);
            ours = std::make_unique<quenlor::ide::CIDEView>(doc, profile);
            return ours.get();
        }(),
        [] {}, clock);
    const long styledOwn = ours->SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED);
    ours.reset();

    clock.restart();
    QsciScintilla plain;
    QsciLexerCPP cpp;
    const Timing kit = measure(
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
    const long styledKit = plain.SendScintilla(QsciScintillaBase::SCI_GETENDSTYLED);

    std::printf("%d lines\n", lines);
    std::printf("%-28s %16s %18s %12s\n", "editor", "first paint ms", "full colouring ms", "styled bytes");
    std::printf("%-28s %16.1f %18.1f %12ld\n", "TZ-IDE parser (ide_editor)", own.firstPaintMs, own.fullColourMs,
                styledOwn);
    std::printf("%-28s %16.1f %18.1f %12ld\n", "kit C++ lexer (QsciLexerCPP)", kit.firstPaintMs, kit.fullColourMs,
                styledKit);
    std::printf("first paint ratio (ours / kit) %.2f\n", own.firstPaintMs / kit.firstPaintMs);
    std::printf("full colouring ratio (ours / kit) %.2f\n", own.fullColourMs / kit.fullColourMs);
    return 0;
}
