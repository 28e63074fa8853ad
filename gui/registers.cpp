#include "gui/registers.h"

#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cstring>

#include "gui/window_style.h"
#include "gui/work_control_bar.h"
#include "platform/qt/colorref.h"

using namespace quenlor::gui;

namespace {

constexpr uint32_t kChangedColor = 0x0000FF;  // red

bool isViewKey(int key) {
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Up:
    case Qt::Key_Down: return true;
    default: return false;
    }
}

}  // namespace

CRegisters::CRegisters(QWidget* parent) : QAbstractScrollArea(parent) {
    m_font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { setFocus(); });
}

CRegisters::~CRegisters() = default;

bool CRegisters::ModifyData(unsigned index, unsigned value) {
    if (index >= unsigned(CellCount())) return false;
    m_pData[index] = value;
    return true;
}

bool CRegisters::Create(uint32_t style, const QRect& rect, QWidget* parent, unsigned id) {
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

int CRegisters::CellCount() const {
    // Only registers with a record can be shown.
    return int(std::min<size_t>({m_nLength, m_pData.size(), m_pShown.size(), m_nRegisterCount, size_t(INT32_MAX)}));
}

RegisterGrid CRegisters::Grid() const {
    RegisterGrid g;
    g.charWidth = std::max(1, m_nCharWidth);
    g.rowHeight = m_nRowHeight;
    g.leftGap = m_nLeftGap;
    g.nameChars = int(m_nMaxName);
    g.nameGap = m_nNameGap;
    g.valueChars = int(m_nMaxData);
    g.valueGap = m_nValueGap;
    g.perRow = m_nPerRow;
    g.rows = m_nRows;
    g.top = m_nTopIndex;
    g.count = CellCount();
    return g;
}

QString CRegisters::NameOf(int index) const {
    if (!m_pRegisters || index < 0 || unsigned(index) >= m_nRegisterCount) return {};
    const char* name = m_pRegisters[index].name;
    // A name that fills its 17 characters has no terminator.
    return QString::fromLatin1(name, int(strnlen(name, sizeof m_pRegisters[index].name)));
}

bool CRegisters::IsRegisterReserved(int index) const {
    return NameOf(index) == QLatin1String("RESERVED");
}

std::vector<bool> CRegisters::ReservedMap() const {
    std::vector<bool> reserved(static_cast<size_t>(CellCount()));
    for (size_t i = 0; i < reserved.size(); ++i) reserved[i] = IsRegisterReserved(int(i));
    return reserved;
}

int CRegisters::ValueChars(int index) const {
    if (!m_pRegisters || index < 0 || unsigned(index) >= m_nRegisterCount) return 0;
    return registerValueChars(m_nDisplayMode, m_pRegisters[index].digits, m_pRegisters[index].bits);
}

unsigned CRegisters::CalMaxNameWidth() const {
    unsigned widest = 0;
    for (unsigned i = 0; i < m_nRegisterCount; ++i)
        if (!IsRegisterReserved(int(i))) widest = std::max(widest, unsigned(NameOf(int(i)).size()));
    return widest;
}

unsigned CRegisters::CalMaxDataWidth() const {
    unsigned widest = 0;
    for (unsigned i = 0; i < m_nRegisterCount; ++i)
        if (!IsRegisterReserved(int(i))) widest = std::max(widest, unsigned(ValueChars(int(i))));
    return widest;
}

void CRegisters::GrowColumns() {
    m_nMaxName = std::max(m_nMaxName, CalMaxNameWidth());
    m_nMaxData = std::max(m_nMaxData, CalMaxDataWidth());
}

QString CRegisters::GetDisplayName(int index) const {
    return NameOf(index).rightJustified(int(m_nMaxName), QLatin1Char(' '));
}

QString CRegisters::GetDisplayData(int index) const {
    if (index < 0 || index >= CellCount()) return {};
    const _GUI_REGISTER& r = m_pRegisters[index];
    return registerValueText(m_pData[size_t(index)], m_nDisplayMode, r.digits, r.bits);
}

void CRegisters::CloseEditor() {
    if (!m_pEdit) return;
    if (m_pEdit->hasFocus()) setFocus();
    m_pEdit->Close();
    m_pEdit = nullptr;
}

void CRegisters::ForgetEdit() {
    CloseEditor();
    m_nEditIndex = -1;
}

void CRegisters::SetRegisterGroup(int group, unsigned count, const _GUI_REGISTER* registers) {
    ForgetEdit();
    m_nGroup = group;
    m_pRegisters = registers;
    m_nRegisterCount = registers ? count : 0;
    m_nLength = m_nRegisterCount;
    GrowColumns();
    m_pData.assign(m_nLength, 0);
    m_pShown.assign(m_nLength, 0);
    m_bLayoutDirty = true;
    if (m_nTopIndex >= CellCount()) m_nTopIndex = 0;
}

void CRegisters::SetData(const uint32_t* values, unsigned count) {
    ForgetEdit();
    if (!values) count = 0;
    m_pData.assign(values, values + count);
    m_pShown = m_pData;
    m_nLength = count;
    m_bLayoutDirty = true;
    if (m_nTopIndex >= CellCount()) m_nTopIndex = 0;
}

void CRegisters::SetLength(unsigned count) {
    if (m_nEditIndex >= int(std::min<unsigned>(count, INT32_MAX))) ForgetEdit();
    m_nLength = count;
    if (!m_pData.empty()) {
        m_pData.resize(count, 0);
        m_pShown.resize(count, 0);
    }
    m_bLayoutDirty = true;
}

void CRegisters::SetTextFont(const QFont& font) {
    m_font = font;
    m_bLayoutDirty = true;
}

void CRegisters::Layout() {
    const QFontMetrics fm(m_font);
    m_nCharWidth = std::max(1, fm.horizontalAdvance(QLatin1Char('0')));
    m_nRowHeight = std::max(1, fm.height());
    GrowColumns();  // a change of display mode may widen the values
    RegisterGrid g = Grid();
    layoutRegisters(g, viewport()->width(), viewport()->height(), m_bAutoAdjust);
    m_nPerRow = g.perRow;
    m_nRows = g.rows;
    m_bLayoutDirty = false;
    UpdateScrollbars();
}

void CRegisters::UpdateScrollbars() {
    const GridScroll s = Scroll();
    QScrollBar* bar = verticalScrollBar();
    m_bSyncingBar = true;
    bar->setRange(0, s.BarLimit());
    bar->setPageStep(std::max(1, m_nRows));
    bar->setValue(s.BarValue(m_nTopIndex));
    bar->setEnabled(s.BarLimit() > 0);
    m_bSyncingBar = false;
}

void CRegisters::scrollContentsBy(int, int) {
    if (m_bSyncingBar || m_pData.empty()) return;
    m_nTopIndex = verticalScrollBar()->value() * m_nPerRow;
    viewport()->update();
}

void CRegisters::EnsureVisible(int index) {
    m_nTopIndex = Scroll().EnsureVisible(m_nTopIndex, index);
    UpdateScrollbars();
    viewport()->repaint();
}

int CRegisters::CalPos(QPoint point) const {
    return registerAt(Grid(), point.x(), point.y());
}

QRect CRegisters::CalRect(int index) const {
    const RegisterGrid g = Grid();
    const int perRow = std::max(1, g.perRow);
    const int offset = index - m_nTopIndex;
    const int row = offset >= 0 ? offset / perRow : (offset - perRow + 1) / perRow;
    const int column = offset - row * perRow;
    return {g.ValueLeft(column), row * g.rowHeight, ValueChars(index) * g.charWidth, g.rowHeight};
}

void CRegisters::EditData(int index) {
    if (index < 0 || index >= CellCount() || IsRegisterReserved(index)) return;
    CloseEditor();
    m_nEditIndex = index;
    const QRect value = CalRect(index);
    const QRect rect(value.left() - 2, value.top(), value.width() + 8, value.height());
    auto* edit = new CMyEdit(this, GetDisplayData(index).trimmed(), false);
    connect(edit, &CMyEdit::editFinished, this, &CRegisters::OnEditFinished, Qt::DirectConnection);
    connect(edit, &CMyEdit::editMove, this, &CRegisters::OnEditMove, Qt::DirectConnection);
    edit->setFont(m_font);
    edit->setMaxLength(std::max(1, ValueChars(index)));
    m_pEdit = edit;
    edit->Create(kWsChild | kWsVisible | kWsBorder | kEsAutoHScroll | kEsUpperCase, rect, viewport(), kInPlaceEditId);
    m_rcEdit = m_rcEdit.isNull() ? rect : m_rcEdit.united(rect);
}

void CRegisters::OnEditFinished(int code, const QString& text) {
    setFocus();
    CloseEditor();
    if (code == kEditCancel) return;
    const int count = CellCount();
    if (m_nEditIndex < 0 || m_nEditIndex >= count) return;
    const _GUI_REGISTER& r = m_pRegisters[m_nEditIndex];
    const uint32_t value =
        parseRegisterValue(text, m_nDisplayMode, ValueChars(m_nEditIndex), r.bits).value_or(uint32_t(code));
    ModifyData(unsigned(m_nEditIndex), value);
    viewport()->update(m_rcEdit);
    if (code == kEditAcceptNext) {
        const int next = nextUsableRegister(ReservedMap(), m_nEditIndex, 1);
        if (next < 0) return;
        m_nEditIndex = next;
        EnsureVisible(next);
        EditData(next);
    }
}

void CRegisters::OnEditMove(int direction) {
    if (direction == kEditMovePageDown || direction == kEditMovePageUp) return;
    setFocus();
    CloseEditor();
    const int count = CellCount();
    if (m_nEditIndex < 0 || m_nEditIndex >= count) return;
    int index = -1;
    switch (direction) {
    case kEditMoveUp: index = nextUsableRegister(ReservedMap(), m_nEditIndex, -1); break;
    case kEditMoveDown: index = nextUsableRegister(ReservedMap(), m_nEditIndex, 1); break;
    case kEditMoveHome: index = 0; break;
    case kEditMoveEnd: index = count - 1; break;
    default: return;
    }
    if (index < 0) return;
    m_nEditIndex = index;
    EnsureVisible(index);
    EditData(index);
}

bool CRegisters::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride && isViewKey(static_cast<QKeyEvent*>(e)->key()) &&
        !(static_cast<QKeyEvent*>(e)->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        e->accept();
        return true;
    }
    return QAbstractScrollArea::event(e);
}

