/*
 * A QsciScintilla view onto a CIDEDoc's shared buffer document, coloured by an IdeLexer that asks
 * the document which parser settings apply. The constructor installs the lexer before the
 * document, turns off the view's own change notices, and sets up a symbol margin that shows every
 * flag marker next to a number margin sized from the line count. Key, wheel and mouse handlers
 * provide numbered bookmarks, the tab-size toggle, font zoom, breakpoint toggling by double-click
 * in the margins, and hover tips. A hover tip appears only while the host is halted; its bytes
 * arrive asynchronously and are dropped once tipRequest_ has moved on. The context menu runs edit
 * commands locally and forwards every other command through commandRequested.
 */
#include "ide/editor/ide_view.h"

#include <QAccessible>
#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QWheelEvent>
#include <algorithm>

#include "ide/editor/editor_line_flags.h"
#include "ide/editor/ide_doc.h"
#include "ide/editor/ide_document_host.h"
#include "ide/editor/ide_lexer.h"
#include "ide/editor/ide_view_accessible.h"
#include "platform/file_io.h"
#include "platform/qt/colorref.h"
#include "platform/qt/ui_services.h"

namespace quenlor::ide {

namespace {

// Margin numbers as QScintilla counts them; the symbol margin is the leftmost.
constexpr int kSymbolMargin = 0;
constexpr int kNumberMargin = 1;
constexpr int kIconSize = 16;

// Margin icons drawn opaque on the margin colour: the editor stacks every
// marker of a line, and the top one must hide the rest.
QPixmap marginIcon(int icon, const QColor& margin) {
    // Filled with the margin colour first, so the icon is opaque.
    QPixmap pm(kIconSize, kIconSize);
    pm.fill(margin);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A right-pointing arrow within the 16-pixel square, outlined in dark grey.
    auto arrow = [&p](const QColor& fill) {
        QPainterPath path;
        path.moveTo(2, 5);
        path.lineTo(8, 5);
        path.lineTo(8, 1);
        path.lineTo(15, 8);
        path.lineTo(8, 15);
        path.lineTo(8, 11);
        path.lineTo(2, 11);
        path.closeSubpath();
        p.setPen(QColor(60, 60, 60));
        p.setBrush(fill);
        p.drawPath(path);
    };
    auto dot = [&p](const QColor& pen, const QColor& fill) {
        p.setPen(QPen(pen, 1.5));
        p.setBrush(fill);
        p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
    };
    if (icon == 0) {
        arrow(QColor(255, 230, 0));
    } else if (icon == 1) {
        dot(QColor(128, 0, 0), QColor(220, 0, 0));
    } else if (icon == 2) {
        arrow(QColor(0, 170, 0));
    } else if (icon >= 3 && icon <= 12) {
        p.setPen(QColor(0, 0, 128));
        p.setBrush(QColor(180, 210, 255));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        QFont f = p.font();
        f.setPixelSize(11);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(0, 0, kIconSize, kIconSize), Qt::AlignCenter, QString::number(icon == 12 ? 0 : icon - 2));
    } else if (icon == 13) {
        p.setPen(QColor(0, 90, 120));
        p.setBrush(QColor(0, 200, 230));
        p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 3, 3);
    } else if (icon == 15) {
        dot(QColor(200, 0, 0), margin);
    } else if (icon == kIconExecutionOnBreakpoint) {
        dot(QColor(128, 0, 0), QColor(220, 0, 0));
        arrow(QColor(255, 230, 0));
    } else {
        dot(QColor(120, 120, 120), QColor(190, 190, 190));
    }
    return pm;
}

// The digit of a key, also as reported with Shift held on a US layout.
int bookmarkDigit(int key) {
    // Unshifted digits map directly; the table below covers the shifted form.
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return key - Qt::Key_0;
    // The index is the digit: Key_At sits at index 2, as Shift+2 gives '@' on a US layout.
    static const int shifted[10] = {Qt::Key_ParenRight, Qt::Key_Exclam,    Qt::Key_At,        Qt::Key_NumberSign,
                                    Qt::Key_Dollar,     Qt::Key_Percent,   Qt::Key_AsciiCircum, Qt::Key_Ampersand,
                                    Qt::Key_Asterisk,   Qt::Key_ParenLeft};
    for (int d = 0; d < 10; ++d)
        if (shifted[d] == key) return d;
    return -1;
}

