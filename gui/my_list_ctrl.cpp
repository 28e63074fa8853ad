/*
 * Editable list built on QTableView over a private table model. CListModel keeps each row as a
 * string list, possibly shorter than the column count, and each column's title and alignment;
 * CMyListCtrl wraps it with list-control calls such as InsertItemEx, HitTestEx and EditSubItem.
 * With kLvsEditLabels a left click opens a CEditCell over the cell; the cell reports the begin on
 * its first focus-in and the end on focus-out, through NotifyBeginLabelEdit and
 * NotifyEndLabelEdit, which store the text and emit signals. Keys in the cell open a new editor on
 * another row, which takes the focus and so ends the current edit.
 */
#include "gui/my_list_ctrl.h"

#include <QAbstractTableModel>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <utility>

#include "gui/list_layout.h"
#include "gui/my_edit.h"
#include "gui/window_style.h"

using namespace quenlor::gui;

// Rows of texts with a title and an alignment per column.
class CListModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The model is flat: any valid parent has no rows and no columns.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : columns_; }

    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
        return Text(index.row(), index.column());
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= columns_)
            return QAbstractTableModel::headerData(section, orientation, role);
        const Header& h = headers_[size_t(section)];
        // A zero alignment gives an empty value, so the view uses its default.
        if (role == Qt::TextAlignmentRole) return h.alignment ? QVariant(int(h.alignment)) : QVariant();
        // An untitled column shows its number.
        if (role == Qt::DisplayRole || role == Qt::EditRole) return h.title.isNull() ? QVariant(section + 1) : h.title;
        return {};
    }

    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role) override {
        if (orientation != Qt::Horizontal || section < 0 || section >= columns_) return false;
        Header& h = headers_[size_t(section)];
        if (role == Qt::TextAlignmentRole)
            h.alignment = Qt::Alignment(value.toInt());
        else if (role == Qt::DisplayRole || role == Qt::EditRole)
            h.title = value.toString();
        else
            return false;
        // Views are told to repaint the section.
        emit headerDataChanged(Qt::Horizontal, section, section);
        return true;
    }

    Qt::Alignment HeaderAlignment(int column) const {
        return column >= 0 && column < columns_ ? headers_[size_t(column)].alignment : Qt::Alignment();
    }

    QString Text(int row, int column) const {
        if (row < 0 || row >= int(rows_.size()) || column < 0 || column >= columns_) return {};
        const QStringList& r = rows_[size_t(row)];
        // A short row reads as empty text in its missing columns.
        return column < r.size() ? r[column] : QString();
    }

    void SetText(int row, int column, const QString& text) {
        // The row is not range-checked; every caller in this file passes a row that exists.
        QStringList& r = rows_[size_t(row)];
        while (r.size() <= column) r.append(QString());
        r[column] = text;
        const QModelIndex at = index(row, column);
        emit dataChanged(at, at, {Qt::DisplayRole, Qt::EditRole});
    }

    void SetRowCount(int count) {
        const int now = int(rows_.size());
        if (count > now) {
            // Ranges are inclusive: growing from 3 to 5 rows inserts rows 3..4.
            beginInsertRows({}, now, count - 1);
            rows_.resize(size_t(count));
            endInsertRows();
        } else if (count < now) {
            beginRemoveRows({}, count, now - 1);
            rows_.resize(size_t(count));
            endRemoveRows();
        }
    }

    void SetColumnCount(int count) {
        if (count > columns_) {
            beginInsertColumns({}, columns_, count - 1);
            columns_ = count;
            headers_.resize(size_t(count));
            endInsertColumns();
        } else if (count < columns_) {
            beginRemoveColumns({}, count, columns_ - 1);
            columns_ = count;
            headers_.resize(size_t(count));
            // Cells past the new column count are dropped, so no row keeps more than columns_
            // entries.
            for (QStringList& r : rows_)
                if (r.size() > count) r.resize(count);
            endRemoveColumns();
        }
    }

    void InsertRow(int row) {
        beginInsertRows({}, row, row);
        // No range check here; insertRow only passes 0..rowCount.
        rows_.insert(rows_.begin() + row, QStringList());
        endInsertRows();
    }

    void RemoveRow(int row) {
        beginRemoveRows({}, row, row);
        rows_.erase(rows_.begin() + row);
        endRemoveRows();
    }

    void SetRows(std::vector<QStringList> rows) {
        beginResetModel();
        rows_ = std::move(rows);
        // Rows longer than the column count are cut; shorter ones are kept as they are.
        for (QStringList& r : rows_)
            if (r.size() > columns_) r.resize(columns_);
        endResetModel();
    }

