/*
 * Colours the editor's text for QScintilla by running the syntax parser line by line. Colours come
 * from a set of system colours, one per style index, and the background colour is the paper of
 * every style. styleText widens the range it is asked for to whole lines. It starts each line from
 * the parser state saved in the previous line's Scintilla line state, then writes all the styles
 * back in one call.
 */
#include "ide/editor/ide_lexer.h"

#include <Qsci/qsciscintilla.h>

#include "platform/qt/colorref.h"

namespace quenlor::ide {

IdeLexer::IdeLexer(QObject* parent) : QsciLexerCustom(parent) {}

void IdeLexer::setSystemColors(const SystemColors& colors) {
    colors_ = colors;
    // Every style index is reset, so a new set of system colours recolours all of them.
    for (int style = 0; style < kColorIndexCount; ++style) {
        setColor(defaultColor(style), style);
        setPaper(defaultPaper(style), style);
    }
}

QString IdeLexer::description(int style) const {
    static const char* const names[kColorIndexCount] = {
        "Background", "Background beyond", "Text", "Margin", "Selection", "Selected text", "C keyword", "Comment",
        "Number", "Function name", "Unused", "Instruction", "Directive", "Quote mark", "# mark",
    };
    // Styles out of range get an empty description.
    return style >= 0 && style < kColorIndexCount ? QString::fromLatin1(names[style]) : QString();
}

QColor IdeLexer::defaultColor(int style) const {
    return quenlor::colorFromColorRef(colorRefForIndex(style, colors_));
}

QColor IdeLexer::defaultPaper(int) const {
    return quenlor::colorFromColorRef(colorRefForIndex(kColorBackground, colors_));
}

// True for every style, so the paper colour runs to the right edge of each line.
bool IdeLexer::defaultEolFill(int) const { return true; }

void IdeLexer::styleText(int start, int end) {
    QsciScintilla* e = editor();
    if (!e || end <= start) return;
    const ParserSettings settings = settingsSource_ ? settingsSource_() : ParserSettings{};
    const long firstLine = e->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(start));
    const long lastLine = e->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(end - 1));
    const long from = e->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(firstLine));
    // Asking for a line past the last one gives -1; in that case the range runs to the end of the
    // document.
    long to = e->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(lastLine + 1));
    if (to < 0 || to < from) to = e->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);

    // The extra byte holds the terminating zero that SCI_GETTEXTRANGE writes; the resize below
    // drops it.
    text_.assign(static_cast<size_t>(to - from) + 1, '\0');
    e->SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, from, to, text_.data());
    text_.resize(static_cast<size_t>(to - from));
    // Line ends are not parsed and keep the normal text style.
    styles_.assign(text_.size(), static_cast<char>(kColorNormalText));

    // Parser state carries across lines: the document's first line starts from 0, and any other
    // line from the state stored on the line before it.
    int cookie = firstLine > 0
                     ? static_cast<int>(e->SendScintilla(QsciScintillaBase::SCI_GETLINESTATE,
                                                         static_cast<unsigned long>(firstLine - 1)))
                     : 0;
    for (long line = firstLine; line <= lastLine; ++line) {
        const long lineStart =
            e->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line)) - from;
        const long lineEnd =
            e->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line)) - from;
        // Inconsistent positions stop the loop, and the rest of the range keeps normal text.
        if (lineStart < 0 || lineEnd < lineStart || lineEnd > static_cast<long>(text_.size())) break;
        const std::string_view lineText(text_.data() + lineStart, static_cast<size_t>(lineEnd - lineStart));
        blocks_.clear();
        cookie = parseLine(cookie, lineText, settings, &blocks_);
        blocksToColors(blocks_, static_cast<int>(lineText.size()), lineStyles_);
        std::copy(lineStyles_.begin(), lineStyles_.end(), styles_.begin() + lineStart);
        // Storing the state lets a later call that starts on the next line resume from it.
        e->SendScintilla(QsciScintillaBase::SCI_SETLINESTATE, static_cast<unsigned long>(line), static_cast<long>(cookie));
        ++linesStyled_;
    }
    // The whole range is styled in one write, starting at the beginning of its first line.
    e->SendScintilla(QsciScintillaBase::SCI_STARTSTYLING, static_cast<unsigned long>(from), 0l);
    e->SendScintilla(QsciScintillaBase::SCI_SETSTYLINGEX, static_cast<uintptr_t>(styles_.size()), styles_.data());
}

}  // namespace quenlor::ide
