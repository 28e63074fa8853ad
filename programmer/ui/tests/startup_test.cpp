// The program as a user meets it: the composition main runs (real settings
// dialogs, real window and burner, Qt's translation), the simulated
// programmer, and UI services whose only scripted part is the file dialog's
// answer; every modal dialog is the real widget, answered with its OK button.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QComboBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextCursor>
#include <QTreeWidget>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <thread>

#include "platform/clock.h"
#include "platform/file_io.h"
#include "platform/message_box_styles.h"
#include "platform/paths.h"
#include "platform/process_runner.h"
#include "platform/profile_store.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/qt/screen_fit.h"
#include "platform/qt/testing/screen_checks.h"
#include "platform/qt/testing/wait_until.h"
#include "platform/temp_files.h"
#include "platform/testing/scoped_env.h"
#include "programmer/burners/arm/arm_burner.h"
#include "programmer/burners/flash/flash_burner.h"
#include "programmer/burners/otp/otp_burner.h"
#include "programmer/core/image_file.h"
#include "programmer/core/resource_texts.h"
#include "programmer/core/window_ids.h"
#include "programmer/settings/mcu_dlg.h"
#include "programmer/settings/set_burner.h"
#include "programmer/ui/edit_hex_bin_dlg.h"
#include "programmer/ui/hex_edit_ctrl.h"
#include "programmer/ui/programmer_dlg.h"
#include "programmer/ui/qt_settings_dialogs.h"
#include "programmer/ui/programmer_program.h"
#include "programmer/ui/tests/dialog_answers.h"
#include "programmer/ui/tests/program_window_fixture.h"
#include "standins/corvix/corvix.h"

namespace quenlor {
namespace {

// Real time, but the programmer's fixed pauses pass quickly.
// What a user sees of the window's texts: labels, buttons, group titles,
// menu captions, status panes, the light, the title and the log.
QStringList visibleTexts(const CProgrammerDlg& dlg) {
    QStringList texts{dlg.windowTitle(), dlg.m_light.text()};
    for (const QLabel* l : dlg.findChildren<QLabel*>()) texts << l->text();
    for (const QPushButton* b : dlg.findChildren<QPushButton*>()) texts << b->text();
    for (const QGroupBox* g : dlg.findChildren<QGroupBox*>()) texts << g->title();
    for (const QAction* a : dlg.findChildren<QAction*>()) texts << a->text();
    texts << dlg.findChild<QPlainTextEdit*>(QString::number(IDC_LOG))->toPlainText().split('\n');
    return texts;
}

bool hasChinese(QString text) {
    // The log's own time stamp ends in a full-width colon in every language.
    static const QRegularExpression stamp(QStringLiteral("^\\S+\\x{FF1A}"));
    static const QRegularExpression cjk(QStringLiteral("[\\x{3000}-\\x{303F}\\x{4E00}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]"));
    return text.remove(stamp).contains(cjk);
}

// English words of our own texts that a Chinese run must never show.
bool hasEnglishOfOurs(const QString& text) {
    static const QRegularExpression words(QStringLiteral(
        "\\b(End|Failed|Success|Saved|Start|Ready|ready|wait|Erase|Blank|Program|Verify|Automatic|Simulated|"
        "Open|Save|Download|Read|Settings|not available|not found)\\b"));
    return text.contains(words);
}

class StartupTest : public ::testing::Test {
protected:
    StartupTest() {
        std::filesystem::copy(joinPath(QUENLOR_BIN_DIR, "DEV"), joinPath(exe.path(), "DEV"),
                              std::filesystem::copy_options::recursive);
        std::filesystem::copy(joinPath(QUENLOR_BIN_DIR, "DEV.key"), joinPath(exe.path(), "DEV.key"));
        setExecutableDirForTesting(exe.path());
        setProcessClockForTesting(&clock);
        ui.fake.dialogHandler = [this](QDialog& d) { return answer(d); };
    }
    ~StartupTest() override {
        program.reset();
        setProcessClockForTesting(nullptr);
        setExecutableDirForTesting("");
    }

    CProgrammerDlg& start(int langId) {
        program = std::make_unique<ProgrammerProgram>();
        program->app.Profile().writeInt("Settings", "LANGID", langId);
        dlg = &program->app.StartMainWindow();
        // The burner is set up after the first paint; until then nothing acts.
        EXPECT_TRUE(dlg->IsBusy());
        EXPECT_EQ(dlg->Burner(), nullptr);
        dlg->show();
        EXPECT_TRUE(waitUntil([this] { return !dlg->IsBusy(); }));
        dlg->SetRelauncher([this] {
            ++relaunches;
            return true;
        });
        return *dlg;
    }

    // The user presses the dialog's own OK button, which the dialog shows
    // on the screen.
    int answer(QDialog& d) {
        d.show();
        QApplication::processEvents();
        for (const std::string& fault : offScreenFaults(d)) ADD_FAILURE() << d.objectName().toStdString() << ": " << fault;
        buttonTexts.clear();
        if (auto* box = d.findChild<QDialogButtonBox*>(); box && box->button(QDialogButtonBox::Ok))
            for (QAbstractButton* b : box->buttons()) buttonTexts << b->text();
        return pressDialogOk(d);
    }

    QString log() const { return dlg->findChild<QPlainTextEdit*>(QString::number(IDC_LOG))->toPlainText(); }
    QPushButton* button(int id) const { return dlg->findChild<QPushButton*>(QString::number(id)); }
    bool idle() const {
        return waitUntil([this] { return !dlg->IsBusy(); });
    }
    std::string writeImage(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = joinPath(files.path(), name);
        EXPECT_TRUE(CPFile::Create(path)->Write(bytes, path, false, 0, std::nullopt)) << path;
        return path;
    }
    void open(const std::string& path) {
        ui.fake.fileAnswers.push_back(QString::fromStdString(path));
        button(IDC_OPEN)->click();
    }