private:
    struct Header {
        QString title;
        Qt::Alignment alignment;
    };
    std::vector<QStringList> rows_;
    std::vector<Header> headers_;
    int columns_ = 0;
};

namespace {

// Columns narrower than this many pixels are never edited.
constexpr int kMinEditableWidth = 5;

uint32_t editAlignment(Qt::Alignment header) {
    const Qt::Alignment a = header & Qt::AlignHorizontal_Mask;
    // No horizontal bits, left or justify all give a left-aligned editor.
    if (a & (Qt::AlignLeft | Qt::AlignJustify) || a == Qt::Alignment()) return kEsLeft;
    if (a & Qt::AlignRight) return kEsRight;
    return kEsCenter;
}

Qt::Alignment qtAlignment(uint32_t style) {
    if (style & kEsRight) return Qt::AlignRight | Qt::AlignVCenter;
    if (style & kEsCenter) return Qt::AlignHCenter | Qt::AlignVCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

// Keys the cell editor keeps from the frame's shortcuts: editing and moving
// keys, typed text and every Ctrl chord.
bool claimsKey(const QKeyEvent* e) {
    // Every Ctrl chord is claimed, so Ctrl+Home and Ctrl+End reach keyPressEvent.
    if (e->modifiers() & Qt::ControlModifier) return true;
    switch (e->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Delete:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: return true;
    default: break;
    }
    const QString t = e->text();
    // Printable text is claimed unless Alt or Meta is held.
    return !t.isEmpty() && t.at(0).isPrint() && !(e->modifiers() & (Qt::AltModifier | Qt::MetaModifier));
}

}  // namespace

CMyListCtrl::CMyListCtrl(const QString& defaultText, QWidget* parent)
    : QTableView(parent), m_strDefault(defaultText), m_pModel(new CListModel(this)) {
    setModel(m_pModel);
    // Cells are edited only through EditSubItem.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTabKeyNavigation(false);
    setShowGrid(false);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of the font height plus 4, which CountPerPage relies on.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setHighlightSections(false);
    // Columns may be narrowed to nothing; those too narrow are not edited.
    horizontalHeader()->setMinimumSectionSize(0);
    // A press on a scroll bar first takes the focus, which ends a cell edit.
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { setFocus(); });
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this] { setFocus(); });
}

CMyListCtrl::~CMyListCtrl() {
    // The cell keeps a pointer back to this list; the guarded pointer is null once the cell is
    // gone, so only a live cell is detached.
    if (auto* cell = qobject_cast<CEditCell*>(m_pEditCell.data())) cell->Detach();
}

bool CMyListCtrl::Create(uint32_t style, const QRect& rect, QWidget* parent, unsigned id) {
    m_dwStyle = style;
    if (parent && parentWidget() != parent) setParent(parent);
    setObjectName(QString::number(id));
    setGeometry(rect);
    setVisible(style & kWsVisible);
    return true;
}

int CMyListCtrl::CountPerPage() const {
    // A 200-pixel viewport with 20-pixel rows holds 10 rows.
    return viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize());
}

std::vector<int> CMyListCtrl::ColumnWidths() const {
    std::vector<int> widths;
    // Hidden columns count as zero width, so hit tests and column positions pass over them.
    for (int c = 0; c < columnCount(); ++c) widths.push_back(isColumnHidden(c) ? 0 : columnWidth(c));
    return widths;
}

