/*
 * Tests the programmer's main window and its parts built straight from a profile, without the
 * whole program around them. Each test gets a profile store in its own temporary folder and fake
 * UI services, so dialogs are answered by handlers and nothing persists between tests. Windows are
 * built with a language id, and the checks go through the window's commands, its result light, its
 * log pane and its relauncher hook. A window made busy with TryBeginOperation refuses to close or
 * switch language until EnableControls ends the operation.
 */
#include <gtest/gtest.h>

#include "platform/qt/testing/wait_until.h"

#include <QAction>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <thread>
#include <tuple>

#include "platform/language.h"
#include "platform/profile_store.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/temp_files.h"
#include "programmer/ui/programmer_app.h"
#include "programmer/ui/programmer_dlg.h"
#include "programmer/core/resource_texts.h"
#include "programmer/core/testing/fake_settings_dialogs.h"
#include "programmer/ui/tests/family_capabilities.h"

using namespace quenlor;

namespace {

class ProgrammerWindowTest : public ::testing::Test {
protected:
    ScopedTempDir config;
    // Built from config.path(), so config must stay declared before profile: members are built in
    // declaration order.
    ProfileStore profile{kCompanyKey, "vx-programmer", config.path()};
    ScopedFakeUiServices ui;
};

}  // namespace

// The burner the program makes for a family tells the window that family's
// capabilities, a derived family its own rather than its base's.
TEST_F(ProgrammerWindowTest, EachFamilysBurnerTellsItsCapabilities) {
    // The loop expects a burner for every family index from 0 to kBurnerFamilyCount - 1 once this
    // has run; ASSERT_TRUE stops the test at the first family that yields none.
    RegisterProgrammerBurners();
    for (int family = 0; family < kBurnerFamilyCount; ++family) {
        const std::unique_ptr<CBurner> burner = CreateBurner(family, profile);
        ASSERT_TRUE(burner) << family;
        EXPECT_TRUE(burner->Capabilities() == FamilyCapabilities(family)) << family;
    }
    // Derived families must not share their base's capabilities; otherwise the loop above could
    // pass with a derived burner simply reporting its base's set.
    EXPECT_FALSE(FamilyCapabilities(kBurnerMtp) == FamilyCapabilities(kBurnerOtp));
    EXPECT_FALSE(FamilyCapabilities(kBurnerRsicv) == FamilyCapabilities(kBurnerArm));
}

TEST_F(ProgrammerWindowTest, LangIdComesFromTheProfile) {
    struct Case {
        const char* stored;  // nullptr: no value
        int expected;
    } cases[] = {{nullptr, 2052}, {"2052", 2052}, {"1033", 1033}, {"1041", 1041}, {"", 2052}};
    for (const auto& c : cases) {
        // The one profile is reused across cases, so each case writes or deletes the key before
        // reading, and no earlier case's value leaks through.
        if (c.stored) profile.writeString("Settings", "LANGID", c.stored);
        else profile.deleteKey("Settings", "LANGID");
        EXPECT_EQ(CProgrammerApp::ReadLangId(profile), c.expected) << (c.stored ? c.stored : "(none)");
    }
}

TEST_F(ProgrammerWindowTest, WindowTextsFollowTheLanguage) {
    CProgrammerDlg chinese(profile, 2052);
    EXPECT_EQ(chinese.Command(ID_LANGUAGE_CHINESE)->text(), QString::fromUtf8("简体中文"));
    EXPECT_TRUE(chinese.Command(ID_LANGUAGE_CHINESE)->isChecked());
    EXPECT_FALSE(chinese.Command(ID_LANGUAGE_ENGLISH)->isChecked());
    CProgrammerDlg english(profile, 1033);
    EXPECT_EQ(english.Command(ID_APP_ABOUT)->text(), "About");
    EXPECT_TRUE(english.Command(ID_LANGUAGE_ENGLISH)->isChecked());
    // 1041 matches neither language item, so nothing is ticked and the texts fall back to English,
    // as for 1033.
    CProgrammerDlg other(profile, 1041);  // neither item ticked, texts in English
    EXPECT_FALSE(other.Command(ID_LANGUAGE_CHINESE)->isChecked());
    EXPECT_FALSE(other.Command(ID_LANGUAGE_ENGLISH)->isChecked());
    EXPECT_EQ(other.Command(ID_APP_ABOUT)->text(), "About");
}

