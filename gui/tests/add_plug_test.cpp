#include "gui/add_plug.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include <QLineEdit>
#include <QPushButton>

#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/temp_files.h"
#include "platform/testing/scoped_env.h"
#include "qt_app.h"
#include "without_file_override.h"

namespace {

using quenlor::joinPath;

const QString kFailed = QStringLiteral("Plug-In registration failed!");
const QString kRegistered = QStringLiteral("Plug-In already registered!");

// Only the permission bits count (mask 07777). A failed stat gives 0, so a missing folder never
// matches 0700.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class AddPlugTest : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::app();
        ASSERT_TRUE(tmp.valid());
        // Making src/folder.so also makes src, which the source file needs. The folder later
        // serves as a source that is a directory.
        ASSERT_TRUE(quenlor::makeDirectories(joinPath(tmp.path(), "src/folder.so")));
        ASSERT_TRUE(quenlor::writeFileAtomically(source, "plug-in v1"));
    }

    // Runs the dialog's OK with the two fields; the box it showed, if any.
    struct Outcome {
        bool accepted;
        QString text;
        QString caption;
        QString plugFile;
    };
    Outcome install(const QString& category, const QString& path) {
        CAddPlug dlg;
        dlg.show();
        dlg.findChild<QLineEdit*>(QStringLiteral("1000"))->setText(category);
        dlg.findChild<QLineEdit*>(QStringLiteral("1001"))->setText(path);
        // The list is cleared just before OK, so the checks below see only the boxes this click
        // showed.
        ui.fake.messages.clear();
        dlg.findChild<QPushButton*>(QStringLiteral("1"))->click();
        // GetPlugFile is read after OK; it stays empty whenever the install was refused.
        Outcome out{dlg.result() == QDialog::Accepted, {}, {}, dlg.GetPlugFile()};
        EXPECT_LE(ui.fake.messages.size(), 1u);
        if (!ui.fake.messages.empty()) {
            out.text = ui.fake.messages[0].text;
            out.caption = ui.fake.messages[0].caption;
            EXPECT_EQ(ui.fake.messages[0].flags, unsigned(quenlor::MB_OK | quenlor::MB_ICONINFORMATION));
            EXPECT_TRUE(dlg.isVisible());  // a refusal keeps the dialog open
        }
        return out;
    }
    std::string plugins() const { return joinPath(data, "Plugins"); }
    static QString q(const std::string& s) { return QString::fromStdString(s); }

    // Members are initialised in declaration order, so tmp exists before data, source and xdg read
    // its path.
    quenlor::ScopedTempDir tmp;
    std::string data = joinPath(tmp.path(), "xdg/Quenlor");
    std::string source = joinPath(tmp.path(), "src/plug.so");
    // The variable lasts for the fixture's lifetime, so the dialog's per-user data folder is data,
    // under tmp/xdg.
    quenlor::ScopedEnv xdg{"XDG_DATA_HOME", joinPath(tmp.path(), "xdg")};
    quenlor::ScopedFakeUiServices ui;
};

TEST_F(AddPlugTest, EmptyFieldsAndBadCategoriesCopyNothing) {
    struct Case {
        const char* category;
        QString path;
    };
    // Each of these is refused with the same box: blank paths, blank categories, categories that
    // are or contain a path step (.., ., a separator, a leading slash), and a source path ending
    // in "..".
    const Case cases[] = {
        {"generic", QString()}, {"generic", QStringLiteral("  ")}, {"", q(source)},  {"   ", q(source)},
        {"..", q(source)},      {"../up", q(source)},              {"a/b", q(source)}, {"a\\b", q(source)},
        {"/abs", q(source)},    {".", q(source)},                  {"generic", q(tmp.path() + "/src/..")},
    };
    for (const Case& c : cases) {
        const Outcome out = install(QString::fromLatin1(c.category), c.path);
        EXPECT_FALSE(out.accepted) << c.category;
        EXPECT_EQ(out.text, kFailed) << c.category;
        EXPECT_EQ(out.caption, QStringLiteral("Error")) << c.category;
        EXPECT_TRUE(out.plugFile.isEmpty());
    }
    // Not even the xdg folder appears, so every refusal happens before any folder is made.
    EXPECT_FALSE(quenlor::isDirectory(joinPath(tmp.path(), "xdg")));
}