long sendTo(const QsciScintilla& e, unsigned msg, unsigned long w = 0, long l = 0) { return e.SendScintilla(msg, w, l); }

}  // namespace

CIDEView::CIDEView(CIDEDoc& doc, quenlor::ProfileStore& profile, QWidget* parent)
    : QsciScintilla(parent), doc_(doc), host_(doc.host()), settings_(profile), lexer_(new IdeLexer(this)) {
    lexer_->setSettingsSource([this] {
        // Without a host, variant 0 is used.
        return ParserSettings{doc_.isCSource(), instructionVariantFor(host_ ? host_->asmInstructVariant() : 0)};
    });
    SystemColors colors;
    colors.background = settings_.backgroundColor();
    // Text and margin colours come from the widget palette; ReapplyColors later refreshes only the
    // background.
    colors.windowText = quenlor::colorRefFromColor(palette().color(QPalette::WindowText));
    colors.scrollBar = quenlor::colorRefFromColor(palette().color(QPalette::Button));
    lexer_->setSystemColors(colors);
    // The lexer goes in before the document: set on a view that already
    // shows a large file, it costs a pass over the whole text.
    setLexer(lexer_);
    setDocument(doc_.buffer().document());
    setUtf8(true);
    // The buffer hears of every edit; a view that heard of them too would
    // pay the kit's count of characters from the top for each.
    SendScintilla(SCI_SETMODEVENTMASK, 0ul);
    // Selection colours come from the same colour-index table the lexer uses.
    setSelectionBackgroundColor(quenlor::colorFromColorRef(colorRefForIndex(kColorSelectionBack, colors)));
    setSelectionForegroundColor(quenlor::colorFromColorRef(colorRefForIndex(kColorSelectedText, colors)));

    setMarginType(kSymbolMargin, SymbolMarginColor);
    setMarginWidth(kSymbolMargin, kIconSize + 4);
    // The symbol margin shows the markers of every flag, and the number margin shows none.
    setMarginMarkerMask(kSymbolMargin, static_cast<int>(markerMaskForFlags(0xFFFFFFFFu)));
    setMarginType(kNumberMargin, NumberMargin);
    setMarginMarkerMask(kNumberMargin, 0);
    setMarginLineNumbers(kNumberMargin, true);
    const QColor margin = quenlor::colorFromColorRef(colors.scrollBar);
    setMarginBackgroundColor(kSymbolMargin, margin);
    setMarginsBackgroundColor(margin);
    setMarginsForegroundColor(quenlor::colorFromColorRef(colors.windowText));
    // Called after the margin colour is known, because the icons are painted on it.
    defineMarkers();

    tabSize_ = settings_.tabSize();
    setTabWidth(tabSize_);
    fontSize_ = settings_.fontSize();
    applyFont();
    // The buffer sends linesChanged only after an edit changes the line count, so the number
    // margin resizes just then.
    connect(&doc_.buffer(), &IdeTextBuffer::linesChanged, this, &CIDEView::updateMarginWidth);
    // Both changes can alter how the text should be coloured, so the view colours it again.
    connect(&doc_, &CIDEDoc::contentsReloaded, this, [this] { recolor(); });
    connect(&doc_, &CIDEDoc::sourceKindChanged, this, [this] { recolor(); });

    setCaretWidth(2);
    // Each line is drawn whole and then placed in the text area: drawn in
    // place, the picture of a control character scrolled half out of view
    // spilled over the line numbers.
    SendScintilla(SCI_SETBUFFEREDDRAW, 1ul);
    viewport()->setMouseTracking(true);

    IdeViewAccessible::install();
    // Caret moves are reported to assistive tools only while accessibility is active, with the
    // position converted by the view's accessible interface.
    connect(this, &QsciScintilla::cursorPositionChanged, this, [this] {
        if (!QAccessible::isActive()) return;
        auto* accessible = dynamic_cast<IdeViewAccessible*>(QAccessible::queryAccessibleInterface(this));
        if (!accessible) return;
        QAccessibleTextCursorEvent moved(this, accessible->offsetOf(SendScintilla(SCI_GETCURRENTPOS)));
        QAccessible::updateAccessibility(&moved);
    });
}

CIDEView::~CIDEView() {
    // tip_ is a guarded pointer, so it is deleted only if it still exists.
    if (tip_) delete tip_.data();
}