    ScopedEnv simulate{"QUENLOR_SIMULATE", "1"};
    ScopedTempDir config;
    ScopedEnv profileHome{"XDG_CONFIG_HOME", config.path()};
    ScopedTempDir exe;
    ScopedTempDir files;
    ScopedFakeUiServices ui;
    FastClock clock;
    std::unique_ptr<ProgrammerProgram> program;
    CProgrammerDlg* dlg = nullptr;
    QStringList buttonTexts;
    int relaunches = 0;
};

TEST_F(StartupTest, ASaveBeyondTheFileSizeLimitFailsInsteadOfKillingTheProgram) {
    ::signal(SIGXFSZ, SIG_DFL);
    start(1033);
    struct sigaction now {};
    ::sigaction(SIGXFSZ, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
}

// What the first picture does without comes once the window has painted:
// until then the port list is empty and nothing acts, however long the event
// loop runs; then the simulated LINK is listed and chosen, and the chip's
// burner and the window's icon are there.
TEST_F(StartupTest, ThePortListTheBurnerAndTheIconComeOnceTheWindowHasPainted) {
    program = std::make_unique<ProgrammerProgram>();
    program->app.Profile().writeInt("Settings", "LANGID", 1033);
    dlg = &program->app.StartMainWindow();
    auto* ports = dlg->findChild<QComboBox*>(QString::number(IDC_PORT));
    ASSERT_NE(ports, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(ports->count(), 0);
    EXPECT_TRUE(dlg->IsBusy());
    EXPECT_TRUE(dlg->windowIcon().isNull());

    dlg->show();
    ASSERT_TRUE(idle());
    EXPECT_NE(dlg->Burner(), nullptr);
    ASSERT_EQ(ports->count(), 1);
    EXPECT_EQ(ports->currentText(), "TZ-Debugger");
    EXPECT_FALSE(dlg->windowIcon().isNull());
}

// Without the DEV tree's icon the window shows ours; the Open dialog starts
// in the folder of the file opened last.
TEST_F(StartupTest, TheWindowHasAnIconAndTheOpenDialogKeepsItsFolder) {
    CProgrammerDlg& window = start(1033);
    EXPECT_FALSE(window.windowIcon().pixmap(32).isNull());
    const std::string image = writeImage("a.bin", std::vector<uint8_t>(16, 0x5A));
    open(image);
    ASSERT_TRUE(idle());
    ui.fake.fileAnswers.push_back(std::nullopt);
    button(IDC_OPEN)->click();
    ASSERT_EQ(ui.fake.startFolders.size(), 2u);
    EXPECT_EQ(ui.fake.startFolders[0], QDir::homePath());
    EXPECT_EQ(ui.fake.startFolders[1], QString::fromStdString(files.path()));
}

TEST_F(StartupTest, AUsersImageLoadsOrFailsWithItsReason) {
    std::vector<uint8_t> small(48);
    for (size_t i = 0; i < small.size(); ++i) small[i] = static_cast<uint8_t>(0x10 + i);
    std::string truncated;
    {
        const std::string whole = joinPath(files.path(), "whole.hex");
        ASSERT_TRUE(CHexFile().Write(small, whole, false, 0, std::nullopt));
        const std::string text = *readFile(whole);
        truncated = text.substr(0, text.find('\n') + 20);  // a record cut short, no end record
    }
    std::vector<uint8_t> large(0x4000 + 0x400, 0);
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>(i);

    struct Case {
        const char* what;
        std::function<std::string()> file;
        const char* firstRow;  // the memory view's first row once loaded; null: FAIL
        const char* reason;    // in the log
    };
    const Case cases[] = {
        {"small hex", [&] { return writeImage("small.hex", small); },
         "000000: 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F", nullptr},
        {"same bin", [&] { return writeImage("small.bin", small); },
         "000000: 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F", nullptr},
        {"truncated hex",
         [&] {
             const std::string path = joinPath(files.path(), "cut.hex");
             EXPECT_TRUE(writeFileAtomically(path, truncated));
             return path;
         },
         nullptr, "line 2: "},
        {"larger than the ROM", [&] { return writeImage("large.bin", large); },
         "000000: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F", "File size 0x4400 exceeds the chip's 0x4000 bytes, only the first 0x4000 bytes were loaded: "},
    };
    start(kLangEnglish);
    ASSERT_NE(dlg->Burner(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.file();
        ui.fake.dialogsRun.clear();
        open(path);
        ASSERT_TRUE(idle());
        if (c.firstRow) {
            // The chip has a data EEPROM: the data-type question, then the pages.
            EXPECT_EQ(ui.fake.dialogsRun, (std::vector<QString>{"208", "210"}));
            EXPECT_TRUE(dlg->MemoryText().startsWith(c.firstRow)) << dlg->MemoryText().left(80).toStdString();
            EXPECT_NE(dlg->m_light.text(), "FAIL");
            EXPECT_TRUE(dlg->windowTitle().endsWith(QString::fromStdString(path)));
        } else {
            EXPECT_EQ(dlg->m_light.text(), "FAIL");
            EXPECT_TRUE(log().contains("Failed to open the program file! " + QString::fromStdString(path)))
                << log().toStdString();
        }
        if (c.reason) {
            EXPECT_TRUE(log().contains(c.reason)) << log().toStdString();
        }
    }
}

// In both languages, every dialog a command opens fits the screen (the
// fixture's answer checks each).
TEST_F(StartupTest, EveryEnabledCommandOpensOrSaysSomething) {
    for (int langId : {kLangEnglish, kLangChinese}) {
        SCOPED_TRACE(langId);
        relaunches = 0;
        start(langId);
        ASSERT_NE(dlg->Burner(), nullptr);
        // The burn modes come after the other commands (production mode would
        // turn several off), R&D last among them; the language switches, which
        // restart the program, at the very end.
        struct Command {
            QPushButton* button;
            QAction* action;
            QString name() const { return button ? button->objectName() : action->objectName(); }
            bool enabled() const { return button ? button->isEnabled() : action->isEnabled(); }
            void run() const { button ? button->click() : action->trigger(); }
        };
        std::vector<Command> commands, modes, restarts;
        for (int id : {IDC_OPEN, IDC_SAVE, IDC_PIN_ASSIGNMENT, IDC_DOWNLOAD, IDC_PROGRAM, IDC_READ, IDC_SETTINGS}) commands.push_back({button(id), nullptr});
        for (QAction* a : dlg->findChildren<QAction*>()) {
            if (a->menu() || a->isSeparator() || a->objectName().isEmpty()) continue;
            const int id = a->objectName().toInt();
            auto& list = id == ID_LANGUAGE_CHINESE || id == ID_LANGUAGE_ENGLISH                   ? restarts
                         : id == ID_MODE_ISP || id == ID_MODE_PRODUCTION || id == ID_MODE_SERVICE ? modes
                                                                                                  : commands;
            if (id != ID_MODE_RND) list.push_back({nullptr, a});
        }
        modes.push_back({nullptr, dlg->Command(ID_MODE_RND)});
        commands.insert(commands.end(), modes.begin(), modes.end());
        commands.insert(commands.end(), restarts.begin(), restarts.end());

        // What the user can see change.
        struct Seen {
            size_t messages, dialogs, fileDialogs, logLength;
            QString log, light, title;
            std::vector<bool> ticks;
            int relaunches;
            bool operator==(const Seen&) const = default;
        };
        size_t fileDialogs = 0;
        auto seen = [&] {
            std::vector<bool> ticks;
            for (QAction* a : dlg->findChildren<QAction*>()) ticks.push_back(a->isChecked());
            return Seen{ui.fake.messages.size(),
                        ui.fake.dialogsRun.size(),
                        fileDialogs,
                        static_cast<size_t>(log().size()),
                        log(),
                        dlg->m_light.text(),
                        dlg->windowTitle(),
                        ticks,
                        relaunches};
        };
        int walked = 0;
        for (const Command& command : commands) {
            dlg->ApplyControlStates();
            if (!command.enabled()) continue;
            const QAction* action = command.action;
            SCOPED_TRACE(command.name().toStdString());
            ++walked;
            if (!dlg->isVisible()) dlg->show();  // a language switch closed it
            ui.fake.lastFileFilter.clear();
            const Seen before = seen();
            command.run();
            ASSERT_TRUE(idle());
            const bool restart = std::find_if(restarts.begin(), restarts.end(),
                                              [&](const Command& r) { return r.action == action; }) != restarts.end();
            // A mode item that is already the mode shows it by its tick; a
            // language item restarts the program, the current language too.
            const bool ticked = !restart && action && action->isCheckable() && action->isChecked();
            // A language switch shows itself by the program starting anew.
            const bool changed = ticked || waitUntil([&] {
                if (restart) return relaunches > before.relaunches;
                if (!ui.fake.lastFileFilter.isEmpty() && fileDialogs == before.fileDialogs) ++fileDialogs;
                return !(seen() == before);
            });
            EXPECT_TRUE(changed) << "the command did nothing the user can see";
        }
        EXPECT_GE(walked, 20);
        EXPECT_EQ(relaunches, 2);
        program.reset();
    }
}

// Each failure the user can meet says why, once, in the UI language.
TEST_F(StartupTest, FailuresLogTheirReasonInTheUiLanguage) {
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* english;
        const char* chinese;
    };
    const Case cases[] = {
        {"missing firmware image", [this] { dlg->Command(ID_UPDATE_FIRMWARE)->trigger(); },
         "Firmware image not found: ", "未找到固件文件："},
        {"help not installed", [this] { dlg->Command(ID_VIEW_HELP)->trigger(); }, nullptr, nullptr},
        {"no programmer, simulation off",
         [this] {
             corvix::ScopedBackend usb{corvix::makeUsbBackend()};
             dlg->Command(ID_GET_DEVICE_UID)->trigger();
             ASSERT_TRUE(idle());
         },
         "Check the USB cable, the udev rule of the README", "请检查 USB 线和 README"},
    };
    const char* helpBoxes[] = {"Doc/Manual.pdf not found", "未找到 "};
    for (int langId : {kLangEnglish, kLangChinese}) {
        start(langId);
        ASSERT_NE(dlg->Burner(), nullptr);
        const bool zh = langId == kLangChinese;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(langId));
            ui.fake.messages.clear();
            c.act();
            ASSERT_TRUE(idle());
            if (c.english) {
                const QString expected = QString::fromUtf8(zh ? c.chinese : c.english);
                EXPECT_EQ(log().count(expected), 1) << log().toStdString();
            } else {
                ASSERT_EQ(ui.fake.messages.size(), 1u);
                EXPECT_TRUE(ui.fake.messages[0].text.contains(QString::fromUtf8(helpBoxes[zh ? 1 : 0])))
                    << ui.fake.messages[0].text.toStdString();
            }
            for (const QString& line : log().split('\n'))
                EXPECT_FALSE(zh ? hasEnglishOfOurs(line) : hasChinese(line)) << line.toStdString();
        }
        program.reset();
    }
}

// One language per run: after open, save, erase, program and verify no text
// of the other language is in view, and Qt's own buttons speak the UI's.
TEST_F(StartupTest, OneLanguagePerRun) {
    std::vector<uint8_t> image(64);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
    for (int langId : {kLangEnglish, kLangChinese}) {
        SCOPED_TRACE(langId);
        const bool zh = langId == kLangChinese;
        start(langId);
        ASSERT_NE(dlg->Burner(), nullptr);
        EXPECT_EQ(program->app.QtTranslationLoaded(), zh);
        QStringList seen;
        const std::string hex = writeImage("image.hex", image);
        open(hex);
        ASSERT_TRUE(idle());
        EXPECT_EQ(buttonTexts.size(), 2) << "OK and Cancel of the page dialog";
        for (const QString& t : buttonTexts) EXPECT_EQ(hasChinese(t), zh) << t.toStdString();
        seen << visibleTexts(*dlg);
        ui.fake.fileAnswers.push_back(QString::fromStdString(joinPath(files.path(), "saved.hex")));
        button(IDC_SAVE)->click();
        seen << visibleTexts(*dlg);
        for (int id : {ID_ERASE, ID_PROGRAM, ID_VERIFY}) {
            dlg->ApplyControlStates();
            ASSERT_TRUE(dlg->Command(id)->isEnabled()) << id;
            dlg->Command(id)->trigger();
            ASSERT_TRUE(idle());
            EXPECT_EQ(dlg->m_light.text(), "PASS") << id << " " << log().toStdString();
            seen << visibleTexts(*dlg);
        }
        for (const auto& m : ui.fake.messages) seen << m.text << m.caption;
        for (const QString& t : seen) EXPECT_FALSE(zh ? hasEnglishOfOurs(t) : hasChinese(t)) << t.toStdString();
        program.reset();
        ui.fake.messages.clear();
    }
}

// At its smallest the window still shows every control whole, none over
// another, and the memory heading stands over the dump's columns however far
// the dump is scrolled.
TEST_F(StartupTest, AtTheMinimumSizeNothingOverlapsAndTheHeadingFollowsTheDump) {
    for (int langId : {kLangEnglish, kLangChinese}) {
        SCOPED_TRACE(langId);
        start(langId);
        dlg->resize(dlg->minimumSize());
        ASSERT_TRUE(waitUntil([this] { return dlg->size() == dlg->minimumSize(); }));
        QApplication::processEvents();
        std::vector<QWidget*> shown;
        for (QWidget* w : dlg->findChildren<QWidget*>()) {
            if (!w->isVisible() || w->isWindow() || qobject_cast<QMenu*>(w)) continue;
            // The parts of a combo box or a scrolled view are laid out by it.
            const QWidget* parent = w->parentWidget();
            if (parent->inherits("QComboBox") || parent->inherits("QAbstractScrollArea")) continue;
            shown.push_back(w);
            const QSize least = w->minimumSizeHint().boundedTo(w->maximumSize());
            EXPECT_GE(w->width(), least.width())
                << w->metaObject()->className() << " " << w->objectName().toStdString();
            EXPECT_GE(w->height(), least.height())
                << w->metaObject()->className() << " " << w->objectName().toStdString();
        }
        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j) {
                if (shown[i]->parentWidget() != shown[j]->parentWidget()) continue;
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                    << shown[i]->objectName().toStdString() << " / " << shown[j]->objectName().toStdString();
            }

        auto* heading = dlg->findChild<QPlainTextEdit*>(QString::number(IDC_MEMORY_HEAD));
        auto* dump = dlg->findChild<QPlainTextEdit*>(QString::number(IDC_MEMORY));
        ASSERT_TRUE(heading->toPlainText().startsWith("000000: 00 01"));
        // Where column `n` (0-based) of the first row begins, in window coordinates.
        auto columnX = [this](QPlainTextEdit* view, int n) {
            QTextCursor c(view->document());
            c.setPosition(8 + 3 * n);
            return view->viewport()->mapTo(dlg, view->cursorRect(c).topLeft()).x();
        };
        QScrollBar* scroll = dump->horizontalScrollBar();
        for (int value : {0, scroll->maximum() / 2, scroll->maximum()}) {
            scroll->setValue(value);
            QApplication::processEvents();
            for (int n : {0, 7, 15})
                EXPECT_NEAR(columnX(heading, n), columnX(dump, n), 1) << "scroll " << value << " column " << n;
        }
        program.reset();
    }
}

// On the smallest supported screen, the window at its smallest, in both
// languages: every settings sheet, at every tab, lies within the screen with
// OK and Cancel in sight and its tables' columns whole or scrolling; it shows
// all its tabs whole and takes the size of the page in view (never less than
// the page needs, never much more, unless the screen has no room: then the
// page scrolls); the chip choice and the RISC-V test box fit as well, and
// the test box has its title and leaves the window's buttons free.
TEST_F(StartupTest, TheSheetsAndBoxesFitTheLaptopScreenAndTheirContent) {
    constexpr int kSlack = 40;  // the page's own margins, the rounding of the layouts
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().size(),
              QSize(kLaptopScreenWidth, kLaptopScreenHeight));
    const auto expectOnScreen = [](const QWidget& d) {
        for (const std::string& fault : offScreenFaults(d)) ADD_FAILURE() << fault;
    };
    for (int langId : {kLangEnglish, kLangChinese}) {
        start(langId);
        dlg->resize(dlg->minimumSize());
        QApplication::processEvents();
        for (const char* chip : {"TZ32F030C8", "TZR3201", "VX16P508", "VX18M1620", "VX8F1016"}) {
            SCOPED_TRACE(std::string(chip) + " " + std::to_string(langId));
            int sheets = 0;
            ui.fake.dialogHandler = [&](QDialog& d) -> int {
                d.show();
                QApplication::processEvents();
                SCOPED_TRACE(d.objectName().toStdString());
                expectOnScreen(d);
                if (auto* mcu = dynamic_cast<CMcuDlg*>(&d)) {
                    const auto found = mcu->Tree()->findItems(chip, Qt::MatchExactly | Qt::MatchRecursive);
                    if (!found.isEmpty()) mcu->Tree()->setCurrentItem(found.front());
                    mcu->findChild<QPushButton*>("1")->click();
                } else if (auto* sheet = dynamic_cast<CSetBurner*>(&d)) {
                    ++sheets;
                    QTabBar* bar = sheet->Tabs()->tabBar();
                    // Every tab twice: a page grows and shrinks the sheet both ways.
                    for (int turn = 0; turn < 2 * sheet->Tabs()->count(); ++turn) {
                        const int i = turn % sheet->Tabs()->count();
                        SCOPED_TRACE(i);
                        sheet->Tabs()->setCurrentIndex(i);
                        QApplication::processEvents();
                        expectOnScreen(*sheet);
                        EXPECT_LE(bar->tabRect(bar->count() - 1).right(), bar->width()) << "a tab out of view";
                        EXPECT_EQ(bar->tabText(i), bar->tabText(i).trimmed());
                        QWidget* page = sheet->PageOfTab(i);
                        const QSize least = page->minimumSizeHint(), wanted = page->sizeHint();
                        if (!wanted.isValid()) continue;  // a tab without a page
                        const QWidget* view = page->parentWidget();  // what the page is seen through
                        EXPECT_GE(page->width(), least.width());
                        EXPECT_GE(page->height(), least.height());
                        EXPECT_LE(view->width(), std::max(wanted.width(), bar->width()) + kSlack) << "empty space";
                        EXPECT_LE(view->height(), wanted.height() + kSlack) << "empty space";
                        // Cut short only where the screen has no more room.
                        const QSize room = roomOnScreen(*sheet);
                        if (view->width() < least.width()) {
                            EXPECT_GE(sheet->width(), room.width() - 1);
                        }
                        if (view->height() < least.height()) {
                            EXPECT_GE(sheet->height(), room.height() - 1);
                        }
                    }
                    d.reject();
                } else {
                    auto* title = d.findChild<QGroupBox*>();
                    EXPECT_EQ(title ? title->title() : QString(), "OTP TEST");
                    const QRect box(d.mapToGlobal(QPoint(0, 0)), d.size());
                    for (int id : {IDC_DOWNLOAD, IDC_PROGRAM, IDC_READ, IDC_SETTINGS, IDC_OPEN, IDC_SAVE,
                                   IDC_PIN_ASSIGNMENT}) {
                        const QRect shown(button(id)->mapToGlobal(QPoint(0, 0)), button(id)->size());
                        EXPECT_FALSE(box.intersects(shown)) << id;
                    }
                    d.reject();
                }
                const int result = d.result();
                d.hide();
                return result;
            };
            QTest::mouseClick(&dlg->m_light, Qt::LeftButton);
            ASSERT_TRUE(idle());
            ASSERT_EQ(dlg->CurrentChip(), chip) << log().toStdString();
            button(IDC_SETTINGS)->click();
            EXPECT_EQ(sheets, 1);
            if (std::string(chip) == "TZR3201") {
                ui.fake.dialogsRun.clear();
                dlg->ApplyControlStates();
                dlg->Command(ID_OPTION_BYTES)->trigger();
                ASSERT_TRUE(idle());
                EXPECT_EQ(ui.fake.dialogsRun, std::vector<QString>{"234"});
            }
        }
        program.reset();
    }
}