TEST_F(ProgrammerWindowTest, LanguageSwitchWritesProfileAndRelaunchesOnce) {
    // Each pass starts from 2052, so the 2052 pass triggers the language already active and must
    // still relaunch exactly once.
    for (int target : {1033, 2052}) {  // the active language too restarts
        CProgrammerDlg dlg(profile, 2052);
        int relaunches = 0;
        int langAtRelaunch = 0;
        dlg.SetRelauncher([&] {
            ++relaunches;
            // Read at the moment of the relaunch, which proves LANGID was written before the new
            // instance would start.
            langAtRelaunch = profile.getInt("Settings", "LANGID", 0);
            return true;
        });
        dlg.show();
        dlg.Command(target == 1033 ? ID_LANGUAGE_ENGLISH : ID_LANGUAGE_CHINESE)->trigger();
        // The window hides after the command returns, so the test waits for that rather than
        // checking at once.
        ASSERT_TRUE(waitUntil([&] { return !dlg.isVisible(); }));
        EXPECT_EQ(relaunches, 1);
        EXPECT_EQ(langAtRelaunch, target);  // written before the new instance starts
        dlg.close();
        // Closing the already hidden window must not call the relauncher a second time.
        EXPECT_EQ(relaunches, 1);
    }
}

TEST_F(ProgrammerWindowTest, PlainCloseNeverRelaunchesAndBusyRefusesBoth) {
    CProgrammerDlg dlg(profile, 2052);
    int relaunches = 0;
    dlg.SetRelauncher([&] { return ++relaunches, true; });
    dlg.show();
    // TryBeginOperation marks the window busy; both the close and the language switch below must
    // then be refused.
    ASSERT_TRUE(dlg.TryBeginOperation());
    dlg.close();
    EXPECT_TRUE(dlg.isVisible());
    dlg.OnLanguageEnglish();
    QApplication::processEvents();
    EXPECT_TRUE(dlg.isVisible());
    // The refused switch wrote nothing: getInt still returns its default of 0.
    EXPECT_EQ(profile.getInt("Settings", "LANGID", 0), 0);
    // Ending the operation lifts the refusal, so this close hides the window, and a plain close
    // never relaunches.
    dlg.EnableControls(true, false);
    dlg.close();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(relaunches, 0);
}

TEST_F(ProgrammerWindowTest, LightShowsStatesAndHoverRestoresTheChip) {
    CProgrammerDlg dlg(profile, 1033);
    dlg.m_strChipName = "QL8F001";
    struct Case {
        unsigned state;
        const char* text;
        uint32_t color;
    } cases[] = {{2, "QL8F001", kLightChip}, {3, "WAIT", kLightWait}, {1, "PASS", kLightPass}, {0, "FAIL", kLightFail}};
    for (const auto& c : cases) {
        dlg.SetResultState(c.state);
        EXPECT_EQ(dlg.m_light.text(), c.text);
        EXPECT_EQ(dlg.m_light.BkColor(), c.color);
    }
    // State 4 is outside the table, so the light keeps the FAIL left by the last case.
    dlg.SetResultState(4);  // unknown states change nothing
    EXPECT_EQ(dlg.m_light.text(), "FAIL");

    // The verdict survives the pointer passing over it: the chip name while
    // the pointer rests on the light, the verdict again once it leaves.
    for (const auto& [state, verdict, color] :
         {std::tuple{1u, "PASS", kLightPass}, std::tuple{0u, "FAIL", kLightFail}}) {
        SCOPED_TRACE(verdict);
        dlg.SetResultState(state);
        dlg.m_pProgress->setValue(70);
        // A real enter event reaches the light's hover handling; the progress set to 70 just
        // before must drop to 0 while the chip name shows.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&dlg.m_light, &enter);
        EXPECT_EQ(dlg.m_light.text(), "QL8F001");
        EXPECT_EQ(dlg.m_light.BkColor(), kLightHover);
        EXPECT_EQ(dlg.m_pProgress->value(), 0);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&dlg.m_light, &leave);
        EXPECT_EQ(dlg.m_light.text(), verdict);
        EXPECT_EQ(dlg.m_light.BkColor(), color);
    }
    // A state set while the pointer rests there is not undone by leaving.
    dlg.m_light.OnMouseHover();
    dlg.SetResultState(2);
    dlg.m_light.OnMouseLeave();
    EXPECT_EQ(dlg.m_light.text(), "QL8F001");
    EXPECT_EQ(dlg.m_light.BkColor(), kLightChip);

    dlg.SetResultState(3);
    dlg.m_pProgress->setValue(30);
    // During WAIT, hovering leaves both the text and the progress of 30 alone; leaving then
    // restores kLightChip rather than kLightWait.
    dlg.m_light.OnMouseHover();  // only the colour changes during WAIT
    EXPECT_EQ(dlg.m_light.text(), "WAIT");
    EXPECT_EQ(dlg.m_pProgress->value(), 30);
    dlg.m_light.OnMouseLeave();
    EXPECT_EQ(dlg.m_light.text(), "WAIT");
    EXPECT_EQ(dlg.m_light.BkColor(), kLightChip);

    // "Fail" differs in case from "FAIL", so hovering does not take it for a verdict and the text
    // stays.
    dlg.m_light.setText("Fail");  // results are compared exactly
    dlg.m_light.OnMouseHover();
    EXPECT_EQ(dlg.m_light.text(), "Fail");
}

