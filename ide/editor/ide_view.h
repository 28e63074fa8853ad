#pragma once
// The editor view of a source document: colouring, margin marks, line
// marking for the debugger, font/tab settings, comment commands, the wheel,
// breakpoints from the margin and symbol tips while the target is halted.
#include <Qsci/qsciscintilla.h>
#include <QPointer>
#include <memory>
#include <string>

#include "ide/editor/editor_rules.h"

class QLabel;
class QKeyEvent;
class QMenu;

namespace quenlor {
class ProfileStore;
}

namespace quenlor::ide {

class CIDEDoc;
class IdeDocumentHost;
class IdeLexer;

// Command ids of the editor's context menu.
enum EditorCommand : int {
    kCmdCut = 57635,
    kCmdCopy = 57634,
    kCmdPaste = 57637,
    kCmdFind = 57636,
    kCmdReplace = 57641,
    kCmdGotoLine = 32816,
    kCmdCommentSelection = 32912,
    kCmdUncommentSelection = 32926,
    kCmdRunToCursor = 32947,
    kCmdChangeTabSize = 32919,
    kCmdOpenInclude = 246,
};

class CIDEView : public QsciScintilla {
    Q_OBJECT
public:
    CIDEView(CIDEDoc& doc, quenlor::ProfileStore& profile, QWidget* parent = nullptr);
    ~CIDEView() override;

    CIDEDoc& document() const { return doc_; }
    IdeLexer& lexerOfView() const { return *lexer_; }

    // Moves the caret to a line, scrolls it into view and marks it; returns
    // the flag's resulting state on the line.
    bool GoToLineAndMark(int line, uint32_t flag, bool set, bool removeFromOtherLine);
    void ClearLineFlagEverywhere(uint32_t flag);
    // Numbered bookmarks 0..9: one line each per document.
    void ToggleNumberedBookmark(int n);
    bool GoToNumberedBookmark(int n);

    int tabSize() const { return tabSize_; }
    void SetTabSize(int size);
    void OnChangeTabSize();
    int fontSize() const { return fontSize_; }
    void SetFontSize(int size);
    void ReapplyFont();
    // The background colour setting, taken again.
    void ReapplyColors();
    int GetMarginWidth() const;

    void OnCommentSelection();
    void OnUncommentSelection();
    void OnOpenInclude();

    // Word at a point of the viewport; empty over blanks or beyond the line.
    std::string GetWordUnderMouse(const QPoint& point) const;
    // Rebuilds the symbol tip for the word at a point (halted target only);
    // a data symbol's tip shows when its bytes have been read.
    void UpdateSymbolTip(const QPoint& point);
    void HideSymbolTip();
    QString currentTipText() const { return tipText_; }

    // The context menu for a point of the viewport (owned by the caller).
    QMenu* BuildContextMenu(const QPoint& point);
    const std::string& includeName() const { return includeName_; }

signals:
    // Commands of the context menu that the main frame serves.
    void commandRequested(int command);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    // Ctrl+digit and Ctrl+Shift+digit: the numbered bookmarks.
    static bool isBookmarkKey(const QKeyEvent& e);
    void applyFont();
    void updateMarginWidth();
    void defineMarkers();
    void replaceSelection(const std::string& text);
    std::string selectedBytes() const;
    int textAreaLeft() const;
    void ShowSymbolTip(const SymbolTip& tip, const QPoint& point);

    CIDEDoc& doc_;
    IdeDocumentHost* host_;
    EditorSettings settings_;
    IdeLexer* lexer_;
    int tabSize_ = EditorSettings::kDefaultTabSize;
    int fontSize_ = EditorSettings::kDefaultFontSize;
    std::string lastWord_;
    std::string includeName_;
    QString tipText_;
    // Counts the words the tip was asked for: a read that comes back for an
    // earlier one is dropped.
    uint64_t tipRequest_ = 0;
    QPointer<QLabel> tip_;
};

}  // namespace quenlor::ide