// The program installs its settings dialogs over the window for the
// window's life. The data editor changes the burner's image only on OK; the
// Flash sheet works on the burner's own records.
TEST_F(StartupTest, TheSettingsDialogsWorkOnTheBurnersRecords) {
    std::vector<uint8_t> image(64);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 3);
    start(kLangEnglish);
    ASSERT_NE(program->app.SettingsDialogsInstalled(), nullptr);
    EXPECT_EQ(settingsDialogs(), program->app.SettingsDialogsInstalled());
    EXPECT_EQ(program->app.SettingsDialogsInstalled()->Context().parent, dlg);
    auto* flash = dynamic_cast<CFlashBurner*>(dlg->Burner());
    ASSERT_NE(flash, nullptr);
    open(writeImage("code.bin", image));
    ASSERT_TRUE(idle());
    ASSERT_TRUE(std::equal(image.begin(), image.end(), flash->Code()));

    // The user types "AB" over byte 1, then cancels or confirms.
    const auto edit = [this](const char* button) {
        ui.fake.dialogsRun.clear();
        ui.fake.dialogHandler = dataEditorAnswer(1, "ab", button);
        dlg->Command(ID_EDIT_CODE)->trigger();
        EXPECT_EQ(ui.fake.dialogsRun, std::vector<QString>{"204"});
        ui.fake.dialogHandler = [this](QDialog& d) { return answer(d); };
    };
    edit("2");
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash->Code()));
    edit("1");
    image[1] = 0xAB;
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash->Code()));
    EXPECT_TRUE(dlg->MemoryText().startsWith("000000: 00 AB 06")) << dlg->MemoryText().left(40).toStdString();

    // The Flash sheet, confirmed without a change, keeps the chip's set-up.
    const FlashChipConfig config = flash->Config();
    const FlashLimitRecord limit = flash->Limit();
    ui.fake.messages.clear();
    ui.fake.dialogsRun.clear();
    button(IDC_SETTINGS)->click();
    EXPECT_EQ(ui.fake.dialogsRun, std::vector<QString>{"182"});
    EXPECT_TRUE(ui.fake.messages.empty());
    EXPECT_EQ(flash->Config().powerMode, config.powerMode);
    EXPECT_EQ(flash->Config().commType, config.commType);
    EXPECT_EQ(std::memcmp(flash->Config().pageMask, config.pageMask, sizeof config.pageMask), 0);
    EXPECT_EQ(flash->Limit().filePassword, limit.filePassword);
    EXPECT_EQ(flash->Limit().downloadLimit, limit.downloadLimit);
    EXPECT_EQ(flash->Limit().boundUidCount, limit.boundUidCount);

    program.reset();
    EXPECT_EQ(settingsDialogs(), nullptr);
}

