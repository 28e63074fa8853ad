/*
 * Tests the folder tree against a scratch directory built in SetUp: mixed-case names, a
 * dot-folder, a plain file and a folder with every permission removed. open() reveals a path
 * through EnsureVisible and reads back the current item, the same route a caller takes. The tests
 * cover the computer root with its single drive node, case-insensitive sorting, listing folders
 * one level ahead, refreshing on collapse and expand, and where EnsureVisible stops when a path
 * leaves the tree. TearDown gives the locked folder its permissions back before the temporary
 * directory goes away.
 */
#include "gui/my_tree_ctrl.h"

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QIcon>
#include <QStyle>
#include <QTest>

#include "gui/window_style.h"
#include "platform/paths.h"
#include "platform/temp_files.h"
#include "qt_app.h"
#include "without_file_override.h"

namespace {

using quenlor::joinPath;

// Returns the texts of an item's direct children in tree order, so comparisons check the order
// too.
QStringList childTexts(QTreeWidgetItem* item) {
    QStringList texts;
    for (int i = 0; i < item->childCount(); ++i) texts << item->child(i)->text(0);
    return texts;
}

// First direct child with exactly this text, or null; the comparison is case-sensitive, which
// tells "Data" from "data".
QTreeWidgetItem* childNamed(QTreeWidgetItem* item, const QString& text) {
    for (int i = 0; i < item->childCount(); ++i)
        if (item->child(i)->text(0) == text) return item->child(i);
    return nullptr;
}

class MyTreeCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        guitest::app();
        ASSERT_TRUE(tmp.valid());
        base = tmp.path();
        // "Data" and "data" as separate folders need a case-sensitive file system;
        // "Alpha/Beta/Gamma" gives three levels for the one-level-ahead and path-matching cases.
        for (const char* dir : {"Alpha/Beta/Gamma", "Data/inner", "data/x", ".hidden/sub", "locked/secret", "zeta"})
            ASSERT_TRUE(quenlor::makeDirectories(joinPath(base, dir)));
        // A plain file, which the tree must never list.
        FILE* f = std::fopen(joinPath(base, "notes.txt").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
        ::chmod(joinPath(base, "locked").c_str(), 0);
        // The precondition of the unreadable-folder cases.
        DIR* d = ::opendir(joinPath(base, "locked").c_str());
        const bool opened = d != nullptr;
        if (d) ::closedir(d);
        // A user who can still open the folder, such as root, would make the unreadable-folder
        // checks meaningless, so the test stops here.
        ASSERT_FALSE(opened);

        using namespace quenlor::gui;
        // The id passed to Create becomes the object name, which the first test checks.
        ASSERT_TRUE(tree.Create(kWsChild | kWsVisible, QRect(0, 0, 300, 400), &frame, 1234));
        frame.resize(300, 400);
        frame.show();
    }
    // Restores the mode so the locked folder's contents can be removed with the temporary
    // directory.
    void TearDown() override { ::chmod(joinPath(base, "locked").c_str(), 0755); }

    QString q(const std::string& s) const { return QString::fromStdString(s); }
    // EnsureVisible selects as far along the path as the tree goes, and that selection is the
    // current item.
    QTreeWidgetItem* open(const std::string& path) {
        tree.EnsureVisible(q(path));
        return tree.currentItem();
    }

    quenlor::ScopedTempDir tmp;
    guitest::ScopedNoFileOverride noOverride;
    std::string base;
    QWidget frame;
    // Declared after frame, so it is destroyed first and the frame never deletes it a second time.
    CMyTreeCtrl tree{&frame};
};

TEST_F(MyTreeCtrlTest, CreationShowsTheComputerWithTheRootDriveAndItsFolders) {
    EXPECT_EQ(tree.objectName(), QStringLiteral("1234"));
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    ASSERT_EQ(tree.topLevelItem(0), tree.m_hRoot);
    EXPECT_EQ(tree.m_hRoot->text(0), QStringLiteral("My Computer"));
    EXPECT_TRUE(tree.m_hRoot->isExpanded());
    // The root's path is empty, which is why a path that matches nothing later yields an empty
    // selected path.
    EXPECT_EQ(tree.GetFullPath(tree.m_hRoot), QString());

    // The three images are the style's computer, closed and open folder;
    // the drive's own icon follows them.
    ASSERT_NE(tree.m_pImages, nullptr);
    // Three standard images plus one appended for the drive.
    ASSERT_EQ(tree.m_pImages->size(), 4u);
    const QStyle::StandardPixmap standard[] = {QStyle::SP_ComputerIcon, QStyle::SP_DirClosedIcon,
                                               QStyle::SP_DirOpenIcon};
    for (int i = 0; i < 3; ++i) {
        const QImage expected = tree.style()->standardIcon(standard[i]).pixmap(16).toImage();
        EXPECT_FALSE(expected.isNull());
        // Icons cannot be compared by value, so 16-pixel renderings are compared instead.
        EXPECT_EQ((*tree.m_pImages)[size_t(i)].pixmap(16).toImage(), expected) << i;
    }
    int image = -1;
    int selected = -1;
    ASSERT_TRUE(tree.GetItemImage(tree.m_hRoot, image, selected));
    EXPECT_EQ(image, kTreeImageComputer);

    ASSERT_EQ(tree.m_hRoot->childCount(), 1);
    QTreeWidgetItem* drive = tree.m_hRoot->child(0);
    EXPECT_EQ(drive->text(0), QStringLiteral("/"));
    EXPECT_EQ(tree.GetFullPath(drive), QStringLiteral("/"));
    ASSERT_TRUE(tree.GetItemImage(drive, image, selected));
    // The drive uses the appended image, index 3, both normally and when selected.
    EXPECT_EQ(image, 3);
    EXPECT_EQ(selected, 3);
    // The drive's top-level folders are there before anyone expands it.
    ASSERT_GT(drive->childCount(), 0);
    EXPECT_FALSE(drive->isExpanded());
    // Each listed name must be a visible directory that really exists at the file-system root.
    for (const QString& name : childTexts(drive)) {
        EXPECT_FALSE(name.startsWith(QLatin1Char('.'))) << name.toStdString();
        struct stat st {};
        EXPECT_EQ(::stat(("/" + name).toStdString().c_str(), &st), 0) << name.toStdString();
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << name.toStdString();
    }
}

