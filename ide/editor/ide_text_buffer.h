#pragma once
// The document's text buffer: our own thin adapter over the editor kit. The
// text and the per-line flag words live in one shared editor document that
// every view of the file displays; flags ride on editor markers so they move
// with the lines as the user edits.
#include <QObject>
#include <Qsci/qscidocument.h>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QsciScintilla;

namespace quenlor::ide {

enum class LineEnd { CrLf, Lf, Cr };

class IdeTextBuffer : public QObject {
    Q_OBJECT
public:
    explicit IdeTextBuffer(QObject* parent = nullptr);
    ~IdeTextBuffer() override;

    QsciDocument document() const;

    // Replaces the whole text (UTF-8, line ends kept as given), empties the
    // undo history and marks the buffer unmodified.
    void setText(std::string_view utf8);
    void clear() { setText({}); }
    std::string text() const;
    int lineCount() const;
    std::string lineText(int line) const;  // without its line end
    // The line end the buffer holds (the first one found; CRLF when none).
    LineEnd lineEnd() const { return lineEnd_; }

    // Modified since the last save point (undoing back to it clears it).
    bool isModified() const;
    void markSaved();

    // Read-only for every view of the text.
    void setReadOnly(bool readOnly);
    bool isReadOnly() const;

    uint32_t lineFlags(int line) const;
    // Sets or clears one flag on a line. With `removeFromOtherLine` a set flag
    // first leaves the first line that holds it. Returns false when nothing
    // changed (bad line, not exactly one bit, same word).
    bool setLineFlag(int line, uint32_t flag, bool set, bool removeFromOtherLine);
    void clearLineFlagEverywhere(uint32_t flag);
    // First line at or after `from` holding the flag, -1 when none.
    int findLineWithFlag(uint32_t flag, int from = 0) const;
    // The marking step of moving to a line: set marks are set, other flags
    // toggle. Returns the flag's resulting state on the line.
    bool markLine(int line, uint32_t flag, bool set, bool removeFromOtherLine);

    // The editor the buffer is driven through (never shown).
    QsciScintilla& engine() const { return *engine_; }

    // The text-change notices every editor of the document lets through:
    // only the ones sent before a change. The kit turns each notice of a
    // change made into a count of the characters from the top of the text,
    // which made a key at the end of a long file cost a scan of the whole file.
    static constexpr int kModEventMask = 0x400 | 0x800;  // before insert, before delete

signals:
    void modifiedChanged(bool modified);
    // The number of lines changed; sent from the event loop after the edit.
    void linesChanged();

private:
    void storeFlags(int line, uint32_t flags);
    // The marks that point at a line's text (execution, located) leave the
    // lines from first to last, whose text changed.
    void dropPointingMarks(long first, long last) const;
    long lineAt(long position) const;
    void beforeInsert(long position, long length);
    void beforeDelete(long position, long length);
    void queueSettle();
    // Settles the last insertion once its text is in (its lines are only
    // known then): run before every other use of the marks.
    void settle() const;

    std::unique_ptr<QsciScintilla> engine_;
    LineEnd lineEnd_ = LineEnd::CrLf;
    struct Insertion {
        long position, length;
    };
    mutable std::optional<Insertion> pendingInsert_;
    bool settleQueued_ = false;
    bool linesDue_ = false;
    int knownLines_ = 1;
};

}  // namespace quenlor::ide