// A composition without the settings dialogs does not start: it says why,
// in the profile's language, and shows no window.
TEST_F(StartupTest, WithoutItsSettingsDialogsTheProgramDoesNotStart) {
    for (const auto& [langId, text] : {std::pair<int, QString>{kLangEnglish, "cannot start"},
                                       std::pair<int, QString>{kLangChinese, "无法启动"}}) {
        SCOPED_TRACE(langId);
        ui.fake.messages.clear();
        CProgrammerApp app{SettingsDialogsMaker{}};
        app.Profile().writeInt("Settings", "LANGID", langId);
        EXPECT_EQ(app.InitInstance(), 1);
        ASSERT_EQ(ui.fake.messages.size(), 1u);
        EXPECT_TRUE(ui.fake.messages[0].text.contains(text)) << ui.fake.messages[0].text.toStdString();
        EXPECT_EQ(ui.fake.messages[0].flags, unsigned(MB_OK | MB_ICONERROR));
        EXPECT_THROW(app.CreateMainWindow(), std::logic_error);
        EXPECT_EQ(settingsDialogs(), nullptr);
        EXPECT_TRUE(ui.fake.dialogsRun.empty());
    }
    // A maker that makes nothing leaves no window either.
    CProgrammerApp app{[](const SettingsContext&) { return std::unique_ptr<QtSettingsDialogs>(); }};
    EXPECT_THROW(app.CreateMainWindow(), std::logic_error);
    EXPECT_EQ(settingsDialogs(), nullptr);
}

