/*
 * Adapts an off-screen QsciScintilla engine into a shared text buffer that holds per-line flag
 * words as markers. The engine reports each insertion or deletion before it happens. A deletion
 * drops the pointing marks at once. An insertion is stored in pendingInsert_ and settled later,
 * once its lines are known. Each edit also queues one event-loop call that settles any pending
 * insertion and sends linesChanged only when the line count differs from the last known one. Every
 * read or search of the flags settles first, so none sees marks left on lines whose text changed.
 */
#include "ide/editor/ide_text_buffer.h"

#include <Qsci/qsciscintilla.h>

#include "ide/editor/editor_line_flags.h"

namespace quenlor::ide {

namespace {

// Thin wrapper so each message reads as one call with defaulted parameters.
long send(const QsciScintilla& e, unsigned msg, unsigned long w = 0, long l = 0) {
    return e.SendScintilla(msg, w, l);
}

// Only the first line break decides: "a\nb\r\n" gives Lf, and a lone "\r" not followed by '\n'
// gives Cr.
LineEnd detectLineEnd(std::string_view text) {
    const size_t i = text.find_first_of("\r\n");
    if (i == std::string_view::npos) return LineEnd::CrLf;
    if (text[i] == '\n') return LineEnd::Lf;
    return i + 1 < text.size() && text[i + 1] == '\n' ? LineEnd::CrLf : LineEnd::Cr;
}

}  // namespace

// The engine is never shown; it only owns the document that views attach to and receives its
// change notices.
IdeTextBuffer::IdeTextBuffer(QObject* parent) : QObject(parent), engine_(std::make_unique<QsciScintilla>()) {
    engine_->setUtf8(true);
    engine_->setAttribute(Qt::WA_DontShowOnScreen);
    // The save point is kept per document, so every view's edits reach here.
    connect(engine_.get(), &QsciScintilla::modificationChanged, this, &IdeTextBuffer::modifiedChanged);
    // Every view's edits are reported here too, as the document is shared.
    send(*engine_, QsciScintillaBase::SCI_SETMODEVENTMASK, kModEventMask);
    // Only before-insert and before-delete notices pass the mask, so `type` carries one of those
    // two bits.
    connect(engine_.get(), &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char*, int length, int, int, int, int, int, int) {
                if (type & QsciScintillaBase::SC_MOD_BEFOREINSERT)
                    beforeInsert(position, length);
                else if (type & QsciScintillaBase::SC_MOD_BEFOREDELETE)
                    beforeDelete(position, length);
            });
}

// A position past the end maps to the last line, so `position + length` at the end of the text
// stays valid.
long IdeTextBuffer::lineAt(long position) const {
    return send(*engine_, QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
}

// Many edits inside one event-loop turn queue a single call: settleQueued_ blocks re-queueing, and
// linesDue_ records that a count check is owed.
void IdeTextBuffer::queueSettle() {
    linesDue_ = true;
    if (settleQueued_) return;
    settleQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            settleQueued_ = false;
            settle();
            if (!linesDue_) return;
            linesDue_ = false;
            const int lines = lineCount();
            // knownLines_ starts at 1, the line count of an empty document, so the first signal
            // comes only once the count really differs.
            if (lines == knownLines_) return;
            knownLines_ = lines;
            emit linesChanged();
        },
        Qt::QueuedConnection);
}

// An earlier insertion is settled before it is replaced; otherwise its marks would never be
// checked.
void IdeTextBuffer::beforeInsert(long position, long length) {
    settle();
    pendingInsert_ = Insertion{position, length};
    queueSettle();
}

// Deletion positions are still valid before the text goes, so the affected lines are found
// immediately.
void IdeTextBuffer::beforeDelete(long position, long length) {
    settle();
    // The deleted lines' marks are about to join the line the deletion
    // starts on, whose text changes.
    dropPointingMarks(lineAt(position), lineAt(position + length));
    queueSettle();
}

