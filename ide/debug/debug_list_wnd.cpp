#include "ide/debug/debug_list_wnd.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QResizeEvent>

#include "gui/my_list_ctrl.h"
#include "gui/window_style.h"
#include "platform/profile_store.h"
#include "platform/qt/colorref.h"

namespace quenlor::ide {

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
        const int width = c == 0 ? profile_->getInt(name_.toStdString(), "Column1", kDefaultFirstColumnWidth)
                                 : (c < int(widths.size()) ? widths[size_t(c)] : 50);
        list->setColumnWidth(c, std::max(0, width));
    }
    ApplyColors();
    return true;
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
    LayoutColumns(event->size().width());
}

}  // namespace quenlor::ide
