/*
 * Builds the RISC-V settings sheet from the ARM pages. The basic page gains a startup-address
 * edit. The burn page gains memory-area radios, encryption, a burn address, a loader choice, a
 * file list and an erase range that replaces the erase list. These values are kept in the
 * request's ArmChipConfig at the kRsicv offsets, read with Get and written with Set. The sheet
 * creates the pages empty, OnInitDialog points each page at the config and fills it, the pages'
 * commit calls write their fields back, and CommitSheet stores the basic checks and the chosen
 * memory area.
 */
#include "programmer/settings/rsicv_set_burner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cstdio>

#include "platform/language.h"
#include "platform/qt/ui_services.h"
#include "programmer/burners/arm/arm_records.h"
#include "programmer/burners/arm/arm_sheet_request.h"
#include "programmer/core/burner.h"
#include "programmer/core/file_dialog_helper.h"
#include "programmer/core/main_window_services.h"
#include "programmer/core/shared_texts.h"
#include "programmer/settings/custom_combo_box.h"
#include "programmer/settings/hex_entry.h"
#include "programmer/settings/page_controls.h"
#include "programmer/settings/sheet_registry.h"
#include "programmer/settings/uid_list_ctrl.h"

namespace quenlor {

namespace {

// The erase block count is stored in a two-byte field, so 65535 is the largest value it can hold.
constexpr unsigned kMaxEraseBlocks = 65535;

QString zh(const char* text) { return QString::fromUtf8(text); }

// Upper-case hexadecimal without prefix or padding; for example, 0x1F00 gives "1F00". Eight digits
// plus the terminator fit the buffer.
QString hexWord(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return QString::fromLatin1(text);
}

// Text that ParseReadSize does not accept under the 0xFFFFFFFF limit becomes 0 rather than an
// error.
uint32_t hexValue(const QString& text) { return ParseReadSize(text.toStdString(), 0xFFFFFFFFu).value_or(0); }

// The decimal number the text starts with; nothing when it has more than
// 32 bits.
std::optional<uint64_t> leadingDecimal(const QString& text) {
    // Reading stops at the first non-digit after trimming, so "12 blocks" gives 12 and empty text
    // gives 0. The limit is tested after each digit, so the uint64_t never overflows; "4294967296"
    // returns nothing on its last digit.
    uint64_t value = 0;
    for (QChar c : text.trimmed()) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
        value = value * 10 + static_cast<uint64_t>(c.unicode() - '0');
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return value;
}

uint32_t field(const ArmChipConfig& config, size_t offset, size_t width) {
    // A field that cannot be read counts as 0.
    return config.Get(offset, width, false).value_or(0);
}

QString areaText(const std::array<std::string_view, 3>& table, int area) {
    // Areas outside 0 to 2, such as -1 when no radio is checked, give an empty string.
    if (area < 0 || area > 2) return {};
    // The length is passed explicitly because a string_view need not end in a terminator.
    return QString::fromLatin1(table[static_cast<size_t>(area)].data(),
                               static_cast<qsizetype>(table[static_cast<size_t>(area)].size()));
}

QLineEdit* hexEdit(QWidget* parent, int id) {
    auto* edit = Numbered(new QLineEdit(parent), id);
    // Eight characters are enough for a 32-bit value in hexadecimal; the edit does not filter the
    // characters typed.
    edit->setMaxLength(8);
    return edit;
}

}  // namespace

// ---- basic page

CRsicvSetBurnerDlg::CRsicvSetBurnerDlg(const SettingsContext& context, QWidget* parent)
    : CArmSetBurnerDlg(context, parent) {
    auto* basic = FindNumbered<QGroupBox>(this, IDC_BASIC_GROUP);
    // The base page builds this group with a grid layout, which the cast relies on.
    auto* grid = static_cast<QGridLayout*>(basic->layout());
    // In the place of the ISP baud rate, which stays hidden.
    grid->addWidget(Numbered(new QLabel(basic), IDC_STARTUP_LABEL), 3, 0);
    startup_ = hexEdit(basic, IDC_STARTUP_ADDRESS);
    grid->addWidget(startup_, 3, 1);
}

void CRsicvSetBurnerDlg::OnInitDialog() {
    CArmSetBurnerDlg::OnInitDialog();
    // The base page fills the combo first; UART is then put in front and selected.
    CommunicationMode()->insertItem(0, QStringLiteral("UART"));
    CommunicationMode()->setCurrentIndex(0);
    PowerSupply()->setCurrentIndex(0);
    // The supply choice is fixed at its first entry and cannot be changed on this page.
    PowerSupply()->setEnabled(false);
    FindNumbered<QLabel>(this, IDC_STARTUP_LABEL)
        ->setText(QString::fromUtf8(pickText(langId, "启动地址:0x", "Startup address:0x")));
    // chipConfig must be set before this call; the startup address is a four-byte field.
    startup_->setText(hexWord(field(*chipConfig, kRsicvStartupAddress, 4)));
    ApplyDialogFont();
}

void CRsicvSetBurnerDlg::commit() {
    // CommitSheet reads the run-after-program state from this member rather than from the check.
    runAfterProgram = RunAfterProgram()->isChecked();
    // Text that does not parse stores 0.
    chipConfig->Set(kRsicvStartupAddress, 4, false, hexValue(startup_->text()));
}

// ---- burn page

CRsicvProgramSettingDlg::CRsicvProgramSettingDlg(const SettingsContext& context, QWidget* parent)
    : CArmProgramSettingDlg(context, parent) {
    // The extra controls sit in a widget of their own, which the end of the constructor places
    // between the burn group and the erase group.
    auto* extra = new QWidget(this);
    auto* grid = new QGridLayout(extra);
    auto* areas = new QHBoxLayout;
    for (int area = 0; area < 3; ++area) {
        // Radio numbers run on from IDC_AREA_RAM by area index, which AreaRadio relies on. Areas
        // 0, 1 and 2 match the RAM, flash and OTP validity flags used in OnInitDialog.
        auto* radio = Numbered(new QRadioButton(areaText(g_strMemoryType, area), extra), IDC_AREA_RAM + area);
        areas->addWidget(radio);
        connect(radio, &QRadioButton::clicked, this, [this, area] { OnAreaClicked(area); });
    }
    areas->addStretch();
    grid->addLayout(areas, 0, 0, 1, 3);
    grid->addWidget(Numbered(new QCheckBox(zh("加密BIN 0x:"), extra), IDC_ENCRYPT), 1, 0);
    grid->addWidget(hexEdit(extra, IDC_ENCRYPT_WORD), 1, 1);
    grid->addWidget(new QLabel(zh("烧录地址:0x"), extra), 2, 0);
    grid->addWidget(hexEdit(extra, IDC_BURN_ADDRESS), 2, 1);
    grid->addWidget(new QLabel(zh("是否烧录bootloader文件:"), extra), 3, 0);
    loader_ = Numbered(new CCustomComboBox(extra), IDC_LOADER);
    // The entry index is the stored loader choice: 0, 1 or 2.
    loader_->addItems({zh("无"), QStringLiteral("FLASH"), QStringLiteral("OTP")});
    grid->addWidget(loader_, 3, 1);
    auto* add = Numbered(new QPushButton(zh("添加烧录文件"), extra), IDC_ADD_FILE);
    auto* clear = Numbered(new QPushButton(zh("清空烧录文件"), extra), IDC_CLEAR_FILES);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(clear);
    buttons->addStretch();
    grid->addLayout(buttons, 4, 0, 1, 3);
    files_ = Numbered(new CUIDListCtrl(extra), IDC_FILE_LIST);
    files_->setColumnCount(2);
    files_->setHorizontalHeaderLabels({zh("烧录文件"), zh("起始地址")});
    files_->horizontalHeaderItem(0)->setTextAlignment(Qt::AlignLeft);
    files_->horizontalHeaderItem(1)->setTextAlignment(Qt::AlignLeft);
    files_->setColumnWidth(0, 250);
    files_->setColumnWidth(1, 100);
    grid->addWidget(files_, 5, 0, 1, 3);
    grid->setColumnStretch(2, 1);
    connect(add, &QPushButton::clicked, this, &CRsicvProgramSettingDlg::OnAddBurnFile);
    connect(clear, &QPushButton::clicked, this, &CRsicvProgramSettingDlg::OnClearBurnFiles);

    // Below the list, the erase range takes the place of the erase list.
    auto* erase = FindNumbered<QGroupBox>(this, IDC_ERASE_GROUP);
    auto* range = new QGridLayout;
    range->addWidget(new QLabel(zh("擦除地址:0x"), erase), 0, 0);
    range->addWidget(hexEdit(erase, IDC_ERASE_START), 0, 1);
    range->addWidget(new QLabel(zh("擦除块数:"), erase), 1, 0);
    range->addWidget(Numbered(new QLineEdit(erase), IDC_ERASE_BLOCKS), 1, 1);
    range->setColumnStretch(2, 1);
    // The base constructor gave the erase group a vertical layout; the range goes below its list,
    // which OnInitDialog hides.
    static_cast<QVBoxLayout*>(erase->layout())->addLayout(range);
    // Index 1 of the page's vertical layout is just after the burn group; stretch 1 shares spare
    // height with the erase group.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, extra, 1);
}

QRadioButton* CRsicvProgramSettingDlg::AreaRadio(int area) const {
    // Returns null for an area outside 0 to 2.
    return FindNumbered<QRadioButton>(this, IDC_AREA_RAM + area);
}

QLineEdit* CRsicvProgramSettingDlg::Edit(int id) const { return FindNumbered<QLineEdit>(this, id); }

void CRsicvProgramSettingDlg::OnInitDialog() {
    // The ARM page fills its controls first, and the lines below override them.
    CArmProgramSettingDlg::OnInitDialog();
    const ArmChipConfig& config = *chipConfig;
    EraseList()->hide();
    Check(IDC_OPTION)->setEnabled(false);
    Check(IDC_VERIFY)->show();
    // The Verify check mirrors the kArmAreaVerify bit of the config's areaFlags.
    Check(IDC_VERIFY)->setChecked(config.areaFlags & kArmAreaVerify);
    Check(IDC_PROGRAM)->setText(zh("烧录"));
    const bool valid[3] = {ramValid, flashValid, otpValid};
    for (int area = 0; area < 3; ++area) {
        // An area the chip does not offer is greyed out; a memoryArea outside 0 to 2 leaves no
        // radio checked.
        AreaRadio(area)->setEnabled(valid[area]);
        AreaRadio(area)->setChecked(area == memoryArea);
    }
    FindNumbered<QCheckBox>(this, IDC_ENCRYPT)->setChecked(field(config, kRsicvEncrypt, 1) == 1);
    Edit(IDC_ENCRYPT_WORD)->setText(hexWord(field(config, kRsicvEncryptWord, 4)));
    Edit(IDC_BURN_ADDRESS)->setText(hexWord(field(config, kRsicvBurnAddress, 4)));
    const uint32_t loader = field(config, kRsicvLoaderChoice, 1);
    // A stored choice above 2 leaves the combo with no selection, and commit then keeps the stored
    // value.
    loader_->setCurrentIndex(loader <= 2 ? static_cast<int>(loader) : -1);
    Edit(IDC_ERASE_START)->setText(hexWord(field(config, kRsicvEraseStart, 4)));
    // The block count is shown in decimal, unlike the addresses.
    Edit(IDC_ERASE_BLOCKS)->setText(QString::number(field(config, kRsicvEraseBlocks, 2)));
    // The list is emptied first so that a second call does not append the files twice.
    files_->setRowCount(0);
    if (burnFiles)
        for (const RsicvBurnFile& f : *burnFiles)
            appendFile(QString::fromStdString(f.path), QString::fromStdString(f.address));
    ApplyDialogFont();
}

void CRsicvProgramSettingDlg::appendFile(const QString& path, const QString& address) {
    const int row = files_->rowCount();
    files_->setRowCount(row + 1);
    // The path is not for the hex editor; only the address is.
    auto* name = new QTableWidgetItem(path);
    name->setFlags(name->flags() & ~Qt::ItemIsEditable);
    files_->setItem(row, 0, name);
    // The address cell keeps its default flags, so it stays editable.
    files_->setItem(row, 1, new QTableWidgetItem(address));
}

void CRsicvProgramSettingDlg::OnAreaClicked(int area) {
    // Ignores the click unless the radio ended up checked.
    if (!AreaRadio(area)->isChecked()) return;
    // Choosing an area puts that area's default address in the burn-address edit and empties the
    // file list, ending any cell edit before the rows are removed.
    Edit(IDC_BURN_ADDRESS)->setText(areaText(g_strRiscvAreaAddr, area));
    files_->EndEdit();
    files_->setRowCount(0);
}

void CRsicvProgramSettingDlg::OnAddBurnFile() {
    const std::string path = CFileDialogHelper::GetInstance().ShowFileDialog(true, {"bin"});
    // An empty path adds nothing.
    if (path.empty()) return;
    int area = -1;
    // The last checked radio wins; with none checked, area stays -1 and the new row's address is
    // empty.
    for (int a = 0; a < 3; ++a)
        if (AreaRadio(a)->isChecked()) area = a;
    appendFile(QString::fromStdString(path), areaText(g_strRiscvAreaAddr, area));
}

void CRsicvProgramSettingDlg::OnClearBurnFiles() {
    files_->EndEdit();
    files_->setRowCount(0);
}

bool CRsicvProgramSettingDlg::validate() {
    // Any open cell edit is ended before the checks.
    files_->EndEdit();
    // Only the block count is checked; addresses that fail to parse are stored as 0 by commit.
    const std::optional<uint64_t> blocks = leadingDecimal(Edit(IDC_ERASE_BLOCKS)->text());
    // Refused, not wrapped: the message names the range.
    if (!blocks || *blocks > kMaxEraseBlocks) {
        // The edit and the 65535 limit are handed to ExchangeUnsigned, and the false result
        // refuses the page. For example, "70000" is refused, while "" or "abc" pass as 0.
        ExchangeUnsigned(this, Edit(IDC_ERASE_BLOCKS), kMaxEraseBlocks);
        return false;
    }
    return true;
}

void CRsicvProgramSettingDlg::commit() {
    ArmChipConfig& config = *chipConfig;
    // Keeps every bit of areaFlags except the four step bits, which are then set from the checks;
    // for example, with only Verify and Erase ticked, just those two step bits end up set.
    uint8_t steps = config.areaFlags &
                    static_cast<uint8_t>(~(kArmAreaVerify | kArmAreaEraseCode | kArmAreaProgramCode | kArmAreaOption));
    if (Check(IDC_VERIFY)->isChecked()) steps |= kArmAreaVerify;
    if (Check(IDC_ERASE)->isChecked()) steps |= kArmAreaEraseCode;
    if (Check(IDC_PROGRAM)->isChecked()) steps |= kArmAreaProgramCode;
    if (Check(IDC_OPTION)->isChecked()) steps |= kArmAreaOption;
    config.areaFlags = steps;
    for (int area = 0; area < 3; ++area)
        if (AreaRadio(area)->isChecked()) memoryArea = static_cast<uint8_t>(area);
    config.Set(kRsicvEncrypt, 1, false, FindNumbered<QCheckBox>(this, IDC_ENCRYPT)->isChecked() ? 1 : 0);
    // With no loader selected, the stored choice is left as it was.
    if (loader_->currentIndex() >= 0)
        config.Set(kRsicvLoaderChoice, 1, false, static_cast<uint32_t>(loader_->currentIndex()));
    config.Set(kRsicvEraseStart, 4, false, hexValue(Edit(IDC_ERASE_START)->text()));
    // validate has limited the count to 65535, so it fits the two-byte field; text without leading
    // digits stores 0.
    config.Set(kRsicvEraseBlocks, 2, false,
               static_cast<uint32_t>(leadingDecimal(Edit(IDC_ERASE_BLOCKS)->text()).value_or(0)));
    config.Set(kRsicvBurnAddress, 4, false, hexValue(Edit(IDC_BURN_ADDRESS)->text()));
    config.Set(kRsicvEncryptWord, 4, false, hexValue(Edit(IDC_ENCRYPT_WORD)->text()));
    // Without a file vector, the file list is not stored.
    if (!burnFiles) return;
    // The vector is replaced as a whole by the rows in table order; a missing cell gives an empty
    // string.
    burnFiles->clear();
    for (int row = 0; row < files_->rowCount(); ++row) {
        const QTableWidgetItem* path = files_->item(row, 0);
        const QTableWidgetItem* address = files_->item(row, 1);
        burnFiles->push_back({path ? path->text().toStdString() : std::string(),
                              address ? address->text().toStdString() : std::string()});
    }
}

// ---- sheet

CRsicvSetBurner::CRsicvSetBurner(RsicvSheetRequest& request, const SettingsContext& context)
    : CSetBurner(kBurnerRsicv, request.langId, context), request_(request) {
    // The pages are created empty; OnInitDialog gives them the config and fills them, so it must
    // run before the sheet is shown.
    SetPage(kBasicPage, std::make_unique<CRsicvSetBurnerDlg>(context));
    SetPage(kSeniorPage, std::make_unique<CRsicvSeniorSettingDlg>(context));
    SetPage(kProgramPage, std::make_unique<CRsicvProgramSettingDlg>(context));
    SetPage(kLimitPage, std::make_unique<CArmLimitSettingDlg>(context));
}

CRsicvSetBurnerDlg* CRsicvSetBurner::BasicPage() const { return static_cast<CRsicvSetBurnerDlg*>(Page(kBasicPage)); }
CRsicvProgramSettingDlg* CRsicvSetBurner::ProgramPage() const {
    return static_cast<CRsicvProgramSettingDlg*>(Page(kProgramPage));
}

void CRsicvSetBurner::OnInitDialog() {
    // request_.config must not be null; the registered entry checks it before building the sheet.
    ArmChipConfig& config = *request_.config;
    auto* basic = BasicPage();
    // The ARM basic controls are loaded before the page's own OnInitDialog, which reads chipConfig
    // for the startup address.
    LoadArmBasicPage(*basic, config, request_.langId, request_.linkDevice);
    basic->chipConfig = &config;
    basic->OnInitDialog();

    auto* senior = static_cast<CRsicvSeniorSettingDlg*>(Page(kSeniorPage));
    senior->chipConfig = &config;
    senior->OnInitDialog();

    auto* program = ProgramPage();
    program->chipConfig = &config;
    program->codeSize = 0;
    program->langId = request_.langId;
    program->burnFiles = request_.burnFiles;
    // The memory area comes from a one-byte config field, and CommitSheet writes it back there.
    program->memoryArea = static_cast<uint8_t>(field(config, kRsicvMemoryType, 1));
    program->flashValid = request_.flashValid;
    program->otpValid = request_.otpValid;
    program->ramValid = request_.ramValid;
    program->OnInitDialog();

    auto* limit = static_cast<CArmLimitSettingDlg*>(Page(kLimitPage));
    limit->chipConfig = &config;
    limit->langId = request_.langId;
    limit->OnInitDialog();
    // The sheet's own set-up runs once every page is filled.
    CSetBurner::OnInitDialog();
}

void CRsicvSetBurner::CommitSheet() {
    ArmChipConfig& config = *request_.config;
    const auto* basic = BasicPage();
    // The off-line state is read from the check itself, and the run-after-program state from the
    // member set by the basic page's commit.
    StoreArmBasicChecks(config, basic->OfflineBurning()->isChecked(), basic->runAfterProgram);
    config.Set(kRsicvMemoryType, 1, false, ProgramPage()->memoryArea);
}

void registerRsicvSheet() {
    RegisterSettingsSheet(kBurnerRsicv, TypedSheet<RsicvSheetRequest>([](RsicvSheetRequest& request,
                                                                       const SettingsContext& context) {
        // Without a config, no sheet is shown and the caller gets kDialogFailed.
        if (!request.config) return kDialogFailed;
        CRsicvSetBurner sheet(request, context);
        // Unlike the OTP sheet, this constructor does not fill the pages, so OnInitDialog is
        // called here before the dialog runs.
        sheet.OnInitDialog();
        return uiServices().runDialog(sheet) == QDialog::Accepted ? kDialogOk : kDialogCancel;
    }));
}

}  // namespace quenlor