void CIDEView::defineMarkers() {
    const QColor margin = quenlor::colorFromColorRef(lexer_->systemColors().scrollBar);
    // One pixmap marker for each line-flag row, plus a combined marker used when two of them meet.
    for (const LineFlagRow& row : lineFlagRows()) markerDefine(marginIcon(row.icon, margin), row.marker);
    markerDefine(marginIcon(kIconExecutionOnBreakpoint, margin), kMarkerExecutionOnBreakpoint);
}

// fontSize_ is in tenths of a point, so size 100 (10 pt) gives a minimum of 33 pixels.
int CIDEView::GetMarginWidth() const { return fontSize_ / 3; }

void CIDEView::updateMarginWidth() {
    // Example: 1234 lines gives 4 digits, so the width is that of "9999" plus 8 pixels, but never
    // below GetMarginWidth.
    const int digits = static_cast<int>(QString::number(std::max(lines(), 1)).size());
    const QFontMetrics fm(lexer_->font(kColorNormalText));
    const int needed = fm.horizontalAdvance(QString(digits, QLatin1Char('9'))) + 8;
    setMarginWidth(kNumberMargin, std::max(GetMarginWidth(), needed));
}

void CIDEView::applyFont() {
    QFont font(QString::fromStdString(settings_.faceName()));
    font.setStyleHint(QFont::Monospace);
    // Tenths to points: 105 becomes 10.5 pt.
    font.setPointSizeF(fontSize_ / 10.0);
    // Style -1 applies the font to every style of the lexer.
    lexer_->setFont(font, -1);
    setMarginsFont(font);
    updateMarginWidth();
}

void CIDEView::SetFontSize(int size) {
    // The clamped size is written back to the profile before it is applied.
    fontSize_ = EditorSettings::clampFontSize(size);
    settings_.writeFontSize(fontSize_);
    applyFont();
}

// Re-runs the clamp, the profile write and the font application with the current size.
void CIDEView::ReapplyFont() { SetFontSize(fontSize_); }

void CIDEView::ReapplyColors() {
    // Starts from the lexer's current colours, so only the background is refreshed from the
    // settings.
    SystemColors colors = lexer_->systemColors();
    colors.background = settings_.backgroundColor();
    lexer_->setSystemColors(colors);
    setSelectionBackgroundColor(quenlor::colorFromColorRef(colorRefForIndex(kColorSelectionBack, colors)));
    setSelectionForegroundColor(quenlor::colorFromColorRef(colorRefForIndex(kColorSelectedText, colors)));
}

void CIDEView::SetTabSize(int size) {
    // The same size or a size below 1 changes nothing and is not written.
    if (size == tabSize_ || size < 1) return;
    tabSize_ = size;
    settings_.writeTabSize(size);
    setTabWidth(size);
}

// 4 becomes 8; any other size becomes 4.
void CIDEView::OnChangeTabSize() { SetTabSize(tabSize_ == 4 ? 8 : 4); }

bool CIDEView::GoToLineAndMark(int line, uint32_t flag, bool set, bool removeFromOtherLine) {
    IdeTextBuffer& buffer = doc_.buffer();
    const int count = buffer.lineCount();
    if (line < 0 || line > count) return false;
    if (line == count) line = count - 1;
    if (line < 0) return false;
    setCursorPosition(line, 0);
    const int first = firstVisibleLine();
    const int visible = static_cast<int>(sendTo(*this, SCI_LINESONSCREEN));
    if (line < first || line >= first + visible) setFirstVisibleLine(std::clamp(line - visible / 2, 0, count - 1));
    return buffer.markLine(line, flag, set, removeFromOtherLine);
}

void CIDEView::ClearLineFlagEverywhere(uint32_t flag) { doc_.buffer().clearLineFlagEverywhere(flag); }

std::string CIDEView::selectedBytes() const {
    const long start = sendTo(*this, SCI_GETSELECTIONSTART);
    const long end = sendTo(*this, SCI_GETSELECTIONEND);
    // No selection yields an empty string.
    if (end <= start) return {};
    // One extra byte for the NUL that GETTEXTRANGE writes; the resize drops it.
    std::string out(static_cast<size_t>(end - start) + 1, '\0');
    SendScintilla(SCI_GETTEXTRANGE, start, end, out.data());
    out.resize(static_cast<size_t>(end - start));
    return out;
}

