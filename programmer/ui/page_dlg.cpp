/*
 * A dialog that lists the code area's pages as check boxes. The caller fills the public fields,
 * then calls OnInitDialog to build one row for all pages followed by one row per page or group of
 * pages. OnItemChanged keeps the first row in step with the page rows; m_guard stops the changes
 * it makes itself from being handled again. On OK, accept writes the check marks back into
 * m_allPages and m_pageStates for the caller to read.
 */
#include "page_dlg.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/language.h"
#include "programmer/core/window_ids.h"

namespace quenlor {

// The list's parent is the dialog. itemChanged is connected here, but OnItemChanged ignores it
// until OnInitDialog has set m_ready.
CPageDlg::CPageDlg(QWidget* parent) : QDialog(parent), m_list(new QTreeWidget(this)) {
    setObjectName("210");
    m_list->setObjectName(QString::number(IDC_PAGE_LIST));
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(3);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CPageDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPageDlg::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(400, 420);
    connect(m_list, &QTreeWidget::itemChanged, this, &CPageDlg::OnItemChanged);
}

size_t CPageDlg::PageRows() const {
    // A row unit of zero gives no rows instead of dividing by zero.
    if (m_rowUnit == 0) return 0;
    // Example: a 65536-byte code area with row unit 4 gives 64 / 4 = 16 rows, below both limits. A
    // 204800-byte area with unit 1 gives 200, capped to kMaxPages, 128.
    return std::min<size_t>({(m_codeSize / 1024) / m_rowUnit, kMaxPages, m_maxRows});
}

void CPageDlg::OnInitDialog() {
    setWindowTitle(m_title);
    const size_t rows = PageRows();
    // The first row's mark is worked out again from the page states, so the caller's m_allPages is
    // replaced. It ends as 1 only when every shown page is set, and it stays 1 when there are no
    // rows.
    m_allPages = 1;
    for (size_t i = 0; i < rows; ++i) m_allPages &= m_pageStates[i] != 0 ? 1 : 0;

    // Clearing first means a second call rebuilds the list instead of adding to it.
    m_list->clear();
    m_list->setHeaderLabels({QString::fromUtf8("⊿"), QString::fromUtf8(pickText(m_langId, "页号", "Page")),
                             QString::fromUtf8(pickText(m_langId, "地址", "Address"))});
    m_list->header()->setDefaultAlignment(Qt::AlignCenter);
    m_list->setColumnWidth(0, 50);
    m_list->setColumnWidth(1, 100);
    m_list->setColumnWidth(2, 200);

    auto addRow = [&](const QString& index, const QString& page, const QString& address, bool checked) {
        auto* item = new QTreeWidgetItem({index, page, address});
        for (int c = 0; c < 3; ++c) item->setTextAlignment(c, Qt::AlignCenter);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
        m_list->addTopLevelItem(item);
    };
    // Example: with 32768 bytes the all-pages row reads "00-31" and "0x0000-0x7FFF".
    const int lastPage = static_cast<int>(m_codeSize / 1024) - 1;
    addRow("0", QString::asprintf("00-%02d", lastPage),
           QString::asprintf("0x%04X-0x%04X", 0u, m_codeSize - 1), m_allPages != 0);
    // Row i shows page group n = i - 1. Example with unit 4 and i = 3: n = 2, pages "08-11", span
    // 4096, addresses 0x2000-0x2FFF.
    for (size_t i = 1; i <= rows; ++i) {
        const auto n = static_cast<unsigned>(i - 1);
        const QString page = m_rowUnit == 1 ? QString::asprintf("%02u", n)
                                            : QString::asprintf("%02u-%02u", n * m_rowUnit, n * m_rowUnit + m_rowUnit - 1);
        const unsigned span = 1024u * m_rowUnit;
        addRow(QString::number(i), page, QString::asprintf("0x%04X-0x%04X", n * span, n * span + span - 1),
               m_pageStates[i - 1] != 0);
    }
    // Set last, so check states set while the rows were being filled never start the syncing in
    // OnItemChanged.
    m_ready = true;
}

bool CPageDlg::isChecked(int row) const {
    const QTreeWidgetItem* item = m_list->topLevelItem(row);
    return item && item->checkState(0) == Qt::Checked;
}

void CPageDlg::setChecked(int row, bool checked) {
    if (QTreeWidgetItem* item = m_list->topLevelItem(row)) item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void CPageDlg::OnItemChanged(QTreeWidgetItem* item, int column) {
    // Only column 0 holds check boxes. setChecked below emits itemChanged again, and m_guard makes
    // those nested calls return at once.
    if (!m_ready || m_guard || column != 0) return;
    const int row = m_list->indexOfTopLevelItem(item);
    // Every row except row 0 is a page row.
    const int pages = m_list->topLevelItemCount() - 1;
    m_guard = true;
    // Toggling the all-pages row sets every page row to match it.
    if (row == 0) {
        const bool all = isChecked(0);
        for (int r = 1; r <= pages; ++r) setChecked(r, all);
    } else if (isChecked(row)) {
        bool every = true;
        for (int r = 1; r <= pages && every; ++r) every = isChecked(r);
        if (every && !isChecked(0)) setChecked(0, true);
    } else if (isChecked(0)) {
        setChecked(0, false);
    }
    m_guard = false;
}

void CPageDlg::accept() {
    // Row r goes back into m_pageStates[r - 1]. Entries past the shown rows keep the caller's
    // values.
    m_allPages = isChecked(0) ? 1 : 0;
    const int pages = m_list->topLevelItemCount() - 1;
    for (int r = 1; r <= pages; ++r) m_pageStates[static_cast<size_t>(r - 1)] = isChecked(r) ? 1 : 0;
    QDialog::accept();
}

}  // namespace quenlor