QString CMyListCtrl::CellText(int row, int column) const { return m_pModel->Text(row, column); }

void CMyListCtrl::SetCellText(int row, int column, const QString& text) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return;
    m_pModel->SetText(row, column, text);
}

int CMyListCtrl::rowCount() const { return m_pModel->rowCount(); }

int CMyListCtrl::columnCount() const { return m_pModel->columnCount(); }

void CMyListCtrl::setRowCount(int rows) { m_pModel->SetRowCount(std::max(0, rows)); }

void CMyListCtrl::setColumnCount(int columns) { m_pModel->SetColumnCount(std::max(0, columns)); }

void CMyListCtrl::insertRow(int row) {
    if (row >= 0 && row <= rowCount()) m_pModel->InsertRow(row);
}

void CMyListCtrl::removeRow(int row) {
    if (row >= 0 && row < rowCount()) m_pModel->RemoveRow(row);
}

void CMyListCtrl::SetRows(std::vector<QStringList> rows) { m_pModel->SetRows(std::move(rows)); }

void CMyListCtrl::setHorizontalHeaderLabels(const QStringList& labels) {
    for (int c = 0; c < columnCount() && c < labels.size(); ++c)
        m_pModel->setHeaderData(c, Qt::Horizontal, labels[c], Qt::DisplayRole);
}

int CMyListCtrl::currentRow() const { return currentIndex().isValid() ? currentIndex().row() : -1; }

int CMyListCtrl::HitTestEx(const QPoint& point, int* column) {
    if (column) *column = 0;
    const int row = rowAt(point.y());
    if (row < 0) return -1;
    const int hit = columnAtX(ColumnWidths(), -horizontalOffset(), point.x());
    if (hit < 0) return -1;
    // Besides returning the row, a hit records its column as the current one.
    m_nCurColumn = hit;
    if (column) *column = hit;
    return row;
}

void CMyListCtrl::FillColumn2() {
    if (columnCount() <= 2) return;
    // With exactly 3 columns, column 2 stretches to fill the viewport; with more it takes its size
    // hint.
    const int hint = horizontalHeader()->sectionSizeHint(2);
    if (columnCount() > 3) {
        setColumnWidth(2, hint);
        return;
    }
    const std::vector<int> widths = ColumnWidths();
    // A 500-pixel viewport with columns of 100 and 150 gives column 2 a width of 250, or its hint
    // if that is larger.
    setColumnWidth(2, std::max(hint, viewport()->width() - widths[0] - widths[1]));
}

int CMyListCtrl::InsertItemEx(int row) {
    // The new row goes after `row`, held to 0..rowCount: -1 inserts at 0, and any row past the end
    // appends.
    const int at = std::clamp(row + 1, 0, rowCount());
    insertRow(at);
    // Column 0 of the new row gets the default text.
    if (columnCount() > 0) m_pModel->SetText(at, 0, m_strDefault);
    SetCellText(row, 1, row > 0 ? CellText(row - 1, 1) : QString());
    FillColumn2();
    return at;
}

void CMyListCtrl::Resize(int width, int height) {
    setGeometry(0, 0, width, height);
    viewport()->update();
    FillColumn2();
}

