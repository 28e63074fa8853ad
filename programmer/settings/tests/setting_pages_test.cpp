// The shared page bases through their real widgets inside a sheet: the hex
// filter and typing limits, edits that cannot be left short, the exchange
// that refuses values out of range, the password display and "Empty".
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <functional>
#include <memory>

#include "platform/profile_store.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/temp_files.h"
#include "platform/testing/scoped_ui_language.h"
#include "programmer/core/burner.h"
#include "programmer/settings/limit_setting_dlg.h"
#include "programmer/settings/mcu_setting_dlg.h"
#include "programmer/settings/page_controls.h"
#include "programmer/settings/program_setting_dlg.h"
#include "programmer/settings/senior_setting_dlg.h"
#include "programmer/settings/set_burner.h"
#include "programmer/settings/uid_list_ctrl.h"

namespace quenlor {
namespace {

// The bases with nothing of a family added.
struct Senior : CSeniorSettingDlg {
    using CSeniorSettingDlg::CSeniorSettingDlg;
    // A no-op commit makes each base concrete with nothing of its own stored on OK, so the tests
    // read what the exchange left in the page members.
    void commit() override {}
};
struct Program : CProgramSettingDlg {
    using CProgramSettingDlg::CProgramSettingDlg;
    // This validate always passes, so the program page never refuses OK by itself in these tests.
    bool validate() override { return true; }
    void commit() override {}
};
struct Mcu : CMcuSettingDlg {
    using CMcuSettingDlg::CMcuSettingDlg;
    void commit() override {}
};
struct Limit : CLimitSettingDlg {
    using CLimitSettingDlg::CLimitSettingDlg;
    void commit() override {}
};

// The page pointers are borrowed from the sheet, which owns the pages; each open() replaces the
// sheet and with it the pages they point to.
class SettingPagesTest : public ::testing::Test {
protected:
    // A Flash sheet over the four bases, shown and active.
    void open() {
        sheet = std::make_unique<CSetBurner>(kBurnerFlash, 1033, context);
        auto s = std::make_unique<Senior>(context);
        auto p = std::make_unique<Program>(context);
        auto m = std::make_unique<Mcu>(context);
        auto l = std::make_unique<Limit>(context);
        // The raw pointers are taken before the unique_ptrs are moved into the sheet, after which
        // s, p, m and l are empty.
        senior = s.get();
        program = p.get();
        mcu = m.get();
        limit = l.get();
        // Page members are set before each OnInitDialog, which loads them into the edits; 16
        // matches the SN digits demanded in the short-edit test, and -65535 is the lowest step the
        // exchange accepts.
        senior->snLength = 16;
        senior->snText = "0123456789ABCDEF";
        senior->snStep = -65535;
        senior->idText = "FEDCBA9876543210";
        senior->idStep = 1;
        senior->OnInitDialog();
        mcu->passwordLength = 4;
        mcu->oldPassword = "12AB";
        mcu->OnInitDialog();
        limit->passwordLength = 8;
        // 255 and 18446744073709551615 are the largest values the exchange accepts for these
        // edits, so the last exchange check proves the upper bounds pass.
        limit->downloadLimit = 255;
        limit->burnLimit = 18446744073709551615ull;
        limit->OnInitDialog();
        // One column and an Empty before the sheet is shown give the UID list the empty rows whose
        // column-0 items the Empty test writes into.
        limit->UidList()->setColumnCount(1);
        limit->OnEmpty();
        sheet->SetPage(CSetBurner::kSeniorPage, std::move(s));
        sheet->SetPage(CSetBurner::kProgramPage, std::move(p));
        sheet->SetPage(CSetBurner::kChipPage, std::move(m));
        sheet->SetPage(CSetBurner::kLimitPage, std::move(l));
        sheet->OnInitDialog();
        sheet->resize(700, 600);
        sheet->show();
        // The window must be active for key clicks and focus changes to reach the edits; a failed
        // ASSERT here ends only open(), and the calling test goes on.
        QApplication::setActiveWindow(sheet.get());
        ASSERT_TRUE(waitUntil([this] { return sheet->isActiveWindow(); }));
    }
    void showTab(QWidget* page) {
        for (int i = 0; i < sheet->Tabs()->count(); ++i)
            if (sheet->PageOfTab(i) == page) sheet->Tabs()->setCurrentIndex(i);
    }
    // Looks up a sheet button by object name: "1" is OK and "2" is Cancel in these tests.
    QPushButton* button(const char* id) const { return sheet->findChild<QPushButton*>(id); }
    // The user moves the focus with the mouse; the check runs after.
    void leaveTo(QWidget* next) {
        next->setFocus(Qt::MouseFocusReason);
        // Five rounds of event processing let that deferred check run, and possibly take the focus
        // back, before the caller looks at hasFocus.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    void typeInto(QLineEdit* edit, const QString& text) {
        edit->setFocus(Qt::MouseFocusReason);
        // Selecting all first makes the keystrokes replace the old text, and keyClicks passes each
        // character through the edit's filter and length limit as typing would.
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    // Members are built in declaration order: config before profile, which uses its path, and font
    // and profile before context, which is built from them.
    ScopedTempDir config;
    ProfileStore profile{kCompanyKey, "vx-programmer", config.path()};
    QFont font;
    SettingsContext context{nullptr, font, profile};
    ScopedFakeUiServices ui;
    ScopedUiLanguage english{1033};
    std::unique_ptr<CSetBurner> sheet;
    Senior* senior = nullptr;
    Program* program = nullptr;
    Mcu* mcu = nullptr;
    Limit* limit = nullptr;
};

TEST_F(SettingPagesTest, TheHexFilterKeepsUpperCaseDigitsWithTheCaretAtTheEndOfAChange) {
    open();
    showTab(limit);
    QLineEdit* edit = limit->PasswordEdit();
    // The caret expectations split on whether the filter rewrote the text: an upper-case F typed
    // at position 1 leaves the caret after it at 2, while a lower-case f, turned to F, sends it to
    // the end at 3; pasting "0x7f 3c" drops x and the space to give 07F3C with the caret at 5.
    const struct {
        const char* name;
        std::function<void()> act;
        const char* text;
        int caret;
    } cases[] = {
        {"typed, lower case and a letter past F", [&] { typeInto(edit, "1a-g2"); }, "1A2", 3},
        {"typed upper case in the middle", [&] { edit->setText("12"); edit->setCursorPosition(1); QTest::keyClicks(edit, "F"); },
         "1F2", 2},
        {"typed lower case in the middle", [&] { edit->setText("12"); edit->setCursorPosition(1); QTest::keyClicks(edit, "f"); },
         "1F2", 3},
        {"pasted letters only", [&] { edit->clear(); edit->insert("xyz!"); }, "", 0},
        {"pasted mixed", [&] { edit->clear(); edit->insert("0x7f 3c"); }, "07F3C", 5},
        {"set by the program", [&] { edit->setText("deadbeef"); }, "DEADBEEF", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(edit->text(), c.text);
        EXPECT_EQ(edit->cursorPosition(), c.caret);
    }
}

TEST_F(SettingPagesTest, TypingLimitsCutTypingButNotTheStoredText) {
    open();
    showTab(senior);
    QLineEdit* sn = senior->Edit(CSeniorSettingDlg::IDC_SN);
    // Longer than the limit of 16 when the program sets it: shown whole.
    sn->setText("0123456789ABCDEF01");
    EXPECT_EQ(sn->text(), "0123456789ABCDEF01");
    sn->setFocus();
    // With the caret at the end, the typed 2 would make 19 characters, so it is refused.
    sn->end(false);
    QTest::keyClicks(sn, "2");
    EXPECT_EQ(sn->text(), "0123456789ABCDEF01") << "no more typing";
    QTest::keyClick(sn, Qt::Key_Backspace);
    EXPECT_EQ(sn->text(), "0123456789ABCDEF0") << "but shortening";
    sn->clear();
    // insert is treated as a paste, which is truncated to 16 rather than refused.
    sn->insert("0123456789ABCDEF0123");
    EXPECT_EQ(sn->text(), "0123456789ABCDEF") << "a paste is cut to the limit";

    // The steps take typed digits only; a negative stored step stays.
    QLineEdit* step = senior->Edit(CSeniorSettingDlg::IDC_SN_STEP);
    EXPECT_EQ(step->text(), "-65535");
    step->setFocus();
    step->end(false);
    // Of x-1 only the 1 gets in; the stored minus stays, so the edit holds -655351, outside the
    // step range, since the edit does not judge the range itself.
    QTest::keyClicks(step, "x-1");
    EXPECT_EQ(step->text(), "-655351");
}

TEST_F(SettingPagesTest, AShortEditCannotBeLeftExceptByCancel) {
    open();
    showTab(senior);
    QLineEdit* sn = senior->Edit(CSeniorSettingDlg::IDC_SN);
    QLineEdit* id = senior->Edit(CSeniorSettingDlg::IDC_ID);
    QLineEdit* address = senior->Edit(CSeniorSettingDlg::IDC_ADDRESS);

    // Fifteen digits against snLength 16: moving the focus to the address edit is undone and the
    // focus returns to sn.
    typeInto(sn, "0123456789ABCDE");
    leaveTo(address);
    EXPECT_TRUE(sn->hasFocus()) << "15 of 16 digits";
    QTest::keyClicks(sn, "F");
    leaveTo(address);
    EXPECT_TRUE(address->hasFocus()) << "16 digits let the focus go";

    // A disabled edit is skipped.
    typeInto(sn, "12");
    senior->OnEnableFields(false);
    leaveTo(address);
    EXPECT_TRUE(address->hasFocus());
    senior->OnEnableFields(true);

    // Two short edits do not pass the focus to and fro.
    typeInto(id, "34");
    typeInto(sn, "12");
    // Counts FocusIn events on both edits, letting each through; with id and sn both short, a
    // focus bouncing between them would push the count past 2 within the twenty rounds of events.
    int focusIns = 0;
    struct Counter : QObject {
        int& n;
        explicit Counter(int& count) : n(count) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::FocusIn) ++n;
            return false;
        }
    } counter(focusIns);
    sn->installEventFilter(&counter);
    id->installEventFilter(&counter);
    leaveTo(id);
    for (int i = 0; i < 20; ++i) QApplication::processEvents();
    EXPECT_TRUE(sn->hasFocus());
    EXPECT_LE(focusIns, 2);
    sn->removeEventFilter(&counter);
    id->removeEventFilter(&counter);

