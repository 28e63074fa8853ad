/*
 * Builds the breakpoint dialog from a copied item list. Remove and Clear All edit that copy and
 * redraw the list from it. OK and Cancel only close the dialog. List rows always mirror items_ by
 * index, so a row number is an index into items_.
 */
#include "ide/shell/breakpoints_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace quenlor::ide {

namespace {

// Gives each control its numeric id as a decimal object name, so it can be found by number.
void named(QObject* object, int id) { object->setObjectName(QString::number(id)); }

}  // namespace

CBreakpointsDlg::CBreakpointsDlg(std::vector<Item> items, QWidget* parent)
    : QDialog(parent), items_(std::move(items)) {
    named(this, 150);
    setWindowTitle("BreakPoint...");
    auto* caption = new QLabel("BreakPoints:", this);
    list = new QListWidget(this);
    named(list, 1067);
    remove = new QPushButton("&Remove", this);
    named(remove, 1060);
    clearAll = new QPushButton("C&lear All", this);
    named(clearAll, 1061);
    auto* ok = new QPushButton("&OK", this);
    named(ok, 1);
    ok->setDefault(true);
    auto* cancel = new QPushButton("&Cancel", this);
    named(cancel, 2);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(remove, &QPushButton::clicked, this, [this] {
        const int row = list->currentRow();
        // Fill leaves no current row, so nothing is removed until the user picks a row that is
        // still selected.
        if (row < 0 || row >= static_cast<int>(items_.size()) || !list->currentItem()->isSelected()) return;
        items_.erase(items_.begin() + row);
        // Rebuilding keeps rows and items_ indices in step after the erase.
        Fill();
    });
    connect(clearAll, &QPushButton::clicked, this, [this] {
        items_.clear();
        Fill();
    });
    auto* buttons = new QVBoxLayout;
    // Buttons stack on the right and the stretch keeps them at the top.
    for (QPushButton* b : {remove, clearAll, ok, cancel}) buttons->addWidget(b);
    buttons->addStretch();
    auto* left = new QVBoxLayout;
    left->addWidget(caption);
    left->addWidget(list);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(buttons);
    Fill();
}

void CBreakpointsDlg::Fill() {
    list->clear();
    for (const Item& item : items_)
        list->addItem(QString("'%1'. %2").arg(QString::fromStdString(item.path)).arg(item.line));
    // With no current row after a refill, a fresh pick is needed before Remove acts again.
    list->setCurrentRow(-1);
}

}  // namespace quenlor::ide
