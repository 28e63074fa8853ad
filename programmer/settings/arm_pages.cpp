/*
 * Gives the ARM basic, advanced, burn and restriction pages their ArmChipConfig behaviour.
 * OnInitDialog fills each page's controls from the record, or from the fields LoadArmBasicPage
 * set, before calling the base page's OnInitDialog. validate checks typed text. commit writes
 * values back into the record, clearing and setting only the flag bits each page owns. The burn
 * page maps its erase-list rows onto bits of sectorSelect. The restriction page's validate
 * collects the U_IDs in ids_, which commit then stores, so commit depends on validate having run
 * first.
 */
#include "programmer/settings/arm_pages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <algorithm>
#include <cstdio>

#include "platform/language.h"
#include "platform/qt/table_columns.h"
#include "platform/qt/ui_services.h"
#include "programmer/burners/arm/arm_records.h"
#include "programmer/settings/hex_entry.h"
#include "programmer/settings/hex_text.h"
#include "programmer/settings/page_controls.h"
#include "programmer/settings/uid_list_ctrl.h"

namespace quenlor {

namespace {

constexpr int kKB = 1024;
// Run after programming: bits 0 and 1; bit 2 is the programmer's own.
constexpr uint8_t kRunAfterProgram = 0x03;
// The mask used when run-after-programming is cleared: only bit 2, the programmer's own, survives.
constexpr uint8_t kRunKeep = 0x04;
// Erase selection bytes: 150 up to the bound U_ID count at 284.
constexpr int kEraseAreaBytes = static_cast<int>(sizeof(ArmChipConfig::sectorSelect));

// Returns the Chinese or English text, chosen by pickText from langId, as a QString.
QString pick(int langId, const char* chinese, const char* english) {
    return QString::fromUtf8(pickText(langId, chinese, english));
}

// Both arguments are passed as long long, so every format given here must use %lld or %llx. Output
// longer than 63 characters is cut short by snprintf.
QString formatted(const char* format, long long a, long long b = 0) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return QString::fromLatin1(text);
}

}  // namespace

// ---- basic page

void CArmSetBurnerDlg::OnInitDialog() {
    CalibrationGroup()->hide();
    for (QCheckBox* c : {VrefCalibration(), IrcCalibration(), OsCalibration()}) c->hide();
    // The run-after-programming check exists only with the LINK probe, and the off-line check only
    // without it, so exactly one of the two is visible.
    RunAfterProgram()->setVisible(isLink);
    OfflineBurning()->setVisible(!isLink);
    CommunicationMode()->clear();
    CommunicationMode()->addItem(QStringLiteral("SWD"));
    CommunicationMode()->setCurrentIndex(0);
    CommunicationMode()->setEnabled(false);
    PowerSupply()->clear();
    PowerSupply()->addItems({QStringLiteral("3.3V"), QStringLiteral("5.0V")});
    // Only supply indices 0 and 1 select an entry. Any other value leaves the combo with no
    // choice, and commit then keeps the stored value.
    PowerSupply()->setCurrentIndex(vddIndex < 2 ? vddIndex : -1);
    ResetDuration()->setEnabled(false);
    OfflineBurning()->setChecked(offlineBurning);
    RunAfterProgram()->setChecked(isLink && runAfterProgram);
    RunAfterProgram()->setText(pick(langId, "编程后上电运行", "After programming,power on and run"));
    OfflineBurning()->setText(pick(langId, "脱机自动烧录", "Automatic off-line burning"));
    IspBaudRate()->hide();
    // FindNumbered may find no label, in which case there is nothing to hide.
    if (auto* label = FindNumbered<QLabel>(this, IDC_ISP_BAUD_RATE_LABEL)) label->hide();
}

void CArmSetBurnerDlg::commit() {
    // A supply the record held out of range stays as it was.
    if (PowerSupply()->currentIndex() >= 0) vddIndex = static_cast<uint8_t>(PowerSupply()->currentIndex());
}

void LoadArmBasicPage(CArmSetBurnerDlg& page, const ArmChipConfig& config, int langId, bool link) {
    page.vddIndex = config.supply;
    // The off-line check is ticked when the kArmOfflineBurning bit is set.
    page.offlineBurning = config.offlineFlags & kArmOfflineBurning;
    page.langId = langId;
    // Ticked only when the byte is exactly 0x03. For example, 0x03 ticks the check, but 0x07 or
    // 0x01 leaves it unticked.
    page.runAfterProgram = config.runAfterProgram == kRunAfterProgram;
    page.isLink = link;
}