void CRegisters::paintEvent(QPaintEvent* event) {
    if (m_bLayoutDirty) Layout();
    QPainter p(viewport());
    const QRect area = viewport()->rect();
    p.fillRect(area, quenlor::colorFromColorRef(m_crBack));
    if (m_pData.empty()) return;
    p.setFont(m_font);
    const int ascent = QFontMetrics(m_font).ascent();
    const RegisterGrid g = Grid();
    const int count = CellCount();
    const QColor name = quenlor::colorFromColorRef(m_crName);
    const QColor plain = quenlor::colorFromColorRef(m_crText);
    const QColor changed = quenlor::colorFromColorRef(kChangedColor);
    for (int r = 0; r < m_nRows; ++r) {
        const int y = r * g.rowHeight;
        if (y + g.rowHeight > area.height()) break;  // whole rows only
        for (int j = 0; j < m_nPerRow; ++j) {
            const int index = m_nTopIndex + r * m_nPerRow + j;
            if (index < 0 || index >= count) break;
            if (IsRegisterReserved(index)) continue;
            const QRect cell(g.leftGap * g.charWidth + j * g.CellWidth(), y, g.CellWidth(), g.rowHeight);
            if (!cell.intersects(event->rect())) continue;
            p.setPen(name);
            p.drawText(QPoint(cell.left(), y + ascent), GetDisplayName(index));
            const uint32_t v = m_pData[size_t(index)];
            p.setPen(v == m_pShown[size_t(index)] ? plain : changed);
            p.drawText(QPoint(g.ValueLeft(j), y + ascent), GetDisplayData(index));
            m_pShown[size_t(index)] = v;
        }
    }
}