// A project with a file password opens in production mode; leaving it asks
// through the real prompt, and only the right password lets the user out.
TEST_F(StartupTest, AProjectsFilePasswordGuardsLeavingProductionMode) {
    start(kLangChinese);
    auto* flash = dynamic_cast<CFlashBurner*>(dlg->Burner());
    ASSERT_NE(flash, nullptr);
    open(writeImage("code.bin", std::vector<uint8_t>(32, 0x5A)));
    ASSERT_TRUE(idle());
    flash->Limit().filePassword = {0x1A, 0x2B, 0x3C, 0x4D};
    const std::string project = joinPath(files.path(), "guarded.qcf");
    ASSERT_TRUE(flash->SaveProject(project));
    flash->Limit().filePassword = {};
    flash = nullptr;
    open(project);
    ASSERT_TRUE(idle());
    flash = dynamic_cast<CFlashBurner*>(dlg->Burner());
    ASSERT_NE(flash, nullptr);
    ASSERT_EQ(flash->Mode(), kModeProduction);

    const auto leaveFor = [this](const char* typed) {
        ui.fake.dialogsRun.clear();
        ui.fake.messages.clear();
        PromptScript prompt(typed);
        ui.fake.dialogHandler = std::ref(prompt);
        dlg->Command(ID_MODE_RND)->trigger();
        EXPECT_EQ(ui.fake.dialogsRun, std::vector<QString>{"164"});
        EXPECT_TRUE(prompt.masked);
    };
    leaveFor("1a2b3c4e");
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_EQ(ui.fake.messages[0].text, QString::fromUtf8("密码错误！"));
    EXPECT_EQ(flash->Mode(), kModeProduction);
    EXPECT_FALSE(log().contains("1A2B3C4E")) << "what was typed is never shown";

    leaveFor("1a2b3c4d");
    EXPECT_TRUE(ui.fake.messages.empty());
    EXPECT_EQ(flash->Mode(), kModeRnd);
    program.reset();
}