// Const so that const readers such as lineFlags can settle; it mutates only the mutable pending
// insertion and the markers.
void IdeTextBuffer::settle() const {
    if (pendingInsert_) {
        const Insertion done = *pendingInsert_;
        pendingInsert_.reset();
        // An insertion touches the lines it spans; text inserted up to a
        // line break ends before that line's own text, which only moved.
        const long end = done.position + done.length;
        // Example: inserting "x\n" (length 2) at position 10, where the following line starts at
        // 12, gives end 12. lineAt(12) is that following line, but its text only moved down, so
        // last steps back one line.
        long last = lineAt(end);
        if (done.length > 0 &&
            send(*engine_, QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(last)) == end)
            --last;
        dropPointingMarks(lineAt(done.position), last);
    }
}

// Walks only the lines that hold a set mark, using MARKERNEXT from `first`, and stops at -1 or
// past `last`.
void IdeTextBuffer::dropPointingMarks(long first, long last) const {
    const long mask = static_cast<long>(markerMaskForFlags(kLineFlagSetMarks));
    for (long line = send(*engine_, QsciScintillaBase::SCI_MARKERNEXT, static_cast<unsigned long>(first), mask);
         line >= 0 && line <= last;
         line = send(*engine_, QsciScintillaBase::SCI_MARKERNEXT, static_cast<unsigned long>(line + 1), mask)) {
        const uint32_t flags = flagsForMarkerMask(
            static_cast<uint32_t>(send(*engine_, QsciScintillaBase::SCI_MARKERGET, static_cast<unsigned long>(line))));
        // Clears only the set-mark bits and keeps the rest of the line's flags.
        const_cast<IdeTextBuffer*>(this)->storeFlags(static_cast<int>(line), flags & ~kLineFlagSetMarks);
    }
}

IdeTextBuffer::~IdeTextBuffer() = default;

QsciDocument IdeTextBuffer::document() const { return engine_->document(); }

// Read-only is lifted for the load and restored afterwards, so a read-only buffer can still be
// refilled.
void IdeTextBuffer::setText(std::string_view utf8) {
    lineEnd_ = detectLineEnd(utf8);
    const bool readOnly = engine_->isReadOnly();
    engine_->setReadOnly(false);
    send(*engine_, QsciScintillaBase::SCI_CLEARALL);
    // Wparam -1 deletes markers of every number, so no old flag survives a reload.
    send(*engine_, QsciScintillaBase::SCI_MARKERDELETEALL, static_cast<unsigned long>(-1));
    // Loading is no edit to undo. Appending takes a length, so NUL bytes survive.
    send(*engine_, QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0);
    engine_->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<uintptr_t>(utf8.size()), utf8.data());
    send(*engine_, QsciScintillaBase::SCI_SETUNDOCOLLECTION, 1);
    // New line breaks typed into the buffer use the same end as the loaded text.
    send(*engine_, QsciScintillaBase::SCI_SETEOLMODE,
         lineEnd_ == LineEnd::CrLf ? QsciScintillaBase::SC_EOL_CRLF
         : lineEnd_ == LineEnd::Lf ? QsciScintillaBase::SC_EOL_LF
                                   : QsciScintillaBase::SC_EOL_CR);
    // Undo collection was off for the load, but the history from before it is dropped here too.
    send(*engine_, QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    engine_->setReadOnly(readOnly);
    markSaved();
}