TEST_F(AddPlugTest, InstallsOnceIntoAPrivateDataFolderAndNeverOverwrites) {
    Outcome out = install(QStringLiteral("generic"), q(source));
    EXPECT_TRUE(out.accepted);
    EXPECT_TRUE(out.text.isEmpty()) << out.text.toStdString();
    const std::string target = joinPath(plugins(), "generic/plug.so");
    EXPECT_EQ(out.plugFile, q(target));
    EXPECT_EQ(quenlor::readFile(target).value_or(""), "plug-in v1");
    // Each level the install makes is private to the user, 0700, from xdg down to the category
    // folder.
    for (const std::string& dir : {joinPath(tmp.path(), "xdg"), data, plugins(), joinPath(plugins(), "generic")})
        EXPECT_EQ(modeOf(dir), 0700u) << dir;

    // The second install of the same name, by any spelling of the category,
    // leaves the first copy alone.
    ASSERT_TRUE(quenlor::writeFileAtomically(source, "plug-in v2"));
    // " generic " is trimmed to the first category, so it also meets the existing plug.so.
    for (const char* category : {"generic", " generic "}) {
        out = install(QString::fromLatin1(category), q(source));
        EXPECT_FALSE(out.accepted);
        EXPECT_EQ(out.text, kRegistered);
        EXPECT_EQ(out.caption, QStringLiteral("Message"));
        EXPECT_TRUE(out.plugFile.isEmpty());
    }
    EXPECT_EQ(quenlor::readFile(target).value_or(""), "plug-in v1");
    // A refused second install leaves no temporary file beside the first copy.
    EXPECT_EQ(quenlor::listDirectorySorted(joinPath(plugins(), "generic")), std::vector<std::string>{"plug.so"});

    // Another category is another folder; a Windows path keeps its file name.
    const std::string winSource = tmp.path() + "/src/C:\\Tools\\win.dll";
    std::ofstream(winSource) << "dll";
    out = install(QStringLiteral("tools"), q(source));
    EXPECT_TRUE(out.accepted);
    // The tools folder is new, so it receives the rewritten v2 source.
    EXPECT_EQ(quenlor::readFile(joinPath(plugins(), "tools/plug.so")).value_or(""), "plug-in v2");
    // On Linux this is one file whose name holds the backslashes. The dialog still keeps only what
    // follows the last backslash, win.dll.
    out = install(QStringLiteral("tools"), q(winSource));
    EXPECT_TRUE(out.accepted);
    EXPECT_EQ(out.plugFile, q(joinPath(plugins(), "tools/win.dll")));
}

TEST_F(AddPlugTest, APathWithoutAFolderIsAFileInTheCurrentFolder) {
    // getcwd with a null buffer allocates the string, which is freed once the working folder is
    // restored.
    char* old = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(joinPath(tmp.path(), "src").c_str()), 0);
    // "plug.so" has no separator, so it is read relative to the working folder, src.
    const Outcome out = install(QStringLiteral("generic"), QStringLiteral("plug.so"));
    ASSERT_EQ(::chdir(old), 0);
    std::free(old);
    EXPECT_TRUE(out.accepted);
    EXPECT_EQ(quenlor::readFile(joinPath(plugins(), "generic/plug.so")).value_or(""), "plug-in v1");
}