// The chip light opens the chip choice; only OK changes the chip, the burner
// and the profile.
TEST_F(StartupTest, TheChipChoiceChangesTheChipOnlyOnOk) {
    start(kLangEnglish);
    const std::string before = dlg->CurrentChip();
    const std::string profileBefore = program->app.Profile().getString("SET", "Mcu", "none");
    CBurner* burnerBefore = dlg->Burner();
    ASSERT_NE(before, "VX16P508");
    const auto pick = [this](const char* button) {
        ui.fake.dialogHandler = [button](QDialog& d) {
            auto& mcu = dynamic_cast<CMcuDlg&>(d);
            mcu.show();
            const auto found = mcu.Tree()->findItems("VX16P508", Qt::MatchExactly | Qt::MatchRecursive);
            EXPECT_EQ(found.size(), 1);
            if (!found.isEmpty()) mcu.Tree()->setCurrentItem(found.front());
            mcu.findChild<QPushButton*>(button)->click();
            return mcu.result();
        };
    };
    pick("2");
    QTest::mouseClick(&dlg->m_light, Qt::LeftButton);
    EXPECT_EQ(ui.fake.dialogsRun, std::vector<QString>{"166"});
    EXPECT_EQ(dlg->CurrentChip(), before);
    EXPECT_EQ(dlg->Burner(), burnerBefore);
    EXPECT_EQ(program->app.Profile().getString("SET", "Mcu", "none"), profileBefore);

    pick("1");
    QTest::mouseClick(&dlg->m_light, Qt::LeftButton);
    ASSERT_TRUE(idle());
    EXPECT_EQ(dlg->CurrentChip(), "VX16P508");
    EXPECT_NE(dynamic_cast<COtpBurner*>(dlg->Burner()), nullptr) << log().toStdString();
    EXPECT_EQ(program->app.Profile().getString("SET", "Mcu", "none"), "VX16P508");
    EXPECT_TRUE(ui.fake.messages.empty());
}

