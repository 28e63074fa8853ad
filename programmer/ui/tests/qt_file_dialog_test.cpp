/*
 * Tests QtFileDialogRunner behind CFileDialogHelper, with the fake UI services taking the part of
 * the user. Each queued entry in fileAnswers answers one dialog, and nullopt stands for Cancel;
 * selectedFilters names the filter the user picked, and the fake records the filter string and the
 * start folder it was shown. The runner builds filters from the extension list, appends the
 * extension of the picked filter to a saved name, and keeps the last folder in the profile, so a
 * later runner over the same profile starts there.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <filesystem>

#include "platform/paths.h"
#include "platform/profile_store.h"
#include "platform/qt/fake_ui_services.h"
#include "platform/temp_files.h"
#include "programmer/ui/qt_file_dialog.h"

using namespace quenlor;

TEST(QtFileDialogRunner, SaveReportsTheChosenFilter) {
    ScopedFakeUiServices ui;
    QtFileDialogRunner runner;
    CFileDialogHelper helper;
    helper.SetRunner(&runner);

    // Saving with the hex filter picked appends .hex even though the typed name already ends in
    // .bin, giving /w/a.bin.hex.
    ui.fake.fileAnswers.push_back(QString("/w/a.bin"));
    ui.fake.selectedFilters.push_back("hex (*.hex)");
    EXPECT_EQ(helper.ShowFileDialog(false, {"qpf", "hex"}), "/w/a.bin.hex");
    // Each extension becomes "ext (*.ext)", and the filters are joined with ";;" in the given
    // order.
    EXPECT_EQ(ui.fake.lastFileFilter, "qpf (*.qpf);;hex (*.hex)");

    // No filter queued, so the first one, qpf, is assumed and /w/a becomes /w/a.qpf.
    ui.fake.fileAnswers.push_back(QString("/w/a"));  // no filter reported: the first one
    EXPECT_EQ(helper.ShowFileDialog(false, {"qpf", "hex"}), "/w/a.qpf");

    ui.fake.fileAnswers.push_back(QString("/w/a.hex"));
    EXPECT_EQ(helper.ShowFileDialog(true, {"hex", "bin"}), "/w/a.hex");
    // Opening puts a combined "Burn file" filter over all extensions in front of the single ones,
    // and the chosen name comes back unchanged.
    EXPECT_EQ(ui.fake.lastFileFilter, "Burn file (*.hex *.bin);;hex (*.hex);;bin (*.bin)");

    // A cancelled dialog yields an empty string whether it opens or saves.
    ui.fake.fileAnswers.push_back(std::nullopt);
    EXPECT_EQ(helper.ShowFileDialog(true, {"hex"}), "");
    ui.fake.fileAnswers.push_back(std::nullopt);
    EXPECT_EQ(helper.ShowFileDialog(false, {"hex"}), "");
}

// The dialogs start where the last one ended, across restarts; before that,
// and when that folder has gone, in the user's home, not the working directory.
TEST(QtFileDialogRunner, DialogsStartInTheFolderLastUsed) {
    ScopedTempDir tmp;
    ASSERT_TRUE(tmp.valid());
    const std::string work = joinPath(tmp.path(), "work");
    const std::string images = joinPath(work, "images");
    ASSERT_TRUE(std::filesystem::create_directories(images));
    const QString home = QDir::homePath();
    ScopedTempDir cwd;
    const QString previous = QDir::currentPath();
    // An empty temporary working directory makes a fall-back to it distinguishable from the home
    // folder expected below.
    QDir::setCurrent(QString::fromStdString(cwd.path()));

    ScopedFakeUiServices ui;
    {
        ProfileStore profile(kCompanyKey, "vx_dialog_test", joinPath(tmp.path(), "config"));
        QtFileDialogRunner runner(nullptr, &profile);
        CFileDialogHelper helper;
        helper.SetRunner(&runner);
        helper.SetDefaultFileName("CHIP");

        ui.fake.fileAnswers.push_back(QString::fromStdString(joinPath(images, "a.hex")));
        helper.ShowFileDialog(true, {"hex"});
        ui.fake.fileAnswers.push_back(std::nullopt);
        helper.ShowFileDialog(false, {"hex"});
        ui.fake.fileAnswers.push_back(QString::fromStdString(joinPath(work, "b.hex")));
        helper.ShowFileDialog(false, {"hex"});
        ASSERT_EQ(ui.fake.startFolders.size(), 3u);
        EXPECT_EQ(ui.fake.startFolders[0], home);
        // After a.hex was opened in images, the next dialog starts at images/CHIP, the default
        // name joined to that folder.
        EXPECT_EQ(ui.fake.startFolders[1], QString::fromStdString(joinPath(images, "CHIP")));
        // The cancelled save moved nothing, so this save starts at images/CHIP too; b.hex in work
        // is what the next session inherits.
        EXPECT_EQ(ui.fake.startFolders[2], QString::fromStdString(joinPath(images, "CHIP")));
    }
    ui.fake.startFolders.clear();
    {
        // A new store over the same config folder stands in for a restart; no default name is set
        // this time, so the start is the bare folder.
        ProfileStore profile(kCompanyKey, "vx_dialog_test", joinPath(tmp.path(), "config"));
        QtFileDialogRunner runner(nullptr, &profile);
        CFileDialogHelper helper;
        helper.SetRunner(&runner);
        helper.ShowFileDialog(true, {"hex"});  // a restart keeps the folder
        std::filesystem::remove_all(work);
        // work was removed just before, so this dialog falls back to the home folder.
        helper.ShowFileDialog(true, {"hex"});
        ASSERT_EQ(ui.fake.startFolders.size(), 2u);
        EXPECT_EQ(ui.fake.startFolders[0], QString::fromStdString(work));
        EXPECT_EQ(ui.fake.startFolders[1], home);
    }
    QDir::setCurrent(previous);
}