TEST_F(ProgrammerWindowTest, LightClickOpensTheChipChoice) {
    CProgrammerDlg dlg(profile, 1033);
    ScopedFakeSettingsDialogs dialogs;
    dialogs.fake.result = kDialogCancel;
    dlg.show();
    QTest::mouseClick(&dlg.m_light, Qt::LeftButton);
    // rfind with position 0 is a prefix test: the single call recorded must begin with
    // "SelectChip:".
    ASSERT_EQ(dialogs.fake.calls.size(), 1u);
    EXPECT_EQ(dialogs.fake.calls[0].rfind("SelectChip:", 0), 0u);
}

// A worker's lines never wait for the UI thread: it is done before the UI
// thread serves anything, and the lines follow, in order.
TEST_F(ProgrammerWindowTest, WorkerLinesReachThePane) {
    CProgrammerDlg dlg(profile, 1033);
    auto* edit = dlg.findChild<QPlainTextEdit*>(QString::number(IDC_LOG));
    ASSERT_NE(edit, nullptr);
    // Print must not block on the UI thread: the worker finishes and is joined while the UI thread
    // serves nothing.
    std::thread worker([&] {
        dlg.m_pLog->Print(1, "from worker %d", 1);
        dlg.m_pLog->Print(1, "from worker %d", 2);
    });
    worker.join();
    // Right after the join the pane is still empty; the lines arrive only while the test waits.
    EXPECT_TRUE(edit->toPlainText().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return edit->toPlainText().contains("from worker 2"); }));
    const QStringList lines = edit->toPlainText().split('\n');
    // Exactly two lines in their print order; endsWith is used because each line starts with a
    // time stamp.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith("from worker 1"));
    EXPECT_TRUE(lines[1].endsWith("from worker 2"));
}

TEST_F(ProgrammerWindowTest, AboutBoxShowsNameVersionInTheLanguage) {
    for (int lang : {2052, 1033}) {
        CProgrammerDlg dlg(profile, lang);
        dlg.m_strProgramName = "VX-Programmer";
        dlg.m_strProgramVersion = "1.2.3";
        QString caption, line;
        // The handler takes the caption and the name label, then accepts without showing the box.
        ui.fake.dialogHandler = [&](QDialog& d) {
            caption = d.windowTitle();
            line = d.findChild<QLabel*>(QString::number(IDC_ABOUT_NAME))->text();
            return QDialog::Accepted;
        };
        dlg.Command(ID_APP_ABOUT)->trigger();
        EXPECT_EQ(caption, lang == 2052 ? QString::fromUtf8("关于 VX-Programmer") : QString("About VX-Programmer"));
        // The name-and-version line reads the same in both languages, with a V before the version.
        EXPECT_EQ(line, "VX-Programmer V1.2.3");
    }
}