void CIDEView::replaceSelection(const std::string& text) {
    // Removal and insertion form one undo step, and the caret ends just past the inserted bytes.
    beginUndoAction();
    removeSelectedText();
    const long pos = sendTo(*this, SCI_GETCURRENTPOS);
    SendScintilla(SCI_INSERTTEXT, static_cast<uintptr_t>(pos), text.c_str());
    sendTo(*this, SCI_GOTOPOS, static_cast<unsigned long>(pos + static_cast<long>(text.size())));
    endUndoAction();
    ensureCursorVisible();
}

void CIDEView::OnCommentSelection() {
    // Read-only views and empty selections are left untouched.
    if (isReadOnly() || !hasSelectedText()) return;
    replaceSelection(commentText(selectedBytes(), doc_.isCSource()));
}

void CIDEView::OnUncommentSelection() {
    if (isReadOnly() || !hasSelectedText()) return;
    replaceSelection(uncommentText(selectedBytes(), doc_.isCSource()));
}

int CIDEView::textAreaLeft() const {
    int width = 0;
    // Adds the widths of all five QScintilla margins to find where the text starts.
    for (int m = 0; m < 5; ++m) width += marginWidth(m);
    return width;
}

std::string CIDEView::GetWordUnderMouse(const QPoint& point) const {
    // Points over the margins never give a word.
    if (point.x() < textAreaLeft()) return {};
    // Returns -1 when the point is not close to any character.
    const long pos = SendScintilla(SCI_POSITIONFROMPOINTCLOSE, static_cast<unsigned long>(point.x()),
                                   static_cast<long>(point.y()));
    if (pos < 0) return {};
    const int ch = static_cast<int>(sendTo(*this, SCI_GETCHARAT, static_cast<unsigned long>(pos)));
    // Blanks, line ends and NUL give no word, so hovering past the text shows no tip.
    if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == 0) return {};
    // `1` restricts the word to word characters only.
    const long start = sendTo(*this, SCI_WORDSTARTPOSITION, static_cast<unsigned long>(pos), 1);
    const long end = sendTo(*this, SCI_WORDENDPOSITION, static_cast<unsigned long>(pos), 1);
    if (end <= start) return {};
    std::string word(static_cast<size_t>(end - start) + 1, '\0');
    SendScintilla(SCI_GETTEXTRANGE, start, end, word.data());
    word.resize(static_cast<size_t>(end - start));
    return word;
}

void CIDEView::UpdateSymbolTip(const QPoint& point) {
    if (!host_ || host_->runState() != kRunHalted) {
        // A tip of the last halt must not outlive it.
        HideSymbolTip();
        return;
    }
    const std::string word = GetWordUnderMouse(point);
    // The same word keeps the current tip and skips a new symbol lookup.
    if (word == lastWord_) return;
    HideSymbolTip();
    lastWord_ = word;
    const SymbolInfo* symbol = word.empty() ? nullptr : host_->findSymbol(word);
    if (!symbol) return;
    // Symbols that need no bytes get their tip built synchronously.
    const uint32_t count = symbolTipByteCount(*symbol);
    if (count == 0) return ShowSymbolTip(buildSymbolTip(word, symbol, {}), point);
    // The bytes come from the debug session's worker; this thread goes on.
    // They make a tip only for the word still under the mouse, while the
    // target still waits.
    const uint64_t request = tipRequest_;
    // The address is relative to ramStart. The symbol is copied into the callback, and a QPointer
    // detects if the view is gone.
    host_->readDataBytes(host_->ramStart() + symbol->address, count,
                         [self = QPointer<CIDEView>(this), request, word, symbol = *symbol,
                          point](std::vector<uint8_t> bytes) {
                             // A HideSymbolTip since the request bumps tipRequest_, so late bytes
                             // for an old word are dropped.
                             if (!self || self->tipRequest_ != request || !self->host_ ||
                                 self->host_->runState() != kRunHalted)
                                 return;
                             self->ShowSymbolTip(buildSymbolTip(word, &symbol, bytes), point);
                         });
}

void CIDEView::HideSymbolTip() {
    // Invalidates every byte read still in flight.
    ++tipRequest_;
    lastWord_.clear();
    tipText_.clear();
    if (tip_) tip_->hide();
}

