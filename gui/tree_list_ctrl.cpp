/*
 * Runs a tree-list control on a single-column QTreeWidget whose rows each own a CTLItem record
 * holding all column fields in one separator-joined string. Column widths and alignments live in a
 * separate, hidden-from-the-tree header view and model, and drawRow paints every field itself
 * using those widths and the horizontal scroll offset. A press on a row's label picks a column and
 * opens an in-place CMyEdit over that cell. When editing finishes, the text is written back into
 * the record through the edit cell, which is held as a persistent index so deletes, moves and
 * sorts cannot leave it dangling. Sorting compares the first number in each text by value before
 * falling back to case-insensitive text order.
 */
#include "gui/tree_list_ctrl.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPersistentModelIndex>
#include <algorithm>
#include <memory>
#include <set>

#include "gui/list_layout.h"
#include "gui/window_style.h"
#include "platform/qt/colorref.h"

using namespace quenlor::gui;

namespace {

// Item roles on column 0 that hold the image indices given at insertion.
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kSelectedImageRole = Qt::UserRole + 2;
// Bits tested in the mask, state and stateMask arguments of the full InsertItem overload.
constexpr unsigned kTvifState = 0x0008;
constexpr unsigned kTvisSelected = 0x0002;
constexpr unsigned kTvisExpanded = 0x0020;

// A tree item that owns its record.
class TreeListItem : public QTreeWidgetItem {
public:
    // A distinct item type lets Record() tell rows that carry a record from any other
    // QTreeWidgetItem.
    static constexpr int kType = QTreeWidgetItem::UserType + 110;
    explicit TreeListItem(CTLItem record) : QTreeWidgetItem(kType), record(std::make_unique<CTLItem>(std::move(record))) {}
    // The copy gets a copy of the record, or none if this item's record was dropped. It also gets
    // the display text, both image roles and the flags. Children and selection are not copied.
    QTreeWidgetItem* clone() const override {
        auto* copy = new TreeListItem(record ? *record : CTLItem());
        if (!record) copy->record.reset();
        for (int role : {int(Qt::DisplayRole), kImageRole, kSelectedImageRole}) copy->setData(0, role, data(0, role));
        copy->setFlags(flags());
        return copy;
    }
    std::unique_ptr<CTLItem> record;
};

// A null parent means the top level, reached through the invisible root item.
QTreeWidgetItem* parentOrRoot(QTreeWidget* tree, QTreeWidgetItem* parent) {
    return parent ? parent : tree->invisibleRootItem();
}

// The first run of digits, without its leading zeros, and the text before it.
struct NumberedText {
    QString prefix;
    QString digits;
    bool hasDigit = false;
};

// For example, "file007b" gives prefix "file", digits "7" and hasDigit true. "x000" keeps one "0".
// A text without digits is all prefix, with empty digits.
NumberedText splitNumber(const QString& s) {
    NumberedText n;
    int i = 0;
    while (i < s.size() && !(s[i] >= QLatin1Char('0') && s[i] <= QLatin1Char('9'))) ++i;
    n.prefix = s.left(i);
    n.hasDigit = i < s.size();
    int j = i;
    while (j < s.size() && s[j] >= QLatin1Char('0') && s[j] <= QLatin1Char('9')) ++j;
    int first = i;
    while (first < j - 1 && s[first] == QLatin1Char('0')) ++first;
    n.digits = s.mid(first, j - first);
    return n;
}

// Digit runs of any length by value: the longer run (without leading zeros)
// is the larger number, and runs of one length compare digit by digit.
int compareDigitRuns(const QString& a, const QString& b) {
    // For example, "12" against "9": the longer run is larger, so the result is 1.
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// True when the item is the ancestor itself or lies anywhere below it. It is false for a null
// item.
bool isWithin(const QTreeWidgetItem* item, const QTreeWidgetItem* ancestor) {
    for (; item; item = item->parent())
        if (item == ancestor) return true;
    return false;
}

}  // namespace

// A new record takes the palette's window-text color as its color.
CTLItem::CTLItem() : m_crColor(quenlor::colorRefFromColor(QApplication::palette().color(QPalette::WindowText))) {}

QString CTLItem::GetSubstring(int column) const {
    if (column < 0) return {};
    // Column n is the n-th field of the text split at m_cSeparator. With separator '|' and text
    // "a|b", column 2 yields an empty string.
    const QStringList fields = m_strText.split(m_cSeparator);
    return column < fields.size() ? fields[column] : QString();
}

void CTLItem::SetSubstring(int column, const QString& text) {
    if (column < 0) return;
    // Missing fields are padded with empties. For example, setting column 2 of "a" to "c" gives
    // "a||c".
    QStringList fields = m_strText.split(m_cSeparator);
    while (fields.size() <= column) fields.append(QString());
    fields[column] = text;
    m_strText = fields.join(m_cSeparator);
}

CMyTreeListCtrl::CMyTreeListCtrl(QWidget* parent) : QTreeWidget(parent), m_header(new CMyHeaderCtrl) {
    // The tree itself keeps one column and hides its own header. All column geometry comes from
    // m_header and m_headerModel.
    setColumnCount(1);
    header()->hide();
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(true);
    m_header->setModel(&m_headerModel);
    m_font = font();
    m_fontEdit = font();
    m_crText = quenlor::colorRefFromColor(palette().color(QPalette::Text));
    m_crBack = quenlor::colorRefFromColor(palette().color(QPalette::Base));
    // Painting the fields follows the columns.
    connect(m_header, &QHeaderView::sectionResized, this, [this] {
        RecalcColumnsWidth();
        viewport()->update();
    });
}

CMyTreeListCtrl::~CMyTreeListCtrl() {
    // Disconnects the editor first so its finish signal cannot reach this object while it is being
    // destroyed.
    if (m_pEdit) m_pEdit->disconnect(this);
    // The header view is created without a parent, so it is deleted here.
    delete m_header.data();
}

// The id becomes the object name, and visibility follows the kWsVisible bit. The call always
// reports success.
bool CMyTreeListCtrl::Create(uint32_t style, const QRect& rect, QWidget* parent, unsigned id) {
    if (parent && parentWidget() != parent) setParent(parent);
    setObjectName(QString::number(id));
    setGeometry(rect);
    setVisible(style & kWsVisible);
    return true;
}

int CMyTreeListCtrl::InsertColumn(int index, const QString& text, int alignment, int width, int) {
    // Out-of-range positions are clamped, so the returned index can differ from the one asked for.
    index = std::clamp(index, 0, m_headerModel.columnCount());
    m_headerModel.insertColumn(index);
    m_headerModel.setHeaderData(index, Qt::Horizontal, text);
    // Alignment codes: 1 is right, 2 is centered, any other value is left. GetColumnAlign maps
    // them back.
    const int align = alignment == 1 ? int(Qt::AlignRight) : alignment == 2 ? int(Qt::AlignHCenter) : int(Qt::AlignLeft);
    m_headerModel.setHeaderData(index, Qt::Horizontal, align, Qt::TextAlignmentRole);
    // A width of -1 keeps the header's default section size.
    if (width != -1) m_header->resizeSection(index, width);
    ++m_nColumns;
    RecalcColumnsWidth();
    return index;
}

int CMyTreeListCtrl::GetColumnWidth(int index) const {
    return index >= 0 && index < m_header->count() ? m_header->sectionSize(index) : 0;
}

int CMyTreeListCtrl::GetColumnAlign(int index) const {
    const Qt::Alignment a = Qt::Alignment(m_headerModel.headerData(index, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
    // A column with no stored alignment reads as 0, meaning left.
    return a & Qt::AlignRight ? 1 : a & Qt::AlignHCenter ? 2 : 0;
}

// Caches the sum of all column widths, which drawRow uses as the right edge of a row's fill.
void CMyTreeListCtrl::RecalcColumnsWidth() {
    m_nColumnsWidth = 0;
    for (int c = 0; c < m_nColumns; ++c) m_nColumnsWidth += GetColumnWidth(c);
}

// x is in content coordinates, so callers add m_nHScroll to a viewport position first.
int CMyTreeListCtrl::GetColumn(int x) const {
    std::vector<int> widths;
    for (int c = 0; c < m_nColumns; ++c) widths.push_back(GetColumnWidth(c));
    return columnAtRunningSum(widths, x);
}

// Null for a null item, an item of another type, or a row whose record MemDeleteAllItems dropped.
// Every accessor below checks for this.
CTLItem* CMyTreeListCtrl::Record(QTreeWidgetItem* item) const {
    if (!item || item->type() != TreeListItem::kType) return nullptr;
    return static_cast<TreeListItem*>(item)->record.get();
}

QTreeWidgetItem* CMyTreeListCtrl::AddItem(CTLItem record, QTreeWidgetItem* parent, QTreeWidgetItem* after) {
    QTreeWidgetItem* owner = parentOrRoot(this, parent);
    // after is honored only when it is a child of the requested parent. Otherwise the new row is
    // appended at the end.
    const int at = after && after->parent() == parent && owner->indexOfChild(after) >= 0 ? owner->indexOfChild(after) + 1
                                                                                         : owner->childCount();
    auto* item = new TreeListItem(std::move(record));
    owner->insertChild(at, item);
    ++m_nItems;
    return item;
}

QTreeWidgetItem* CMyTreeListCtrl::InsertItem(const QString& text, QTreeWidgetItem* parent, QTreeWidgetItem* after) {
    CTLItem record;
    record.InsertItem(text);
    return AddItem(std::move(record), parent, after);
}

QTreeWidgetItem* CMyTreeListCtrl::InsertItem(const QString& text, int image, int selectedImage, QTreeWidgetItem* parent,
                                             QTreeWidgetItem* after) {
    QTreeWidgetItem* item = InsertItem(text, parent, after);
    item->setData(0, kImageRole, image);
    item->setData(0, kSelectedImageRole, selectedImage);
    return item;
}

QTreeWidgetItem* CMyTreeListCtrl::InsertItem(unsigned mask, const QString& text, int image, int selectedImage,
                                             unsigned state, unsigned stateMask, uint32_t data, QTreeWidgetItem* parent,
                                             QTreeWidgetItem* after) {
    CTLItem record;
    record.InsertItem(text);
    record.m_dwData = data;
    QTreeWidgetItem* item = AddItem(std::move(record), parent, after);
    item->setData(0, kImageRole, image);
    item->setData(0, kSelectedImageRole, selectedImage);
    // State bits apply only when the mask includes kTvifState, and each bit only when stateMask
    // names it.
    if (mask & kTvifState) {
        if (stateMask & kTvisExpanded) item->setExpanded(state & kTvisExpanded);
        if (stateMask & kTvisSelected) item->setSelected(state & kTvisSelected);
    }
    return item;
}

// Appends a blank top-level row with image 1, makes it the edit cell and marks it with data 0.
// OnEditFinished uses that mark to recognize the blank entry row.
QTreeWidgetItem* CMyTreeListCtrl::InsertItem0() {
    QTreeWidgetItem* item = InsertItem(QString(), 1, 1);
    SetEditCell(item, 0);
    Record(item)->m_dwData = 0;
    return item;
}

// Fails for rows without a record, and repaints because the text is drawn from the record rather
// than from the item.
bool CMyTreeListCtrl::SetItemText(QTreeWidgetItem* item, int column, const QString& text) {
    CTLItem* r = Record(item);
    if (!r) return false;
    r->SetSubstring(column, text);
    viewport()->update();
    return true;
}

QString CMyTreeListCtrl::GetItemText(QTreeWidgetItem* item, int column) const {
    const CTLItem* r = Record(item);
    return r ? r->GetSubstring(column) : QString();
}

QString CMyTreeListCtrl::GetItemText(int index, int column) const {
    return GetItemText(GetTreeItem(index), column);
}

bool CMyTreeListCtrl::SetItemData(QTreeWidgetItem* item, uint32_t data) {
    CTLItem* r = Record(item);
    if (!r) return false;
    r->m_dwData = data;
    return true;
}

uint32_t CMyTreeListCtrl::GetItemData(QTreeWidgetItem* item) const {
    const CTLItem* r = Record(item);
    return r ? r->m_dwData : 0;
}

bool CMyTreeListCtrl::SetItemColor(QTreeWidgetItem* item, uint32_t colorRef, bool redraw) {
    CTLItem* r = Record(item);
    if (!r) return false;
    r->m_crColor = colorRef;
    if (redraw) viewport()->update();
    return true;
}

bool CMyTreeListCtrl::SetItemBold(QTreeWidgetItem* item, bool bold, bool redraw) {
    CTLItem* r = Record(item);
    if (!r) return false;
    r->m_bBold = bold;
    if (redraw) viewport()->update();
    return true;
}

// Indices count only top-level rows.
QTreeWidgetItem* CMyTreeListCtrl::GetTreeItem(int index) const {
    return index >= 0 && index < topLevelItemCount() ? topLevelItem(index) : nullptr;
}

int CMyTreeListCtrl::GetListItem(QTreeWidgetItem* item) const {
    return item ? indexOfTopLevelItem(item) : -1;
}

bool CMyTreeListCtrl::DeleteItem(QTreeWidgetItem* item) {
    if (!item) return false;
    // If the edited cell is this row or any row below it, the editor is closed and the edit cell
    // cleared before the row, with its children, is freed.
    if (isWithin(EditedItem(), item)) {
        CloseEditor();
        SetEditCell(nullptr, 0);
    }
    delete item;
    return true;
}

bool CMyTreeListCtrl::DeleteItem(int index) {
    return DeleteItem(GetTreeItem(index));
}

void CMyTreeListCtrl::DeleteAllItems() {
    // Shows a wait cursor and suspends repainting while every row is cleared.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setUpdatesEnabled(false);
    CloseEditor();
    SetEditCell(nullptr, 0);
    clear();
    m_nItems = 0;
    setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
}

// Drops the records of this row, of every later sibling and of all their descendants, but keeps
// the rows themselves. Afterwards the accessors return defaults and drawRow paints only the
// background for them.
void CMyTreeListCtrl::MemDeleteAllItems(QTreeWidgetItem* item) {
    if (!item) return;
    QTreeWidgetItem* owner = parentOrRoot(this, item->parent());
    const std::function<void(QTreeWidgetItem*)> forget = [&](QTreeWidgetItem* it) {
        if (it->type() == TreeListItem::kType) static_cast<TreeListItem*>(it)->record.reset();
        for (int i = 0; i < it->childCount(); ++i) forget(it->child(i));
    };
    for (int i = owner->indexOfChild(item); i >= 0 && i < owner->childCount(); ++i) forget(owner->child(i));
}

QTreeWidgetItem* CMyTreeListCtrl::CopyItem(QTreeWidgetItem* item, QTreeWidgetItem* parent, QTreeWidgetItem* after) {
    // Only rows without children can be copied, since clone() does not copy children.
    if (!item || item->childCount() > 0) return nullptr;
    QTreeWidgetItem* copy = item->clone();
    QTreeWidgetItem* owner = parentOrRoot(this, parent);
    // after must be a child of the target parent; otherwise the copy goes last.
    const int at = after && owner->indexOfChild(after) >= 0 ? owner->indexOfChild(after) + 1 : owner->childCount();
    owner->insertChild(at, copy);
    copy->setSelected(item->isSelected());
    ++m_nItems;
    return copy;
}

QTreeWidgetItem* CMyTreeListCtrl::MoveItem(QTreeWidgetItem* item, QTreeWidgetItem* parent, QTreeWidgetItem* after) {
    // The copy is made first: the source's record must outlive the copying.
    QTreeWidgetItem* copy = CopyItem(item, parent, after);
    if (!copy) return nullptr;
    // An edit cell on the moved row follows it to the copy.
    if (EditedItem() == item) SetEditCell(copy, m_nEditColumn);
    delete item;
    return copy;
}

// For example, "Item 9" and "Item 10" share the prefix "Item ", so 9 against 10 by value gives -1.
// When the numbers tie, as in "a01" and "a1", the plain case-insensitive compare decides ('0' <
// '1', so -1). Descending order negates the result.
int CMyTreeListCtrl::CompareFunc(const QString& a, const QString& b, bool ascending) {
    int result = 0;
    const NumberedText na = splitNumber(a), nb = splitNumber(b);
    if ((na.hasDigit || nb.hasDigit) && na.prefix.compare(nb.prefix, Qt::CaseInsensitive) == 0)
        result = compareDigitRuns(na.digits, nb.digits);
    if (result == 0) {
        const int c = QString::compare(a, b, Qt::CaseInsensitive);
        result = c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    return ascending ? result : -result;
}

// Sorts only the direct children of parent, or the top-level rows. A stable sort keeps rows that
// compare equal in their current order.
void CMyTreeListCtrl::SortItems(int column, bool ascending, QTreeWidgetItem* parent) {
    QTreeWidgetItem* owner = parentOrRoot(this, parent);
    // Taking the children out forgets their expansion and selection.
    std::set<QTreeWidgetItem*> expanded, selected;
    const std::function<void(QTreeWidgetItem*)> note = [&](QTreeWidgetItem* it) {
        if (it->isExpanded()) expanded.insert(it);
        if (it->isSelected()) selected.insert(it);
        for (int i = 0; i < it->childCount(); ++i) note(it->child(i));
    };
    for (int i = 0; i < owner->childCount(); ++i) note(owner->child(i));
    // Taking the rows out invalidates the persistent edit index, so the edited row is captured now
    // and set again after the rows return.
    QTreeWidgetItem* edited = EditedItem();
    QList<QTreeWidgetItem*> children = owner->takeChildren();
    std::stable_sort(children.begin(), children.end(), [&](QTreeWidgetItem* x, QTreeWidgetItem* y) {
        return CompareFunc(GetItemText(x, column), GetItemText(y, column), ascending) < 0;
    });
    owner->addChildren(children);
    for (QTreeWidgetItem* it : expanded) it->setExpanded(true);
    for (QTreeWidgetItem* it : selected) it->setSelected(true);
    if (edited) SetEditCell(edited, m_nEditColumn);
}

QRect CMyTreeListCtrl::GetEditRect(QTreeWidgetItem* item, int column) const {
    if (!item) return {};
    std::vector<int> widths;
    for (int c = 0; c < m_nColumns; ++c) widths.push_back(GetColumnWidth(c));
    // The cell rectangle is shifted by the horizontal scroll so the editor sits over the painted
    // text.
    return treeEditRect(widths, column, visualItemRect(item)).translated(-m_nHScroll, 0);
}

void CMyTreeListCtrl::EditItem(QTreeWidgetItem* item, int column) {
    // Needs a row with a record. Without columns only column 0 can be edited.
    if (!Record(item) || column < 0 || column >= std::max(1, m_nColumns)) return;
    CloseEditor();
    SetEditCell(item, column);
    auto* edit = new CMyEdit(this, GetItemText(item, column), true);
    // A direct connection runs OnEditFinished inside the editor's signal, before the editor can be
    // closed by anything else.
    connect(edit, &CMyEdit::editFinished, this, &CMyTreeListCtrl::OnEditFinished, Qt::DirectConnection);
    edit->setFont(m_fontEdit);
    m_pEdit = edit;
    // The editor is a child of the viewport, placed over the cell, and starts with the cell's
    // current text.
    edit->Create(kWsChild | kWsVisible | kWsBorder | kEsAutoHScroll, GetEditRect(item, column), viewport(),
                 kInPlaceEditId);
}

// Where the label starts: the row's left edge, plus the icon width and two focus margins when the
// row has an icon.
int CMyTreeListCtrl::LabelLeft(QTreeWidgetItem* item) const {
    const int left = visualItemRect(item).left();
    if (item->icon(0).isNull()) return left;
    const int icon = iconSize().isValid() ? iconSize().width() : style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    return left + icon + 2 * margin;
}

void CMyTreeListCtrl::CloseEditor() {
    if (!m_pEdit) return;
    m_pEdit->Close();
    m_pEdit = nullptr;
}

// The persistent index is what EditedItem reads. It becomes invalid when the row is removed, so
// EditedItem then yields null.
void CMyTreeListCtrl::SetEditCell(QTreeWidgetItem* item, int column) {
    m_hEditItem = item;
    m_nEditColumn = column;
    m_editIndex = item ? QPersistentModelIndex(indexFromItem(item)) : QPersistentModelIndex();
}

QTreeWidgetItem* CMyTreeListCtrl::EditedItem() const {
    if (!m_editIndex.isValid()) return nullptr;
    return itemFromIndex(m_editIndex);
}

void CMyTreeListCtrl::FocusAfterEdit() {
    // Focus moves back before the editor closes, to the designated focus window if there is one,
    // else to the tree.
    if (m_pFocusWnd)
        m_pFocusWnd->setFocus();
    else
        setFocus();
    CloseEditor();
}

void CMyTreeListCtrl::OnEditFinished(int code, const QString& text) {
    FocusAfterEdit();
    // A cancelled edit writes nothing. An edit whose row has since been deleted finds no record
    // and is dropped.
    if (code == kEditCancel) return;
    CTLItem* r = Record(EditedItem());
    if (!r) return;
    r->SetSubstring(m_nEditColumn, text);
    // Committing text into the blank entry row (data 0) turns it into a regular row (data 1) and
    // appends a new blank row.
    if (r->m_dwData == 0) {
        r->m_dwData = 1;
        InsertItem0();
    }
    viewport()->update();
}

QString CMyTreeListCtrl::FitItemText(const QFontMetrics& fm, const QString& text, int width) {
    // Eight pixels are kept free. Characters are cut one at a time until the text plus "..." fits,
    // so a very narrow cell can end up with just "...".
    const int room = width - 8;
    if (fm.horizontalAdvance(text) <= room) return text;
    const QString dots = QStringLiteral("...");
    QString cut = text;
    while (!cut.isEmpty() && fm.horizontalAdvance(cut + dots) > room) cut.chop(1);
    return cut + dots;
}

void CMyTreeListCtrl::DrawItemText(QPainter& p, const QString& text, const QRect& rect, int width, int alignment) const {
    // The box is four pixels narrower than the column and is clipped, so text never spills into
    // the next column.
    const QRect box(rect.left(), rect.top(), std::max(0, width - 4), rect.height());
    const Qt::Alignment h = alignment == 1 ? Qt::AlignRight : alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
    p.save();
    p.setClipRect(box, Qt::IntersectClip);
    p.drawText(box, int(h | Qt::AlignVCenter | Qt::TextSingleLine), FitItemText(p.fontMetrics(), text, width));
    p.restore();
}

void CMyTreeListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem plain(option);
    // The base class draws the row without selection or focus state. Highlighting is done below by
    // this method alone.
    plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
    QTreeWidget::drawRow(painter, plain, index);

    QTreeWidgetItem* item = itemFromIndex(index);
    const CTLItem* r = Record(item);
    const QRect label(LabelLeft(item), option.rect.top(), 0, option.rect.height());
    const int firstWidth = GetColumnWidth(0);
    const int right = (m_nColumns > 0 ? m_nColumnsWidth : viewport()->width()) - m_nHScroll;
    int left = label.left();
    // With two or more columns the fill may start as far left as the first column's right edge,
    // but no further right than the label.
    if (m_nColumns >= 2) left = std::min(left, firstWidth - m_nHScroll);
    const QRect span(QPoint(left, option.rect.top()), QPoint(right - 1, option.rect.bottom()));
    painter->fillRect(span, quenlor::colorFromColorRef(m_crBack));
    // A row without a record gets only the background.
    if (!r) return;

    // Without the focus here (nor on the editor or the focus window) the caret
    // item is drawn plain.
    const QWidget* focus = QApplication::focusWidget();
    const bool focused = focus == this || focus == viewport() || (focus && focus == m_pEdit.data()) ||
                         (focus && focus == m_pFocusWnd.data());
    // The highlight shows only while focus is on the tree, its viewport, the editor or the focus
    // window.
    const bool selected = item->isSelected() && focused;
    const QPalette& pal = palette();
    if (selected) {
        painter->fillRect(span, pal.color(QPalette::Active, QPalette::Highlight));
        painter->save();
        painter->setPen(QPen(pal.color(QPalette::Active, QPalette::HighlightedText), 1, Qt::DotLine));
        painter->drawRect(span.adjusted(0, 0, -1, -1));
        painter->restore();
    }
    QFont f = m_font;
    if (r->m_bBold) f.setWeight(QFont::Bold);
    painter->save();
    painter->setFont(f);
    const int columns = std::max(1, m_nColumns);
    int x = 0;
    for (int c = 0; c < columns; ++c) {
        // Without columns, the single field spans the viewport width.
        const int width = m_nColumns > 0 ? GetColumnWidth(c) : viewport()->width();
        const QColor color = selected ? pal.color(QPalette::Active, QPalette::HighlightedText)
                                      : quenlor::colorFromColorRef(c == 0 ? m_crText : r->m_crColor);
        painter->setPen(color);
        if (c == 0) {
            // Column 0 text starts two pixels after the label and is narrowed by that start. Other
            // columns start at their running x, less the scroll.
            const int start = label.left() + 2;
            DrawItemText(*painter, r->GetSubstring(0), QRect(start, option.rect.top(), 0, option.rect.height()),
                         width - m_nHScroll - start, GetColumnAlign(0));
        } else {
            DrawItemText(*painter, r->GetSubstring(c), QRect(x - m_nHScroll, option.rect.top(), 0, option.rect.height()),
                         width, GetColumnAlign(c));
        }
        x += width;
    }
    painter->restore();
}

void CMyTreeListCtrl::mousePressEvent(QMouseEvent* event) {
    if (m_pFocusWnd) m_pFocusWnd->setFocus();
    const QPoint pos = event->position().toPoint();
    QTreeWidgetItem* item = itemAt(pos);
    if (!item) {
        // A press on empty space deselects the current row.
        if (QTreeWidgetItem* caret = currentItem()) caret->setSelected(false);
        event->accept();
        return;
    }
    // Non-left buttons and presses left of the row rectangle go to the tree's default handling.
    if (event->button() != Qt::LeftButton || pos.x() < visualItemRect(item).left()) {
        // The indent and the expand button: the tree's own handling.
        QTreeWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    if (pos.x() < LabelLeft(item)) {
        // The icon selects; on a group (user data 2) it also opens or closes it.
        setCurrentItem(item);
        item->setSelected(true);
        if (GetItemData(item) == 2) item->setExpanded(!item->isExpanded());
        return;
    }
    if (QTreeWidgetItem* caret = currentItem(); caret && caret != item) caret->setSelected(false);
    setCurrentItem(item);
    item->setSelected(true);
    setFocus();
    // The press position is shifted by the scroll to find the column. Column 0 opens an editor
    // unless the row's data is 4, and column 1 does unless the data is 0, 2 or 8.
    const int column = GetColumn(pos.x() + m_nHScroll);
    const uint32_t data = GetItemData(item);
    if (column == 0 && data != 4)
        EditItem(item, 0);
    else if (column == 1 && data != 0 && data != 2 && data != 8)
        EditItem(item, 1);
}

void CMyTreeListCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    // Default double-click handling, such as expanding, happens only inside the first column or
    // when there are no columns.
    if (m_nColumns == 0 || event->position().x() < GetColumnWidth(0) - m_nHScroll)
        QTreeWidget::mouseDoubleClickEvent(event);
    if (m_pFocusWnd) m_pFocusWnd->setFocus();
}

bool CMyTreeListCtrl::event(QEvent* e) {
    // Claims the navigation keys before shortcuts see them, so they reach the tree's own key
    // handling.
    if (e->type() == QEvent::ShortcutOverride) {
        switch (static_cast<QKeyEvent*>(e)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            e->accept();
            return true;
        default: break;
        }
    }
    return QTreeWidget::event(e);
}
