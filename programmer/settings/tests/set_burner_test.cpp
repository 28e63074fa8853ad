// The settings sheet through its real widgets: OK validates every page before
// any page writes, Cancel writes nothing, the tabs and caption follow their
// languages, and the pages keep Escape and Enter to themselves.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>

#include "platform/file_io.h"
#include "platform/profile_store.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/temp_files.h"
#include "platform/testing/scoped_ui_language.h"
#include "programmer/core/burner.h"
#include "programmer/settings/page_controls.h"
#include "programmer/settings/set_burner.h"
#include "programmer/settings/set_burner_dlg.h"
#include "programmer/settings/settings_page.h"

namespace quenlor {
namespace {

// What the pages and the sheet did, in order.
using Journal = std::vector<std::string>;

// A page over one number of a record: edit "1156" holds it in decimal. A
// text that is not a number is refused with a message; with `confirm` set,
// a Cancel to its question refuses too.
class ScriptedPage : public SettingsPage {
public:
    // swallowKeys goes to the base page. When it is true, Escape and Enter inside the page do not
    // reach the sheet's buttons.
    ScriptedPage(const SettingsContext& context, std::string name, int& record, Journal& journal, bool swallowKeys = true)
        : SettingsPage(context, swallowKeys), name_(std::move(name)), record_(record), journal_(journal) {
        edit_ = new QLineEdit(QString::number(record), this);
        edit_->setObjectName("1156");
    }
    bool confirm = false;
    QLineEdit* Edit() const { return edit_; }

    // The journal entry is written before parsing, so a refused page still shows that it was
    // asked. The parsed number is kept in value_ for commit, so commit relies on validate having
    // run first.
    bool validate() override {
        journal_.push_back("validate " + name_);
        bool ok = false;
        value_ = edit_->text().toInt(&ok);
        if (!ok) {
            uiServices().messageBox(this, QStringLiteral("Not a number"), {}, MB_OK);
            return false;
        }
        // The confirmation answer comes from the fake's queued messageAnswers.
        return !confirm || uiServices().messageBox(this, QStringLiteral("Sure?"), {}, MB_OKCANCEL) == IDOK;
    }
    // Commit changes both the referenced record and a profile key named after the page. This is
    // why tests compare the profile file's bytes to prove nothing was committed.
    void commit() override {
        journal_.push_back("commit " + name_);
        record_ = value_;
        Context().profile.writeInt("Stub", name_, value_);
    }
    void OnEnableFields(bool enable) override { journal_.push_back("enable " + name_ + (enable ? " 1" : " 0")); }
    // The sheet forwards this signal to its other pages, which log it through OnEnableFields.
    void SendEnableFields(bool enable) { emit enableFields(enable); }

private:
    std::string name_;
    int& record_;
    Journal& journal_;
    QLineEdit* edit_;
    int value_ = 0;
};

class SetBurnerTest : public ::testing::Test {
protected:
    // The seed write gives the profile file content before any sheet runs, so the byte comparisons
    // have a file to read.
    SetBurnerTest() { profile.writeInt("Stub", "seed", 1); }

    // The Flash sheet with pages on the advanced, burn and restriction tabs.
    std::unique_ptr<CSetBurner> makeSheet(int family = kBurnerFlash, bool swallowKeys = true) {
        // Pages are named A, B and C in the order advanced, burn and restriction, which is also
        // their tab order. The basic and chip tabs get no page. The sheet owns the pages, and
        // pages keeps raw pointers to them, so tests clear it before building a second sheet.
        auto sheet = std::make_unique<CSetBurner>(family, 1033, context);
        const std::pair<CSetBurner::PageKind, int*> kinds[] = {
            {CSetBurner::kSeniorPage, &records[0]}, {CSetBurner::kProgramPage, &records[1]},
            {CSetBurner::kLimitPage, &records[2]}};
        int n = 0;
        for (const auto& [kind, record] : kinds) {
            auto page = std::make_unique<ScriptedPage>(context, std::string(1, char('A' + n++)), *record, journal,
                                                       swallowKeys);
            pages.push_back(page.get());
            sheet->SetPage(kind, std::move(page));
        }
        // OnInitDialog builds the tabs and runs before show.
        sheet->OnInitDialog();
        sheet->show();
        return sheet;
    }
    // Buttons are found by object name: "1" is OK and "2" is Cancel.
    QPushButton* button(CSetBurner& sheet, const char* id) { return sheet.findChild<QPushButton*>(id); }
    std::optional<std::string> profileBytes() const { return readFile(profile.filePath()); }