TEST_F(MyTreeCtrlTest, ExpandingListsTheCurrentFoldersOneLevelAhead) {
    QTreeWidgetItem* top = open(base);
    ASSERT_NE(top, nullptr);
    // Folder paths carry a trailing slash.
    EXPECT_EQ(tree.GetFullPath(top), q(base + "/"));
    EXPECT_TRUE(top->isExpanded());
    // Sorted without regard to case; no file, no dot-folder.
    EXPECT_EQ(childTexts(top), (QStringList{"Alpha", "Data", "data", "locked", "zeta"}));
    // Each folder is listed one level ahead, so it shows whether it opens;
    // the unreadable one simply has no children.
    EXPECT_EQ(childTexts(childNamed(top, "Alpha")), QStringList{"Beta"});
    // Gamma lies two levels below Alpha, so Beta's children have not been read yet.
    EXPECT_EQ(childTexts(childNamed(top, "Alpha")->child(0)), QStringList{});
    EXPECT_EQ(childTexts(childNamed(top, "data")), QStringList{"x"});
    // locked holds secret, but since it cannot be read, no child appears.
    EXPECT_EQ(childNamed(top, "locked")->childCount(), 0);
    int image = -1;
    int selected = -1;
    ASSERT_TRUE(tree.GetItemImage(childNamed(top, "zeta"), image, selected));
    EXPECT_EQ(image, kTreeImageFolder);
    EXPECT_EQ(selected, kTreeImageFolderOpen);

    // Collapsing and expanding again shows the folders as they are now,
    // never a doubled list.
    ASSERT_TRUE(quenlor::makeDirectories(joinPath(base, "beta/new")));
    // These changes happen while top stays expanded, so its list shows the old state until it is
    // reopened.
    ASSERT_EQ(::rmdir(joinPath(base, "zeta").c_str()), 0);
    // By the keys, as a user closes and opens the selected folder.
    QTest::keyClick(&tree, Qt::Key_Left);
    EXPECT_FALSE(top->isExpanded());
    QTest::keyClick(&tree, Qt::Key_Right);
    EXPECT_TRUE(top->isExpanded());
    // beta falls between Alpha and Data because the sort ignores case, and the removed zeta is
    // gone.
    EXPECT_EQ(childTexts(top), (QStringList{"Alpha", "beta", "Data", "data", "locked"}));
    EXPECT_EQ(childTexts(childNamed(top, "beta")), QStringList{"new"});
    // Collapsing and expanding from code must give the same list, with nothing doubled by the
    // earlier refresh.
    top->setExpanded(false);
    EXPECT_EQ(childTexts(top), (QStringList{"Alpha", "beta", "Data", "data", "locked"}));
    top->setExpanded(true);
    EXPECT_EQ(childTexts(top), (QStringList{"Alpha", "beta", "Data", "data", "locked"}));
    EXPECT_EQ(childTexts(childNamed(top, "Alpha")), QStringList{"Beta"});
}

TEST_F(MyTreeCtrlTest, EnsureVisibleOpensTheTreeAsFarAsThePathGoes) {
    struct Case {
        std::string path;
        std::string selected;  // full path of the selected item
    };
    // Each case pairs a path with the item expected to end up selected: the deepest folder the
    // walk reached, or the root when even the first part fails.
    const Case cases[] = {
        {base + "/data/x", base + "/data/x/"},  // exact match beside "Data"
        {base + "/Data/inner/", base + "/Data/inner/"},
        {base + "/ALPHA/beta/GAMMA", base + "/Alpha/Beta/Gamma/"},  // case differs from the disk
        {base + "/Alpha/missing/Beta", base + "/Alpha/"},           // leaves the tree
        {base + "/notes.txt", base + "/"},                          // a file is no folder
        {base + "/.hidden/sub", base + "/"},
        {base + "/locked/secret", base + "/locked/"},
        {"relative/Alpha", ""},  // nothing found: the root
    };
    // The cases run one after another on the same tree, so each must work from whatever the
    // previous one left expanded.
    for (const Case& c : cases) {
        QTreeWidgetItem* item = open(c.path);
        ASSERT_NE(item, nullptr) << c.path;
        EXPECT_EQ(tree.GetFullPath(item), q(c.selected)) << c.path;
        EXPECT_TRUE(item->isSelected()) << c.path;
        // Every ancestor of the selection must be expanded so the item can be seen.
        for (QTreeWidgetItem* up = item->parent(); up; up = up->parent())
            EXPECT_TRUE(up->isExpanded()) << c.path;
    }
    // The last case, a relative path, leaves the root as the current item.
    EXPECT_EQ(tree.currentItem(), tree.m_hRoot);
}

}  // namespace
