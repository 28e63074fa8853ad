// The OTP and MTP settings sheets through their real widgets over records
// like the burners': what OK writes, what Cancel and every refusal leave,
// the rolling code, calibration rows, the chip page with its reset-time row
// and package, the restriction page, and the MTP password and rolling code.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>

#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/temp_files.h"
#include "platform/testing/scoped_ui_language.h"
#include "programmer/burners/otp/mtp_records.h"
#include "programmer/burners/otp/otp_records.h"
#include "programmer/core/burner.h"
#include "programmer/settings/custom_combo_box.h"
#include "programmer/settings/mtp_senior_setting_dlg.h"
#include "programmer/settings/otp_limit_setting_dlg.h"
#include "programmer/settings/otp_mcu_setting_dlg.h"
#include "programmer/settings/otp_program_setting_dlg.h"
#include "programmer/settings/otp_senior_dlg.h"
#include "programmer/settings/otp_set_burner.h"
#include "programmer/settings/page_controls.h"
#include "programmer/settings/uid_list_ctrl.h"

namespace quenlor {
namespace {

using std::chrono::seconds;

// Word 0: the oscillator in bits 0-2, the reset time in bits 4-5 and, in
// bits 12-15, the complement of word 1's bits 8-11; word 1: the watchdog.
constexpr const char* kDeviceFile = R"([OTPOption]
OptionWords=2
OptAddr0=0x2000
OptItems0=3
OptAddr1=0x2001
OptItems1=1
[OTPOption0_Item0]
ItemType=0
Name=Oscillator
BitStart=2
BitEnd=0
ItemCount=3
Item0_Name=IRC
Item0_Val=0
Item1_Name=4M
Item1_Val=1
Item2_Name=Crystal
Item2_Val=4
[OTPOption0_Item1]
ItemType=0
Name=复位时间选择
BitStart=5
BitEnd=4
ItemCount=2
Item0_Name=18ms
Item0_Val=0
Item1_Name=4.5ms
Item1_Val=0x10
[OTPOption0_Item2]
ItemType=2
BitStart=15
BitEnd=12
Item0_Val=1
[OTPOption1_Item0]
ItemType=1
Name=Watchdog
BitCount=1
Bit0=8
ItemCount=2
Item0_Name=On
Item0_Val=0x100
Item1_Name=Off
Item1_Val=0
[Package]
PackageCount=2
OpenShortPINS=14
Item0_Name=SOP8
Item0_Val0=1
Item0_Val1=2
Item0_Val2=3
Item0_Val3=4
Item0_Val4=5
Item0_Val5=6
Item0_Val6=7
Item0_Val7=8
Item1_Name=DIP8
Item1_Val0=8
)";

// The SOP8 package's eight bytes as the device file lists them; a record holding them selects
// SOP8.
constexpr std::array<uint8_t, 8> kSop8 = {1, 2, 3, 4, 5, 6, 7, 8};

// The burner's records, compared whole.
struct Records {
    OtpHeadBlock head{};
    RolCode rol{};
    CaliBrate cali{};
    // Calibration entries carry a name object, so they are compared by name and calibreEnable
    // only.
    std::array<CalibrateInfo, 8> items;
    OpenShort openShort{};
    uint8_t downloadLimit = 0;
    std::array<uint8_t, 4> password{};
    // Compared by count and by each of the kOtpBoundIdMax slots.
    BoundIdList ids;
    // Seconds written by OK when a burn limit is set.
    uint32_t stamp = 0;
    MtpOptionArea area{};
    MtpEepromBlock block{};
    // A 64-word code image, which the MTP rolling-area check reads.
    std::vector<uint16_t> code = std::vector<uint16_t>(64, 0);
    bool runEmulator = false;

    // Plain blocks compare byte for byte with memcmp. The calibration items and the id list go
    // field by field, because they hold members a byte compare cannot judge.
    bool operator==(const Records& o) const {
        const auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].name != o.items[i].name || items[i].calibreEnable != o.items[i].calibreEnable) return false;
        for (size_t i = 0; i < kOtpBoundIdMax; ++i)
            if (ids.Id(i) != o.ids.Id(i)) return false;
        return same(head, o.head) && same(rol, o.rol) && same(cali, o.cali) && same(openShort, o.openShort) &&
               downloadLimit == o.downloadLimit && password == o.password && ids.Count() == o.ids.Count() &&
               stamp == o.stamp && same(area, o.area) && same(block, o.block) && code == o.code &&
               runEmulator == o.runEmulator;
    }
};