void CIDEView::ShowSymbolTip(const SymbolTip& tip, const QPoint& point) {
    tipText_ = QString::fromStdString(tip.text);
    // An empty tip hides the label instead of showing an empty box.
    if (tipText_.isEmpty()) {
        if (tip_) tip_->hide();
        return;
    }
    // The label is created lazily as a tooltip window owned by the view.
    if (!tip_) {
        tip_ = new QLabel(this, Qt::ToolTip);
        tip_->setObjectName(QStringLiteral("SymbolTip"));
        tip_->setMargin(2);
    }
    if (tip.color)
        tip_->setStyleSheet(QStringLiteral("QLabel { background-color: %1; color: black; border: 1px solid gray; }")
                                .arg(quenlor::colorFromColorRef(*tip.color).name()));
    tip_->setText(tipText_);
    tip_->adjustSize();
    // Placed 12 pixels right of and 16 pixels below the pointer, in screen coordinates.
    tip_->move(viewport()->mapToGlobal(point + QPoint(12, 16)));
    tip_->show();
}

bool CIDEView::isBookmarkKey(const QKeyEvent& e) {
    // The keypad modifier is ignored; Ctrl is required and Alt excluded, while Shift is allowed.
    const Qt::KeyboardModifiers mods = e.modifiers() & ~Qt::KeypadModifier;
    return (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) && bookmarkDigit(e.key()) >= 0;
}

bool CIDEView::event(QEvent* e) {
    // The bookmark keys are the view's own: claimed before any shortcut of
    // the window can take them.
    if (e->type() == QEvent::ShortcutOverride && isBookmarkKey(*static_cast<QKeyEvent*>(e))) {
        e->accept();
        return true;
    }
    return QsciScintilla::event(e);
}

void CIDEView::keyPressEvent(QKeyEvent* e) {
    // Ctrl+Tab: command 32919, the tab size toggle. Inside the main frame its
    // Edit menu command takes the key first (the MDI area would switch
    // windows with it).
    if (e->key() == Qt::Key_Tab && (e->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
        e->accept();
        // The key is consumed here, so it never reaches the base class.
        return OnChangeTabSize();
    }
    if (!isBookmarkKey(*e)) {
        QsciScintilla::keyPressEvent(e);
        return;
    }
    // Numbered bookmarks: Ctrl+Shift+digit toggles, Ctrl+digit goes there.
    e->accept();
    // With Shift held, the key is a shifted symbol; bookmarkDigit maps it back to its digit.
    const int n = bookmarkDigit(e->key());
    if (e->modifiers() & Qt::ShiftModifier)
        ToggleNumberedBookmark(n);
    else
        GoToNumberedBookmark(n);
}

void CIDEView::ToggleNumberedBookmark(int n) {
    int line = 0, index = 0;
    getCursorPosition(&line, &index);
    const uint32_t flag = lineFlagNumberedBookmark(n);
    IdeTextBuffer& buffer = doc_.buffer();
    // Toggles the number on the caret line; when set, it first leaves the first line that held it.
    buffer.setLineFlag(line, flag, !(buffer.lineFlags(line) & flag), true);
}

bool CIDEView::GoToNumberedBookmark(int n) {
    // Goes to the first line holding the number; without one, the caret stays put.
    const int line = doc_.buffer().findLineWithFlag(lineFlagNumberedBookmark(n));
    if (line < 0) return false;
    setCursorPosition(line, 0);
    ensureLineVisible(line);
    return true;
}

void CIDEView::wheelEvent(QWheelEvent* e) {
    // Only the vertical delta is handled here; pure horizontal wheels go to the base class.
    const int delta = e->angleDelta().y();
    if (delta == 0) {
        QsciScintilla::wheelEvent(e);
        return;
    }
    // Each wheel event changes the font by 10 tenths (1 point) or scrolls one line, whatever its
    // size.
    if (e->modifiers() & Qt::ControlModifier)
        SetFontSize(fontSize_ + (delta > 0 ? 10 : -10));
    else
        sendTo(*this, SCI_LINESCROLL, 0, delta > 0 ? -1 : 1);
    e->accept();
}

void CIDEView::mouseDoubleClickEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    // A double-click in the margins toggles a breakpoint unless the host is running. The line is
    // found at the text area's left edge for the click's height.
    if (p.x() < textAreaLeft() && host_ && host_->runState() != kRunRunning) {
        const long pos = SendScintilla(SCI_POSITIONFROMPOINT, static_cast<unsigned long>(textAreaLeft()),
                                       static_cast<long>(p.y()));
        const int line = static_cast<int>(sendTo(*this, SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos)));
        host_->toggleBreakpointAtLine(*this, line);
    }
    // The base class still sees the double-click.
    QsciScintilla::mouseDoubleClickEvent(e);
}

