#pragma once
// The two trees of the workspace bar: "Files" lists the project's files under
// their folders and carries the file commands; "Source" lists the C,
// assembler and include files with their function heads and labels, so that a
// double-click jumps to one. The main frame fills and empties both.
#include <QMenu>
#include <QPointer>
#include <QTreeWidget>
#include <string>

namespace quenlor::ide {

class CMainFrame;
class CIDEView;

// Item data: the full path of a file item, the 1-based line of a symbol
// item, the folder number of the project tree's root and folders.
inline constexpr int kItemDataRole = Qt::UserRole;
inline constexpr int kItemImageRole = Qt::UserRole + 1;

// Images of the source tree.
enum SourceTreeImage { kSourceClosedFolder = 0, kSourceFile = 1, kSourceSymbol = 2, kSourceOpenFolder = 3 };
// Images of the project tree.
enum ProjectTreeImage { kProjectClosedFolder = 2, kProjectOpenFolder = 3, kProjectSource = 4, kProjectInclude = 5 };

int ItemImage(const QTreeWidgetItem* item);
// The path of a file item; empty for any other item.
std::string ItemPath(const QTreeWidgetItem* item);

class CSourceTree : public QTreeWidget {
    Q_OBJECT
public:
    CSourceTree(CMainFrame& frame, QWidget* parent = nullptr);

    QTreeWidgetItem* root() const { return root_; }
    // No parent: only C, assembler and include files, under the root. The
    // file's symbols are read at once.
    QTreeWidgetItem* AddFile(const std::string& path, QTreeWidgetItem* parent, int image);
    void FillFromProject();
    void RemoveFile(const std::string& path);
    void Clear();
    QTreeWidgetItem* FindFileItem(const std::string& path) const;
    // Reads the symbols of a file item again; always ends the located mark.
    void RefreshFile(QTreeWidgetItem* item);
    void ClearLocated();
    void ApplyColors();

    const std::string& locatedPath() const { return located_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void ParseSymbols(QTreeWidgetItem* file, int image, const std::string& path);
    void OnDoubleClick(QTreeWidgetItem* item);

    CMainFrame& frame_;
    QTreeWidgetItem* root_ = nullptr;
    std::string located_;
    QPointer<CIDEView> locatedView_;
};

class CProjectTree : public QTreeWidget {
    Q_OBJECT
public:
    CProjectTree(CMainFrame& frame, QWidget* parent = nullptr);

    QTreeWidgetItem* root() const { return root_; }
    QTreeWidgetItem* sourceFolder() const { return source_; }
    QTreeWidgetItem* includeFolder() const { return include_; }
    // The item the file commands act on; null when none is selected.
    QTreeWidgetItem* selectedItem() const;

    // No parent: the folder the file name chooses, else the top level.
    QTreeWidgetItem* AddFile(const std::string& path, QTreeWidgetItem* parent, int image);
    void FillFromProject();
    void UpdateRootText();
    // Takes a file item out of the tree and its path out of the project's list.
    void RemoveFileItem(QTreeWidgetItem* item);
    // Every file item of both folders through RemoveFileItem.
    void Clear();
    void ApplyColors();

    // The popup of the last right-click on an item (shown without waiting).
    QMenu* contextMenu() const { return menu_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowContextMenu(const QPoint& globalPos);
    void OnSelectionChanged();

    CMainFrame& frame_;
    QTreeWidgetItem* root_ = nullptr;
    QTreeWidgetItem* source_ = nullptr;
    QTreeWidgetItem* include_ = nullptr;
    QPointer<QMenu> menu_;
};

}  // namespace quenlor::ide