// The OTP road as a user runs it: choose the chip, open a HEX image, save it
// as a burn file with limits, and open that in a fresh run.
TEST_F(StartupTest, AnOtpBurnFileSavedFromAnImageOpensInAFreshRun) {
    start(kLangEnglish);
    ui.fake.dialogHandler = [this](QDialog& d) {
        if (auto* mcu = dynamic_cast<CMcuDlg*>(&d)) {
            const auto found = mcu->Tree()->findItems("VX16P508", Qt::MatchExactly | Qt::MatchRecursive);
            if (!found.isEmpty()) mcu->Tree()->setCurrentItem(found.front());
        }
        return answer(d);
    };
    dlg->SelectChip();
    auto* otp = dynamic_cast<COtpBurner*>(dlg->Burner());
    ASSERT_NE(otp, nullptr) << log().toStdString();
    std::vector<uint8_t> image(32);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i & 1 ? 0x12 : i);
    open(writeImage("code.hex", image));
    ASSERT_TRUE(idle());
    ASSERT_NE(dlg->m_light.text(), "FAIL") << log().toStdString();
    EXPECT_EQ(otp->CodeImage()[2], 0x1204);

    // The records take the limits here; the sheet's road has tests of its own.
    otp->Head().head.programLimit.set(9);
    otp->FilePassword() = {1, 2, 3, 4};
    TQ_ID id{};
    id.fill(0x42);
    ASSERT_TRUE(otp->BoundIds().Append(id));
    const std::string job = joinPath(files.path(), "job.vx");
    ui.fake.fileAnswers.push_back(QString::fromStdString(job));
    button(IDC_SAVE)->click();
    ASSERT_TRUE(log().contains(QString::fromStdString("Saved " + job))) << log().toStdString();
    const auto block = otp->Head().Bytes();
    const std::vector<uint8_t> head(block.begin(), block.end());
    const std::vector<uint16_t> code(otp->CodeImage().begin(), otp->CodeImage().begin() + 0x800);

    program.reset();
    start(kLangEnglish);
    open(job);
    ASSERT_TRUE(idle());
    ASSERT_NE(dlg->m_light.text(), "FAIL") << log().toStdString();
    otp = dynamic_cast<COtpBurner*>(dlg->Burner());
    ASSERT_NE(otp, nullptr);
    const auto back = otp->Head().Bytes();
    EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.end()), head);
    EXPECT_TRUE(std::equal(code.begin(), code.end(), otp->CodeImage().begin()));
    EXPECT_EQ(otp->FilePassword(), (std::array<uint8_t, 4>{1, 2, 3, 4}));
    ASSERT_EQ(otp->BoundIds().Count(), 1);
    EXPECT_EQ(otp->BoundIds().Id(0), id);
    EXPECT_EQ(otp->Mode(), kModeProduction);
    // Leaving production mode asks for the file's password.
    ui.fake.messages.clear();
    ui.fake.dialogsRun.clear();
    ui.fake.dialogHandler = PromptScript("01020304");
    dlg->OnModeRnD();
    EXPECT_EQ(ui.fake.dialogsRun, std::vector<QString>{"164"});
    EXPECT_TRUE(ui.fake.messages.empty());
    EXPECT_EQ(otp->Mode(), kModeRnd);
    EXPECT_EQ(listDirectorySorted(files.path()), (std::vector<std::string>{"code.hex", "job.vx"}));

    // The simulated programmer is not among the file's bound ids.
    button(IDC_PROGRAM)->click();
    ASSERT_TRUE(idle());
    EXPECT_EQ(dlg->m_light.text(), "FAIL");
    EXPECT_EQ(log().count("The current program file is not available available for this programmer device"), 1)
        << log().toStdString();
    EXPECT_FALSE(log().contains("Downloading")) << log().toStdString();
}

// Program on the simulated LINK the program starts with: the job goes down
// and the simulated programmer burns the chip.
TEST_F(StartupTest, ProgramBurnsAnOtpChipOnTheSimulatedLink) {
    start(kLangEnglish);
    ui.fake.dialogHandler = [this](QDialog& d) {
        if (auto* mcu = dynamic_cast<CMcuDlg*>(&d)) {
            const auto found = mcu->Tree()->findItems("VX16P508", Qt::MatchExactly | Qt::MatchRecursive);
            if (!found.isEmpty()) mcu->Tree()->setCurrentItem(found.front());
        }
        return answer(d);
    };
    dlg->SelectChip();
    ASSERT_NE(dynamic_cast<COtpBurner*>(dlg->Burner()), nullptr) << log().toStdString();
    open(writeImage("code.hex", std::vector<uint8_t>(64, 0x21)));
    ASSERT_TRUE(idle());
    button(IDC_PROGRAM)->click();
    ASSERT_TRUE(idle());
    const QString text = log();
    EXPECT_EQ(dlg->m_light.text(), "PASS") << text.toStdString();
    for (const char* line : {"Client program was successfully downloaded.", "CIF file was successfully downloaded.",
                             "Data download complete and then start burning", "Burn completed"})
        EXPECT_EQ(text.count(line), 1) << line << "\n" << text.toStdString();
}