void StoreArmBasicChecks(ArmChipConfig& config, bool offline, bool run) {
    if (offline)
        config.offlineFlags |= kArmOfflineBurning;
    else
        config.offlineFlags &= static_cast<uint8_t>(~kArmOfflineBurning);
    // Setting ORs in bits 0-1 and keeps the rest, so 0x04 becomes 0x07. Clearing keeps only bit 2,
    // so 0x07 becomes 0x04 and 0x03 becomes 0x00.
    config.runAfterProgram = run ? config.runAfterProgram | kRunAfterProgram : config.runAfterProgram & kRunKeep;
}

// ---- advanced page

void CArmSeniorSettingDlg::OnInitDialog() {
    for (int id : {IDC_SCANNER_GROUP, IDC_FILE_GROUP, IDC_CALIBRATION_GROUP})
        if (auto* group = FindNumbered<QGroupBox>(this, id)) group->hide();
    snLength = 16;
    char digits[3];
    snText.clear();
    // Walks from b[7] down to b[0], so b[7] supplies the first two hex digits. commit reverses
    // this order.
    for (int i = 7; i >= 0; --i) {
        std::snprintf(digits, sizeof digits, "%02x", chipConfig->serialNumber.b[i]);
        snText += QString::fromLatin1(digits);
    }
    const int magnitude = chipConfig->serialStep.get();
    // The record stores the step as a magnitude plus a sign flag. Here the two are combined back
    // into a signed value.
    snStep = (chipConfig->serialFlags & kArmSerialStepNegative) ? -magnitude : magnitude;
    Check(IDC_ROLL_ENABLE)->setChecked(chipConfig->serialFlags & kArmSerialEnabled);
    // The fields must be set before the base OnInitDialog shows them. The roll-code edits are then
    // enabled or disabled to match the check.
    CSeniorSettingDlg::OnInitDialog();
    OnEnableRollCodeClicked();
}

void CArmSeniorSettingDlg::OnEnableRollCodeClicked() {
    const bool on = Check(IDC_ROLL_ENABLE)->isChecked();
    Edit(IDC_SN)->setEnabled(on);
    Edit(IDC_SN_STEP)->setEnabled(on);
}

bool CArmSeniorSettingDlg::validate() {
    if (!CSeniorSettingDlg::validate()) return false;
    // Requires exactly 16 characters, all hex, which makes up 8 bytes.
    if (snText.size() != 16 || !IsHexText(snText.toStdString())) {
        uiServices().messageBox(this, QStringLiteral("roll code is not equal 16!"), {}, MB_OK | MB_ICONWARNING);
        Edit(IDC_SN)->setFocus();
        return false;
    }
    return true;
}

void CArmSeniorSettingDlg::commit() {
    const std::string sn = snText.toStdString();
    uint8_t bytes[8];
    ReadHexPairs(sn, bytes, 8);
    for (int i = 0; i < 8; ++i) chipConfig->serialNumber.b[7 - i] = bytes[i];
    const int magnitude = snStep < 0 ? -snStep : snStep;
    // A step of -5 is stored as magnitude 5 with the negative flag set. Only the low 16 bits of
    // the magnitude are kept.
    chipConfig->serialStep.set(static_cast<uint32_t>(magnitude) & 0xFFFF);
    // Clears only the sign and enable bits, so other flags such as kArmBurnLimitSet keep their
    // values.
    uint8_t flags = chipConfig->serialFlags & static_cast<uint8_t>(~(kArmSerialStepNegative | kArmSerialEnabled));
    if (snStep < 0) flags |= kArmSerialStepNegative;
    if (Check(IDC_ROLL_ENABLE)->isChecked()) flags |= kArmSerialEnabled;
    chipConfig->serialFlags = flags;
}

// ---- burn page

int CArmProgramSettingDlg::PageRows() const {
    // For example, codeSize 65536 with granularity 1 gives 64 rows. The count is capped at one row
    // per bit of the erase area, and is zero when either input is not positive.
    if (codeSize <= 0 || pageGranularity <= 0) return 0;
    return std::min(codeSize / kKB / pageGranularity, kEraseAreaBytes * 8);
}

// Each byte covers eight 1 KB pages, i.e. 8 KB. For example, 65536 gives 8 bytes, capped at the
// erase area's size.
int CArmProgramSettingDlg::EraseBytes() const { return codeSize <= 0 ? 0 : std::min(codeSize / 8192, kEraseAreaBytes); }

bool CArmProgramSettingDlg::ticked(int row) const {
    const QTableWidgetItem* item = EraseList()->item(row, 0);
    return item && item->checkState() == Qt::Checked;
}