QLineEdit* CMyListCtrl::EditSubItem(int row, int column) {
    m_nCurColumn = column;
    if (row < 0) return nullptr;
    // With 3 rows, row 3 appends a fourth and is edited; row 5 also appends only one row, so 5 >=
    // 4 and nothing opens.
    if (row >= rowCount()) {
        InsertItemEx(row);
        if (row >= rowCount()) return nullptr;
    }
    // Into view vertically only: the horizontal position is settled below.
    const int hValue = horizontalScrollBar()->value();
    // scrollTo may also scroll sideways, so the horizontal position is saved and restored.
    scrollTo(model()->index(row, 0));
    horizontalScrollBar()->setValue(hValue);

    // m_nCurColumn is already set even when no editor opens here.
    if (column < 0 || column >= columnCount() || isColumnHidden(column) || columnWidth(column) < kMinEditableWidth)
        return nullptr;
    const QRect client = viewport()->rect();
    int left = columnLeft(ColumnWidths(), -horizontalOffset(), column);
    // A column starting outside the viewport is scrolled so that its left edge lies at the
    // client's left, then its position is read again.
    if (left < client.left() || left > client.right()) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + left - client.left());
        left = columnLeft(ColumnWidths(), -horizontalOffset(), column);
    }
    const QRect rowBounds(0, rowViewportPosition(row), client.width(), rowHeight(row));
    // cellEditorRect is given the client's right edge and the row's bounds.
    const QRect rect = cellEditorRect(left, columnWidth(column), client.right() + 1, rowBounds);

    auto* cell = new CEditCell(this, row, column, CellText(row, column));
    // Held through a guarded pointer so the destructor can reach the cell only while it lives.
    m_pEditCell = cell;
    // The editor takes its alignment from the column's header.
    cell->Create(kWsChild | kWsVisible | kWsBorder | kEsAutoHScroll | editAlignment(m_pModel->HeaderAlignment(column)), rect,
                 viewport(), kInPlaceEditId);
    return cell;
}

void CMyListCtrl::NotifyBeginLabelEdit(int row, int column, const QString& text) {
    // The virtual hook runs before the signal; at the end that means the text is stored before
    // slots hear of it.
    OnBeginLabelEdit(row, column, text);
    emit beginLabelEdit(row, column, text);
}

void CMyListCtrl::NotifyEndLabelEdit(int row, int column, const QString& text) {
    OnEndLabelEdit(row, column, text);
    emit endLabelEdit(row, column, text);
}

void CMyListCtrl::OnBeginLabelEdit(int, int column, const QString&) {
    m_nCurColumn = column;
}

void CMyListCtrl::OnEndLabelEdit(int row, int column, const QString& text) {
    SetCellText(row, column, text);
}

bool CMyListCtrl::event(QEvent* e) {
    // Delete is claimed before the shortcuts so keyPressEvent sees it.
    if (e->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
        e->accept();
        return true;
    }
    return QTableView::event(e);
}

void CMyListCtrl::keyPressEvent(QKeyEvent* e) {
    // Only Delete acts; every other key is dropped, so the arrows leave the
    // selection alone.
    e->accept();
    if (e->key() != Qt::Key_Delete) return;
    const int row = currentRow();
    // Delete removes the current row; with no current row nothing happens.
    if (row >= 0 && row < rowCount()) removeRow(row);
}

void CMyListCtrl::mousePressEvent(QMouseEvent* e) {
    // Right presses are swallowed, so they change neither selection nor current cell.
    if (e->button() == Qt::RightButton) {
        e->accept();
        return;
    }
    // The base class first updates selection and current index, then the edit opens.
    QTableView::mousePressEvent(e);
    if (e->button() != Qt::LeftButton) return;
    int column = 0;
    const int row = HitTestEx(e->position().toPoint(), &column);
    // Editing needs the kLvsEditLabels bit that Create stored.
    if (row >= 0 && (m_dwStyle & kLvsEditLabels)) {
        m_nCurColumn = column;
        EditSubItem(row, column);
    }
}

void CMyListCtrl::wheelEvent(QWheelEvent* e) {
    // Taking the focus ends an open cell edit, as a scroll-bar action does.
    setFocus();
    QTableView::wheelEvent(e);
}

CEditCell::CEditCell(CMyListCtrl* list, int row, int column, const QString& text)
    : m_pList(list), m_nRow(row), m_nColumn(column), m_strInitial(text) {}

CEditCell::~CEditCell() = default;

