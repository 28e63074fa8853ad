/*
 * Shows a chip's read-back option words in a modeless two-column table, decoded with the device
 * file's option model; every value box is disabled except the reset-time one when the list finds
 * it editable.
 */
#include "programmer/settings/option_show_read.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "programmer/core/main_window_services.h"
#include "programmer/settings/custom_combo_box.h"
#include "programmer/settings/page_controls.h"

namespace quenlor {

namespace {
// Passed to the model load as the word address of option word 0.
constexpr uint32_t kOptionBase = 0x2000;
constexpr int kColumnWidth = 200;
}  // namespace

COptionShowRead::COptionShowRead(const OptionReadback& record, int langId, QWidget* parent)
    : QDialog(parent),
      words_(record.optionWords),
      package_(record.packageBytes),
      wordMask_(record.wordMask),
      devicePath_(record.devicePath),
      langId_(langId) {
    setObjectName("232");
    setWindowTitle(QStringLiteral("OPTION"));
    setModal(false);
    list_ = Numbered(new QTableWidget(this), IDC_OPTION_LIST);
    list_->verticalHeader()->hide();
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
    // Two 200-pixel columns plus 30 give a window 430 wide and 300 high.
    resize(2 * kColumnWidth + 30, 300);
}

void COptionShowRead::OnInitDialog() {
    const OtpOptionModel model = OtpOptionModel::Load(devicePath_, kOptionBase, words_.size());
    rows_.Fill(list_, model, words_, wordMask_, package_, langId_, this);
    list_->setColumnWidth(0, kColumnWidth);
    list_->setColumnWidth(1, kColumnWidth);
    for (CCustomComboBox* box : rows_.Boxes()) box->setEnabled(false);
    if (CCustomComboBox* box = rows_.PackageBox()) box->setEnabled(false);
    // The reset-time box is also one of the value boxes disabled just above; it comes back on only
    // when the list found its bit-range value to be 0.
    if (CCustomComboBox* reset = rows_.ResetTimeBox()) reset->setEnabled(rows_.ResetTimeEditable());
}

}  // namespace quenlor
