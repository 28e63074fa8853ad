/*
 * Implements the Flash family's five settings pages and the sheet that holds them. Each page's
 * constructor reads the request's records into widgets or member fields, `validate` gathers or
 * checks the input, and `commit` writes it back into the records the request points at.
 * `request.mode` decides what can be edited: 0 enables the burn steps, 2 switches to the `isp_`
 * layout, and -1 disables most editing. The burn page's erase list emits `enableFields` when its
 * overall tick changes.
 */
#include "programmer/settings/flash_set_burner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <chrono>

#include "platform/clock.h"
#include "platform/language.h"
#include "platform/message_box_styles.h"
#include "platform/profile_store.h"
#include "platform/qt/ui_services.h"
#include "programmer/core/burner.h"
#include "programmer/core/ini_file.h"
#include "programmer/core/shared_texts.h"
#include "programmer/settings/flash_setting_dlg.h"
#include "programmer/settings/hex_entry.h"
#include "programmer/settings/hex_text.h"
#include "programmer/settings/page_controls.h"
#include "programmer/settings/sheet_registry.h"
#include "programmer/settings/uid_list_ctrl.h"

namespace quenlor {

namespace {

// Picks the Chinese or English text by `langId` and converts it from UTF-8.
QString pick(int langId, const char* chinese, const char* english) {
    return QString::fromUtf8(pickText(langId, chinese, english));
}

// A `string_view` need not end in a null character, so its size is passed explicitly.
QString text(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Sets or clears one bit. For example, byte 0x01 with bit 3 set gives 0x09, and clearing bit 0
// gives 0x00.
void setBit(uint8_t& byte, int bit, bool on) {
    if (on) byte = static_cast<uint8_t>(byte | (1u << bit));
    else byte = static_cast<uint8_t>(byte & ~(1u << bit));
}

}  // namespace

// ---------------------------------------------------------------- basic page

CFlashSetBurnerDlg::CFlashSetBurnerDlg(const SettingsContext& context, const FlashSheetRequest& request,
                                       std::vector<FlashCommItem> comm)
    : CSetBurnerDlg(context), request_(request), comm_(std::move(comm)) {
    // Mode 2 shows the baud-rate combo and its label and locks the communication-mode combo; every
    // other mode does the reverse.
    const int lang = request.langId;
    const int mode = request.mode;
    langId = lang;
    // Only the exact name "LINK" counts as a link device, and that changes which power rows are
    // offered.
    isLink = request.deviceName == "LINK";
    CalibrationGroup()->setVisible(request.calibrationAllowed);
    CommunicationMode()->setEnabled(mode != 2);
    RunAfterProgram()->setText(pick(lang, "烧录后上电运行", "power-on operation after burning"));
    // This check gets a text but stays hidden; run-after-burn is edited on the burn page.
    RunAfterProgram()->hide();
    OfflineBurning()->setText(pick(lang, "脱机自动烧录", "Automatic off-line burning"));
    ResetDuration()->setEnabled(true);
    IspBaudRate()->setVisible(mode == 2);
    if (auto* label = FindNumbered<QLabel>(this, IDC_ISP_BAUD_RATE_LABEL)) label->setVisible(mode == 2);

    for (const FlashCommItem& item : comm_) CommunicationMode()->addItem(QString::fromStdString(item.name));
    // `powerRows_` maps each supply-combo row to an index into `PowerModeTexts`. The same list
    // goes to `LoadFlashBasic` and `StoreFlashBasic`, so a combo index turns back into the same
    // mode.
    powerRows_ = FlashPowerModeRows(isLink, request.series);
    const auto& modes = PowerModeTexts(lang);
    for (int row : powerRows_) PowerSupply()->addItem(text(modes[static_cast<size_t>(row)]));
    for (int ms : kResetDurations) ResetDuration()->addItem(QString::number(ms));
    for (std::string_view line : CommLineTexts(lang)) IspBaudRate()->addItem(text(line));

    // `values_` holds the page's state from construction until `commit`.
    values_ = LoadFlashBasic(*request.config, comm_, powerRows_);
    CommunicationMode()->setCurrentIndex(values_.commIndex);
    PowerSupply()->setCurrentIndex(values_.powerRow);
    ResetDuration()->setCurrentIndex(values_.durationIndex);
    IspBaudRate()->setCurrentIndex(values_.ispBaudIndex);
    OfflineBurning()->setChecked(values_.offline);
    VrefCalibration()->setChecked(values_.vref);
    IrcCalibration()->setChecked(values_.irc);
    OsCalibration()->setChecked(values_.os);
}

bool CFlashSetBurnerDlg::validate() {
    values_.commIndex = CommunicationMode()->currentIndex();
    values_.powerRow = PowerSupply()->currentIndex();
    values_.durationIndex = ResetDuration()->currentIndex();
    // Only the baud-rate index is clamped to 0. The other indices are stored as they are, -1
    // included when a combo has no selection.
    values_.ispBaudIndex = std::max(0, IspBaudRate()->currentIndex());
    values_.offline = OfflineBurning()->isChecked();
    values_.vref = VrefCalibration()->isChecked();
    values_.irc = IrcCalibration()->isChecked();
    values_.os = OsCalibration()->isChecked();
    return true;
}

// `commit` writes `values_` as `validate` last filled it, not the widgets, so `validate` must run
// first. The mode and TCK times come from the request.
void CFlashSetBurnerDlg::commit() {
    FlashBasicContext context;
    context.mode = request_.mode;
    context.swdTckTime = request_.swdTckTime;
    context.jtagTckTime = request_.jtagTckTime;
    StoreFlashBasic(values_, comm_, powerRows_, context, *request_.config);
}

// ---------------------------------------------------------------- advanced page

CFlashSeniorSettingDlg::CFlashSeniorSettingDlg(const SettingsContext& context, const FlashSheetRequest& request)
    : CSeniorSettingDlg(context), request_(request), isp_(request.mode == 2) {
    // The roll option is not offered for this family.
    Check(IDC_ROLL_ENABLE)->hide();
    // The SN and ID are 16 digits; steps six characters, address 4, size 2.
    new TypingLimit(Edit(IDC_ID), 16);
    // The step edits and the restriction-page limits pass `true` as a third argument to
    // `TypingLimit`; the SN, ID, address and size edits do not.
    new TypingLimit(Edit(IDC_SN_STEP), 6, true);
    new TypingLimit(Edit(IDC_ID_STEP), 6, true);
    new TypingLimit(Edit(IDC_ADDRESS), 4);
    new TypingLimit(Edit(IDC_SIZE), 2);
    // 16 matches the typing limit put on the ID edit.
    snLength = 16;
    for (int id : {IDC_FILE_GROUP, IDC_CALIBRATION_GROUP})
        if (auto* group = FindNumbered<QGroupBox>(this, id)) group->hide();
    if (auto* label = FindNumbered<QLabel>(this, IDC_VOLTAGE_LABEL)) label->hide();
    VoltageCombo()->hide();

    // The same `isp_` flag goes to both load and store, so both use one record layout.
    const FlashSeniorValues v = LoadFlashSenior(*request.config, *request.senior, isp_);
    snText = QString::fromStdString(v.sn);
    idText = QString::fromStdString(v.id);
    snStep = v.snStep;
    idStep = v.idStep;
    addressText = QString::fromStdString(v.address);
    sizeText = QString::fromStdString(v.size);
    // Address and size can be edited only outside mode 2.
    Edit(IDC_ADDRESS)->setEnabled(!isp_);
    Edit(IDC_SIZE)->setEnabled(!isp_);
    // The base set-up runs only after the text fields hold the loaded values.
    OnInitDialog();
}

bool CFlashSeniorSettingDlg::validate() { return CSeniorSettingDlg::validate(); }

// Builds the values from the page's text fields, not from the edit widgets.
void CFlashSeniorSettingDlg::commit() {
    FlashSeniorValues v;
    v.sn = snText.toStdString();
    v.id = idText.toStdString();
    v.snStep = snStep;
    v.idStep = idStep;
    v.address = addressText.toStdString();
    v.size = sizeText.toStdString();
    StoreFlashSenior(v, isp_, *request_.config, *request_.senior);
}

// ---------------------------------------------------------------- burn page

CFlashProgramSettingDlg::CFlashProgramSettingDlg(const SettingsContext& context, const FlashSheetRequest& request)
    : CProgramSettingDlg(context), request_(request) {
    // The erase, blank, program and verify steps are available only in mode 0. Series 3 also loses
    // erase and blank, even in mode 0.
    const int mode = request.mode;
    const FlashChipConfig& c = *request.config;
    langId = request.langId;
    codeSize = static_cast<int>(c.romSize.get());
    Check(IDC_ERASE)->setEnabled(mode == 0 && request.series != 3);
    Check(IDC_BLANK)->setEnabled(mode == 0 && request.series != 3);
    EraseList()->setEnabled(mode == 0);
    Check(IDC_PROGRAM)->setEnabled(mode == 0);
    Check(IDC_VERIFY)->setEnabled(mode == 0);
    Check(IDC_RUN_AFTER_BURN)->setEnabled(mode != 2);
    Check(IDC_OPTION)->setEnabled(mode == 2);
    // EEPROM can be ticked only when the chip has a data area and the mode is not -1.
    Check(IDC_EEPROM)->setEnabled(mode != -1 && request.hasDataArea);
    Check(IDC_EMULATOR_RUN)->hide();
    Check(IDC_OFFLINE_BURNING)->hide();

    // Bit 3 (0x08) of `programVerifyAreas` sets the option tick and bit 1 (0x02) sets the EEPROM
    // tick.
    Check(IDC_OPTION)->setChecked(c.programVerifyAreas & 0x08);
    Check(IDC_EEPROM)->setChecked(c.programVerifyAreas & 0x02);
    Check(IDC_ERASE)->setChecked(c.stepMask & kStepErase);
    Check(IDC_PROGRAM)->setChecked(c.stepMask & kStepProgram);
    Check(IDC_BLANK)->setChecked(c.stepMask & kStepBlank);
    Check(IDC_VERIFY)->setChecked(c.stepMask & kStepVerify);
    // A request without a run-after flag shows the check cleared.
    Check(IDC_RUN_AFTER_BURN)->setChecked(request.runAfterDownload && *request.runAfterDownload);

    QTableWidget* list = EraseList();
    SetListBackground(list);
    list->setShowGrid(true);
    list->setColumnCount(3);
    list->setHorizontalHeaderLabels(
        {QStringLiteral("⊿"), pick(langId, "页号", "Page"), pick(langId, "地址", "Address")});
    list->setColumnWidth(0, 50);
    list->setColumnWidth(1, 100);
    list->setColumnWidth(2, 200);
    // `ticks_` holds one entry per page plus row 0 in front. Row 0 is ticked only when every page
    // is ticked, and also when there are no pages, since `all_of` over nothing is true.
    const std::vector<bool> pages = LoadEraseTicks(c);
    const int rows = static_cast<int>(pages.size());
    ticks_.assign(static_cast<size_t>(rows) + 1, false);
    ticks_[0] = std::all_of(pages.begin(), pages.end(), [](bool t) { return t; });
    for (int r = 1; r <= rows; ++r) ticks_[static_cast<size_t>(r)] = pages[static_cast<size_t>(r - 1)];
    list->setRowCount(rows + 1);
    const auto setRow = [&](int row, const QString& page, const QString& address) {
        SetTickRow(list, row, ticks_[static_cast<size_t>(row)], page, address);
    };
    // Row 0 spans the whole code area; for example, codeSize 8192 gives "00-07" and
    // "0x0000-0x1FFF". Row r covers 1 KiB page r-1, so r = 3 gives "02" and "0x0800-0x0BFF".
    setRow(0, QString::asprintf("00-%02d", codeSize / 1024 - 1), QString::asprintf("0x%04X-0x%04X", 0, codeSize - 1));
    for (int r = 1; r <= rows; ++r)
        setRow(r, QString::asprintf("%02d", r - 1),
               QString::asprintf("0x%04X-0x%04X", 1024 * (r - 1), 1024 * (r - 1) + 0x3FF));
    // Set last, so item changes fired while the rows are built are ignored.
    listReady = true;
}

// A missing cell counts as unticked.
bool CFlashProgramSettingDlg::RowTicked(int row) const {
    const QTableWidgetItem* item = EraseList()->item(row, 0);
    return item && item->checkState() == Qt::Checked;
}

void CFlashProgramSettingDlg::SetRowTicked(int row, bool on) {
    if (QTableWidgetItem* item = EraseList()->item(row, 0)) item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Ignores changes while the list is being built and changes this method makes itself under
// `listGuard`.
void CFlashProgramSettingDlg::OnEraseListChanged(int row) {
    if (!listReady || listGuard || row < 0 || static_cast<size_t>(row) >= ticks_.size()) return;
    const bool on = RowTicked(row);
    if (ticks_[static_cast<size_t>(row)] == on) return;  // not the tick that changed
    ticks_[static_cast<size_t>(row)] = on;
    const int rows = static_cast<int>(ticks_.size()) - 1;
    listGuard = true;
    std::optional<bool> enable;
    // Row 0 copies its state to every page row and sets the enable state. Ticking a page ticks row
    // 0 only when every page is now ticked. Unticking any page unticks row 0 and disables. For
    // example, with four pages all ticked, unticking page 2 clears row 0 and sends false.
    if (row == 0) {
        for (int r = 1; r <= rows; ++r) SetRowTicked(r, on);
        enable = on;
    } else if (on) {
        bool all = true;
        for (int r = 1; r <= rows; ++r) all = all && RowTicked(r);
        if (all) {
            SetRowTicked(0, true);
            enable = true;
        }
    } else {
        if (RowTicked(0)) SetRowTicked(0, false);
        enable = false;
    }
    // The rows changed above fired no guarded updates, so `ticks_` is rebuilt from the widgets.
    for (size_t r = 0; r < ticks_.size(); ++r) ticks_[r] = RowTicked(static_cast<int>(r));
    listGuard = false;
    // Ticking a page without completing the set changes neither the option tick nor the signal.
    if (enable) {
        Check(IDC_OPTION)->setChecked(*enable);
        emit enableFields(*enable);
    }
}

// `eeprom_` and `option_` are set only here. If they were never set, `commit` leaves those area
// bits untouched.
void CFlashProgramSettingDlg::OnEepromClicked() { eeprom_ = Check(IDC_EEPROM)->isChecked(); }

void CFlashProgramSettingDlg::OnOptionClicked() { option_ = Check(IDC_OPTION)->isChecked(); }

bool CFlashProgramSettingDlg::validate() { return true; }

// An EEPROM choice sets or clears bit 1 and bit 5 in both area masks. An option choice does the
// same with bits 3 and 7 and sets `modeFlags` bit 5; turning the option off clears `stepMask` bit
// 6.
void CFlashProgramSettingDlg::commit() {
    FlashChipConfig& c = *request_.config;
    if (eeprom_) {
        for (int bit : {1, 5}) {
            setBit(c.eraseBlankAreas, bit, *eeprom_);
            setBit(c.programVerifyAreas, bit, *eeprom_);
        }
    }
    if (option_) {
        for (int bit : {3, 7}) {
            setBit(c.eraseBlankAreas, bit, *option_);
            setBit(c.programVerifyAreas, bit, *option_);
        }
        setBit(c.modeFlags, 5, *option_);
        if (!*option_) setBit(c.stepMask, 6, false);
    }
    const bool erase = Check(IDC_ERASE)->isChecked();
    // Step bits: 0 erase, 1 blank, 2 program, 3 verify. Clearing erase also clears bit 6.
    setBit(c.stepMask, 0, erase);
    if (!erase) setBit(c.stepMask, 6, false);
    setBit(c.stepMask, 2, Check(IDC_PROGRAM)->isChecked());
    setBit(c.stepMask, 1, Check(IDC_BLANK)->isChecked());
    setBit(c.stepMask, 3, Check(IDC_VERIFY)->isChecked());
    std::vector<bool> pages;
    // Row 0 is skipped; only the per-page ticks are stored.
    for (size_t r = 1; r < ticks_.size(); ++r) pages.push_back(RowTicked(static_cast<int>(r)));
    StoreEraseTicks(pages, c);
    const bool run = Check(IDC_RUN_AFTER_BURN)->isChecked();
    if (request_.runAfterDownload) *request_.runAfterDownload = run;
    // The profile is written whether or not the request carries a run-after flag.
    Context().profile.writeInt("Settings", "LoadAppAfterDownload", run ? 1 : 0);
}

// ---------------------------------------------------------------- restriction page

CFlashLimitSettingDlg::CFlashLimitSettingDlg(const SettingsContext& context, const FlashSheetRequest& request)
    : CLimitSettingDlg(context), request_(request) {
    langId = request.langId;
    // In mode -1 the whole restriction page is read-only, its buttons included.
    const bool editable = request.mode != -1;
    for (QWidget* w : std::initializer_list<QWidget*>{PasswordEdit(), BurnLimitEdit(), DownloadLimitEdit(),
                                                      UidList()})
        w->setEnabled(editable);
    for (int id : {IDC_EMPTY, IDC_LOAD_SETTINGS, IDC_SAVE_SETTINGS})
        if (auto* button = FindNumbered<QPushButton>(this, id)) button->setEnabled(editable);
    // Eight hex digits make the 4-byte password that `validate` parses.
    passwordLength = 8;
    new TypingLimit(PasswordEdit(), 8);
    new TypingLimit(BurnLimitEdit(), 8, true);
    new TypingLimit(DownloadLimitEdit(), 3, true);

    CUIDListCtrl* list = UidList();
    list->setColumnCount(1);
    list->setHorizontalHeaderLabels({QStringLiteral("U_ID")});
    list->setColumnWidth(0, 300);
    list->setUpdatesEnabled(false);
    // `OnEmpty` resets the list; the loop below writes into row items it expects to exist already.
    OnEmpty();
    const FlashLimitRecord& limit = *request.limit;
    // At most `kMaxBoundUids` rows are filled, whatever count the record holds.
    const size_t count = std::min<size_t>(limit.boundUidCount, kMaxBoundUids);
    for (size_t i = 0; i < count; ++i)
        list->item(static_cast<int>(i), 0)->setText(QString::fromStdString(UidRowText(limit.boundUids[i])));
    for (int row = 0; row < list->rowCount(); ++row)
        list->item(row, 0)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    list->setUpdatesEnabled(true);

    passwordText = QString::fromStdString(HexPairsText(limit.filePassword.data(), limit.filePassword.size()));
    downloadLimit = limit.downloadLimit;
    burnLimit = request.config->burnLimit.get();
    OnInitDialog();
}

// The base checks run first. The text of every row then goes to `ParseUidRows`, and a parse
// failure shows a message and keeps the sheet open.
bool CFlashLimitSettingDlg::validate() {
    if (!CLimitSettingDlg::validate()) return false;
    CUIDListCtrl* list = UidList();
    std::vector<std::string> rows;
    for (int row = 0; row < list->rowCount(); ++row)
        if (const QTableWidgetItem* item = list->item(row, 0)) rows.push_back(item->text().toStdString());
    const auto uids = ParseUidRows(rows);
    const int lang = request_.langId;
    if (!uids) {
        uiServices().messageBox(this, pick(lang, "U_ID格式不正确", "The format of U_ID is not correct"), QString(),
                                MB_OK);
        return false;
    }
    std::array<uint8_t, 4> password{};
    ReadHexPairs(passwordText.toStdString(), password.data(), password.size());
    // A password equal to a zeroed array while UIDs are listed needs the user's OK; Cancel keeps
    // the sheet open.
    if (password == std::array<uint8_t, 4>{} && !uids->empty()) {
        const int answer = uiServices().messageBox(
            this,
            pick(lang, "U_ID已设置但未设置密码，其他用户可以修改任意的U_ID，请确认",
                 "U_ID has been set but password not，other users can change U_ID at will.Please confirm"),
            pick(lang, "提示", "Tip"), MB_OKCANCEL);
        if (answer != IDOK) return false;
    }
    // Only parsed UIDs reach `commit`, so the record never gets an unparsed row.
    uids_ = *uids;
    return true;
}

void CFlashLimitSettingDlg::commit() {
    FlashLimitRecord& limit = *request_.limit;
    ReadHexPairs(passwordText.toStdString(), limit.filePassword.data(), limit.filePassword.size());
    limit.downloadLimit = downloadLimit;
    request_.config->burnLimit.set(static_cast<uint32_t>(burnLimit));
    const auto now = processClock().now().time_since_epoch();
    // The stamp is the process clock's count of seconds since its epoch, truncated to 32 bits.
    limit.limitStamp = static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count());
    // The array is zeroed first, so slots past the new count do not keep old UIDs.
    limit.boundUids = {};
    limit.boundUidCount = static_cast<uint8_t>(uids_.size());
    std::copy(uids_.begin(), uids_.end(), limit.boundUids.begin());
}

// ---------------------------------------------------------------- sheet

CFlashSetBurner::CFlashSetBurner(FlashSheetRequest& request, const SettingsContext& context)
    : CSetBurner(kBurnerFlash, request.langId, context), request_(request) {
    // With an empty path the device file is never opened, and the pages read from an unopened
    // file.
    CIniFile device;
    if (!request.devicePath.empty()) device.OpenFile(request.devicePath);
    SetPage(kBasicPage, std::make_unique<CFlashSetBurnerDlg>(context, request, ReadFlashCommList(device)));
    SetPage(kSeniorPage, std::make_unique<CFlashSeniorSettingDlg>(context, request));
    SetPage(kProgramPage, std::make_unique<CFlashProgramSettingDlg>(context, request));
    // The IAP chip page needs both a positive tab count and a tab array; otherwise the plain chip
    // page is used.
    if (request.iapTabCount > 0 && request.iapTabs)
        SetPage(kChipPage, std::make_unique<CFlashIapSettingDlg>(context, request, device));
    else
        SetPage(kChipPage, std::make_unique<CFlashSettingDlg>(context, request, device));
    SetPage(kLimitPage, std::make_unique<CFlashLimitSettingDlg>(context, request));
}

CFlashSetBurner::~CFlashSetBurner() = default;

void registerFlashSheet() {
    RegisterSettingsSheet(kBurnerFlash, TypedSheet<FlashSheetRequest>([](FlashSheetRequest& request,
                                                                       const SettingsContext& context) {
        // The pages edit the burner's records in place: without them there is no sheet.
        if (!request.config || !request.limit || !request.options || !request.senior) return kDialogFailed;
        // The pages and the sheet are initialised before the dialog runs.
        CFlashSetBurner sheet(request, context);
        sheet.OnInitDialog();
        return uiServices().runDialog(sheet) == QDialog::Accepted ? kDialogOk : kDialogCancel;
    }));
}

}  // namespace quenlor