    ScopedTempDir config;
    ProfileStore profile{kCompanyKey, "vx-programmer", config.path()};
    QFont font;
    SettingsContext context{nullptr, font, profile};
    ScopedFakeUiServices ui;
    ScopedUiLanguage english{1033};
    int records[3] = {1, 2, 3};
    std::vector<ScriptedPage*> pages;
    Journal journal;
};

// Validation stops at the first refusal, so page C is never asked and no page commits. The sheet
// also stays on tab 4, the restriction tab.
TEST_F(SetBurnerTest, ARefusedOkWritesNothingAndTheNextOkWritesEveryPageInTabOrder) {
    auto sheet = makeSheet();
    const auto before = profileBytes();
    pages[0]->Edit()->setText("11");
    pages[1]->Edit()->setText("2x");
    pages[2]->Edit()->setText("33");
    sheet->Tabs()->setCurrentIndex(4);
    button(*sheet, "1")->click();
    EXPECT_EQ(journal, (Journal{"validate A", "validate B"}));
    EXPECT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->Tabs()->currentIndex(), 4) << "the sheet stays on the user's tab";
    EXPECT_EQ(records[0], 1);
    EXPECT_EQ(records[1], 2);
    EXPECT_EQ(records[2], 3);
    EXPECT_EQ(profileBytes(), before);

    // A confirmation answered with Cancel refuses as well.
    pages[1]->Edit()->setText("22");
    // B now parses, but its confirmation is answered with the single queued Cancel.
    pages[1]->confirm = true;
    ui.fake.messageAnswers = {IDCANCEL};
    journal.clear();
    button(*sheet, "1")->click();
    EXPECT_EQ(journal, (Journal{"validate A", "validate B"}));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(records[0], 1);
    EXPECT_EQ(profileBytes(), before);