TEST_F(AddPlugTest, OtherFailuresSayWhatWentWrong) {
    // An unreadable source: missing, or a folder.
    for (const std::string& path : {joinPath(tmp.path(), "src/none.so"), joinPath(tmp.path(), "src/folder.so")}) {
        const Outcome out = install(QStringLiteral("generic"), q(path));
        EXPECT_FALSE(out.accepted);
        EXPECT_EQ(out.text, QStringLiteral("Plug-In file cannot be read!\n") + q(path));
        EXPECT_EQ(out.caption, QStringLiteral("Error"));
    }
    // A failed read leaves no partial copy in the category folder.
    EXPECT_TRUE(quenlor::listDirectorySorted(joinPath(plugins(), "generic")).empty());

    guitest::ScopedNoFileOverride noOverride;
    // A category folder that cannot be written: no file and no temp appear.
    const std::string locked = joinPath(plugins(), "locked");
    ASSERT_TRUE(quenlor::makeDirectories(locked, 0700));
    ::chmod(locked.c_str(), 0500);
    // Mode 0500 takes away write permission, so the copy into the folder fails and the box names
    // the folder.
    Outcome out = install(QStringLiteral("locked"), q(source));
    EXPECT_FALSE(out.accepted);
    EXPECT_EQ(out.text, QStringLiteral("Plug-In cannot be copied!\n") + q(locked));
    EXPECT_TRUE(quenlor::listDirectorySorted(locked, false).empty());
    ::chmod(locked.c_str(), 0700);

    // A data folder in which no folder can be made.
    ::chmod(plugins().c_str(), 0500);
    // With Plugins read-only, the new category folder "fresh" cannot be made, and the box names
    // the folder it tried.
    out = install(QStringLiteral("fresh"), q(source));
    EXPECT_EQ(out.text, QStringLiteral("Plug-In folder cannot be created!\n") + q(joinPath(plugins(), "fresh")));
    ::chmod(plugins().c_str(), 0700);

    // No per-user data folder at all.
    {
        // Without XDG_DATA_HOME and HOME there is no data folder to name, so the box carries no
        // path.
        quenlor::ScopedEnv noXdg("XDG_DATA_HOME", nullptr);
        quenlor::ScopedEnv noHome("HOME", nullptr);
        out = install(QStringLiteral("generic"), q(source));
        EXPECT_FALSE(out.accepted);
        EXPECT_EQ(out.text, QStringLiteral("Plug-In folder cannot be created!"));
    }
}

TEST_F(AddPlugTest, BrowseFillsThePathFromTheFileDialog) {
    CAddPlug dlg;
    EXPECT_EQ(dlg.objectName(), QStringLiteral("134"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Add Plugins..."));
    auto* path = dlg.findChild<QLineEdit*>(QStringLiteral("1001"));
    EXPECT_EQ(dlg.findChild<QLineEdit*>(QStringLiteral("1000"))->text(), QStringLiteral("generic"));
    auto* browse = dlg.findChild<QPushButton*>(QStringLiteral("1002"));
    // The file dialog answers with the source first and then nullopt, which acts as a cancel for
    // the second Browse.
    ui.fake.fileAnswers = {q(source), std::nullopt};
    browse->click();
    EXPECT_EQ(path->text(), q(source));
    EXPECT_EQ(dlg.m_strPath, q(source));
    // The filter offered to the file dialog lists all three plug-in patterns.
    for (const char* pattern : {"*.dll", "*.api", "*.so"})
        EXPECT_TRUE(ui.fake.lastFileFilter.contains(QLatin1String(pattern))) << pattern;
    browse->click();  // cancelled: the path stays
    EXPECT_EQ(path->text(), q(source));
    dlg.findChild<QPushButton*>(QStringLiteral("2"))->click();
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_TRUE(dlg.GetPlugFile().isEmpty());
}

TEST(PublicFunc, PathFunctionsSplitAtEitherSeparator) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    };
    for (const Case& c : {Case{"C:\\Tools\\plug.dll", "C:\\Tools", "plug.dll"},
                          Case{"/usr/lib/plug.so", "/usr/lib", "plug.so"}, Case{"plug.so", "plug.so", "plug.so"},
                          Case{"mixed/dir\\x.api", "mixed/dir", "x.api"}, Case{"/a/b/", "/a/b", "b"},
                          Case{"C:\\dir\\", "C:\\dir", "dir"}, Case{"/", "", ""}, Case{"", "", ""}}) {
        EXPECT_EQ(CPublicFunc::ExtractFilePath(QString::fromLatin1(c.path)), QString::fromLatin1(c.folder)) << c.path;
        EXPECT_EQ(CPublicFunc::ExtractFileName(QString::fromLatin1(c.path)), QString::fromLatin1(c.name)) << c.path;
    }
    // GetPath follows the executable's folder, or the folder given to setExecutableDirForTesting.
    // The test sets that back to "" before it ends.
    EXPECT_EQ(CPublicFunc::GetPath(), QString::fromStdString(quenlor::parentPath(quenlor::executablePath())));
    quenlor::setExecutableDirForTesting("/opt/tz-ide");
    EXPECT_EQ(CPublicFunc::GetPath(), QStringLiteral("/opt/tz-ide"));
    quenlor::setExecutableDirForTesting("");
}

}  // namespace
