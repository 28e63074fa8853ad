/*
 * Implements the Flash chip page and its sector sub-pages. `CFlashSettingDlg`, with an IAP variant
 * chosen by a flag to `init`, fills an option table with one combo per option entry and loads the
 * old and new password text. Under the IAP group it adds one `CPageChildDlg` per protection tab
 * into a stacked widget that the tab bar switches. `validate` copies the combo selections and
 * sub-page ticks into `items_` and each page's states. `commit` stores the options, both passwords
 * and every page's ticks.
 */
#include "programmer/settings/flash_setting_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <algorithm>

#include "platform/language.h"
#include "platform/qt/table_columns.h"
#include "programmer/settings/hex_text.h"
#include "programmer/settings/page_controls.h"

namespace quenlor {

namespace {

// Every format passes two values; formats with one conversion use only the first.
QString format(const char* fmt, long a, long b = 0) { return QString::asprintf(fmt, a, b); }

}  // namespace

// ---------------------------------------------------------------- sector page

CPageChildDlg::CPageChildDlg(ProtectionTab tab, const ProtectionTicks& states, const QFont& font, QWidget* parent)
    : QWidget(parent), tab_(std::move(tab)), states_(states) {
    // Object names are numeric strings; the list is found by its control number.
    setObjectName("197");
    setWindowTitle(QString::fromStdString(tab_.name));
    list_ = Numbered(new QTableWidget(this), IDC_SECTOR_LIST);
    list_->setFont(font);
    list_->verticalHeader()->hide();
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setShowGrid(true);
    SetListBackground(list_);
    list_->setColumnCount(3);
    list_->setHorizontalHeaderLabels({QStringLiteral("⊿"), QStringLiteral("Page"), QStringLiteral("Address")});
    list_->setColumnWidth(0, 70);
    list_->setColumnWidth(1, 100);
    list_->setColumnWidth(2, 200);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);

    const int rows = tab_.RowCount();
    // Row 0 stands for the whole area.
    states_[0] = std::all_of(states_.begin() + 1, states_.begin() + 1 + rows, [](bool t) { return t; });
    // One row per sector group, plus row 0 for the whole area.
    list_->setRowCount(rows + 1);
    const uint32_t sector = tab_.sectorSize;
    // A unit of 0 or less is treated as 1.
    const uint32_t unit = static_cast<uint32_t>(std::max(tab_.unit, 1));
    const long area = static_cast<long>(tab_.areaSize);
    const auto setRow = [this](int row, const QString& page, const QString& address) {
        SetTickRow(list_, row, states_[static_cast<size_t>(row)], page, address);
    };
    // EEPROM tabs always show row 0 as 0x0000-0x007F. Each row spans four units and 32 bytes; for
    // example, r = 2 gives "04-07" and "0x0020-0x003F".
    if (tab_.eeprom) {
        // A sector size of 0 gives "00-00" instead of dividing by zero.
        setRow(0, format("00-%02ld", sector ? area / static_cast<long>(sector) - 1 : 0), format("0x%04lX-0x%04lX", 0, 0x7F));
        for (int r = 1; r <= rows; ++r)
            setRow(r, format("%02ld-%02ld", 4L * (r - 1), 4L * (r - 1) + 3),
                   format("0x%04lX-0x%04lX", 32L * (r - 1), 32L * (r - 1) + 31));
    } else {
        setRow(0, format("00-%02ld", sector ? area / static_cast<long>(sector) - 1 : 0),
               format("0x%04lX-0x%04lX", 0, area - 1));
        for (int r = 1; r <= rows; ++r) {
            // For example, unit 2 and sector 512 give row 2 "02-03" and "0x0400-0x07FF".
            const long first = static_cast<long>((r - 1) * unit * sector);
            const long last = static_cast<long>(r * unit * sector) - 1;
            if (unit == 1) setRow(r, format("%02ld", r - 1), format("0x%04lX-0x%04lX", first, last));
            else
                setRow(r, format("%02ld-%02ld", static_cast<long>(unit) * (r - 1), static_cast<long>(unit) * r - 1),
                       format("0x%04lX-0x%04lX", first, last));
        }
    }
    // Only changes in the tick column reach `onItemChanged`.
    connect(list_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == 0) onItemChanged(item->row());
    });
    // Set last, so the `itemChanged` signals fired while rows were built are ignored.
    created_ = true;
}

bool CPageChildDlg::ticked(int row) const {
    const QTableWidgetItem* item = list_->item(row, 0);
    return item && item->checkState() == Qt::Checked;
}