class OtpSheetTest : public ::testing::Test {
protected:
    // Pins the process clock so the stamps OK writes are predictable. Also writes the device file
    // and sets the profile language to English. The records open the chip page at 4M, 18ms,
    // watchdog on and SOP8.
    OtpSheetTest() {
        setProcessClockForTesting(&clock);
        EXPECT_TRUE(writeFileAtomically(devicePath, kDeviceFile));
        profile.writeInt("Settings", "LANGID", 1033);
        r.head.head.options[0].set(0x0001);  // 4M, reset time 18ms
        r.head.head.options[1].set(0x0100);  // watchdog on
        std::memcpy(r.openShort.values, kSop8.data(), 8);
        r.rol.reset();
        // Entry 2 has a name the advanced page does not know, and entry 3 has calibreEnable 0.
        const char* names[] = {"IRC校准", "3.0M校准", "Other", "2.4M校准"};
        for (int i = 0; i < 4; ++i) {
            r.items[static_cast<size_t>(i)].name = names[i];
            r.items[static_cast<size_t>(i)].calibreEnable = i == 3 ? 0 : 1;
        }
        // The calibration test reads enable mask 0b1101 and voltage mask 0b1110 here. Entry 0 is
        // ticked and entry 1 is not, and entry 1's set voltage bit shows it at 3 V.
        r.cali = {4, 0b1101, 0, 0b1110};
    }
    ~OtpSheetTest() override {
        // The sheet is destroyed before the fake clock is unset, the reverse of the setup order.
        sheet.reset();
        setProcessClockForTesting(nullptr);
    }

    // Points the request at the records, so OK writes straight into r and the tests compare r
    // afterwards.
    void fill(OtpSheetRequest& q) {
        q.head = &r.head;
        q.rolCode = &r.rol;
        q.caliBrate = &r.cali;
        q.calibrateItems = r.items.data();
        q.devicePath = devicePath;
        q.openShort = &r.openShort;
        q.blankWord = 0x3FFF;
        q.downloadLimit = &r.downloadLimit;
        q.filePassword = &r.password;
        q.boundIds = &r.ids;
        q.currentTime = &r.stamp;
        q.langId = 1033;
        q.mode = mode;
    }
    void openOtp() {
        fill(otpRequest);
        // Each open replaces the previous sheet, so a test may open several in a row over the same
        // records.
        sheet = std::make_unique<COtpSetBurner>(otpRequest, context);
        show();
    }
    void openMtp() {
        fill(mtpRequest);
        // On top of the shared fields, the MTP request adds the option area, a 14-bit width, the
        // 64-word code image, option base 0x2000, the EEPROM block and the emulator switch.
        mtpRequest.optionArea = &r.area;
        mtpRequest.bitWidth = 14;
        mtpRequest.codeSize = static_cast<uint32_t>(r.code.size());
        mtpRequest.optionBase = 0x2000;
        mtpRequest.eepromBlock = &r.block;
        mtpRequest.code = &r.code;
        mtpRequest.runEmulator = &r.runEmulator;
        sheet = std::make_unique<CMtpSetBurner>(mtpRequest, context);
        show();
    }
    void show() {
        // Shown and made active so the pages lay out and isVisible on child widgets reflects the
        // real state. isVisible is false under a hidden parent.
        sheet->resize(800, 600);
        sheet->show();
        QApplication::setActiveWindow(sheet.get());
    }
    // OK; true when the sheet closed accepted.
    bool ok() {
        // The button named 1 is OK. A refusal keeps the sheet open, so the visibility check tells
        // a refusal from acceptance.
        sheet->findChild<QPushButton*>("1")->click();
        return sheet->result() == QDialog::Accepted && !sheet->isVisible();
    }
    template <typename Page>
    Page* page(CSetBurner::PageKind kind) const {
        // dynamic_cast gives null if the page of that kind is not of the expected class.
        return dynamic_cast<Page*>(sheet->Page(kind));
    }
    COtpSeniorDlg* senior() const { return page<COtpSeniorDlg>(CSetBurner::kSeniorPage); }
    COtpMcuSettingDlg* chip() const { return page<COtpMcuSettingDlg>(CSetBurner::kChipPage); }
    COtpLimitSettingDlg* limit() const { return page<COtpLimitSettingDlg>(CSetBurner::kLimitPage); }
    QString lastMessage() const { return ui.fake.messages.empty() ? QString() : ui.fake.messages.back().text; }
    // Edits the first column of a U_ID row directly, as typing would.
    void setRow(int row, const char* text) { limit()->UidList()->item(row, 0)->setText(QString::fromUtf8(text)); }

