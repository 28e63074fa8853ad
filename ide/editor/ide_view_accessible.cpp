/*
 * Exposes a QsciScintilla view to assistive technology as editable text, converting between the
 * accessibility API's character offsets and the editor's byte positions. The constructor asks the
 * editor to keep a per-line UTF-32 character index, so offsetOf and positionOf each work from one
 * line's start rather than from the top of the text. Every text, selection, cursor and edit method
 * goes through that pair. install registers the factory once per process, and the factory builds
 * this object only when asked for the CIDEView class by name. Only selection index 0 is ever
 * reported or changed.
 */
#include "ide/editor/ide_view_accessible.h"

#include <Qsci/qsciscintilla.h>

#include <algorithm>

#include "ide/editor/ide_view.h"

namespace quenlor::ide {

namespace {

// Returns null for non-widgets and for any other class name, which leaves those objects to the
// other installed factories.
QAccessibleInterface* ideViewFactory(const QString& className, QObject* object) {
    // Asked for the most derived class first, so the kit's factory, which
    // answers for its base class, is never reached for a source view.
    if (object && object->isWidgetType() && className == QLatin1String(CIDEView::staticMetaObject.className()))
        return new IdeViewAccessible(static_cast<QsciScintilla*>(object));
    return nullptr;
}

}  // namespace

IdeViewAccessible::IdeViewAccessible(QsciScintilla* view) : QAccessibleWidget(view, QAccessible::EditableText) {
    // Asks the editor to maintain, per line, the count of UTF-32 characters before it;
    // SCI_INDEXPOSITIONFROMLINE and SCI_LINEFROMINDEXPOSITION in offsetOf and positionOf read this
    // index.
    send(QsciScintillaBase::SCI_ALLOCATELINECHARACTERINDEX, QsciScintillaBase::SC_LINECHARACTERINDEX_UTF32);
}

// The index stays with the document: the view may be going when this goes.
IdeViewAccessible::~IdeViewAccessible() = default;

void IdeViewAccessible::install() {
    // The static local runs the lambda once, so repeated install calls never register the factory
    // twice.
    static const bool installed = [] {
        QAccessible::installFactory(ideViewFactory);
        return true;
    }();
    (void)installed;
}

QsciScintilla* IdeViewAccessible::view() const { return static_cast<QsciScintilla*>(widget()); }

long IdeViewAccessible::send(unsigned msg, unsigned long w, long l) const { return view()->SendScintilla(msg, w, l); }

int IdeViewAccessible::offsetOf(long position) const {
    const long line = send(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
    const long start = send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long before = send(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line),
                             QsciScintillaBase::SC_LINECHARACTERINDEX_UTF32);
    return static_cast<int>(before +
                            send(QsciScintillaBase::SCI_COUNTCHARACTERS, static_cast<unsigned long>(start), position));
}

// Zero or negative offsets map to byte 0. Otherwise it finds the line holding the offset and steps
// forward offset - before characters from that line's start; in the example of offsetOf, offset 21
// has before 18, start 20, and three characters lead to byte 24.
long IdeViewAccessible::positionOf(int offset) const {
    if (offset <= 0) return 0;
    const long length = send(QsciScintillaBase::SCI_GETLENGTH);
    const long line = send(QsciScintillaBase::SCI_LINEFROMINDEXPOSITION, static_cast<unsigned long>(offset),
                           QsciScintillaBase::SC_LINECHARACTERINDEX_UTF32);
    const long before = send(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line),
                             QsciScintillaBase::SC_LINECHARACTERINDEX_UTF32);
    const long start = send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    if (offset == before) return start;
    // The editor answers 0 for a count that runs past the end.
    const long position = send(QsciScintillaBase::SCI_POSITIONRELATIVE, static_cast<unsigned long>(start), offset - before);
    // A genuine answer lies at least one character past the line start, so 0 can only mean the
    // count overran; such offsets are clamped to the document length.
    return position > 0 ? position : length;
}

// Casting this to each interface type yields the correctly adjusted pointer for that base under
// multiple inheritance.
void* IdeViewAccessible::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (t == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
}

QString IdeViewAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Value) return view()->text();
    return QAccessibleWidget::text(t);
}

// Both outputs are zeroed first, so an empty selection or any index other than 0 reports 0..0.
void IdeViewAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || send(QsciScintillaBase::SCI_GETSELECTIONEMPTY)) return;
    *startOffset = offsetOf(send(QsciScintillaBase::SCI_GETSELECTIONSTART));
    *endOffset = offsetOf(send(QsciScintillaBase::SCI_GETSELECTIONEND));
}