// Service staff read a burned chip back: the program made the installation's
// key on its first start (private, kept by later starts), the service tool
// prints this hour's code from it, the code opens the service mode, and Read
// shows the chip's words, gives the option view its record and puts the
// window's own title back.
TEST_F(StartupTest, AServiceModeReadShowsTheBurnedChip) {
    // A blank chip, as a fresh run has: the simulated one keeps its burns for
    // the life of the process, and an OTP bit burned once stays burned.
    corvix::installBackend(corvix::makeBackendFromEnvironment());
    const std::string keyPath = joinPath(config.path(), "Quenlor/service-access.key");
    start(kLangEnglish);
    struct stat st {};
    ASSERT_EQ(::stat(keyPath.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::optional<std::string> key = readFile(keyPath);
    program.reset();
    start(kLangEnglish);
    EXPECT_EQ(readFile(keyPath), key);

    ui.fake.dialogHandler = [this](QDialog& d) {
        if (auto* mcu = dynamic_cast<CMcuDlg*>(&d)) {
            const auto found = mcu->Tree()->findItems("VX16P508", Qt::MatchExactly | Qt::MatchRecursive);
            if (!found.isEmpty()) mcu->Tree()->setCurrentItem(found.front());
        }
        return answer(d);
    };
    dlg->SelectChip();
    auto* otp = dynamic_cast<COtpBurner*>(dlg->Burner());
    ASSERT_NE(otp, nullptr) << log().toStdString();
    std::vector<uint8_t> image(64);
    for (size_t i = 0; i < image.size(); i += 2) {
        image[i] = static_cast<uint8_t>(0x40 + i);
        image[i + 1] = static_cast<uint8_t>(i / 2);
    }
    const std::string hex = writeImage("code.hex", image);
    open(hex);
    ASSERT_TRUE(idle());
    button(IDC_PROGRAM)->click();
    ASSERT_TRUE(idle());
    ASSERT_EQ(dlg->m_light.text(), "PASS") << log().toStdString();
    EXPECT_FALSE(button(IDC_READ)->isEnabled()) << "Read is for the service mode only";

    const std::string output = joinPath(files.path(), "code.txt");
    ProcessRequest tool{SERVICE_CODE_TOOL, {}, {}, {{"XDG_CONFIG_HOME", config.path()}}, std::chrono::seconds(30),
                        output};
    ASSERT_TRUE(runProcess(tool).succeeded());
    std::string code = readFile(output).value_or("");
    ASSERT_TRUE(code.ends_with('\n')) << code;
    code.pop_back();
    ASSERT_EQ(code.size(), 8u);
    PromptScript prompt(code.c_str());
    ui.fake.dialogHandler = std::ref(prompt);
    dlg->OnModeService();
    ASSERT_EQ(otp->Mode(), kModeService) << log().toStdString();
    EXPECT_EQ(prompt.shown, "");

    button(IDC_READ)->click();
    ASSERT_TRUE(idle());
    EXPECT_EQ(dlg->m_light.text(), "PASS") << log().toStdString();
    const QString view = dlg->findChild<QPlainTextEdit*>(QString::number(IDC_MEMORY))->toPlainText();
    EXPECT_TRUE(view.startsWith("OPTION:")) << view.toStdString();
    for (uint16_t w = 0; w < 32; w += 8) {
        QString row = QString::asprintf("0x%04x ", w);
        for (uint16_t i = w; i < w + 8; ++i) row += QString::asprintf("%.4X  ", otp->CodeImage()[i]);
        EXPECT_TRUE(view.contains(row)) << row.toStdString() << "\n" << view.toStdString();
    }
    EXPECT_TRUE(view.contains(QString::asprintf("Chip signature: 0x%06X", otp->CalcCodeCrc()))) << view.toStdString();
    EXPECT_FALSE(dlg->windowTitle().contains("code.hex")) << dlg->windowTitle().toStdString();
    EXPECT_TRUE(dlg->windowTitle().startsWith(dlg->m_strProgramName + " V"));
    ASSERT_TRUE(dlg->LastOptionRead().has_value());
    for (uint32_t n = 0; n < 16; ++n) {
        const uint32_t a = kOtpOptionBase + n;
        const uint16_t burned = otp->Head().OptionUsed(a) ? *otp->Head().OptionWord(a) : 0xFFFF;
        EXPECT_EQ(dlg->LastOptionRead()->optionWords[n], burned) << a;
    }
    EXPECT_EQ(dlg->LastOptionRead()->devicePath, otp->DeviceFilePath());
    EXPECT_FALSE(log().contains(QString::fromStdString(code)));
}

// An ARM project with a password, saved and opened again in a fresh run of the
// program: it opens in production mode, goes down into the simulated TQ the
// program starts with, and leaves production mode only with its password.
TEST_F(StartupTest, APasswordedArmProjectDownloadsIntoTheSimulatedTq) {
    start(kLangEnglish);
    ui.fake.dialogHandler = [this](QDialog& d) {
        if (auto* mcu = dynamic_cast<CMcuDlg*>(&d)) {
            const auto found = mcu->Tree()->findItems("TZ32F030C8", Qt::MatchExactly | Qt::MatchRecursive);
            if (!found.isEmpty()) mcu->Tree()->setCurrentItem(found.front());
        }
        return answer(d);
    };
    dlg->SelectChip();
    auto* arm = dynamic_cast<CArmBurner*>(dlg->Burner());
    ASSERT_NE(arm, nullptr) << log().toStdString();
    dlg->OnSelchangeDevice(1);
    ASSERT_EQ(arm->m_device.name, "TQ");
    std::vector<uint8_t> image(0x900);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 3 + 1);
    open(writeImage("app.bin", image));
    ASSERT_TRUE(idle());
    ASSERT_EQ(arm->DeviceInfo().imageLength.get(), 0xC00u) << log().toStdString();
    arm->Config().password[0] = 0x12;
    arm->Config().password[1] = 0x34;
    arm->Config().password[2] = 0x56;
    const std::string project = joinPath(files.path(), "app.qpf");
    ui.fake.fileAnswers.push_back(QString::fromStdString(project));
    button(IDC_SAVE)->click();
    ASSERT_TRUE(log().contains(QString::fromStdString("Saved " + project))) << log().toStdString();

    program.reset();
    start(kLangEnglish);
    ui.fake.dialogsRun.clear();
    open(project);
    ASSERT_TRUE(idle());
    arm = dynamic_cast<CArmBurner*>(dlg->Burner());
    ASSERT_NE(arm, nullptr) << log().toStdString();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), arm->CodeImage().begin()));
    EXPECT_EQ(arm->Mode(), kModeProduction);
    EXPECT_TRUE(ui.fake.dialogsRun.empty());

    button(IDC_DOWNLOAD)->click();
    ASSERT_TRUE(idle());
    EXPECT_EQ(dlg->m_light.text(), "PASS") << log().toStdString();
    EXPECT_EQ(log().count("Download finished"), 1) << log().toStdString();

    ui.fake.dialogHandler = PromptScript("123457");
    dlg->OnModeRnD();
    EXPECT_EQ(arm->Mode(), kModeProduction);
    ASSERT_EQ(ui.fake.messages.size(), 1u);
    EXPECT_EQ(ui.fake.messages[0].text, "Password is wrong!");
    ui.fake.dialogHandler = PromptScript("123456");
    dlg->OnModeRnD();
    EXPECT_EQ(arm->Mode(), kModeRnd);
}

}  // namespace
}  // namespace quenlor