    ScopedTempDir dir;
    // Declared after dir, so dir is constructed first and its path exists here.
    std::string devicePath = joinPath(dir.path(), "chip.dev");
    ScopedTempDir config;
    // The profile lives in a temporary directory, so the language and emulator keys stay within
    // the test.
    ProfileStore profile{kCompanyKey, "vx-programmer", config.path()};
    QFont font;
    // Built from font and profile, which are declared above it and so are constructed first.
    SettingsContext context{nullptr, font, profile};
    ScopedFakeUiServices ui;
    ScopedUiLanguage english{1033};
    // The clock starts at 1,700,000,000 seconds, the stamp OK writes.
    ManualClock clock{std::chrono::system_clock::time_point(seconds(1'700'000'000))};
    Records r;
    // Copied into each request; the calibration test sets 3.
    int mode = 0;
    OtpSheetRequest otpRequest;
    MtpSheetRequest mtpRequest;
    // Holds either sheet: the MTP sheet is assigned through the OTP sheet's type, so it derives
    // from it.
    std::unique_ptr<COtpSetBurner> sheet;
};

TEST_F(OtpSheetTest, OkWritesEveryPageAndCancelNothing) {
    r.head.head.flags = 0x01;
    // Snapshot compared after Cancel to show nothing was written.
    const Records before = r;
    // The first pass edits every page and cancels; the second repeats the same edits and presses
    // OK.
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        openOtp();
        EXPECT_EQ(sheet->windowTitle(), "OTP chip burn settings");
        EXPECT_EQ(sheet->Tabs()->count(), 4);
        // Chip: the rows with the words' values, the package last.
        QTableWidget* list = chip()->OptionList();
        ASSERT_EQ(list->rowCount(), 4);
        EXPECT_EQ(list->item(0, 0)->text(), "Oscillator");
        EXPECT_EQ(list->item(3, 0)->text(), "Package");
        const auto& boxes = chip()->Rows().Boxes();
        EXPECT_EQ(boxes[0]->currentText(), "4M");
        EXPECT_EQ(boxes[2]->currentText(), "On");
        EXPECT_EQ(chip()->Rows().PackageBox()->currentText(), "SOP8");
        EXPECT_EQ(boxes[1]->objectName(), "3001");
        boxes[0]->setCurrentIndex(2);  // Crystal
        // Advanced: two rolling bytes with RETLW.
        senior()->Check(COtpSeniorDlg::IDC_ROLL_ENABLE)->click();
        // Emitting activated, not calling setCurrentIndex, runs the page's handler for a user's
        // choice. Index 1 means two bytes.
        emit senior()->LengthCombo()->activated(1);
        senior()->Edit(COtpSeniorDlg::IDC_BYTE0_ADDRESS)->setText("0010");
        senior()->Edit(COtpSeniorDlg::IDC_BYTE1_ADDRESS)->setText("0020");
        // Lower-case data is accepted.
        senior()->Edit(COtpSeniorDlg::IDC_BYTE0_DATA)->setText("aa");
        senior()->Edit(COtpSeniorDlg::IDC_BYTE1_DATA)->setText("BB");
        senior()->Edit(COtpSeniorDlg::IDC_SPAN)->setText("05");
        senior()->Radio(COtpSeniorDlg::IDC_RETLW)->click();
        // Burn: no check after programming.
        page<COtpProgramSettingDlg>(CSetBurner::kProgramPage)->Check(CProgramSettingDlg::IDC_VERIFY)->click();
        // Restriction.
        limit()->PasswordEdit()->setText("01020304");
        limit()->BurnLimitEdit()->setText("9");
        limit()->DownloadLimitEdit()->setText("3");
        // A lower-case row is accepted.
        setRow(0, "00 11 22 33 44 55 66 77 88 99 aa bb");
        if (!confirm) {
            // The button named 2 is Cancel, and the result is Rejected.
            sheet->findChild<QPushButton*>("2")->click();
            EXPECT_EQ(sheet->result(), QDialog::Rejected);
            EXPECT_TRUE(r == before);
            continue;
        }
        // Streams the last message so a refusal shows why.
        ASSERT_TRUE(ok()) << lastMessage().toStdString();
    }
    EXPECT_TRUE(ui.fake.messages.empty()) << lastMessage().toStdString();
    // Crystal in bits 0-2, the reset time kept; bits 12-15 the complement of
    // word 1's bits 8-11 (1, 0, 0, 0).
    EXPECT_EQ(r.head.head.options[0].get(), 0xE004);
    EXPECT_EQ(r.head.head.options[1].get(), 0x0100);
    // Flag bit 0 was set before; after OK only kOtpFlagRolCode is set.
    EXPECT_EQ(r.head.head.flags, kOtpFlagRolCode);
    const std::vector<uint8_t> rolling(r.rol.bytes, r.rol.bytes + 10);
    // The span 5 sits at byte 4 × length + 1, here byte 9.
    EXPECT_EQ(rolling, (std::vector<uint8_t>{0x01, 0xAA, 0x01, 0xBB, 0x01, 0x10, 0x00, 0x20, 0x00, 0x05}));
    // The pin count comes from OpenShortPINS=14, and SOP8's bytes stay.
    EXPECT_EQ(r.openShort.pins.get(), 14);
    EXPECT_EQ(std::memcmp(r.openShort.values, kSop8.data(), 8), 0);
    // The password text 01020304 is read as four bytes.
    EXPECT_EQ(r.password, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(r.head.head.programLimit.get(), 9u);
    // A nonzero burn limit stamps the fake clock's time.
    EXPECT_EQ(r.stamp, 1'700'000'000u);
    EXPECT_EQ(r.downloadLimit, 3);
    ASSERT_EQ(r.ids.Count(), 1);
    EXPECT_EQ(r.ids.Id(0), (TQ_ID{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB}));
}

TEST_F(OtpSheetTest, TwoEnabledRollingBytesMayNotShareAnAddress) {
    const uint8_t flags = kOtpFlagRolCode;
    r.head.head.flags = flags;
    OtpRollingCode code;
    code.enabled = true;
    code.length = 3;
    code.addresses = {0x10, 0x20, 0x10, 0x30};
    // Writes a three-byte code whose bytes 0 and 2 share 0x10 straight into the records, so the
    // page loads the duplicate.
    code.Write(r.head.head.flags, r.rol);
    const Records before = r;
    openOtp();
    EXPECT_FALSE(ok());
    // The refusal names both bytes and the address in hex.
    EXPECT_EQ(lastMessage(), QString::fromUtf8("滚码地址0和滚码地址2相同，都是0x0010！"));
    EXPECT_TRUE(r == before);
    // The same address on byte 2 once the length leaves it out.
    emit senior()->LengthCombo()->activated(1);
    EXPECT_FALSE(senior()->Edit(COtpSeniorDlg::IDC_BYTE2_ADDRESS)->isEnabled());
    EXPECT_TRUE(senior()->Edit(COtpSeniorDlg::IDC_BYTE2_ADDRESS)->text().isEmpty());
    EXPECT_TRUE(ok()) << lastMessage().toStdString();
    EXPECT_EQ(r.rol.bytes[0] & 7, 1);

    // Off: the edits empty, and OK stores zeros for the length.
    openOtp();
    // Clicking the ticked box turns the rolling code off and empties the edits.
    senior()->Check(COtpSeniorDlg::IDC_ROLL_ENABLE)->click();
    EXPECT_TRUE(senior()->Edit(COtpSeniorDlg::IDC_BYTE0_ADDRESS)->text().isEmpty());
    EXPECT_TRUE(ok());
    EXPECT_EQ(r.head.head.flags & kOtpFlagRolCode, 0);
    // Reading with the flag forced shows that address 0 was stored.
    EXPECT_EQ(OtpRollingCode::Read(kOtpFlagRolCode, r.rol).addresses[0], 0);
}

TEST_F(OtpSheetTest, CalibrationRowsByNameAndServiceMode) {
    // Mode 0 and mode 3: only mode 3 lets the first calibration box change.
    for (const int m : {0, 3}) {
        SCOPED_TRACE(m);
        mode = m;
        openOtp();
        COtpSeniorDlg* s = senior();
        EXPECT_EQ(s->Check(COtpSeniorDlg::IDC_CALI1)->text(), QString::fromUtf8("IRC校准"));
        EXPECT_EQ(s->Check(COtpSeniorDlg::IDC_CALI1)->isEnabled(), m == 3);
        EXPECT_TRUE(s->Check(COtpSeniorDlg::IDC_CALI1)->isChecked());
        EXPECT_TRUE(s->Check(COtpSeniorDlg::IDC_CALI2)->isEnabled());
        EXPECT_FALSE(s->Check(COtpSeniorDlg::IDC_CALI2)->isChecked());
        EXPECT_TRUE(s->ThreeVolt(1)->isChecked());
        // A name the page does not know, and an entry that is not present.
        EXPECT_TRUE(s->Check(COtpSeniorDlg::IDC_CALI3)->text().isEmpty());
        EXPECT_FALSE(s->Check(COtpSeniorDlg::IDC_CALI3)->isEnabled());
        EXPECT_FALSE(s->Check(COtpSeniorDlg::IDC_CALI4)->isEnabled());
    }
    // These clicks act on the sheet left open by the mode 3 pass.
    senior()->Check(COtpSeniorDlg::IDC_CALI2)->click();
    senior()->FiveVolt(1)->click();
    ASSERT_TRUE(ok());
    // Entry 1 ticked at 5 V; the unknown entry 2 not selected at 5 V; the
    // missing entry 3 untouched.
    EXPECT_EQ(r.cali.enableMask, 0b1011);
    // From 0b1101 and 0b1110, entry 1 sets its enable bit and picking 5 V clears its voltage bit.
    // Entry 2's bits clear in both masks, and entry 3's bits stay. That gives 0b1011 and 0b1000.
    EXPECT_EQ(r.cali.voltageMask, 0b1000);
}

TEST_F(OtpSheetTest, TheResetTimeRowAndAnUnknownPackage) {
    r.head.head.options[0].set(0x0011);  // reset time 4.5ms
    const std::array<uint8_t, 8> own = {9, 9, 9, 9, 9, 9, 9, 9};
    std::memcpy(r.openShort.values, own.data(), 8);
    openOtp();
    // Opening warns once, under the warning caption, because the bytes match no package.
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_EQ(ui.fake.messages[0].text, QString::fromUtf8("警告！当前文件中的封装没有定义，请谨慎使用！"));
    EXPECT_EQ(ui.fake.messages[0].caption, QString::fromUtf8("警告"));
    // At the 4.5ms reset time the reset-time box is locked while the other boxes stay open.
    EXPECT_FALSE(chip()->Rows().ResetTimeBox()->isEnabled());
    EXPECT_TRUE(chip()->Rows().Boxes()[0]->isEnabled());
    CCustomComboBox* package = chip()->Rows().PackageBox();
    // Two file packages plus the entry for the file's own bytes.
    EXPECT_EQ(package->count(), 3);
    EXPECT_EQ(package->currentText(), QString::fromUtf8("文件中的封装"));
    // The pin count reaches the record only with OK.
    sheet->findChild<QPushButton*>("2")->click();
    // Cancel leaves the pin count at 0.
    EXPECT_EQ(r.openShort.pins.get(), 0);
    ui.fake.messages.clear();

    // With the reset time back at 18ms the box opens, and the warning repeats since the bytes are
    // unchanged.
    r.head.head.options[0].set(0x0001);
    openOtp();
    EXPECT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_TRUE(chip()->Rows().ResetTimeBox()->isEnabled());
    ASSERT_TRUE(ok());
    // OK keeps the unknown bytes and still writes the pin count 14.
    EXPECT_EQ(std::memcmp(r.openShort.values, own.data(), 8), 0);
    EXPECT_EQ(r.openShort.pins.get(), 14);
}

TEST_F(OtpSheetTest, TheRestrictionPage) {
    TQ_ID id{};
    // Fills the list to kOtpBoundIdMax ids, each byte equal to its index. The last of the 100 rows
    // shows 63, which is 99 in hex.
    for (size_t n = 0; n < kOtpBoundIdMax; ++n) {
        id.fill(static_cast<uint8_t>(n));
        ASSERT_TRUE(r.ids.Append(id));
    }
    r.password = {0, 0, 0, 7};
    openOtp();
    CUIDListCtrl* list = limit()->UidList();
    ASSERT_EQ(list->rowCount(), 100);
    EXPECT_EQ(list->item(99, 0)->text(), "63 63 63 63 63 63 63 63 63 63 63 63 ");
    // Four bytes are shown as eight hex digits.
    EXPECT_EQ(limit()->PasswordEdit()->text(), "00000007");
    ASSERT_TRUE(ok());
    EXPECT_EQ(r.ids.Count(), 100);
    EXPECT_EQ(r.ids.Id(99), id);
    // A zero limit leaves the time stamp.
    EXPECT_EQ(r.stamp, 0u);

    // A row that is not 12 bytes, and a limit the head cannot hold.
    openOtp();
    // Two digits per byte: four digits make 2 bytes, not 12, so OK refuses.
    setRow(3, "0011");
    EXPECT_FALSE(ok());
    EXPECT_EQ(lastMessage(), "The format of U_ID is not correct");
    // An emptied row is dropped, which later leaves 99 ids.
    setRow(3, "");
    // 4294967296 is one past the largest limit the head holds, 4294967295, and is refused without
    // touching the records.
    limit()->BurnLimitEdit()->setText("4294967296");
    const Records before = r;
    EXPECT_FALSE(ok());
    EXPECT_TRUE(lastMessage().contains("4294967295")) << lastMessage().toStdString();
    EXPECT_TRUE(r == before);
    limit()->BurnLimitEdit()->setText("4294967295");
    ASSERT_TRUE(ok());
    EXPECT_EQ(r.head.head.programLimit.get(), 4294967295u);
    EXPECT_EQ(r.ids.Count(), 99);
    EXPECT_EQ(r.stamp, 1'700'000'000u);
    // Every OK with a limit stamps the time again.
    clock.advance(std::chrono::milliseconds(5000));
    openOtp();
    ASSERT_TRUE(ok());
    EXPECT_EQ(r.stamp, 1'700'000'005u);
}

TEST_F(OtpSheetTest, BoundIdsWithoutAPasswordAskFirst) {
    openOtp();
    setRow(0, "000102030405060708090A0B");
    // The fake answers the next message box with Cancel, which aborts OK and leaves the records.
    ui.fake.messageAnswers = {IDCANCEL};
    const Records before = r;
    EXPECT_FALSE(ok());
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_EQ(ui.fake.messages[0].caption, "Tip");
    EXPECT_EQ(ui.fake.messages[0].text,
              QString::fromUtf8("U_ID has been set but password not，other users can change U_ID at will.Please confirm"));
    // The low four bits of the flags give the button set.
    EXPECT_EQ(ui.fake.messages[0].flags & 0xF, static_cast<unsigned>(MB_OKCANCEL));
    EXPECT_TRUE(r == before);
    // Answering OK lets the id through without a password.
    ui.fake.messageAnswers = {IDOK};
    ASSERT_TRUE(ok());
    EXPECT_EQ(r.ids.Count(), 1);
}

class MtpSheetTest : public OtpSheetTest {
protected:
    // Word 12 is 0x200C minus option base 0x2000. It holds the new password, and the EEPROM block
    // holds the old one. The option words match the OTP tests.
    MtpSheetTest() {
        r.area.words[0].set(0x0001);
        r.area.words[1].set(0x0100);
        r.area.words[12].set(0x0123);  // the new chip password
        r.block.scValue.set(0x0456);   // the old one
        r.rol.bytes[0] = 8;
        mtpRequest.scOnOrdinaryChip = true;
        mtpRequest.scAddress = 0x200C;
    }
    CMtpSeniorSettingDlg* mtpSenior() const { return page<CMtpSeniorSettingDlg>(CSetBurner::kSeniorPage); }
    CMtpMcuSettingDlg* mtpChip() const { return page<CMtpMcuSettingDlg>(CSetBurner::kChipPage); }
};

TEST_F(MtpSheetTest, TheChipPasswordLiesWithin0x1FFF) {
    openMtp();
    EXPECT_EQ(sheet->windowTitle(), "MTP chip burn settings");
    EXPECT_FALSE(FindNumbered<QGroupBox>(mtpChip(), CMcuSettingDlg::IDC_PASSWORD_GROUP)->isHidden());
    // Passwords are shown as four upper-case hex digits.
    EXPECT_EQ(mtpChip()->OldPasswordEdit()->text(), "0456");
    EXPECT_EQ(mtpChip()->NewPasswordEdit()->text(), "0123");
    EXPECT_EQ(FindNumbered<QLabel>(mtpChip(), CMcuSettingDlg::IDC_PASSWORD_RANGE)->text(),
              QString::fromUtf8("Range：0x0000-0x1FFF"));
    struct Case {
        const char* oldText;
        const char* newText;
        const char* refusal;
    };
    const Records before = r;
    // Each refusal names the password that is out of range, and the records stay as they were.
    for (const Case c : {Case{"0456", "2000", "请确保新密码在范围 0 ~ 1FFF内"},
                         Case{"FFFF", "0001", "请确保旧密码在范围 0 ~ 1FFF内"}}) {
        SCOPED_TRACE(c.newText);
        mtpChip()->OldPasswordEdit()->setText(c.oldText);
        mtpChip()->NewPasswordEdit()->setText(c.newText);
        EXPECT_FALSE(ok());
        EXPECT_EQ(lastMessage(), QString::fromUtf8(c.refusal));
        EXPECT_TRUE(r == before);
    }
    // 0x1FFF is the highest value accepted for both passwords.
    mtpChip()->OldPasswordEdit()->setText("1FFF");
    mtpChip()->NewPasswordEdit()->setText("1FFF");
    ASSERT_TRUE(ok()) << lastMessage().toStdString();
    EXPECT_EQ(r.block.scValue.get(), 0x1FFF);
    EXPECT_EQ(r.area.words[12].get(), 0x1FFF);
    // The option rows went into the option area.
    EXPECT_EQ(r.area.words[0].get(), 0xE001);

    // A chip without a password shows none and keeps its words.
    mtpRequest.scOnOrdinaryChip = false;
    openMtp();
    EXPECT_TRUE(FindNumbered<QGroupBox>(mtpChip(), CMcuSettingDlg::IDC_PASSWORD_GROUP)->isHidden());
    mtpChip()->NewPasswordEdit()->setText("2000");
    ASSERT_TRUE(ok());
    // Word 12 keeps 0x1FFF although the hidden edit holds 2000.
    EXPECT_EQ(r.area.words[12].get(), 0x1FFF);
}

TEST_F(MtpSheetTest, RollingCodeStepSignAndArea) {
    // SN bytes 1 to 8, step low byte 5 and sign byte 13 set to 1 make the step read -5.
    for (int i = 1; i <= 8; ++i) r.rol.bytes[i] = static_cast<uint8_t>(i);
    r.rol.bytes[9] = 5;
    r.rol.bytes[13] = 1;
    r.head.head.flags = kOtpFlagRolCode;
    r.block.SetRolCodeAddress(0x0010);
    mtpRequest.judge = true;
    // Word 0x12 lies in the four-word area from 0x10, and its low byte is 0.
    r.code[0x12] = 0x0100;  // a 14-bit chip looks at the low byte only
    openMtp();
    CMtpSeniorSettingDlg* s = mtpSenior();
    // The 14-bit chip shows four SN bytes.
    EXPECT_EQ(s->Edit(CSeniorSettingDlg::IDC_SN)->text(), "01020304");
    EXPECT_EQ(s->Edit(CSeniorSettingDlg::IDC_SN_STEP)->text(), "-5");
    EXPECT_EQ(s->Edit(CSeniorSettingDlg::IDC_ID)->text(), "0010");
    EXPECT_EQ(FindNumbered<QLabel>(s, CSeniorSettingDlg::IDC_ID_LABEL)->text(), "Start Address:");
    EXPECT_TRUE(s->Edit(CSeniorSettingDlg::IDC_ID)->isVisible());
    EXPECT_FALSE(s->Edit(CSeniorSettingDlg::IDC_ADDRESS)->isVisible());
    EXPECT_FALSE(s->VoltageCombo()->isVisible());

    // A zero step is refused while the rolling code is on.
    s->Edit(CSeniorSettingDlg::IDC_SN_STEP)->setText("0");
    EXPECT_FALSE(ok());
    EXPECT_EQ(lastMessage(), QString::fromUtf8("步长不能为0"));
    s->Edit(CSeniorSettingDlg::IDC_SN_STEP)->setText("-5");
    ASSERT_TRUE(ok()) << lastMessage().toStdString();
    // The sign is written to byte 12, and byte 13 keeps its 1.
    EXPECT_EQ(r.rol.bytes[12], 1);
    EXPECT_EQ(r.rol.bytes[13], 1);
    EXPECT_EQ(r.rol.bytes[9], 5);
    EXPECT_EQ(r.rol.bytes[5], 0);  // the 14-bit SN has four bytes

    // Words that are not blank refuse and take the rolling code off; the
    // next OK goes through with it off.
    r.code[0x12] = 0x0001;
    openMtp();
    s = mtpSenior();
    EXPECT_FALSE(ok());
    EXPECT_EQ(lastMessage(), QString::fromUtf8("滚码设置失败，请检查地址0x0010、0x0011、0x0012、0x0013"));
    EXPECT_FALSE(s->Check(CSeniorSettingDlg::IDC_ROLL_ENABLE)->isChecked());
    EXPECT_FALSE(s->Edit(CSeniorSettingDlg::IDC_SN)->isEnabled());
    // The refusal unticks the box, but the record's flag stays set until an OK passes.
    EXPECT_EQ(r.head.head.flags & kOtpFlagRolCode, kOtpFlagRolCode);
    s->Edit(CSeniorSettingDlg::IDC_SN_STEP)->setText("0");  // a step of 0 is fine with the rolling code off
    ASSERT_TRUE(ok());
    EXPECT_EQ(r.head.head.flags & kOtpFlagRolCode, 0);
}

TEST_F(MtpSheetTest, TheEmulatorSwitchGoesToTheProfileOnOk) {
    // A linked special chip shows the emulator switch, hides offline burning and labels the blank
    // box EEPROM.
    mtpRequest.linkDevice = true;
    mtpRequest.specialChip = true;
    // runArgument 1 shows as 5.0V, and picking index 0 writes 0 on OK.
    r.block.runArgument = 1;
    openMtp();
    auto* program = page<CMtpProgramSettingDlg>(CSetBurner::kProgramPage);
    EXPECT_EQ(program->Check(CProgramSettingDlg::IDC_BLANK)->text(), "EEPROM");
    EXPECT_FALSE(program->Check(CProgramSettingDlg::IDC_EMULATOR_RUN)->isHidden());
    EXPECT_TRUE(program->Check(CProgramSettingDlg::IDC_OFFLINE_BURNING)->isHidden());
    EXPECT_FALSE(program->Check(CProgramSettingDlg::IDC_ERASE)->isEnabled());
    EXPECT_EQ(mtpSenior()->VoltageCombo()->currentText(), "5.0V");
    program->Check(CProgramSettingDlg::IDC_EMULATOR_RUN)->click();
    mtpSenior()->VoltageCombo()->setCurrentIndex(0);
    sheet->findChild<QPushButton*>("2")->click();
    // Cancel writes neither the profile key nor the record.
    EXPECT_EQ(profile.getInt("Settings", "emulatorRunAfterProgram", -1), -1);
    EXPECT_FALSE(r.runEmulator);

    openMtp();
    page<CMtpProgramSettingDlg>(CSetBurner::kProgramPage)->Check(CProgramSettingDlg::IDC_EMULATOR_RUN)->click();
    mtpSenior()->VoltageCombo()->setCurrentIndex(0);
    ASSERT_TRUE(ok());
    EXPECT_TRUE(r.runEmulator);
    // OK writes the switch to both the record and the profile.
    EXPECT_EQ(profile.getInt("Settings", "emulatorRunAfterProgram", -1), 1);
    EXPECT_EQ(r.block.runArgument, 0);
}

}  // namespace
}  // namespace quenlor
