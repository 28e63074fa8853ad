/*
 * Base behaviour for scrolled grids of 32-bit values. m_pData holds current values and m_pShown
 * the values last painted; TakeValueColor compares them and then marks the cell as painted.
 * Subclasses open the in-place CMyEdit through OpenEditor. Its signals come back directly to
 * OnEditFinished, which stores the value with ModifyData and may go on to the next editable cell,
 * and to OnEditMove. m_nTopIndex is the first cell shown, and GridScroll turns keys, wheel and bar
 * moves into a new top. UpdateScrollbars raises m_bSyncingBar so its own bar changes do not feed
 * back through scrollContentsBy. Changes of font or length only set m_bLayoutDirty; the metrics,
 * fit and bar are redone at the next paint.
 */
#include "gui/cell_grid.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "gui/hex_edit_keys.h"
#include "gui/window_style.h"
#include "gui/work_control_bar.h"
#include "platform/qt/colorref.h"

using namespace quenlor::gui;

namespace {

// Red, as a 0x00BBGGRR word.
constexpr uint32_t kChangedColor = 0x0000FF;  // red

}  // namespace

CCellGrid::CCellGrid(QWidget* parent) : QAbstractScrollArea(parent) {
    m_font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Every request from the bar first takes the focus, which ends an edit.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { setFocus(); });
}

CCellGrid::~CCellGrid() = default;

bool CCellGrid::ModifyData(unsigned index, unsigned value) {
    // CellCount is the smallest of the length and both arrays, so an index past any of them is
    // refused.
    if (index >= unsigned(CellCount())) return false;
    m_pData[index] = value;
    return true;
}

bool CCellGrid::Create(uint32_t style, const QRect& rect, QWidget* parent, unsigned id) {
    // Reparents only when the parent differs.
    if (parent && parentWidget() != parent) setParent(parent);
    setObjectName(QString::number(id));
    setVerticalScrollBarPolicy(style & kWsVScroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setGeometry(rect);
    if (auto* bar = qobject_cast<CWorkControlBar*>(parent)) bar->AttachFocusChild(this);
    setVisible(style & kWsVisible);
    setFont(m_font);
    viewport()->update();
    return true;
}

int CCellGrid::CellCount() const {
    // Example: length 300 with 256 values gives 256. The INT32_MAX bound keeps the result within
    // int.
    return int(std::min<size_t>({m_nLength, m_pData.size(), m_pShown.size(), size_t(INT32_MAX)}));
}

void CCellGrid::CloseEditor() {
    if (!m_pEdit) return;
    // Focus returns to the grid before the focused editor closes, so the keyboard focus stays on
    // this view.
    if (m_pEdit->hasFocus()) setFocus();
    m_pEdit->Close();
    m_pEdit = nullptr;
}

void CCellGrid::ForgetEdit() {
    CloseEditor();
    m_nEditIndex = -1;
}

unsigned CCellGrid::CopyData(const uint32_t* values, unsigned count) {
    ForgetEdit();
    // A null array copies nothing, whatever count says.
    if (!values) count = 0;
    m_pData.assign(values, values + count);
    // The shown copy equals the data, so no cell is red at the next paint.
    m_pShown = m_pData;
    return count;
}

void CCellGrid::SetLength(unsigned length) {
    // An edit on a cell the new length drops is closed and forgotten. The INT32_MAX bound keeps
    // the comparison in int range.
    if (m_nEditIndex >= int(std::min<unsigned>(length, INT32_MAX))) ForgetEdit();
    m_nLength = length;
    // An empty grid stays empty, so CellCount remains 0 until CopyData supplies values.
    if (!m_pData.empty()) {
        m_pData.resize(length, 0);
        m_pShown.resize(length, 0);
    }
    m_bLayoutDirty = true;
}

void CCellGrid::SetTextFont(const QFont& font) {
    m_font = font;
    m_bLayoutDirty = true;
    updateGeometry();
}

void CCellGrid::Layout() {
    const QFontMetrics fm(m_font);
    // A zero width or height would break positions divided by them, so both are at least 1.
    m_nCharWidth = std::max(1, fm.horizontalAdvance(QLatin1Char('0')));
    m_nRowHeight = std::max(1, fm.height());
    FitCells(false);
    m_bLayoutDirty = false;
    UpdateScrollbars();
}

void CCellGrid::UpdateScrollbars() {
    const GridScroll s = Scroll();
    QScrollBar* bar = verticalScrollBar();
    // Setting the range and value can make Qt call scrollContentsBy; the flag stops that call from
    // recomputing the top from a half-updated bar.
    m_bSyncingBar = true;
    bar->setRange(0, s.BarLimit());
    bar->setPageStep(std::max(1, m_nRows));
    bar->setSingleStep(1);
    bar->setValue(s.BarValue(m_nTopIndex));
    bar->setEnabled(s.BarLimit() > 0);
    m_bSyncingBar = false;
}

void CCellGrid::scrollContentsBy(int, int) {
    if (m_bSyncingBar || m_pData.empty()) return;
    // The bar counts rows, so bar value 3 with 16 cells a row gives top index 48.
    m_nTopIndex = verticalScrollBar()->value() * PerRow();
    viewport()->update();
}

void CCellGrid::EnsureVisible(int index) {
    m_nTopIndex = Scroll().EnsureVisible(m_nTopIndex, index);
    UpdateScrollbars();
    viewport()->repaint();
}

void CCellGrid::OpenEditor(int index, const QRect& value, const QString& text, int maxLength) {
    CloseEditor();
    m_nEditIndex = index;
    // The editor reaches 2 pixels left of the value area and 6 pixels past its right edge.
    const QRect rect(value.left() - 2, value.top(), value.width() + 8, value.height());
    auto* edit = new CMyEdit(this, text, false);
    // A direct connection runs the handlers inside the editor's emit, before the editor returns to
    // its own code.
    connect(edit, &CMyEdit::editFinished, this, &CCellGrid::OnEditFinished, Qt::DirectConnection);
    connect(edit, &CMyEdit::editMove, this, &CCellGrid::OnEditMove, Qt::DirectConnection);
    edit->setFont(m_font);
    edit->setMaxLength(maxLength);
    m_pEdit = edit;
    edit->Create(kWsChild | kWsVisible | kWsBorder | kEsAutoHScroll | kEsUpperCase, rect, viewport(), kInPlaceEditId);
    // This keeps the union of every editor rectangle, which OnEditFinished repaints after a store.
    m_rcEdit = m_rcEdit.isNull() ? rect : m_rcEdit.united(rect);
}

void CCellGrid::EditAt(int index) {
    m_nEditIndex = index;
    EnsureVisible(index);
    EditData(index);
}

void CCellGrid::OnEditFinished(int code, const QString& text) {
    setFocus();
    CloseEditor();
    if (code == kEditCancel) return;
    // SetLength or CopyData may have forgotten the cell while the editor was open.
    if (m_nEditIndex < 0 || m_nEditIndex >= CellCount()) return;
    ModifyData(unsigned(m_nEditIndex), ReadEdit(m_nEditIndex, text).value_or(uint32_t(code)));
    viewport()->update(m_rcEdit);
    if (code != kEditAcceptNext) return;
    // NextEditable gives -1 after the last editable cell, which ends the chain of edits.
    if (const int next = NextEditable(m_nEditIndex); next >= 0) EditAt(next);
}

QColor CCellGrid::TakeValueColor(int index) {
    const size_t i = size_t(index);
    // There is no bounds check: the index must be below the size of both arrays.
    const bool changed = m_pData[i] != m_pShown[i];
    m_pShown[i] = m_pData[i];
    return quenlor::colorFromColorRef(changed ? kChangedColor : m_crText);
}

bool CCellGrid::event(QEvent* e) {
    // The view's keys are claimed ahead of the frame's shortcuts.
    if (e->type() == QEvent::ShortcutOverride && isViewScrollKey(static_cast<QKeyEvent*>(e)->key()) &&
        !(static_cast<QKeyEvent*>(e)->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        e->accept();
        return true;
    }
    return QAbstractScrollArea::event(e);
}

void CCellGrid::paintEvent(QPaintEvent* event) {
    // Metrics and fit are measured here, lazily, after any change that set the flag.
    if (m_bLayoutDirty) Layout();
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), quenlor::colorFromColorRef(m_crBack));
    if (m_pData.empty()) return;
    p.setFont(m_font);
    PaintCells(p, event->rect());
}

void CCellGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // The char width is zero until the first Layout, so cells are only refitted on a resize once a
    // layout has run.
    if (m_nCharWidth > 0) {
        FitCells(true);
        m_nTopIndex = Scroll().AfterResize(m_nTopIndex);
    }
    // The next paint measures again and resets the bar for the new size.
    m_bLayoutDirty = true;
}

void CCellGrid::keyPressEvent(QKeyEvent* event) {
    if (!isViewScrollKey(event->key())) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
    const GridScroll s = Scroll();
    switch (event->key()) {
    case Qt::Key_PageUp: m_nTopIndex = s.PageUp(m_nTopIndex); break;
    case Qt::Key_PageDown: m_nTopIndex = s.PageDown(m_nTopIndex); break;
    // End moves to the start of the last page and Home to cell 0. Keys that isViewScrollKey
    // accepts but this switch does not list still refresh the bar and view.
    case Qt::Key_End: m_nTopIndex = s.LastPage(); break;
    case Qt::Key_Home: m_nTopIndex = 0; break;
    case Qt::Key_Up: m_nTopIndex = s.LineUp(m_nTopIndex); break;
    case Qt::Key_Down: m_nTopIndex = s.LineDown(m_nTopIndex); break;
    }
    UpdateScrollbars();
    viewport()->update();
}

void CCellGrid::mousePressEvent(QMouseEvent* event) {
    setFocus();
    CloseEditor();
    // Any press closes the editor; only the left button opens one on a hit cell.
    if (event->button() != Qt::LeftButton) return;
    const int index = CalPos(event->position().toPoint());
    if (index >= 0) EditData(index);
}

void CCellGrid::wheelEvent(QWheelEvent* event) {
    event->accept();
    setFocus();
    CloseEditor();
    if (m_pData.empty()) return;
    // A standard notch of 120 eighths of a degree gives 3 rows. Turning away from the user is
    // positive, so it scrolls up (step -3).
    const int step = -event->angleDelta().y() / 40;
    const GridScroll s = Scroll();
    const int limit = s.BarLimit();
    const auto next = wheelPosition(s.BarValue(m_nTopIndex), limit, step);
    if (!next) return;
    // The bar's ends snap to row 0 or the last page; otherwise the top moves by whole rows.
    // Example: top 32, step 3, 16 a row gives 80.
    const int top = *next == 0 ? 0 : *next == limit ? s.LastPage() : m_nTopIndex + step * s.perRow;
    if (top == m_nTopIndex) return;
    m_nTopIndex = top;
    UpdateScrollbars();
    viewport()->update();
}
