/*
 * Builds the ARM option-byte editors: settings pages for templates 195 and 236, and the Option
 * Bytes dialog of template 137. Pages 195 and 137 share ArmOptionControls, a grid of 43 widgets
 * tied one-to-one to bytes 0-42 of the option image through kArmOptionControlTable, plus an
 * ArmSectorList that shows write-protect bits as groups of table rows. OnInitDialog moves image to
 * widgets (InitControls, Fill, then ImageToControls), and commit or OnOK moves them back with
 * ControlsToImage. Template 236 instead reads bit-field items from the device file's OPTION
 * sections and edits each through a combo box in its row. Fill must come before Load, because Load
 * only ticks rows that already exist.
 */
#include "programmer/settings/arm_option_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <span>

#include "platform/qt/table_columns.h"
#include "programmer/core/arm_option_bytes.h"
#include "programmer/core/burner.h"
#include "programmer/core/ini_file.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/settings_dialogs.h"
#include "programmer/core/shared_texts.h"
#include "programmer/settings/page_controls.h"

namespace quenlor {

namespace {

// Bounds each item's ADDR in ReadArmOptionItems, so an item can only address bytes 0-1023 of the
// option data.
constexpr int kOptionDataSize = 1024;
// At most this many OPTION sections are read; reading stops sooner at the first section with no
// EN_NAME.
constexpr int kMaxOptionItems = 260;
constexpr int kOptionControls = 43;
// Rows of the option list are set this tall so the combo box in each row fits.
constexpr int kComboRowHeight = 25;

// The kind decides which widget the constructor makes for a table entry.
enum ControlKind { kCombo, kCheck, kEdit };
struct OptionControl {
    ControlKind kind;
    int id;
};

// One control per ArmOptionImage byte 0-42.
constexpr OptionControl kArmOptionControlTable[kOptionControls] = {
    {kCombo, ArmOptionControls::IDC_READ_PROTECTION},
    {kCombo, ArmOptionControls::IDC_BOR_LEVEL0},
    {kCombo, ArmOptionControls::IDC_BOR_LEVEL1},
    {kCheck, ArmOptionControls::IDC_IWDG_STOP},
    {kCheck, ArmOptionControls::IDC_IWDG_STDBY},
    {kCheck, ArmOptionControls::IDC_NBOOT0},
    {kCheck, ArmOptionControls::IDC_CHECK32},
    {kCheck, ArmOptionControls::IDC_WWDG_SW},
    {kCheck, ArmOptionControls::IDC_IWDG_ULP},
    {kCheck, ArmOptionControls::IDC_NBOOT1},
    {kCheck, ArmOptionControls::IDC_BOOT1},
    {kCheck, ArmOptionControls::IDC_NSRAM_PARITY},
    {kCheck, ArmOptionControls::IDC_FZ_IWDG_STOP},
    {kCheck, ArmOptionControls::IDC_NDBOOT},
    {kCheck, ArmOptionControls::IDC_NBFB2},
    {kCheck, ArmOptionControls::IDC_SRAM2_RST},
    {kCheck, ArmOptionControls::IDC_FZ_IWDG_STDBY},
    {kCheck, ArmOptionControls::IDC_NDBANK},
    {kCheck, ArmOptionControls::IDC_NBOOT_SEL},
    {kCheck, ArmOptionControls::IDC_SRAM2_PE},
    {kCheck, ArmOptionControls::IDC_PCROP_RDP},
    {kCheck, ArmOptionControls::IDC_DB1M},
    {kCheck, ArmOptionControls::IDC_DUALBANK},
    {kCheck, ArmOptionControls::IDC_NRST_SHDW},
    {kCheck, ArmOptionControls::IDC_NBOOT0_SW_CFG},
    {kCheck, ArmOptionControls::IDC_IRHEN},
    {kCheck, ArmOptionControls::IDC_BOREN},
    {kCheck, ArmOptionControls::IDC_NRST_STOP},
    {kCheck, ArmOptionControls::IDC_NSWBOOT0},
    {kCheck, ArmOptionControls::IDC_WDG_SW},
    {kCheck, ArmOptionControls::IDC_NRST_STDBY},
    {kCheck, ArmOptionControls::IDC_VDDA_MONITOR},
    {kCheck, ArmOptionControls::IDC_SDADC12_VDD_MONITOR},
    {kCombo, ArmOptionControls::IDC_NRST_MODE},
    {kEdit, ArmOptionControls::IDC_SEC_SIZE},
    {kEdit, ArmOptionControls::IDC_SEC_SIZE2},
    {kCheck, ArmOptionControls::IDC_BOOT_LOCK},
    {kEdit, ArmOptionControls::IDC_BOOT_ADD0},
    {kEdit, ArmOptionControls::IDC_BOOT_FROM0},
    {kEdit, ArmOptionControls::IDC_BOOT_ADD1},
    {kEdit, ArmOptionControls::IDC_BOOT_FROM1},
    {kEdit, ArmOptionControls::IDC_DATA0},
    {kEdit, ArmOptionControls::IDC_DATA1},
};

// Entries 3 to 32 inclusive are the 30 check boxes, each tied to one image byte that holds 0 or 1.
constexpr int kFirstCheck = 3;
constexpr int kLastCheck = 32;

// Formats one value into a 48-byte buffer, and snprintf cuts longer output short; the format must
// take a long long, e.g. "0x%02llX" with 10 gives "0x0A".
QString fmt(const char* format, long long value) {
    char text[48];
    std::snprintf(text, sizeof text, format, value);
    return QString::fromLatin1(text);
}

// The caption comes from g_strArmOptionByte at the control's table index.
QString optionName(int index) {
    const std::string_view name = g_strArmOptionByte[static_cast<size_t>(index)];
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// The sector group box of templates 195, 236 and 137.
QGroupBox* sectorGroup(QWidget* parent, QTableWidget*& list, QPushButton*& none, QPushButton*& all) {
    // The caller gets the list and both buttons back through the reference arguments and wires
    // them itself; the stretch pushes the buttons to the right.
    auto* group =
        Numbered(new QGroupBox(QStringLiteral("Flash sectors protection"), parent), ArmSectorList::IDC_SECTOR_GROUP);
    list = Numbered(new QTableWidget(group), ArmSectorList::IDC_SECTOR_LIST);
    none = Numbered(new QPushButton(QStringLiteral("Unselect all"), group), ArmSectorList::IDC_UNSELECT_ALL);
    all = Numbered(new QPushButton(QStringLiteral("Select all"), group), ArmSectorList::IDC_SELECT_ALL);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(none);
    buttons->addWidget(all);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(list, 1);
    layout->addLayout(buttons);
    return group;
}

// Rows of the sector list, none when the device file gives a size of 0.
int sectorRows(int codeSize, int protectBlock, int sectorSize) {
    // Any size of 0 or below gives an empty list instead of a division by zero.
    if (codeSize <= 0 || protectBlock <= 0 || sectorSize <= 0) return 0;
    // Integer division drops any remainder: 65536 / 4 / 1024 gives 16 rows.
    return codeSize / protectBlock / sectorSize;
}

uint8_t hexByte(const QString& text) {
    // Text ParseReadSize cannot read gives 0, and the cast keeps only the low 8 bits of a larger
    // value.
    return static_cast<uint8_t>(ParseReadSize(text.toStdString(), 0xFFFFFFFFu).value_or(0));
}

}  // namespace

// ---- sector list

ArmSectorList::ArmSectorList(QTableWidget* list, int groupRows, int bits)
    : QObject(list), list_(list), groupRows_(groupRows), bits_(bits) {
    SetListBackground(list);
    list->verticalHeader()->hide();
    list->setShowGrid(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setColumnCount(4);
    list->setHorizontalHeaderLabels(
        {QStringLiteral("PAGE"), QStringLiteral("ADDRESS"), QStringLiteral("SIZE"), QStringLiteral("PROTECTION")});
    shareColumns(*list, {1, 2, 1, 2});
    // Only column 0 holds the check box, so only its changes go to onChanged; the text updates
    // setGroup makes in column 3 are ignored.
    connect(list, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (item->column() == 0) onChanged(item->row());
    });
}

void ArmSectorList::Fill(int rows, uint32_t rowBytes, const QString& size) {
    // guard_ keeps onChanged out while rows are rebuilt, since shown_ is not yet sized for them.
    guard_ = true;
    // Dropping to zero rows first removes every old item, and shown_ all false matches every new
    // row starting unchecked.
    list_->setRowCount(0);
    list_->setRowCount(rows);
    shown_.assign(static_cast<size_t>(rows), false);
    for (int i = 0; i < rows; ++i) {
        auto* page = new QTableWidgetItem(fmt("PAGE%lld", i));
        page->setFlags(page->flags() | Qt::ItemIsUserCheckable);
        page->setCheckState(Qt::Unchecked);
        list_->setItem(i, 0, page);
        // Row i shows 0x08 followed by i * rowBytes in six lowercase hex digits: row 3 with
        // rowBytes 1024 gives "0x08000c00".
        list_->setItem(i, 1, new QTableWidgetItem(fmt("0x08%06llx", static_cast<long long>(i) * rowBytes)));
        list_->setItem(i, 2, new QTableWidgetItem(size));
        list_->setItem(i, 3, new QTableWidgetItem(QStringLiteral("NO Protectuon")));
    }
    guard_ = false;
}

int ArmSectorList::Rows() const { return list_->rowCount(); }

// A row with no item in column 0 counts as not ticked.
bool ArmSectorList::Ticked(int row) const {
    const QTableWidgetItem* item = list_->item(row, 0);
    return item && item->checkState() == Qt::Checked;
}

// Ticks or clears the whole group that holds row, keeping column 3 and shown_ in step.
void ArmSectorList::setGroup(int row, bool protect) {
    const bool was = guard_;
    // guard_ is saved and put back, not just cleared, so a call made while Fill or another
    // setGroup holds it leaves it held.
    guard_ = true;
    // The group starts at the row rounded down to a multiple of groupRows_: with 4 rows per group,
    // row 6 gives rows 4-7, cut off at the last row.
    const int first = row - row % groupRows_;
    for (int r = first; r < first + groupRows_ && r < Rows(); ++r) {
        if (QTableWidgetItem* item = list_->item(r, 0)) item->setCheckState(protect ? Qt::Checked : Qt::Unchecked);
        if (QTableWidgetItem* item = list_->item(r, 3))
            item->setText(protect ? QStringLiteral("Write Protectuon") : QStringLiteral("NO Protectuon"));
        // Recording the new state here means the itemChanged signals this loop raises find nothing
        // changed in onChanged.
        shown_[static_cast<size_t>(r)] = protect;
    }
    guard_ = was;
}

// The range check keeps the index into shown_ valid.
void ArmSectorList::onChanged(int row) {
    if (guard_ || row < 0 || row >= Rows()) return;
    const bool now = Ticked(row);
    // Only a tick that differs from what was last shown, i.e. a click, spreads to the rest of the
    // group.
    if (now != shown_[static_cast<size_t>(row)]) setGroup(row, now);
}

// Bit k stands for the group starting at row groupRows_ * k, and a cleared bit means protected:
// with 4 rows per group, a first byte of 0xFE ticks rows 0-3. Set bits tick nothing, so any group
// from before stays ticked unless Fill reset it.
void ArmSectorList::Load(const uint8_t* bytes) {
    for (int bit = 0; bit < bits_; ++bit) {
        const int row = groupRows_ * bit;
        if (row < Rows() && !(bytes[bit / 8] >> (bit % 8) & 1)) setGroup(row, true);
    }
}

// The inverse of Load: a ticked group clears its bit and an unticked one sets it; bits whose group
// starts past the last row keep their old value. With 32 bits this touches 4 bytes, with 16 bits
// 2.
void ArmSectorList::Save(uint8_t* bytes) const {
    for (int bit = 0; bit < bits_; ++bit) {
        const int row = groupRows_ * bit;
        if (row >= Rows()) continue;
        const auto mask = static_cast<uint8_t>(1u << (bit % 8));
        uint8_t& byte = bytes[bit / 8];
        byte = Ticked(row) ? static_cast<uint8_t>(byte & ~mask) : static_cast<uint8_t>(byte | mask);
    }
}

void ArmSectorList::SelectAll() {
    // The loop stops at the first group that starts past the last row.
    for (int bit = 0; bit < bits_ && groupRows_ * bit < Rows(); ++bit) setGroup(groupRows_ * bit, true);
}

void ArmSectorList::UnselectAll() {
    // Clears groups the same way SelectAll ticks them, stopping at the first group past the last
    // row.
    for (int bit = 0; bit < bits_ && groupRows_ * bit < Rows(); ++bit) setGroup(groupRows_ * bit, false);
}

// ---- option controls of templates 195 and 137

ArmOptionControls::ArmOptionControls(QWidget* parent) : QWidget(parent) {
    // Adds a caption in one column and its widget in the next; it is used only for combo and edit
    // entries, and anything not a combo becomes a line edit.
    auto labelled = [](QGridLayout* grid, QWidget* group, int index, int line, int column) {
        const OptionControl& c = kArmOptionControlTable[index];
        QWidget* w = c.kind == kCombo ? static_cast<QWidget*>(new QComboBox(group))
                                      : static_cast<QWidget*>(new QLineEdit(group));
        Numbered(w, c.id);
        grid->addWidget(new QLabel(optionName(index), group), line, column);
        grid->addWidget(w, line, column + 1);
    };
    auto group = [this](const char* title, int id) {
        return Numbered(new QGroupBox(QString::fromLatin1(title), this), id);
    };

    auto* read = group("Read Out Protection", IDC_READ_GROUP);
    auto* readGrid = new QGridLayout(read);
    labelled(readGrid, read, 0, 0, 0);
    auto* bor = group("BOR Level", IDC_BOR_GROUP);
    auto* borGrid = new QGridLayout(bor);
    labelled(borGrid, bor, 1, 0, 0);
    labelled(borGrid, bor, 2, 1, 0);

    auto* user = group("User configuration byte", IDC_USER_GROUP);
    auto* userGrid = new QGridLayout(user);
    int n = 0;
    for (int i = kFirstCheck; i <= kLastCheck; ++i, ++n)
        userGrid->addWidget(Numbered(new QCheckBox(optionName(i), user), kArmOptionControlTable[i].id), n / 3, n % 3);
    const int nrstLine = (n + 2) / 3;
    userGrid->addWidget(Numbered(new QLabel(QStringLiteral("NRST_MODE"), user), IDC_NRST_MODE_LABEL), nrstLine, 0);
    // Entry 33 is placed here by hand, with its own label, instead of through labelled.
    userGrid->addWidget(Numbered(new QComboBox(user), kArmOptionControlTable[33].id), nrstLine, 1);

    auto* security = group("Security option bytes", IDC_SECURITY_GROUP);
    auto* securityGrid = new QGridLayout(security);
    labelled(securityGrid, security, 34, 0, 0);
    labelled(securityGrid, security, 35, 1, 0);
    // Entry 36 is the only check box outside the user group, and it spans both columns.
    securityGrid->addWidget(Numbered(new QCheckBox(optionName(36), security), kArmOptionControlTable[36].id), 2, 0, 1,
                            2);

    auto* boot = group("Boot address option bytes", IDC_BOOT_GROUP);
    auto* bootGrid = new QGridLayout(boot);
    // Entries 37-40 form a 2x2 grid: 37 at (0,0), 38 at (0,2), 39 at (1,0), 40 at (1,2).
    for (int i = 37; i <= 40; ++i) labelled(bootGrid, boot, i, (i - 37) / 2, 2 * ((i - 37) % 2));

    auto* data = group("User data storage option bytes", IDC_DATA_GROUP);
    auto* dataGrid = new QGridLayout(data);
    labelled(dataGrid, data, 41, 0, 0);
    labelled(dataGrid, data, 42, 0, 2);

    QTableWidget* list = nullptr;
    QPushButton *none = nullptr, *all = nullptr;
    QGroupBox* sectors = sectorGroup(this, list, none, all);
    // Four rows per group and 32 bits, so Load and Save cover 4 image bytes; the list is the
    // QObject parent of the ArmSectorList.
    sectors_ = new ArmSectorList(list, 4, 32);
    connect(all, &QPushButton::clicked, this, [this] { sectors_->SelectAll(); });
    connect(none, &QPushButton::clicked, this, [this] { sectors_->UnselectAll(); });

    auto* layout = new QGridLayout(this);
    layout->addWidget(read, 0, 0);
    layout->addWidget(bor, 0, 1);
    layout->addWidget(user, 1, 0, 1, 2);
    layout->addWidget(security, 2, 0);
    layout->addWidget(boot, 2, 1);
    layout->addWidget(data, 3, 0, 1, 2);
    // The sector group spans all four rows of column 2, and that column takes any spare width.
    layout->addWidget(sectors, 0, 2, 4, 1);
    layout->setColumnStretch(2, 1);
}

QWidget* ArmOptionControls::Control(int index) const {
    if (index < 0 || index >= kOptionControls) return nullptr;
    // Widgets are found by the decimal text of their id; an index outside 0-42 gives null.
    return findChild<QWidget*>(QString::number(kArmOptionControlTable[index].id));
}

void ArmOptionControls::InitControls(const uint8_t* enables) {
    for (int i = 0; i < kOptionControls; ++i)
        if (QWidget* w = Control(i)) w->setEnabled(enables && enables[i] != 0);
    auto* protection = static_cast<QComboBox*>(Control(0));
    // Clearing first keeps a second call from doubling the entries; index 0 means Disabled and 1
    // means Enabled, as ImageToControls and ControlsToImage read them.
    protection->clear();
    protection->addItems({QStringLiteral("Disabled"), QStringLiteral("Enabled")});
}

void ArmOptionControls::ImageToControls(const uint8_t* image, uint8_t deviceType) {
    // Only kArmReadUnprotected shows as Disabled; any other byte value shows as Enabled.
    static_cast<QComboBox*>(Control(0))->setCurrentIndex(image[kArmImageReadProtection] == kArmReadUnprotected ? 0 : 1);
    for (int i = kFirstCheck; i <= kLastCheck; ++i) static_cast<QCheckBox*>(Control(i))->setChecked(image[i] != 0);
    // The edit entries (34-42 except the check box 36) show their byte as two hex digits, e.g. 10
    // as "0x0A".
    for (int i : {34, 35, 37, 38, 39, 40, 41, 42})
        static_cast<QLineEdit*>(Control(i))->setText(fmt("0x%02llX", image[i]));
    // Sector bits are loaded only for device types 0 and 1.
    if (deviceType < 2) sectors_->Load(image + kArmImageWriteProtect);
}

// Writes back read protection, the 30 check bytes as 0 or 1, the two data bytes and the sector
// bits; bytes 1, 2, 33, 34, 35 and 37-40 are not written here.
void ArmOptionControls::ControlsToImage(uint8_t* image) const {
    image[kArmImageReadProtection] =
        static_cast<QComboBox*>(Control(0))->currentIndex() == 1 ? kArmReadProtected : kArmReadUnprotected;
    for (int i = kFirstCheck; i <= kLastCheck; ++i) image[i] = static_cast<QCheckBox*>(Control(i))->isChecked() ? 1 : 0;
    image[kArmImageData0] = hexByte(static_cast<QLineEdit*>(Control(41))->text());
    image[kArmImageData1] = hexByte(static_cast<QLineEdit*>(Control(42))->text());
    sectors_->Save(image + kArmImageWriteProtect);
}

// ---- template 195

CArmMcuSettingDlg::CArmMcuSettingDlg(const SettingsContext& context, QWidget* parent)
    : SettingsPage(context, false, parent) {
    // The object name carries the template number.
    setObjectName("195");
    controls_ = new ArmOptionControls(this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(controls_);
}

void CArmMcuSettingDlg::OnInitDialog() {
    controls_->InitControls(optionEnables);
    const int rows = sectorRows(codeSize, writeProtectBlock, sectorSize);
    char size[32];
    // The size column shows one group's size in KB: sectorSize 1024 and writeProtectBlock 4 give
    // "4.0K".
    std::snprintf(size, sizeof size, "%.1fK", sectorSize * writeProtectBlock / 1024.0);
    controls_->Sectors().Fill(rows, static_cast<uint32_t>(sectorSize), QString::fromLatin1(size));
    // This comes after Fill so the sector bits have rows to tick.
    controls_->ImageToControls(optionImage, deviceType);
    ApplyDialogFont();
}

void CArmMcuSettingDlg::commit() { controls_->ControlsToImage(optionImage); }

// ---- template 236

std::vector<ArmOptionItem> ReadArmOptionItems(const std::string& devicePath) {
    std::vector<ArmOptionItem> items;
    CIniFile ini;
    // A device file that will not open gives no items.
    if (!ini.OpenFile(devicePath)) return items;
    char section[32], key[32];
    for (int n = 0; n < kMaxOptionItems; ++n) {
        std::snprintf(section, sizeof section, "OPTION%d", n);
        const std::string name = ini.GetString(section, "EN_NAME", "");
        // Sections must run OPTION0, OPTION1 and on; the first with no EN_NAME ends the list.
        if (name.empty()) break;
        ArmOptionItem item;
        item.section = n;
        item.name = QString::fromStdString(name);
        item.addr = ini.GetInt(section, "ADDR", 0);
        item.complement = ini.GetInt(section, "COMPLEMENT", 0);
        item.bitStart = ini.GetInt(section, "BIT_START", 0);
        item.bitEnd = ini.GetInt(section, "BIT_END", 0);
        item.enable = ini.GetInt(section, "Enable", 1) != 0;
        // An item the option data cannot hold would write outside it.
        if (item.addr < 0 || item.addr >= kOptionDataSize || item.bitStart < 0 || item.bitEnd > 7 ||
            item.bitEnd < item.bitStart)
            continue;
        // Choices run ITEM0, ITEM1 and on until a name is empty; a choice with no value reads as
        // 0.
        for (int m = 0;; ++m) {
            std::snprintf(key, sizeof key, "ITEM%d_NAME", m);
            const std::string text = ini.GetString(section, key, "");
            if (text.empty()) break;
            std::snprintf(key, sizeof key, "ITEM%d_VALUE", m);
            item.values.push_back(ini.GetInt(section, key, 0));
            item.texts.push_back(QString::fromStdString(text));
        }
        items.push_back(std::move(item));
    }
    return items;
}

CArmMcuOptionSettingDlg::CArmMcuOptionSettingDlg(const SettingsContext& context, QWidget* parent)
    : SettingsPage(context, false, parent) {
    // The object name carries the template number.
    setObjectName("236");
    auto* options = Numbered(new QGroupBox(QStringLiteral("OPTION"), this), IDC_OPTION_GROUP);
    optionList_ = Numbered(new QTableWidget(options), IDC_OPTION_LIST);
    auto* optionLayout = new QVBoxLayout(options);
    optionLayout->addWidget(optionList_);
    QTableWidget* list = nullptr;
    QPushButton *none = nullptr, *all = nullptr;
    QGroupBox* sectors = sectorGroup(this, list, none, all);
    // Eight rows per group and 16 bits, so sector protection spans 2 bytes of the image.
    sectors_ = new ArmSectorList(list, 8, 16);
    connect(all, &QPushButton::clicked, this, [this] { sectors_->SelectAll(); });
    connect(none, &QPushButton::clicked, this, [this] { sectors_->UnselectAll(); });
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(options, 3);
    layout->addWidget(sectors, 2);
}

void CArmMcuOptionSettingDlg::OnInitDialog() {
    // The protection first, in bytes 2 and 3.
    const int rows = sectorRows(codeSize, writeProtectBlock, sectorSize);
    char size[32];
    std::snprintf(size, sizeof size, "%.1fK", sectorSize * writeProtectBlock / 1024.0);
    sectors_->Fill(rows, static_cast<uint32_t>(sectorSize), QString::fromLatin1(size));
    // As on page 195, only device types 0 and 1 load sector bits.
    if (deviceType < 2) sectors_->Load(optionImage + 2);

    QTableWidget* list = optionList_;
    SetListBackground(list);
    list->verticalHeader()->hide();
    list->verticalHeader()->setDefaultSectionSize(kComboRowHeight);
    list->setShowGrid(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setColumnCount(3);
    list->setHorizontalHeaderLabels(
        {QString::fromUtf8("⊿"), QStringLiteral("OPTION_ITEM"), QStringLiteral("OPTION_VALUE")});
    shareColumns(*list, {1, 3, 6});
    items_ = ReadArmOptionItems(devicePath);
    list->setRowCount(static_cast<int>(items_.size()));
    int row = 0;
    for (ArmOptionItem& item : items_) {
        // The first column numbers items from 1: section OPTION0 shows as "1".
        list->setItem(row, 0, new QTableWidgetItem(QString::number(item.section + 1)));
        auto* name = new QTableWidgetItem(item.name);
        name->setToolTip(item.name);
        list->setItem(row, 1, name);
        // Each combo's id is 3000 plus its section number, so ids stay the same when items before
        // it are skipped.
        auto* combo = Numbered(new QComboBox, 3000 + item.section);
        combo->addItems(item.texts);
        // The field's current value: the byte is shifted down by bitStart and masked with Mask().
        const int current = optionImage[item.addr] >> item.bitStart & item.Mask();
        int selected = -1;
        for (size_t m = 0; m < item.values.size() && selected < 0; ++m)
            if (item.values[m] == current) selected = static_cast<int>(m);
        // The first choice whose value matches is selected; with no match the index stays -1, no
        // entry shows, and commit leaves that field as it is.
        combo->setCurrentIndex(selected);
        combo->setFont(Context().dialogFont);
        combo->setEnabled(item.enable);
        list->setCellWidget(row, 2, combo);
        // The combo is kept in the item so commit can read the choice back.
        item.combo = combo;
        ++row;
    }
    ApplyDialogFont();
}

void CArmMcuOptionSettingDlg::commit() {
    for (const ArmOptionItem& item : items_) {
        const int chosen = item.combo ? item.combo->currentIndex() : -1;
        // Items with no combo, no selection or an index past their values leave their byte
        // untouched.
        if (chosen < 0 || chosen >= static_cast<int>(item.values.size())) continue;
        const auto field = static_cast<uint8_t>(item.Mask() << item.bitStart);
        const auto value =
            static_cast<uint8_t>((item.values[static_cast<size_t>(chosen)] & item.Mask()) << item.bitStart);
        uint8_t& byte = optionImage[item.addr];
        // Only the field's bits change: they are cleared, then the chosen value, masked and
        // shifted into place, is set.
        byte = static_cast<uint8_t>((byte & ~field) | value);
    }
    // This runs after the items, so for any sector bit it writes it has the last word over an item
    // that covers bytes 2 or 3.
    sectors_->Save(optionImage + 2);
}

// ---- template 137

COptionByteDlg::COptionByteDlg(ArmOptionByteRequest& request, const QFont& font, QWidget* parent)
    : QDialog(parent), request_(request) {
    setObjectName("137");
    setWindowTitle(QStringLiteral("Option Bytes"));
    controls_ = new ArmOptionControls(this);
    // The buttons carry the ids 1 and 2.
    auto* ok = Numbered(new QPushButton(TemplateText("确定", "OK"), this), 1);
    auto* cancel = Numbered(new QPushButton(TemplateText("取消", "Cancel"), this), 2);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &COptionByteDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(controls_);
    layout->addLayout(buttons);
    // The given font goes to every widget the controls contain.
    for (QWidget* w : controls_->findChildren<QWidget*>()) w->setFont(font);
}

// raw must hold kArmOptionRegisterBytes bytes; they are decoded into request_.image, which the
// next OnInitDialog shows.
void COptionByteDlg::DecodeRawOptionBytes(const uint8_t* raw) {
    DecodeArmOptionRegisters(std::span<const uint8_t, kArmOptionRegisterBytes>(raw, kArmOptionRegisterBytes),
                             std::span<uint8_t, kArmOptionImageSize>(request_.image, kArmOptionImageSize));
}

void COptionByteDlg::OnInitDialog() {
    controls_->InitControls(request_.optionEnable);
    const int protectBlock = request_.writeProtectBlock;
    // This dialog fixes the sector size at 1024: codeSize 65536 and writeProtectBlock 4 give 16
    // rows, each labelled "4K".
    const int rows = sectorRows(static_cast<int>(request_.codeSize), protectBlock, 1024);
    controls_->Sectors().Fill(rows, 1024, fmt("%lldK", protectBlock));
    controls_->ImageToControls(request_.image, request_.deviceType);
}

void COptionByteDlg::OnOK() {
    // The widgets are written into request_.image before the dialog is accepted; Cancel rejects it
    // and leaves the image alone.
    controls_->ControlsToImage(request_.image);
    accept();
}

}  // namespace quenlor