    journal.clear();
    // confirm is still set, but the queued answer has been used up, and this time every page
    // validates and then every page commits in tab order.
    button(*sheet, "1")->click();
    EXPECT_EQ(journal, (Journal{"validate A", "validate B", "validate C", "commit A", "commit B", "commit C"}));
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(records[0], 11);
    EXPECT_EQ(records[1], 22);
    EXPECT_EQ(records[2], 33);
    EXPECT_EQ(profile.getInt("Stub", "C", 0), 33);
}

// The family's own writes, after every page.
TEST_F(SetBurnerTest, TheFamilysOwnWritesComeAfterEveryPage) {
    // This subclass only logs CommitSheet, so the journal shows where that call falls relative to
    // the pages' commits.
    struct Sheet : CSetBurner {
        Sheet(const SettingsContext& c, Journal& j) : CSetBurner(kBurnerFlash, 1033, c), j_(j) {}
        void CommitSheet() override { j_.push_back("commit sheet"); }
        Journal& j_;
    } sheet(context, journal);
    // Only pages A and C are set. Tabs without a page are skipped in both the validate and the
    // commit passes.
    sheet.SetPage(CSetBurner::kSeniorPage, std::make_unique<ScriptedPage>(context, "A", records[0], journal));
    sheet.SetPage(CSetBurner::kLimitPage, std::make_unique<ScriptedPage>(context, "C", records[2], journal));
    sheet.OnInitDialog();
    sheet.show();
    button(sheet, "1")->click();
    EXPECT_EQ(journal, (Journal{"validate A", "validate C", "commit A", "commit C", "commit sheet"}));
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

// Both Cancel and closing the window must leave without calling validate or commit.
TEST_F(SetBurnerTest, CancelAndTheCloseBoxRunNoPageCode) {
    const std::function<void(CSetBurner&)> leave[] = {
        [this](CSetBurner& s) { button(s, "2")->click(); },
        [](CSetBurner& s) { s.close(); },
    };
    for (const auto& how : leave) {
        auto sheet = makeSheet();
        const auto before = profileBytes();
        // Every tab is visited first so every page has been shown before leaving.
        for (int tab = 0; tab < sheet->Tabs()->count(); ++tab) sheet->Tabs()->setCurrentIndex(tab);
        for (ScriptedPage* page : pages) page->Edit()->setText("99");
        how(*sheet);
        EXPECT_EQ(sheet->result(), QDialog::Rejected);
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_TRUE(journal.empty());
        EXPECT_EQ(records[0], 1);
        EXPECT_EQ(records[1], 2);
        EXPECT_EQ(records[2], 3);
        EXPECT_EQ(profileBytes(), before);
        pages.clear();
    }
}

// The caption follows the sheet's own langId: 2052 gives Chinese, while 1033 and 1041 give
// English. The tab texts and the OK text follow the UI language instead.
TEST_F(SetBurnerTest, TheCaptionFollowsTheSheetsLanguageAndTheTabsTheUiLanguage) {
    const struct {
        int family;
        int langId;
        const char* caption;
    } captions[] = {
        {kBurnerFlash, 2052, "Flash 芯片烧录设置"}, {kBurnerFlash, 1033, "Flash chip burn settings"},
        {kBurnerFlash, 1041, "Flash chip burn settings"}, {kBurnerArm, 2052, "ARM 芯片烧录设置"},
        {kBurnerRsicv, 1041, "RISC-V chip burn settings"}, {kBurnerOtp, 2052, "OTP 芯片烧录设置"},
        {kBurnerMtp, 1033, "MTP chip burn settings"},
    };
    const QStringList english{"Basic Setting", "Advanced Setting", "Burn Setting", "Chip Setting", "Burn Restriction"};
    const QStringList chinese{"基本设置", "高级设置", "烧录设置", "芯片设置", "烧录限制"};
    for (int uiLanguage : {2052, 1033}) {
        ScopedUiLanguage language(uiLanguage);
        for (const auto& c : captions) {
            SCOPED_TRACE(std::to_string(c.family) + " " + std::to_string(c.langId) + " ui " + std::to_string(uiLanguage));
            // OTP and MTP sheets have no basic tab.
            const bool basicTab = c.family != kBurnerOtp && c.family != kBurnerMtp;
            // When the fourth argument is false the basic tab is left out, so the expected list
            // drops its first entry.
            CSetBurner sheet(c.family, c.langId, context, basicTab);
            sheet.OnInitDialog();
            EXPECT_EQ(sheet.windowTitle(), QString::fromUtf8(c.caption));
            QStringList tabs;
            for (int i = 0; i < sheet.Tabs()->count(); ++i) tabs << sheet.Tabs()->tabText(i);
            QStringList expected = uiLanguage == 2052 ? chinese : english;
            if (!basicTab) expected.removeFirst();
            EXPECT_EQ(tabs, expected);
            EXPECT_EQ(sheet.Tabs()->currentIndex(), 0);
            EXPECT_EQ(button(sheet, "1")->text(), uiLanguage == 2052 ? QString::fromUtf8("确定") : "OK");
        }
    }
}

// These pages keep Escape and Enter to themselves. The journal staying empty shows that Enter
// never triggered OK's validation.
TEST_F(SetBurnerTest, EscapeAndEnterInsideAPageKeepTheSheetOpen) {
    auto sheet = makeSheet();
    sheet->Tabs()->setCurrentIndex(1);
    sheet->activateWindow();
    pages[0]->Edit()->setFocus();
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(pages[0]->Edit(), key);
        EXPECT_TRUE(sheet->isVisible()) << key;
    }
    EXPECT_TRUE(journal.empty()) << "Enter did not reach OK";

    // On the tab bar Escape still cancels.
    QTest::keyClick(sheet->Tabs()->tabBar(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(sheet->result(), QDialog::Rejected);

    // A page that keeps the dialog's default lets Escape cancel and Enter
    // press OK.
    pages.clear();
    // With swallowKeys off, Return reaches the default OK button, which validates, commits and
    // accepts.
    auto plain = makeSheet(kBurnerFlash, false);
    QTest::keyClick(pages[0]->Edit(), Qt::Key_Return);
    EXPECT_EQ(plain->result(), QDialog::Accepted);
    pages.clear();
    auto other = makeSheet(kBurnerFlash, false);
    QTest::keyClick(pages[0]->Edit(), Qt::Key_Escape);
    EXPECT_FALSE(other->isVisible());
    EXPECT_EQ(other->result(), QDialog::Rejected);
}

// A signal from one page reaches each other page in tab order but never the page that sent it.
TEST_F(SetBurnerTest, EnableFieldsReachesTheOtherPagesInTabOrder) {
    auto sheet = makeSheet();
    pages[1]->SendEnableFields(false);
    EXPECT_EQ(journal, (Journal{"enable A 0", "enable C 0"}));
    journal.clear();
    pages[2]->SendEnableFields(true);
    EXPECT_EQ(journal, (Journal{"enable A 1", "enable B 1"}));
}

// Every tab has a container widget. A tab with no page keeps that container empty, and a tab with
// a page shows only that page.
TEST_F(SetBurnerTest, OneTabShowsOnePageAndATabWithoutOneShowsNothing) {
    auto sheet = makeSheet();
    ASSERT_EQ(sheet->Tabs()->count(), 5);
    const CSetBurner::PageKind kinds[] = {CSetBurner::kBasicPage, CSetBurner::kSeniorPage, CSetBurner::kProgramPage,
                                          CSetBurner::kChipPage, CSetBurner::kLimitPage};
    for (int tab = 0; tab < 5; ++tab) {
        SCOPED_TRACE(tab);
        sheet->Tabs()->setCurrentIndex(tab);
        EXPECT_EQ(sheet->KindOfTab(tab), kinds[tab]);
        int visible = 0;
        for (ScriptedPage* page : pages) visible += page->isVisible() ? 1 : 0;
        const bool hasPage = sheet->Page(kinds[tab]) != nullptr;
        EXPECT_EQ(visible, hasPage ? 1 : 0);
        if (hasPage) EXPECT_TRUE(sheet->Page(kinds[tab])->isVisible());
        else EXPECT_TRUE(sheet->PageOfTab(tab)->children().isEmpty());
    }
}

TEST(CSetBurnerDlg, TheBasicPageHasItsNumberedControlsInTheUiLanguage) {
    ScopedTempDir config;
    ProfileStore profile{kCompanyKey, "vx-programmer", config.path()};
    QFont font(QStringLiteral("Sans"), 13);
    const SettingsContext context{nullptr, font, profile};
    // Overriding validate and commit with no-ops lets the page be built and checked on its own.
    struct Basic : CSetBurnerDlg {
        using CSetBurnerDlg::CSetBurnerDlg;
        bool validate() override { return true; }
        void commit() override {}
    };
    const struct {
        int id;
        const char* english;
        const char* chinese;
    } labels[] = {
        {CSetBurnerDlg::IDC_COMM_MODE_LABEL, "CommunicationMode:", "通讯方式："},
        {CSetBurnerDlg::IDC_POWER_SUPPLY_LABEL, "Reset、Power_support:", "复位、供电方式："},
        {CSetBurnerDlg::IDC_RESET_DURATION_LABEL, "Reset level duration:", "复位电平持续时间："},
        {CSetBurnerDlg::IDC_ISP_BAUD_RATE_LABEL, "ISP baud rate:", "ISP波特率："},
    };
    const struct {
        int id;
        const char* english;
        const char* chinese;
    } checks[] = {{CSetBurnerDlg::IDC_RUN_AFTER_PROGRAM, "power on after programming", "编程后上电运行"},
                  {CSetBurnerDlg::IDC_OFFLINE_BURNING, "automatic off-line burning", "脱机自动烧录"},
                  {CSetBurnerDlg::IDC_VREF_CALIBRATION, "Vref Calibration", "Vref校准"},
                  {CSetBurnerDlg::IDC_IRC_CALIBRATION, "IRC calibration", "IRC校准"},
                  {CSetBurnerDlg::IDC_OS_CALIBRATION, "OS calibration", "OS"}};
    for (int uiLanguage : {1033, 2052}) {
        SCOPED_TRACE(uiLanguage);
        ScopedUiLanguage language(uiLanguage);
        Basic page(context);
        const bool zh = uiLanguage == 2052;
        for (const auto& l : labels) {
            auto* label = page.findChild<QLabel*>(QString::number(l.id));
            ASSERT_NE(label, nullptr) << l.id;
            EXPECT_EQ(label->text(), QString::fromUtf8(zh ? l.chinese : l.english));
            // Each label must carry the font from the context, not a default font.
            EXPECT_EQ(label->font(), font);
        }
        for (int combo : {CSetBurnerDlg::IDC_COMM_MODE, CSetBurnerDlg::IDC_POWER_SUPPLY,
                          CSetBurnerDlg::IDC_RESET_DURATION, CSetBurnerDlg::IDC_ISP_BAUD_RATE})
            EXPECT_NE(page.findChild<QComboBox*>(QString::number(combo)), nullptr);
        for (const auto& c : checks) {
            auto* check = page.findChild<QCheckBox*>(QString::number(c.id));
            ASSERT_NE(check, nullptr) << c.id;
            EXPECT_EQ(check->text(), QString::fromUtf8(zh ? c.chinese : c.english));
        }
        EXPECT_EQ(FindNumbered<QGroupBox>(&page, CSetBurnerDlg::IDC_BASIC_GROUP)->title(),
                  zh ? QString::fromUtf8("基本设置") : "Basic Setting");
        EXPECT_EQ(FindNumbered<QGroupBox>(&page, CSetBurnerDlg::IDC_CALIBRATION_GROUP)->title(),
                  zh ? QString::fromUtf8("校准设置") : "Calibration setting");
        bool ms = false;
        // Only the Chinese layout has a separate "ms" label, so its presence must match the
        // language.
        for (QLabel* l : page.findChildren<QLabel*>()) ms = ms || l->text() == "ms";
        EXPECT_EQ(ms, zh) << "only the Chinese template names the unit";
    }
}

}  // namespace
}  // namespace quenlor