void CRegisters::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (m_nCharWidth > 0) {
        RegisterGrid g = Grid();
        layoutRegisters(g, viewport()->width(), viewport()->height(), true);
        m_nPerRow = g.perRow;
        m_nRows = g.rows;
        m_nTopIndex = Scroll().AfterResize(m_nTopIndex);
    }
    m_bLayoutDirty = true;
}

void CRegisters::keyPressEvent(QKeyEvent* event) {
    if (!isViewKey(event->key())) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
    const GridScroll s = Scroll();
    switch (event->key()) {
    case Qt::Key_PageUp: m_nTopIndex = s.PageUp(m_nTopIndex); break;
    case Qt::Key_PageDown: m_nTopIndex = s.PageDown(m_nTopIndex); break;
    case Qt::Key_End: m_nTopIndex = s.LastPage(); break;
    case Qt::Key_Home: m_nTopIndex = 0; break;
    case Qt::Key_Up: m_nTopIndex = s.LineUp(m_nTopIndex); break;
    case Qt::Key_Down: m_nTopIndex = s.LineDown(m_nTopIndex); break;
    }
    UpdateScrollbars();
    viewport()->update();
}

void CRegisters::mousePressEvent(QMouseEvent* event) {
    setFocus();
    CloseEditor();
    if (event->button() == Qt::LeftButton) {
        const int index = CalPos(event->position().toPoint());
        if (index >= 0 && !IsRegisterReserved(index)) EditData(index);
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void CRegisters::wheelEvent(QWheelEvent* event) {
    event->accept();
    setFocus();
    CloseEditor();
    if (m_pData.empty()) return;
    const int step = -event->angleDelta().y() / 40;
    const GridScroll s = Scroll();
    const int limit = s.BarLimit();
    const auto next = wheelPosition(s.BarValue(m_nTopIndex), limit, step);
    if (!next) return;
    const int top = *next == 0 ? 0 : *next == limit ? s.LastPage() : m_nTopIndex + step * m_nPerRow;
    if (top == m_nTopIndex) return;
    m_nTopIndex = top;
    UpdateScrollbars();
    viewport()->update();
}

void CRegisters::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    setFocus();
}
