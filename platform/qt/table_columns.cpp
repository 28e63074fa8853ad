#include "platform/qt/table_columns.h"

#include <QEvent>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <numeric>

namespace quenlor {

namespace {

const QString kName = QStringLiteral("quenlor_column_shares");

// Owned by the view; refits after the texts or the view's width change.
class ColumnShares final : public QObject {
public:
    ColumnShares(QTableView& view, std::vector<int> shares)
        : QObject(&view), view_(view), viewport_(view.viewport()), shares_(std::move(shares)) {
        setObjectName(kName);
        QHeaderView* header = view.horizontalHeader();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::Interactive);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // By pixels: scrolling by columns would leave a wide last column cut.
        view.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        viewport_->installEventFilter(this);
        pending_.setSingleShot(true);
        pending_.setInterval(0);
        connect(&pending_, &QTimer::timeout, this, [this] { fit(); });
        watchModel();
        fit();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Compared by address only: the view may be going when its viewport is.
        if (watched == viewport_ && event->type() == QEvent::Resize) fit();
        return false;
    }

private:
    void watchModel() {
        QAbstractItemModel* model = view_.model();
        if (!model) return;
        const auto later = [this] { pending_.start(); };
        connect(model, &QAbstractItemModel::dataChanged, this, later);
        connect(model, &QAbstractItemModel::rowsInserted, this, later);
        connect(model, &QAbstractItemModel::rowsRemoved, this, later);
        connect(model, &QAbstractItemModel::columnsInserted, this, later);
        connect(model, &QAbstractItemModel::modelReset, this, later);
        connect(model, &QAbstractItemModel::layoutChanged, this, later);
        connect(model, &QAbstractItemModel::headerDataChanged, this, later);
    }

    void fit() {
        QHeaderView* header = view_.horizontalHeader();
        const int columns = std::min<int>(header->count(), static_cast<int>(shares_.size()));
        std::vector<int> least(static_cast<size_t>(columns));
        const QAbstractItemView& asView = view_;  // where the widest text is told publicly
        for (int c = 0; c < columns; ++c)
            least[static_cast<size_t>(c)] = std::max(header->sectionSizeHint(c), asView.sizeHintForColumn(c));
        const std::vector<int> shares(shares_.begin(), shares_.begin() + columns);
        // The view asks its layout for room for every text; a page with
        // less room than that scrolls, and the view within it, never cuts.
        const int frame = 2 * view_.frameWidth() +
                          (view_.verticalHeader()->isHidden() ? 0 : view_.verticalHeader()->sizeHint().width());
        const int bar = view_.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &view_);
        const int asked = std::accumulate(least.begin(), least.end(), 0) + frame + bar;
        if (view_.minimumWidth() != asked) view_.setMinimumWidth(asked);
        const std::vector<int> widths = sharedWidths(view_.viewport()->width(), shares, least);
        for (int c = 0; c < columns; ++c)
            if (header->sectionSize(c) != widths[static_cast<size_t>(c)])
                header->resizeSection(c, widths[static_cast<size_t>(c)]);
    }

    QTableView& view_;
    QWidget* viewport_;
    std::vector<int> shares_;
    QTimer pending_;
};

}  // namespace

std::vector<int> sharedWidths(int room, const std::vector<int>& shares, const std::vector<int>& least) {
    const size_t n = std::min(shares.size(), least.size());
    const long long parts = std::accumulate(shares.begin(), shares.begin() + static_cast<long>(n), 0LL);
    std::vector<int> widths(n);
    if (n == 0) return widths;
    long long total = 0;
    for (size_t c = 0; c < n; ++c) {
        const long long share = parts > 0 ? static_cast<long long>(std::max(room, 0)) * shares[c] / parts : 0;
        widths[c] = static_cast<int>(std::max<long long>(share, least[c]));
        total += widths[c];
    }
    // A column that needs more than its part takes it from the others, each
    // down to its own least; what still does not fit scrolls.
    long long excess = total - room;
    long long slack = 0;
    for (size_t c = 0; c < n; ++c) slack += widths[c] - least[c];
    if (excess > 0 && slack > 0) {
        const long long cut = std::min(excess, slack);
        long long taken = 0;
        for (size_t c = 0; c < n; ++c) {
            const long long take = (widths[c] - least[c]) * cut / slack;
            widths[c] -= static_cast<int>(take);
            taken += take;
        }
        for (size_t c = n; c-- > 0 && taken < cut;) {
            const long long take = std::min<long long>(widths[c] - least[c], cut - taken);
            widths[c] -= static_cast<int>(take);
            taken += take;
        }
        total -= taken;
    }
    // The rounding's few pixels go to the last column, so no gap is left.
    if (total < room) widths[n - 1] += static_cast<int>(room - total);
    return widths;
}

void shareColumns(QTableView& view, std::vector<int> shares) {
    delete view.findChild<QObject*>(kName, Qt::FindDirectChildrenOnly);
    new ColumnShares(view, std::move(shares));
}

}  // namespace quenlor