void CArmProgramSettingDlg::setTicked(int row, bool on) {
    if (QTableWidgetItem* item = EraseList()->item(row, 0)) item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void CArmProgramSettingDlg::OnInitDialog() {
    const uint8_t steps = chipConfig->areaFlags;
    Check(IDC_BLANK)->setEnabled(false);
    Check(IDC_PROGRAM)->setText(pick(langId, "烧录校验", "Program and Verify"));
    for (int id : {IDC_VERIFY, IDC_EEPROM, IDC_RUN_AFTER_BURN, IDC_EMULATOR_RUN, IDC_OFFLINE_BURNING})
        Check(id)->hide();
    Check(IDC_ERASE)->setChecked(steps & kArmAreaEraseCode);
    Check(IDC_PROGRAM)->setChecked(steps & kArmAreaProgramCode);
    Check(IDC_OPTION)->setChecked(steps & kArmAreaOption);

    QTableWidget* list = EraseList();
    SetListBackground(list);
    list->setShowGrid(true);
    list->setColumnCount(3);
    list->setHorizontalHeaderLabels({QStringLiteral("PAGE"), QStringLiteral("ADDRESS"), QStringLiteral("SIZE")});
    shareColumns(*list, {1, 2, 1});
    const int rows = PageRows();
    // The extra row is row 0, the whole-chip row.
    list->setRowCount(rows + 1);
    auto* whole = ReadOnlyCell(QString());
    whole->setFlags(whole->flags() | Qt::ItemIsUserCheckable);
    whole->setCheckState(Qt::Unchecked);
    list->setItem(0, 0, whole);
    // The "0x08" prefix is plain text, so codeSize 65536 shows as 0x08000000 - 0x0800ffff.
    list->setItem(0, 1, ReadOnlyCell(formatted("0x08%06llx - 0x08%06llx", 0, codeSize - 1)));
    list->setItem(0, 2, ReadOnlyCell(formatted("%lld k", codeSize / kKB)));
    const int bytes = EraseBytes();
    bool all = true;
    for (int r = 1; r <= rows; ++r) {
        const int page = r - 1;
        auto* name = ReadOnlyCell(formatted("PAGE %lld", page));
        name->setFlags(name->flags() | Qt::ItemIsUserCheckable);
        const int j = page / 8;
        // Page p takes bit p%8 of byte p/8. Pages whose byte lies at or beyond EraseBytes are
        // shown unticked.
        const bool on = j < bytes && (chipConfig->sectorSelect[j] >> (page % 8) & 1);
        name->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        list->setItem(r, 0, name);
        list->setItem(r, 1, ReadOnlyCell(formatted("0x08%06llx - 0x08%06llx", page * kKB, page * kKB + kKB - 1)));
        list->setItem(r, 2, ReadOnlyCell(QStringLiteral("1 k")));
    }
    // The whole-chip row is ticked only when every saved byte is 0xFF. With zero bytes, all stays
    // true and the row is ticked.
    for (int j = 0; j < bytes; ++j) all = all && chipConfig->sectorSelect[j] == 0xFF;
    whole->setCheckState(all ? Qt::Checked : Qt::Unchecked);
    // Until this flag is set, OnEraseListChanged ignores the change signals raised while the rows
    // are filled.
    listReady = true;
}

void CArmProgramSettingDlg::OnEraseListChanged(int row) {
    if (!listReady || listGuard) return;
    const int rows = PageRows();
    // setTicked raises change signals of its own. The guard makes those nested calls return at
    // once.
    listGuard = true;
    // Ticking or clearing row 0 does the same to every page. Ticking a page ticks row 0 once every
    // page is ticked. Clearing any page clears row 0.
    if (row == 0) {
        const bool on = ticked(0);
        for (int r = 1; r <= rows; ++r) setTicked(r, on);
    } else if (ticked(row)) {
        bool every = true;
        for (int r = 1; r <= rows && every; ++r) every = ticked(r);
        if (every && !ticked(0)) setTicked(0, true);
    } else if (ticked(0)) {
        setTicked(0, false);
    }
    listGuard = false;
}

void CArmProgramSettingDlg::commit() {
    // Keeps every areaFlags bit other than the three steps this page owns.
    uint8_t steps =
        chipConfig->areaFlags & static_cast<uint8_t>(~(kArmAreaEraseCode | kArmAreaProgramCode | kArmAreaOption));
    if (Check(IDC_ERASE)->isChecked()) steps |= kArmAreaEraseCode;
    if (Check(IDC_PROGRAM)->isChecked()) steps |= kArmAreaProgramCode;
    if (Check(IDC_OPTION)->isChecked()) steps |= kArmAreaOption;
    chipConfig->areaFlags = steps;
    const int bytes = EraseBytes();
    bool none = true, every = true;
    // Bit k of byte j comes from row 1+8j+k, the reverse of the load. Rows past the list read as
    // unticked.
    for (int j = 0; j < bytes; ++j) {
        uint8_t value = 0;
        for (int k = 0; k < 8; ++k)
            if (ticked(1 + 8 * j + k)) value |= static_cast<uint8_t>(1u << k);
        chipConfig->sectorSelect[j] = value;
        none = none && value == 0;
        every = every && value == 0xFF;
    }
    // Mode 0 means no page is selected, 2 means every byte is 0xFF, and 1 means some pages. With
    // zero bytes, none stays true and the mode is 0.
    chipConfig->codeEraseMode = none ? 0 : every ? 2 : 1;
}

// ---- restriction page

void CArmLimitSettingDlg::OnInitDialog() {
    // Six characters are the three password bytes written as hex pairs.
    passwordLength = 6;
    // A limit the record holds may be longer than what the user may type.
    PasswordEdit()->setMaxLength(6);
    new TypingLimit(BurnLimitEdit(), 8, true);
    new TypingLimit(DownloadLimitEdit(), 3, true);
    CUIDListCtrl* list = UidList();
    list->setShowGrid(true);
    list->setColumnCount(1);
    list->setHorizontalHeaderLabels({QStringLiteral("U_ID")});
    list->horizontalHeaderItem(0)->setTextAlignment(Qt::AlignCenter);
    list->setColumnWidth(0, 370);
    // A bound count above kArmMaxBoundIds is clipped. The table always has kArmMaxBoundIds rows,
    // and the rows after the count are left blank.
    const size_t count = std::min<size_t>(chipConfig->boundCount, kArmMaxBoundIds);
    list->setRowCount(static_cast<int>(kArmMaxBoundIds));
    for (size_t n = 0; n < kArmMaxBoundIds; ++n) {
        auto* item =
            new QTableWidgetItem(n < count ? QString::fromLatin1(UidRowText(chipConfig->boundIds[n])) : QString());
        item->setTextAlignment(Qt::AlignCenter);
        list->setItem(static_cast<int>(n), 0, item);
    }
    passwordText = QString::fromLatin1(HexPairsText(chipConfig->password, 3));
    downloadLimit = chipConfig->downloadLimit;
    burnLimit = chipConfig->burnLimit.get();
    CLimitSettingDlg::OnInitDialog();
}

bool CArmLimitSettingDlg::validate() {
    if (!CLimitSettingDlg::validate()) return false;
    // ids_ is rebuilt on every validate. Empty rows are skipped, good rows are kept in table
    // order, and one bad row fails the whole page.
    ids_.clear();
    bool wrong = false;
    CUIDListCtrl* list = UidList();
    for (int row = 0; row < list->rowCount() && row < static_cast<int>(kArmMaxBoundIds); ++row) {
        const QTableWidgetItem* item = list->item(row, 0);
        std::array<uint8_t, kArmIdSize> id{};
        const UidRowKind kind = ReadUidRow(item ? item->text().toStdString() : std::string(), id);
        if (kind == UidRowKind::Id) ids_.push_back(id);
        wrong = wrong || kind == UidRowKind::Bad;
    }
    if (wrong) {
        uiServices().messageBox(this, pick(langId, "U_ID格式不正确", "The format of U_ID is not correct"), {},
                                MB_OK | MB_ICONWARNING);
        return false;
    }
    return true;
}

void CArmLimitSettingDlg::commit() {
    // Relies on validate having filled ids_ and having accepted the password text.
    ReadHexPairs(passwordText.toStdString(), chipConfig->password, 3);
    chipConfig->downloadLimit = downloadLimit;
    chipConfig->burnLimit.set(static_cast<uint32_t>(burnLimit));
    // The limit flag mirrors the value: it is set for any nonzero burn limit and cleared for zero.
    if (burnLimit != 0)
        chipConfig->serialFlags |= kArmBurnLimitSet;
    else
        chipConfig->serialFlags &= static_cast<uint8_t>(~kArmBurnLimitSet);
    // The count is the number of accepted U_IDs, which is at most kArmMaxBoundIds because validate
    // reads no more rows than that.
    chipConfig->boundCount = static_cast<uint8_t>(ids_.size());
    for (size_t n = 0; n < ids_.size(); ++n) std::copy(ids_[n].begin(), ids_[n].end(), chipConfig->boundIds[n]);
}

}  // namespace quenlor