void CIDEView::mouseMoveEvent(QMouseEvent* e) {
    QsciScintilla::mouseMoveEvent(e);
    // Runs after the base handling so selection dragging is unaffected.
    UpdateSymbolTip(e->position().toPoint());
}

// The mouse moves over the viewport only: leaving it leaves the view's text.
bool CIDEView::viewportEvent(QEvent* e) {
    if (e->type() == QEvent::Leave) HideSymbolTip();
    return QsciScintilla::viewportEvent(e);
}

QMenu* CIDEView::BuildContextMenu(const QPoint& point) {
    // Each action's object name is its command number.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("SOURCE_POP"));
    auto add = [this, menu](const QString& text, int command) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QString::number(command));
        connect(a, &QAction::triggered, this, [this, command] {
            // Edit and comment commands run in the view; every other command goes out through
            // commandRequested.
            switch (command) {
            case kCmdCut: cut(); break;
            case kCmdCopy: copy(); break;
            case kCmdPaste: paste(); break;
            case kCmdCommentSelection: OnCommentSelection(); break;
            case kCmdUncommentSelection: OnUncommentSelection(); break;
            default: emit commandRequested(command); break;
            }
        });
        return a;
    };
    add(QStringLiteral("Cu&t"), kCmdCut);
    add(QStringLiteral("&Copy"), kCmdCopy);
    add(QStringLiteral("&Paste"), kCmdPaste);
    menu->addSeparator();
    add(QStringLiteral("&Find..."), kCmdFind);
    add(QStringLiteral("&Replace..."), kCmdReplace);
    menu->addSeparator();
    add(QStringLiteral("&Go To Line..."), kCmdGotoLine);
    add(QStringLiteral("Comment Selection"), kCmdCommentSelection);
    add(QStringLiteral("Uncomment Selection"), kCmdUncommentSelection);
    add(QStringLiteral("Run to cursor line"), kCmdRunToCursor);

    // The x coordinate is clamped to the text area, so a right-click over the margins still picks
    // a line.
    const long pos = SendScintilla(SCI_POSITIONFROMPOINT, static_cast<unsigned long>(std::max(point.x(), textAreaLeft())),
                                   static_cast<long>(point.y()));
    const int line = static_cast<int>(sendTo(*this, SCI_LINEFROMPOSITION, static_cast<unsigned long>(pos)));
    // The clicked line's include name, if any, is kept in includeName_ for OnOpenInclude.
    const std::string name = includeFileName(doc_.buffer().lineText(line));
    if (!name.empty()) {
        includeName_ = name;
        auto* open = new QAction(QStringLiteral("Open File ") + QString::fromStdString(name), menu);
        open->setObjectName(QString::number(kCmdOpenInclude));
        connect(open, &QAction::triggered, this, &CIDEView::OnOpenInclude);
        // Index 4 is Find, after Cut, Copy, Paste and the separator, so the open action lands at
        // the start of the second group.
        menu->insertAction(menu->actions().at(4), open);
    }
    return menu;
}

void CIDEView::contextMenuEvent(QContextMenuEvent* e) {
    // exec blocks until the menu closes, so the menu can be deleted straight after.
    QMenu* menu = BuildContextMenu(viewport()->mapFromGlobal(e->globalPos()));
    menu->exec(e->globalPos());
    delete menu;
}

void CIDEView::OnOpenInclude() {
    if (includeName_.empty()) return;
    // The project folder is tried before the installed include folder. Without a host, both paths
    // start at "/".
    const std::string candidates[] = {
        (host_ ? host_->projectFolder() : std::string()) + "/" + includeName_,
        (host_ ? host_->installFolder() : std::string()) + "/picc_compiler/include/" + includeName_,
    };
    for (const std::string& path : candidates) {
        if (quenlor::fileExists(path)) {
            if (host_) host_->openDocumentFile(path);
            return;
        }
    }
    // A warning box appears only when no candidate path exists.
    quenlor::uiServices().messageBox(this, QStringLiteral("未找到文件:") + QString::fromStdString(includeName_),
                                     QStringLiteral("TZ-IDE"), quenlor::MB_OK | quenlor::MB_ICONWARNING);
}

}  // namespace quenlor::ide
