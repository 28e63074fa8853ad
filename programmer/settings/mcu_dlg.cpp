/*
 * A chip chooser. The catalog's families, series and chips become a three-level tree, and the
 * read-only edit mirrors the current item's name. OK or a double-click closes the dialog only on a
 * chip leaf, whose name accept stores in m_selectedName. OnInitDialog fills the tree and
 * preselects the current chip; the constructor does not call it.
 */
#include "programmer/settings/mcu_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/language.h"
#include "platform/qt/ui_services.h"
#include "programmer/core/resource_texts.h"

namespace quenlor {

CMcuDlg::CMcuDlg(std::string currentChip, std::vector<ChipTreeFamily> catalog, int langId, QWidget* parent)
    : QDialog(parent),
      m_catalog(std::move(catalog)),
      m_currentChip(std::move(currentChip)),
      m_langId(langId),
      m_tree(new QTreeWidget(this)),
      m_edit(new QLineEdit(this)) {
    setObjectName("166");
    setWindowTitle(QString::fromUtf8(pickText(langId, "芯片型号选择", "Select the chip model")));
    m_tree->setObjectName(QString::number(IDC_CHIP_TREE));
    m_tree->header()->hide();
    m_tree->setFont(QFont(QString::fromUtf8("微软雅黑"), 9));
    // Items cannot be edited, so a double-click is left to the accept handler.
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_edit->setObjectName(QString::number(IDC_CHIP_NAME));
    m_edit->setReadOnly(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("1");
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("2");
    connect(buttons, &QDialogButtonBox::accepted, this, &CMcuDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CMcuDlg::reject);
    auto* row = new QHBoxLayout;
    row->addWidget(m_tree, 1);
    auto* right = new QVBoxLayout;
    right->addWidget(m_edit);
    right->addStretch(1);
    right->addWidget(buttons);
    row->addLayout(right);
    setLayout(row);
    resize(520, 400);
    connect(m_tree, &QTreeWidget::currentItemChanged, this, &CMcuDlg::OnTreeSelChanged);
    // A double-click on a family or series node goes through the same check and only shows the
    // message.
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, [this] { accept(); });
}

void CMcuDlg::OnInitDialog() {
    m_tree->clear();
    QTreeWidgetItem* current = nullptr;
    for (const auto& family : m_catalog) {
        // Families without series get no node.
        if (family.series.empty()) continue;
        auto* root = new QTreeWidgetItem(m_tree, {QString::fromStdString(family.name)});
        for (const auto& series : family.series) {
            auto* node = new QTreeWidgetItem(root, {QString::fromStdString(series.name)});
            for (const auto& chip : series.chips) {
                auto* leaf = new QTreeWidgetItem(node, {QString::fromStdString(chip)});
                // If a name appears in several series, the first match wins.
                if (!current && chip == m_currentChip) current = leaf;
            }
        }
    }
    if (current) {
        m_tree->scrollToItem(current);
        m_tree->setCurrentItem(current);
    }
    // With no current chip, the edit shows whatever m_selectedName already holds.
    if (!m_currentChip.empty()) m_selectedName = QString::fromStdString(m_currentChip);
    m_edit->setText(m_selectedName);
}

void CMcuDlg::OnTreeSelChanged() {
    // Without a current item, the previous name stays in the edit.
    if (const QTreeWidgetItem* item = m_tree->currentItem()) m_selectedName = item->text(0);
    m_edit->setText(m_selectedName);
}

void CMcuDlg::accept() {
    const QTreeWidgetItem* item = m_tree->currentItem();
    // A chip leaf has a series parent and a family grandparent. A series node has no grandparent,
    // so it is refused with the message and the dialog stays open.
    if (!item || !item->parent() || !item->parent()->parent()) {  // only a chip leaf
        uiServices().messageBox(this,
                                QString::fromStdString(programmerTexts().text(IDS_SELECT_SPECIFIC_CHIP, m_langId)),
                                windowTitle(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    m_selectedName = item->text(0);
    QDialog::accept();
}

}  // namespace quenlor
