/*
 * Builds the two-column option table: one row per model option with a combo box of its named
 * values, set from the option word, then an optional package row. Fill keeps the boxes in model
 * order, the first reset-time box and one eight-byte value set per package entry, so a caller can
 * pair boxes with model rows and SelectedPackage can return the bytes behind the chosen entry.
 * Each call to Fill clears the table and this state first.
 */
#include "programmer/settings/otp_option_list.h"

#include <QHeaderView>
#include <QTableWidget>
#include <algorithm>
#include <cstring>

#include "platform/message_box_styles.h"
#include "platform/qt/ui_services.h"
#include "programmer/settings/custom_combo_box.h"

namespace quenlor {

namespace {

constexpr int kFirstBoxId = 3000;
constexpr int kRowHeight = 25;

CCustomComboBox* addRow(QTableWidget* list, const QString& name) {
    const int row = list->rowCount();
    list->insertRow(row);
    auto* item = new QTableWidgetItem(name);
    item->setTextAlignment(Qt::AlignCenter);
    list->setItem(row, 0, item);
    auto* box = new CCustomComboBox(list);
    // Each box is named 3000 plus its row, so the box of row 2 is "3002".
    box->setObjectName(QString::number(kFirstBoxId + row));
    box->setFont(list->font());
    // The table places the box over the row's value cell and hides it with
    // the row when the list scrolls.
    list->setCellWidget(row, 1, box);
    return box;
}

}  // namespace

void OtpOptionList::Fill(QTableWidget* list, const OtpOptionModel& model, std::span<const uint16_t> words,
                         uint16_t wordMask, std::span<const uint8_t, 8> chipPackage, int langId, QWidget* owner) {
    // Painting is off while rows are added and back on at the end.
    list->setUpdatesEnabled(false);
    list->setRowCount(0);
    list->setColumnCount(2);
    list->setHorizontalHeaderLabels({QStringLiteral("OPTION_ITEM"), QStringLiteral("OPTION_VALUE")});
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setShowGrid(true);
    list->verticalHeader()->setDefaultSectionSize(kRowHeight);
    boxes_.clear();
    packageBox_ = nullptr;
    resetBox_ = nullptr;
    resetEditable_ = false;
    packageValues_.clear();

    for (const OtpOptionRow& row : model.rows) {
        CCustomComboBox* box = addRow(list, QString::fromStdString(row.name));
        for (const OtpItemValue& v : row.values) box->addItem(QString::fromStdString(v.name));
        // A row whose word index lies past the words reads as word 0; a word matching none of the
        // row's values leaves the box with no entry selected.
        const uint16_t word = row.wordIndex < words.size() ? words[row.wordIndex] : 0;
        const auto selection = row.Selection(word, wordMask);
        box->setCurrentIndex(selection ? static_cast<int>(*selection) : -1);
        // Only the first reset-time row is tracked; it counts as editable when it is a bit-range
        // item whose current value is 0.
        if (row.resetTime && !resetBox_) {
            resetBox_ = box;
            resetEditable_ = row.type == kOtpItemBitRange && row.Current(word, wordMask) == 0;
        }
        boxes_.push_back(box);
    }

    // The package row comes after every option row, so box indexes still match model rows.
    if (!model.packages.empty()) {
        packageBox_ = addRow(list, QString::fromUtf8(PackageRowName(langId)));
        for (const OtpPackage& p : model.packages) {
            packageBox_->addItem(QString::fromStdString(p.name));
            std::array<uint8_t, 8> values{};
            std::memcpy(values.data(), p.values, values.size());
            packageValues_.push_back(values);
        }
        if (const auto match = model.MatchPackage(chipPackage)) {
            packageBox_->setCurrentIndex(static_cast<int>(*match));
        } else {
            // A chip package matching no model package gets a warning and an extra entry holding
            // the chip's own bytes, selected, so OK writes the same bytes back.
            uiServices().messageBox(owner, QString::fromUtf8(kUnknownPackageWarning), QString::fromUtf8("警告"),
                                    MB_OK | MB_ICONINFORMATION);
            std::array<uint8_t, 8> values{};
            std::copy(chipPackage.begin(), chipPackage.end(), values.begin());
            packageBox_->addItem(QString::fromUtf8(kFilePackageEntry));
            packageValues_.push_back(values);
            packageBox_->setCurrentIndex(packageBox_->count() - 1);
        }
    }
    list->setUpdatesEnabled(true);
}

std::optional<std::array<uint8_t, 8>> OtpOptionList::SelectedPackage() const {
    if (!packageBox_) return std::nullopt;
    const int index = packageBox_->currentIndex();
    // Returns nothing when there is no package row, no entry chosen, or the index lies past the
    // stored values.
    if (index < 0 || static_cast<size_t>(index) >= packageValues_.size()) return std::nullopt;
    return packageValues_[static_cast<size_t>(index)];
}

}  // namespace quenlor