bool CEditCell::Create(uint32_t style, const QRect& rect, QWidget* parent, unsigned id) {
    if (parent && parentWidget() != parent) setParent(parent);
    setObjectName(QString::number(id));
    setFrame(style & kWsBorder);
    setAlignment(qtAlignment(style));
    // The list's font keeps the edited text in line with the cell.
    if (m_pList) setFont(m_pList->font());
    openInPlaceEditor(*this, style, rect, m_strInitial);
    return true;
}

void CEditCell::GetListText() {
    // Reports the begin with the editor's current text.
    if (m_pList) m_pList->NotifyBeginLabelEdit(m_nRow, m_nColumn, text());
}

void CEditCell::SetListText() {
    if (m_pList) m_pList->NotifyEndLabelEdit(m_nRow, m_nColumn, text());
}

void CEditCell::EndEdit() {
    // hide() can bring focusOutEvent back here; the flag ends each edit once, after its text is
    // stored.
    if (m_bEnded) return;
    m_bEnded = true;
    SetListText();
    hide();
    deleteLater();
}

void CEditCell::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    // Later focus-ins, such as after the editor's context menu, do not report the begin again.
    if (m_bBegun) return;
    m_bBegun = true;
    GetListText();
}

void CEditCell::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    // The editor's own context menu hands the focus back; it does not end the edit.
    if (e->reason() != Qt::PopupFocusReason) EndEdit();
}

bool CEditCell::event(QEvent* e) {
    if (e->type() == QEvent::ShortcutOverride && claimsKey(static_cast<QKeyEvent*>(e))) {
        e->accept();
        return true;
    }
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        // Tab and Backtab are dropped before QWidget's focus chain can move the focus, which would
        // end the edit.
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return true;  // dropped
    }
    return QLineEdit::event(e);
}

void CEditCell::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    // A cell with no list acts as a plain line edit.
    if (!m_pList) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    if (ctrl && key == Qt::Key_End) {
        // Opening the editor on the last row takes the focus, which ends this edit; on an empty
        // list the row is -1 and nothing opens.
        m_pList->EditSubItem(m_pList->rowCount() - 1, m_nColumn);
        return;
    }
    if (ctrl && key == Qt::Key_Home) {
        m_pList->EditSubItem(0, m_nColumn);
        return;
    }
    switch (key) {
    case Qt::Key_Escape:
        // The initial text is put back first, so the end reports it and the cell keeps its value.
        setText(m_strInitial);
        m_pList->setFocus();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    // Enter, Up and Down all end the edit by moving the focus to the list.
    case Qt::Key_Down: m_pList->setFocus(); return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: return;  // acted on at release
    default: break;
    }
    QLineEdit::keyPressEvent(e);
    // Only keys that produce text can lengthen the content.
    if (!e->text().isEmpty()) Grow();
}

void CEditCell::keyReleaseEvent(QKeyEvent* e) {
    if (m_pList && !e->isAutoRepeat()) {
        // A page is the number of rows the viewport shows, at least 1.
        const int page = std::max(1, m_pList->CountPerPage());
        if (e->key() == Qt::Key_PageUp) {
            m_pList->EditSubItem(std::max(0, m_nRow - page), m_nColumn);
            return;
        }
        if (e->key() == Qt::Key_PageDown) {
            // With 10 rows a page and 30 rows, PageDown from row 25 edits row min(29, 35) = 29; an
            // empty list gives row 0, which EditSubItem appends.
            m_pList->EditSubItem(std::max(0, std::min(m_pList->rowCount() - 1, m_nRow + page)), m_nColumn);
            return;
        }
    }
    QLineEdit::keyReleaseEvent(e);
}

void CEditCell::Grow() {
    const QFontMetrics fm(m_pList ? m_pList->font() : font());
    const int needed = fm.horizontalAdvance(text());
    // Five pixels of slack: at width 60 a text of 58 pixels exceeds 55 and grows the editor.
    if (needed <= width() - 5) return;
    // The editor grows no further than the parent's right edge and never shrinks.
    const int limit = parentWidget() ? parentWidget()->width() - x() : needed + 5;
    resize(std::max(width(), std::min(needed + 5, limit)), height());
}