    // OK refuses the short SN with a message and focuses it, wherever the
    // focus went.
    ui.fake.messages.clear();
    button("1")->click();
    EXPECT_TRUE(sheet->isVisible());
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_EQ(ui.fake.messages[0].text, "Please enter 16 hexadecimal digits.");
    EXPECT_EQ(QApplication::focusWidget(), sn);

    // Cancel still closes the sheet.
    QTest::mouseClick(button("2"), Qt::LeftButton);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
}

TEST_F(SettingPagesTest, TheExchangeRefusesValuesOutOfRangeNamingTheLimits) {
    // Each case reaches its edit through a lambda because open() in the loop builds new pages, so
    // a pointer taken earlier would name a destroyed page; the values are empty or one past a
    // bound, and the message states both bounds.
    const struct {
        const char* name;
        std::function<QLineEdit*()> edit;
        const char* text;
        const char* message;
    } cases[] = {
        {"empty SN step", [this] { return senior->Edit(CSeniorSettingDlg::IDC_SN_STEP); }, "",
         "Please enter an integer between -65535 and 65535."},
        {"ID step too large", [this] { return senior->Edit(CSeniorSettingDlg::IDC_ID_STEP); }, "65536",
         "Please enter an integer between -65535 and 65535."},
        {"ID step too small", [this] { return senior->Edit(CSeniorSettingDlg::IDC_ID_STEP); }, "-65536",
         "Please enter an integer between -65535 and 65535."},
        {"download limit 256", [this] { return limit->DownloadLimitEdit(); }, "256",
         "Please enter an integer between 0 and 255."},
        {"burn limit past 64 bits", [this] { return limit->BurnLimitEdit(); }, "18446744073709551616",
         "Please enter an integer between 0 and 18446744073709551615."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        QLineEdit* edit = c.edit();
        edit->setText(c.text);
        ui.fake.messages.clear();
        button("1")->click();
        EXPECT_TRUE(sheet->isVisible());
        ASSERT_EQ(ui.fake.messages.size(), 1u);
        EXPECT_EQ(ui.fake.messages[0].text, c.message);
        EXPECT_EQ(QApplication::focusWidget(), edit);
    }
    // The limits themselves pass, and the values reach the pages.
    open();
    button("1")->click();
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(senior->snStep, -65535);
    EXPECT_EQ(limit->downloadLimit, 255);
    EXPECT_EQ(limit->burnLimit, 18446744073709551615ull);
    EXPECT_EQ(mcu->oldPassword, "12AB");
}

TEST_F(SettingPagesTest, PasswordsShowMaskedUntilDisplayIsTicked) {
    open();
    showTab(mcu);
    EXPECT_EQ(mcu->OldPasswordEdit()->displayText(), QString::fromUtf8("●●●●"));
    // Each click toggles the box; both the old and the new password edits switch between Normal
    // and Password echo.
    mcu->PasswordDisplay()->click();
    EXPECT_EQ(mcu->OldPasswordEdit()->displayText(), "12AB");
    EXPECT_EQ(mcu->NewPasswordEdit()->echoMode(), QLineEdit::Normal);
    mcu->PasswordDisplay()->click();
    EXPECT_EQ(mcu->OldPasswordEdit()->displayText(), QString::fromUtf8("●●●●"));
    EXPECT_EQ(mcu->NewPasswordEdit()->echoMode(), QLineEdit::Password);

    // The chip page's fields follow the burn page's erase choice.
    mcu->OnEnableFields(false);
    for (QWidget* w : std::initializer_list<QWidget*>{mcu->OptionList(), mcu->OldPasswordEdit(),
                                                      mcu->NewPasswordEdit(), mcu->IapTabs()})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
}

TEST_F(SettingPagesTest, EmptyLeaves100EmptyRowsThatNoLaterScrollRefills) {
    open();
    showTab(limit);
    CUIDListCtrl* list = limit->UidList();
    for (int row = 0; row < 5; ++row) list->item(row, 0)->setText("00 11 22");
    const QRect r = list->visualRect(list->model()->index(0, 0));
    // Clicking row 0 opens the list's editor; the wait ends once the editor exists and has the
    // focus, and AB is then typed into it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_TRUE(waitUntil([&] { return list->Editor() && list->Editor()->hasFocus(); }));
    QTest::keyClicks(list->Editor(), "AB");
    // Empty runs while the editor is still open; the scroll and EndEdit that follow must not bring
    // back the old rows or write AB into row 0.
    limit->EmptyButton()->click();
    list->verticalScrollBar()->setValue(10);
    list->EndEdit();
    ASSERT_EQ(list->rowCount(), 100);
    for (int row = 0; row < 100; ++row) ASSERT_EQ(list->item(row, 0)->text(), QString()) << row;
}

// The controls carry their numbers and the template's texts in the UI language.
TEST_F(SettingPagesTest, ThePagesControlsFollowTheUiLanguage) {
    const struct {
        int id;
        const char* english;
        const char* chinese;
    } texts[] = {
        {CProgramSettingDlg::IDC_BURN_GROUP, "Burn Setting", "烧录设置"},
        {CProgramSettingDlg::IDC_VERIFY, "calibration", "校验"},
        {CProgramSettingDlg::IDC_EMULATOR_RUN, "The emulator runs automatically after downloading",
         "仿真器下载完成后自动运行"},
        {CProgramSettingDlg::IDC_ERASE_GROUP, "Erase Setting", "擦除设置"},
        {CSeniorSettingDlg::IDC_ROLL_GROUP, "RollCode", "滚码"},
        {CSeniorSettingDlg::IDC_SN_LABEL, "InitialValue[SN]:", "初值[SN]:"},
        {CSeniorSettingDlg::IDC_ROLL_ENABLE, "Enable RollCode", "启用滚码"},
        {CSeniorSettingDlg::IDC_SCANNER_GROUP, "Barcode Scanner", "扫码枪"},
        {CSeniorSettingDlg::IDC_FILE_NAME_LABEL, "File Name:", "文件名:"},
        {CSeniorSettingDlg::IDC_VOLTAGE_LABEL, "Voltage selection:", "电压选择:"},
        {CMcuSettingDlg::IDC_PASSWORD_GROUP, "Chip password Settings", "芯片密码设置"},
        {CMcuSettingDlg::IDC_PASSWORD_DISPLAY, "Password display", "密码显示"},
        {CMcuSettingDlg::IDC_PASSWORD_RANGE, "Range：0x0000-0x1FFF", "范围：0x0000-0x1FFF"},
        {CLimitSettingDlg::IDC_PASSWORD_GROUP, "Burn password Setting", "烧录密码限制"},
        {CLimitSettingDlg::IDC_DOWNLOAD_LIMIT_LABEL, "Limit of file download", "文件下载次数限制："},
        {CLimitSettingDlg::IDC_UID_GROUP, "Bind UID", "绑定UID"},
        {CLimitSettingDlg::IDC_EMPTY, "Empty", "清空"},
    };
    for (int language : {1033, 2052}) {
        SCOPED_TRACE(language);
        // This local ui hides the fixture's fake services member in the loop body, and sets the
        // language before open() builds the pages.
        ScopedUiLanguage ui(language);
        open();
        for (const auto& t : texts) {
            QString shown;
            bool found = false;
            for (QWidget* page : std::initializer_list<QWidget*>{senior, program, mcu, limit}) {
                // Several widgets may carry one number; the control passes if any label, group
                // title or button text among them matches, and shown keeps the last text read for
                // the failure message.
                for (QWidget* w : page->findChildren<QWidget*>(QString::number(t.id))) {
                    if (auto* l = qobject_cast<QLabel*>(w)) shown = l->text();
                    else if (auto* g = qobject_cast<QGroupBox*>(w)) shown = g->title();
                    else if (auto* b = qobject_cast<QAbstractButton*>(w)) shown = b->text();
                    else continue;
                    if (shown == QString::fromUtf8(language == 2052 ? t.chinese : t.english)) found = true;
                }
            }
            EXPECT_TRUE(found) << t.id << " " << shown.toStdString();
        }
        EXPECT_FALSE(FindNumbered<QPushButton>(limit, CLimitSettingDlg::IDC_LOAD_SETTINGS)->isVisible());
        EXPECT_FALSE(FindNumbered<QPushButton>(limit, CLimitSettingDlg::IDC_SAVE_SETTINGS)->isVisible());
    }
}

}  // namespace
}  // namespace quenlor