std::string IdeTextBuffer::text() const {
    const long length = send(*engine_, QsciScintillaBase::SCI_GETLENGTH);
    // The character pointer gives contiguous text, copied by length so NUL bytes are kept.
    const char* p = static_cast<const char*>(engine_->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    return p ? std::string(p, static_cast<size_t>(length)) : std::string();
}

int IdeTextBuffer::lineCount() const { return static_cast<int>(send(*engine_, QsciScintillaBase::SCI_GETLINECOUNT)); }

std::string IdeTextBuffer::lineText(int line) const {
    if (line < 0 || line >= lineCount()) return {};
    const long start = send(*engine_, QsciScintillaBase::SCI_POSITIONFROMLINE, line);
    const long end = send(*engine_, QsciScintillaBase::SCI_GETLINEENDPOSITION, line);
    // One extra byte for the terminating NUL that GETTEXTRANGE writes; it is cut off by the
    // resize.
    std::string out(static_cast<size_t>(end - start) + 1, '\0');
    engine_->SendScintilla(QsciScintillaBase::SCI_GETTEXTRANGE, start, end, out.data());
    out.resize(static_cast<size_t>(end - start));
    return out;
}

bool IdeTextBuffer::isModified() const { return send(*engine_, QsciScintillaBase::SCI_GETMODIFY) != 0; }

void IdeTextBuffer::markSaved() { send(*engine_, QsciScintillaBase::SCI_SETSAVEPOINT); }

void IdeTextBuffer::setReadOnly(bool readOnly) { engine_->setReadOnly(readOnly); }

bool IdeTextBuffer::isReadOnly() const { return engine_->isReadOnly(); }

uint32_t IdeTextBuffer::lineFlags(int line) const {
    settle();
    if (line < 0 || line >= lineCount()) return 0;
    return flagsForMarkerMask(static_cast<uint32_t>(send(*engine_, QsciScintillaBase::SCI_MARKERGET, line)));
}

void IdeTextBuffer::storeFlags(int line, uint32_t flags) {
    // Compares the wanted marker mask with the present one bit by bit, so only differing markers
    // are added or removed.
    const uint32_t have = static_cast<uint32_t>(send(*engine_, QsciScintillaBase::SCI_MARKERGET, line));
    const uint32_t want = markerMaskForFlags(flags);
    for (int m = 0; m < 32; ++m) {
        const uint32_t bit = 1u << m;
        if ((want & bit) && !(have & bit)) send(*engine_, QsciScintillaBase::SCI_MARKERADD, line, m);
        // Joined lines can carry a marker twice; remove every copy.
        if (!(want & bit))
            while (send(*engine_, QsciScintillaBase::SCI_MARKERGET, line) & bit)
                send(*engine_, QsciScintillaBase::SCI_MARKERDELETE, line, m);
    }
}

int IdeTextBuffer::findLineWithFlag(uint32_t flag, int from) const {
    settle();
    const int marker = markerForFlag(flag);
    if (marker < 0) return -1;
    // A negative `from` is treated as 0; MARKERNEXT returns -1 when no later line holds the
    // marker.
    return static_cast<int>(send(*engine_, QsciScintillaBase::SCI_MARKERNEXT, std::max(from, 0), 1l << marker));
}

bool IdeTextBuffer::setLineFlag(int line, uint32_t flag, bool set, bool removeFromOtherLine) {
    // Rejects out-of-range lines and any flag that is not exactly one bit.
    if (line < 0 || line >= lineCount() || !isSingleFlag(flag)) return false;
    const uint32_t old = lineFlags(line);
    const uint32_t updated = applyLineFlag(old, flag, set);
    if (updated == old) return false;
    // The other line is looked up before this line is stored, so this line itself is not found and
    // cleared.
    if (removeFromOtherLine && set) {
        const int other = findLineWithFlag(flag);
        if (other >= 0) storeFlags(other, lineFlags(other) & ~flag);
    }
    storeFlags(line, updated);
    return true;
}

void IdeTextBuffer::clearLineFlagEverywhere(uint32_t flag) {
    // Each search restarts after the cleared line; removeFromOtherLine has no effect when
    // clearing.
    for (int line = findLineWithFlag(flag); line >= 0; line = findLineWithFlag(flag, line + 1))
        setLineFlag(line, flag, false, true);
}

bool IdeTextBuffer::markLine(int line, uint32_t flag, bool set, bool removeFromOtherLine) {
    // Set marks and flags the line lacks take `set` as given. A flag the line already holds is
    // cleared, so a second mark toggles it off.
    if ((flag & kLineFlagSetMarks) || !(lineFlags(line) & flag)) {
        setLineFlag(line, flag, set, removeFromOtherLine);
        return set;
    }
    setLineFlag(line, flag, false, removeFromOtherLine);
    return false;
}

}  // namespace quenlor::ide
