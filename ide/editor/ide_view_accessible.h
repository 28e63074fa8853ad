#pragma once
// What assistive technology sees of a source view: the text, the cursor and
// the selection, with character offsets found through the document's line
// index. The kit's own accessible counts the characters from the top of the
// text at every repaint and edit, which made a key at the end of a long file
// cost a scan of the whole file; ours costs a line.
#include <QAccessibleWidget>

class QsciScintilla;

namespace quenlor::ide {

class IdeViewAccessible : public QAccessibleWidget,
                          public QAccessibleTextInterface,
                          public QAccessibleEditableTextInterface {
public:
    explicit IdeViewAccessible(QsciScintilla* view);
    ~IdeViewAccessible() override;

    // Installs the factory that gives every source view this accessible.
    static void install();

    void* interface_cast(QAccessible::InterfaceType t) override;
    QString text(QAccessible::Text t) const override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

    // Character offset of a byte position and back.
    int offsetOf(long position) const;
    long positionOf(int offset) const;

private:
    QsciScintilla* view() const;
    long send(unsigned msg, unsigned long w = 0, long l = 0) const;
};

}  // namespace quenlor::ide