void CPageChildDlg::setTicked(int row, bool on) {
    if (QTableWidgetItem* item = list_->item(row, 0)) item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Same coupling as the burn page's erase list, but without an enable signal. `guard_` stops the
// ticks set here from re-entering.
void CPageChildDlg::onItemChanged(int row) {
    if (!created_ || guard_) return;
    const int rows = list_->rowCount() - 1;
    guard_ = true;
    if (row == 0) {
        for (int r = 1; r <= rows; ++r) setTicked(r, ticked(0));
    } else if (ticked(row)) {
        bool all = true;
        for (int r = 1; r <= rows; ++r) all = all && ticked(r);
        if (all && !ticked(0)) setTicked(0, true);
    } else if (ticked(0)) {
        setTicked(0, false);
    }
    guard_ = false;
}

void CPageChildDlg::CollectChecks() {
    // The cap on `r` keeps writes inside `states_` even if the list has more rows.
    for (int r = 0; r < list_->rowCount() && r <= kMaxProtectionRows; ++r)
        states_[static_cast<size_t>(r)] = ticked(r);
}

// ---------------------------------------------------------------- chip page

CFlashSettingDlg::CFlashSettingDlg(const SettingsContext& context, const FlashSheetRequest& request,
                                   const CCustomIniFile& device)
    : CMcuSettingDlg(context), request_(request) {
    // Both constructors go through `init`; only `CFlashIapSettingDlg` passes `true`.
    init(device, false);
}

CFlashSettingDlg::CFlashSettingDlg(const SettingsContext& context, const FlashSheetRequest& request,
                                   const CCustomIniFile& device, bool iap)
    : CMcuSettingDlg(context), request_(request) {
    init(device, iap);
}

CFlashIapSettingDlg::CFlashIapSettingDlg(const SettingsContext& context, const FlashSheetRequest& request,
                                         const CCustomIniFile& device)
    : CFlashSettingDlg(context, request, device, true) {}

void CFlashSettingDlg::init(const CCustomIniFile& device, bool iap) {
    const int mode = request_.mode;
    const int langId = request_.langId;
    // The passwords can be edited only in mode 0; mode -1 also locks the option list and the tabs.
    OldPasswordEdit()->setEnabled(mode == 0);
    NewPasswordEdit()->setEnabled(mode == 0);
    OptionList()->setEnabled(mode != -1);
    IapTabs()->setEnabled(mode != -1);
    // The password display and range text apply only to the non-IAP page.
    if (!iap) {
        PasswordDisplay()->setEnabled(mode == 0);
        if (auto* range = FindNumbered<QLabel>(this, IDC_PASSWORD_RANGE))
            range->setText(QString::fromUtf8(
                pickText(langId, "范围：0x00000000-0xFFFFFFFF", "Range：0x00000000-0xFFFFFFFF")));
    }

    QTableWidget* list = OptionList();
    SetListBackground(list);
    list->setShowGrid(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setColumnCount(3);
    list->setHorizontalHeaderLabels({QStringLiteral("⊿"), QStringLiteral("OPTION_ITEM"), QStringLiteral("OPTION_VALUE")});
    shareColumns(*list, {1, 3, 6});
    list->verticalHeader()->setDefaultSectionSize(25);
    // Mode 2 and the 3xxB flag (non-IAP only) shape which option entries are read.
    items_ = ReadFlashOptionList(device, *request_.options, mode == 2, !iap && request_.is3xxB);
    fillOptionList();

    // The password's place in the option block comes checked from the burner.
    const uint8_t bytes = std::min<uint8_t>(request_.passwordBytes, 8);
    // The byte count is capped at 8 and the offset at the block size, and the count is trimmed to
    // fit the block. For example, a 16-byte block with address 12 and 8 bytes gives count 4 and 8
    // hex digits.
    const size_t at = std::min<size_t>(request_.passwordAddr, sizeof request_.options->bytes);
    const size_t count = std::min<size_t>(bytes, sizeof request_.options->bytes - at);
    passwordLength = static_cast<uint8_t>(2 * count);
    for (QLineEdit* edit : {OldPasswordEdit(), NewPasswordEdit()}) {
        // With no password bytes, both edits are disabled rather than limited to zero characters.
        if (passwordLength > 0) edit->setMaxLength(passwordLength);
        else edit->setEnabled(false);  // the chip has no password
    }
    // The old password comes from the config's `reserved40`; the new one comes from the option
    // block at the offset.
    oldPassword = QString::fromStdString(HexPairsText(request_.config->reserved40, count));
    newPassword = QString::fromStdString(HexPairsText(request_.options->bytes + at, count));

    auto* group = FindNumbered<QGroupBox>(this, IDC_IAP_GROUP);
    // The stack is created even when the group is hidden, and the code relies on the group having
    // a layout.
    stack_ = new QStackedWidget(group);
    group->layout()->addWidget(stack_);
    // With no IAP view nothing is added; `noProtectionTabs` keeps the group but adds no sector
    // pages.
    if (!request_.showIapView) {
        IapTabs()->hide();
        group->hide();
    } else if (!request_.noProtectionTabs) {
        const uint32_t codeSize = request_.config->romSize.get();
        if (iap) {
            addSectorPages(FlashIapProtectionTabs(request_.iapTabs, request_.iapTabCount, codeSize));
        } else {
            FlashProtectionInputs in;
            in.series = request_.series;
            in.mode = mode;
            in.codeSize = codeSize;
            in.sectorSize = request_.protectSectorSize;
            in.namedModel = request_.namedModel;
            in.iapRpTabAlways = request_.iapReadProtect;
            in.special602 = request_.special602;
            addSectorPages(FlashProtectionTabs(in));
        }
    }
    // The base set-up runs after the list and tabs exist; the IAP page then clears the password
    // display.
    CMcuSettingDlg::OnInitDialog();
    if (iap) PasswordDisplay()->setChecked(false);
}

void CFlashSettingDlg::fillOptionList() {
    QTableWidget* list = OptionList();
    list->setUpdatesEnabled(false);
    list->setRowCount(0);
    for (const FlashOptionItem& item : items_) {
        // Complement items get a null placeholder, so `boxes_` stays index-aligned with `items_`
        // even though they get no table row.
        if (item.complement) {
            boxes_.push_back(nullptr);
            continue;
        }
        const int row = list->rowCount();
        list->insertRow(row);
        list->setItem(row, 0, ReadOnlyCell(QString::number(item.entry + 1), Qt::AlignCenter));
        list->setItem(row, 1, ReadOnlyCell(QString::fromStdString(item.name), Qt::AlignCenter));
        // The object name 3000+entry is how `OptionBox` finds the combo later.
        auto* box = Numbered(new QComboBox(list), 3000 + item.entry);
        for (const std::string& name : item.itemNames) box->addItem(QString::fromStdString(name));
        box->setCurrentIndex(item.selected);
        box->setFont(Context().dialogFont);
        list->setCellWidget(row, 2, box);
        boxes_.push_back(box);
    }
    list->setUpdatesEnabled(true);
}

void CFlashSettingDlg::addSectorPages(std::vector<ProtectionTab> tabs) {
    for (ProtectionTab& tab : tabs) {
        const ProtectionTicks ticks = LoadProtectionTicks(tab, *request_.options);
        IapTabs()->addTab(QString::fromStdString(tab.name));
        auto* page = new CPageChildDlg(std::move(tab), ticks, Context().dialogFont, stack_);
        stack_->addWidget(page);
        pages_.push_back(page);
    }
    // The last tab is the one shown.
    if (!pages_.empty()) {
        // The tab bar and the stack are both moved to the last tab, keeping them in step.
        IapTabs()->setCurrentIndex(static_cast<int>(pages_.size()) - 1);
        stack_->setCurrentIndex(static_cast<int>(pages_.size()) - 1);
    }
}

QComboBox* CFlashSettingDlg::OptionBox(int entry) const {
    return findChild<QComboBox*>(QString::number(3000 + entry));
}

void CFlashSettingDlg::OnTabChanged(int index) {
    // Indices outside the stack, such as -1, are ignored.
    if (stack_ && index >= 0 && index < stack_->count()) stack_->setCurrentIndex(index);
}

void CFlashSettingDlg::OnEnableFields(bool enable) {
    CMcuSettingDlg::OnEnableFields(enable);
    // Re-enabling the fields does not unlock the password edits when the chip has no password.
    if (passwordLength == 0) {
        OldPasswordEdit()->setEnabled(false);
        NewPasswordEdit()->setEnabled(false);
    }
    // The sector pages sit under the tabs.
    if (stack_) stack_->setEnabled(enable);
}

bool CFlashSettingDlg::validate() {
    if (!CMcuSettingDlg::validate()) return false;
    for (size_t i = 0; i < items_.size(); ++i)
        if (boxes_[i]) items_[i].selected = boxes_[i]->currentIndex();
    for (CPageChildDlg* page : pages_) page->CollectChecks();
    return true;
}

void CFlashSettingDlg::commit() {
    FlashOptionBlock& options = *request_.options;
    StoreFlashOptions(items_, options);
    // The same trimmed byte count and offset as `init`, so both passwords go back to where they
    // were read from.
    const size_t count = passwordLength / 2;
    const size_t at = std::min<size_t>(request_.passwordAddr, sizeof options.bytes);
    ReadHexPairs(oldPassword.toStdString(), request_.config->reserved40, count);
    ReadHexPairs(newPassword.toStdString(), options.bytes + at, count);
    for (CPageChildDlg* page : pages_) SaveProtectionTicks(page->Tab(), page->States(), options);
}

}  // namespace quenlor