// The editor's selection is reported as at most one selection.
int IdeViewAccessible::selectionCount() const { return send(QsciScintillaBase::SCI_GETSELECTIONEMPTY) ? 0 : 1; }

void IdeViewAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

// Collapses the selection onto the caret, which keeps its place.
void IdeViewAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0)
        send(QsciScintillaBase::SCI_SETEMPTYSELECTION,
             static_cast<unsigned long>(send(QsciScintillaBase::SCI_GETCURRENTPOS)));
}

void IdeViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex == 0)
        send(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(positionOf(startOffset)), positionOf(endOffset));
}

int IdeViewAccessible::cursorPosition() const { return offsetOf(send(QsciScintillaBase::SCI_GETCURRENTPOS)); }

void IdeViewAccessible::setCursorPosition(int position) {
    send(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(positionOf(position)));
}

// Empty or reversed ranges give an empty string. The buffer has one extra byte for the terminating
// NUL that SCI_GETTEXTRANGE writes, and it is trimmed off before UTF-8 decoding.
QString IdeViewAccessible::text(int startOffset, int endOffset) const {
    const long from = positionOf(startOffset), to = positionOf(endOffset);
    if (to <= from) return {};
    QByteArray bytes(static_cast<qsizetype>(to - from) + 1, '\0');
    view()->SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, from, to, bytes.data());
    bytes.resize(static_cast<qsizetype>(to - from));
    return QString::fromUtf8(bytes);
}

// The character offset of the end of the text, found through the last line's index entry.
int IdeViewAccessible::characterCount() const { return offsetOf(send(QsciScintillaBase::SCI_GETLENGTH)); }

// Width runs to the next character's x and is at least 1, which covers a zero-width result at the
// end of the text. Height is the text height of the character's line. The viewport point is mapped
// to global coordinates.
QRect IdeViewAccessible::characterRect(int offset) const {
    const long position = positionOf(offset);
    const long x = send(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, position);
    const long y = send(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, position);
    const long next = send(QsciScintillaBase::SCI_POSITIONAFTER, static_cast<unsigned long>(position));
    const long width = std::max(1l, send(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, next) - x);
    const long line = send(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
    const long height = send(QsciScintillaBase::SCI_TEXTHEIGHT, static_cast<unsigned long>(line));
    const QPoint topLeft = view()->viewport()->mapToGlobal(QPoint(static_cast<int>(x), static_cast<int>(y)));
    return QRect(topLeft, QSize(static_cast<int>(width), static_cast<int>(height)));
}

// The point arrives in global coordinates; SCI_POSITIONFROMPOINTCLOSE answers -1 away from the
// text, which is passed on as -1.
int IdeViewAccessible::offsetAtPoint(const QPoint& point) const {
    const QPoint local = view()->viewport()->mapFromGlobal(point);
    const long position = send(QsciScintillaBase::SCI_POSITIONFROMPOINTCLOSE, static_cast<unsigned long>(local.x()),
                               static_cast<long>(local.y()));
    return position < 0 ? -1 : offsetOf(position);
}

void IdeViewAccessible::scrollToSubstring(int startIndex, int endIndex) {
    // SCI_SCROLLRANGE takes the secondary end first and the primary end second; passing start as
    // primary favours keeping the start visible.
    send(QsciScintillaBase::SCI_SCROLLRANGE, static_cast<unsigned long>(positionOf(endIndex)), positionOf(startIndex));
}

QString IdeViewAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    // No attributes: one run over the whole text.
    (void)offset;
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

void IdeViewAccessible::deleteText(int startOffset, int endOffset) {
    const long from = positionOf(startOffset), to = positionOf(endOffset);
    // Deletes by byte length; an empty or reversed range leaves the text alone.
    if (to > from) send(QsciScintillaBase::SCI_DELETERANGE, static_cast<unsigned long>(from), to - from);
}

void IdeViewAccessible::insertText(int offset, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // The UTF-8 bytes are passed through QByteArray's constData, which is NUL-terminated.
    view()->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, static_cast<unsigned long>(positionOf(offset)),
                          bytes.constData());
}

void IdeViewAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
    // Wraps both steps in one undo action so a single undo restores the text. startOffset still
    // names the same spot after the deletion, so the insert goes where the deleted text began.
    send(QsciScintillaBase::SCI_BEGINUNDOACTION);
    deleteText(startOffset, endOffset);
    insertText(startOffset, text);
    send(QsciScintillaBase::SCI_ENDUNDOACTION);
}

}  // namespace quenlor::ide
