#pragma once
// Read-only, self-drawn text list for large logs: lines are appended one call
// at a time, drawn in one font and two colours with one highlighted line,
// scrolled with the bars, the wheel and the keys, and searched.
//
// InsertLine may be called from a worker thread while the window paints: the
// lines and the view state are guarded by one lock. A derived window that
// reads m_arrLines or the view state while a worker may still append takes
// the lock first (LockLines()).
#include <QAbstractScrollArea>
#include <QFont>
#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "gui/gui_export.h"

class QPainter;

// One line of the output and disassembly windows. The window that holds the
// record owns the text.
struct GUI_EXPORT OutputLine {
    char* pszText = nullptr;
    int nIndex = 0;
    int nFlags = 0;  // margin marks; always 0 in the output window

    OutputLine() = default;
    OutputLine(const char* text, int index, int flags = 0);
    ~OutputLine();
    OutputLine(OutputLine&& other) noexcept;
    OutputLine& operator=(OutputLine&& other) noexcept;
    OutputLine(const OutputLine&) = delete;
    OutputLine& operator=(const OutputLine&) = delete;

    void SetText(const char* text);
};

class GUI_EXPORT COutputWnd : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit COutputWnd(QWidget* parent = nullptr);
    ~COutputWnd() override;

    // Child window with the given style bits (visible, scroll bars); the
    // control id becomes the objectName.
    virtual bool Create(uint32_t style, const QRect& rect, QWidget* parent, unsigned id);

    // index -1 appends and scrolls the new line into view; any other index
    // replaces that line's text without counting or repainting (an index that
    // names no line is ignored). Safe from any thread.
    void InsertLine(const char* text, int index = -1);
    void Clear();
    // Appends every line of the file; a file that cannot be read gives the
    // line "Error Load File: <path>" and false.
    bool LoadFile(const QString& path);
    void EnsureVisible(int line);
    void HighlightLine(unsigned line);
    // First line from `start` (limited to the last line) to the end, then
    // from line 0, that holds `text` case-insensitively; -1 when none.
    int SearchText(const QString& text, int start) const;
    // The decimal number of up to nine digits at `position`, -1 when no digit
    // stands there.
    static int GetLineNo(const QString& text, int position);

    void SetTextColor(uint32_t colorRef);
    void SetBkColor(uint32_t colorRef);
    void SetTextFont(const QFont& font);
    void UpdateUI();

    int GetLineCount() const;
    std::unique_lock<std::mutex> LockLines() const { return std::unique_lock(m_lock); }

    // Read by derived windows (hold LockLines() while a worker may append).
    int m_nLineCount = 0;
    int m_nLineHeight = 0;
    int m_nCharWidth = 0;
    int m_nTopLine = 0;
    int m_nHScroll = 0;
    int m_nVisibleLines = 0;
    int m_nVisibleCols = 0;
    int m_nMaxLineLen = 0;
    int m_nSelLine = -1;
    bool m_bSelVisible = false;
    QFont m_font;
    uint32_t m_crText = 0x000000;
    uint32_t m_crBack = 0xFFFFFF;
    std::vector<OutputLine> m_arrLines;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

    // Hooks for windows that draw a margin in front of the text (the
    // disassembly window). They run during a paint or a key with the lines
    // locked and must not lock again.
    virtual int TextLeft() const { return 0; }
    virtual void PaintRowMargin(QPainter& painter, int line, const QRect& row);
    // Line above or at the top: it becomes the second row; below the window:
    // the last row.
    virtual void EnsureVisibleLocked(int line);
    // Page Up/Down, Home, End, Up and Down; false for any other key.
    bool ScrollKeyLocked(int key);

    void ResetView();
    void MeasureFont();
    void AppendLocked(OutputLine line);
    int SearchTextLocked(const QString& text, int start) const;
    void Repaint();
    // True while the window itself moves its scroll bars to its view state,
    // with the lines locked: scrollContentsBy must not lock again then.
    bool SyncingBars() const { return m_bSyncingBars; }

private:
    void UpdateScrollBars();

    mutable std::mutex m_lock;
    bool m_bSyncingBars = false;
    std::atomic<bool> m_bRepaintPosted{false};
};
