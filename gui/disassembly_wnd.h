#pragma once
// Self-drawn list of disassembled lines with a mark margin: the program
// counter's arrow and a breakpoint ("B") or second ("M") mark per line from
// its flags. Scrolls like the output window, finds text through CSearchDlg or
// F3, and saves its lines as a .dis file. The IDE derives its disassembly
// window from it and puts it into an MDI child of its own.
//
// Keys the window handles are claimed through ShortcutOverride, so the
// frame's shortcuts do not take them while it has the focus.
#include <QImage>
#include <array>
#include <cstdint>

#include "gui/output_wnd.h"

class QMenu;
class CSearchDlg;

class GUI_EXPORT CDisassemblyWnd : public COutputWnd {
    Q_OBJECT
public:
    // Flag bits of a line's margin mark.
    static constexpr int kFlagBreakpoint = 0x1;
    static constexpr int kFlagSecondMark = 0x2;

    explicit CDisassemblyWnd(QWidget* parent = nullptr);
    ~CDisassemblyWnd() override;

    // index -1 appends a line without repainting; any other index replaces
    // the text and flags of that line. An index that names no line is
    // refused (false) and changes nothing.
    bool InsertLine(const char* text, uint32_t flags, int index);
    void Clear();
    void UpdatePC(unsigned line);
    // The selected line while the selection is shown and names a line, else
    // -1.
    int GetSelectedLine() const;
    // As COutputWnd::SearchText, comparing case-sensitively with `matchCase`.
    int SearchText(const QString& text, bool matchCase, int start) const;
    bool Disassembly(const QString&) { return true; }

    // Menu commands "Sea&rch" and "&Save".
    void OnSearch();
    void OnSave();

    CSearchDlg* m_pSearchDlg = nullptr;  // made on the first search, deleted with the window
    int m_nMarginWidth = 20;
    int m_nPCLine = 0;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    int TextLeft() const override { return m_nMarginWidth; }
    void PaintRowMargin(QPainter& painter, int line, const QRect& row) override;
    void EnsureVisibleLocked(int line) override;

private:
    static bool HandlesKey(const QKeyEvent& event);
    void SearchAgain();

    const QImage& GlyphImage(int glyph, const QSize& cell);

    QMenu* m_pMenu = nullptr;
    // Glyphs rendered for the current cell size, in the order of the
    // drawing code's Glyph values.
    std::array<QImage, 3> m_glyphCache;
    QSize m_glyphCacheSize;
    qreal m_glyphCacheRatio = 0;
};
