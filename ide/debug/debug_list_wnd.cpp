/*
 * Shared base of the watch, SFR and stack windows. CreateList builds the list and its columns,
 * taking the first column's width from the profile, and the destructor writes that width back.
 * ApplyColors paints the list from the host's background colour. minimumSizeHint adds up what each
 * column needs. On resize, the list fills the window while keeping its column widths, then the
 * derived window shares the width out in LayoutColumns.
 */
#include "ide/debug/debug_list_wnd.h"

#include <QHeaderView>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollBar>

#include "gui/my_list_ctrl.h"
#include "gui/window_style.h"
#include "platform/profile_store.h"
#include "platform/qt/colorref.h"

namespace quenlor::ide {

namespace {
// Room beside a cell's or heading's text, and rows shown at the least.
constexpr int kTextMargin = 16;
constexpr int kMinimumRows = 3;
}  // namespace

// A right press is accepted before the base handler runs, so it neither selects nor opens a menu.
// A left press first selects as usual, then hit-tests the cell, and a miss (row < 0) reaches no
// OnCellClick.
void CDebugCellList::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton) return;
    int column = 0;
    const int row = HitTestEx(event->position().toPoint(), &column);
    if (row >= 0) OnCellClick(row, column);
}

CDebugListWnd::CDebugListWnd(DebugListHost& host, const QString& windowName, QWidget* parent)
    : QWidget(parent), host_(host), name_(windowName), profile_(&host.profile()) {
    setWindowTitle(windowName);
}

CDebugListWnd::~CDebugListWnd() {
    // Only the first column's width is saved; a list never created, or one with no columns, writes
    // nothing.
    if (list_ && list_->columnCount() > 0)
        profile_->writeInt(name_.toStdString(), "Column1", list_->columnWidth(0));
}

bool CDebugListWnd::CreateList(CMyListCtrl* list, uint32_t listStyle, const QStringList& titles,
                               const std::vector<int>& widths) {
    list_ = list;
    if (!list->Create(gui::kWsChild | gui::kWsVisible | listStyle, rect(), this, kDebugListId)) return false;
    list->setColumnCount(int(titles.size()));
    list->setHorizontalHeaderLabels(titles);
    for (int c = 0; c < int(titles.size()); ++c) {
        list->model()->setHeaderData(c, Qt::Horizontal, int(Qt::AlignLeft | Qt::AlignVCenter), Qt::TextAlignmentRole);
        // Column 0 uses the profile value (100 by default). Other columns take `widths[c]`, or 50
        // when `widths` is shorter than `titles`. Negatives become 0, and the recorded widths are
        // the floor ColumnNeed starts from.
        const int width = c == 0 ? profile_->getInt(name_.toStdString(), "Column1", kDefaultFirstColumnWidth)
                                 : (c < int(widths.size()) ? widths[size_t(c)] : 50);
        list->setColumnWidth(c, std::max(0, width));
        createdWidths_.push_back(std::max(0, width));
    }
    ApplyColors();
    updateGeometry();
    return true;
}

void CDebugListWnd::ShowText(int row, int column, const QString& text) {
    if (list_->CellText(row, column) != text) list_->SetCellText(row, column, text);
}

// Example: a column created 50 wide with a heading 40 pixels wide needs 56; if its widest cell is
// 70 pixels, it needs 86. A column out of range needs 0.
int CDebugListWnd::ColumnNeed(int column) const {
    if (!list_ || column < 0 || column >= list_->columnCount()) return 0;
    const QFontMetrics fm = list_->fontMetrics();
    int need = column < int(createdWidths_.size()) ? createdWidths_[size_t(column)] : 0;
    const QString heading = list_->model()->headerData(column, Qt::Horizontal).toString();
    if (!heading.isEmpty()) need = std::max(need, fm.horizontalAdvance(heading) + kTextMargin);
    for (int row = 0; row < list_->rowCount(); ++row)
        need = std::max(need, fm.horizontalAdvance(list_->CellText(row, column)) + kTextMargin);
    return need;
}

int CDebugListWnd::MinimumListWidth() const {
    int width = 0;
    for (int c = 0; list_ && c < list_->columnCount(); ++c) width += ColumnNeed(c);
    return width;
}

// The width adds the vertical scroll bar and both frame edges; the height fits the heading plus
// kMinimumRows default-height rows.
QSize CDebugListWnd::minimumSizeHint() const {
    if (!list_) return QWidget::minimumSizeHint();
    const int frame = 2 * list_->frameWidth();
    return {MinimumListWidth() + list_->verticalScrollBar()->sizeHint().width() + frame,
            list_->horizontalHeader()->sizeHint().height() + kMinimumRows * list_->verticalHeader()->defaultSectionSize() +
                frame};
}

void CDebugListWnd::ApplyColors() {
    if (!list_) return;
    QPalette palette = list_->palette();
    const QColor background = colorFromColorRef(host_.backgroundColor());
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::black);
    list_->setPalette(palette);
    list_->viewport()->update();
}

void CDebugListWnd::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!list_) return;
    // The list's own fitting of its third column is not these windows' layout.
    const std::vector<int> widths = list_->ColumnWidths();
    list_->Resize(event->size().width(), event->size().height());
    for (size_t c = 0; c < widths.size(); ++c) list_->setColumnWidth(int(c), widths[c]);
    // Runs after the saved widths are restored, so the derived window's sharing-out of the width
    // is the layout that stays.
    LayoutColumns(event->size().width());
}

}  // namespace quenlor::ide
