/*
 * Edits cells in place without the table's own editors. A left-button release over a cell's text
 * rectangle places one QLineEdit, created on first use, over that text and records the row and
 * column. Every keystroke passes the editor's text through FilterUidText. commit writes the text
 * into the recorded cell and clears the record; it runs on the editor's focus-out, on every scroll
 * or wheel event, and from EndEdit. forget clears the record without writing when rows are about
 * to be removed or the model resets, and committing_ blocks the nested commit that hiding a
 * focused editor triggers through its focus-out.
 */
#include "programmer/settings/uid_list_ctrl.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include "programmer/settings/hex_text.h"

namespace quenlor {

namespace {

// Gives the list the layout of a cell as the style draws it.
class CellLayout : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    using QStyledItemDelegate::initStyleOption;
};

}  // namespace

CUIDListCtrl::CUIDListCtrl(QWidget* parent) : QTableWidget(parent) {
    // The delegate only exposes initStyleOption, so OnClick can compute the text rectangle exactly
    // as the style paints it.
    setItemDelegate(new CellLayout(this));
    // No trigger opens QTableWidget's own editor, so all editing goes through editBox_.
    setEditTriggers(NoEditTriggers);
    setSelectionBehavior(SelectRows);
    verticalHeader()->hide();
    // A column wider than the list scrolls into view: by items, one column
    // would stay cut.
    setHorizontalScrollMode(ScrollPerPixel);
    // Clearing the recorded cell before rows go stops a later commit from writing old text into
    // whichever row takes over that index.
    connect(model(), &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { forget(); });
    connect(model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { forget(); });
}

// The table's own teardown removes the rows after this class has gone.
CUIDListCtrl::~CUIDListCtrl() {
    // Without this, the row removals during the base class teardown would call forget on an object
    // that is already partly destroyed.
    disconnect(model(), nullptr, this, nullptr);
    // The editor is a child of the viewport and outlives this part, so its focus events must stop
    // reaching eventFilter.
    if (editBox_) editBox_->removeEventFilter(this);
}

void CUIDListCtrl::mouseReleaseEvent(QMouseEvent* event) {
    // The base class runs first, so selection and any check-box toggle have happened before
    // OnClick decides whether to open the editor.
    QTableWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) OnClick(event->position().toPoint());
}

void CUIDListCtrl::OnClick(const QPoint& pos) {
    const QModelIndex index = indexAt(pos);
    if (!index.isValid()) return;
    // A cell its owner made read-only takes no editor.
    if (const QTableWidgetItem* cell = itemFromIndex(index); cell && !(cell->flags() & Qt::ItemIsEditable)) return;
    // Only the cell's text opens the editor, not its check box or icon.
    QStyleOptionViewItem option;
    // This builds the same option the delegate paints with, so the text rectangle excludes the
    // check indicator and the icon.
    initViewItemOption(&option);
    option.rect = visualRect(index);
    static_cast<CellLayout*>(itemDelegate())->initStyleOption(&option, index);
    const QRect label = style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
    if (!label.contains(pos)) return;

    editRow_ = index.row();
    editColumn_ = index.column();
    // One editor is reused for every cell; it lives in the viewport because visualRect is given in
    // viewport coordinates.
    if (!editBox_) {
        editBox_ = new QLineEdit(viewport());
        editBox_->setObjectName("10000");
        editBox_->setFrame(false);
        editBox_->setFont(font());
        editBox_->hide();
        editBox_->installEventFilter(this);
        connect(editBox_, &QLineEdit::textEdited, this, &CUIDListCtrl::OnEditChange);
    }
    // Replacing the whole text discards whatever was typed for the previous cell.
    editBox_->setText(index.data().toString());
    editBox_->setGeometry(label.adjusted(0, 1, 0, -1));
    editBox_->show();
    // Selecting all means the first typed character replaces the old text, as the test's "00 11"
    // shows.
    editBox_->selectAll();
    editBox_->setFocus(Qt::MouseFocusReason);
}

// textEdited fires only on user edits, so the setText below does not re-enter this method. Typing
// "-" after "a1" yields "a1-", which is filtered to "a1", and the cursor is put at 2.
void CUIDListCtrl::OnEditChange() {
    const QString text = editBox_->text();
    const QString kept = QString::fromStdString(FilterUidText(text.toStdString()));
    // Unfiltered input keeps the cursor where the user typed.
    if (kept == text) return;
    editBox_->setText(kept);
    editBox_->setFocus();
    editBox_->setCursorPosition(static_cast<int>(kept.size()));
}

void CUIDListCtrl::commit() {
    if (!editBox_ || committing_) return;
    committing_ = true;
    // The record is cleared before writing, so the focus-out or scroll that the write may cause
    // finds no cell to write again.
    const int row = editRow_, column = editColumn_;
    editRow_ = editColumn_ = -1;
    // The bounds check skips the write when rows have shrunk without forget running.
    if (row >= 0 && column >= 0 && row < rowCount() && column < columnCount()) {
        if (QTableWidgetItem* cell = item(row, column)) cell->setText(editBox_->text());
        else setItem(row, column, new QTableWidgetItem(editBox_->text()));
    }
    editBox_->hide();
    committing_ = false;
}

void CUIDListCtrl::forget() {
    editRow_ = editColumn_ = -1;
    if (!editBox_ || committing_) return;
    committing_ = true;
    editBox_->hide();
    committing_ = false;
}

// Returns 1 whenever an editor exists, even if no edit is open; commit then only hides it.
int CUIDListCtrl::EndEdit() {
    if (!editBox_) return 0;
    commit();
    return 1;
}

void CUIDListCtrl::scrollContentsBy(int dx, int dy) {
    // The editor never floats over other rows.
    commit();
    // Committing before the base class scrolls keeps a visible editor from staying over rows it
    // was not opened for.
    QTableWidget::scrollContentsBy(dx, dy);
}

void CUIDListCtrl::wheelEvent(QWheelEvent* event) {
    // The text lands in its row before the wheel moves the view.
    commit();
    QTableWidget::wheelEvent(event);
}

bool CUIDListCtrl::eventFilter(QObject* watched, QEvent* event) {
    // The event is not swallowed, so the editor still handles its own focus-out.
    if (watched == editBox_ && event->type() == QEvent::FocusOut) commit();
    return QTableWidget::eventFilter(watched, event);
}

}  // namespace quenlor
