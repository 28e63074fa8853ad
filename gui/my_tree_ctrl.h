#pragma once
// Folder browser tree: "My Computer" at the root, the file system's root as
// its one drive, and folders listed lazily, again at every expand or collapse,
// one level ahead so that each folder shows whether it can be opened.
#include <QString>
#include <QTreeWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "gui/gui_export.h"

class QIcon;

// Images of the tree's image list; each drive's own icon follows them.
enum : int {
    kTreeImageComputer = 0,
    kTreeImageFolder = 1,
    kTreeImageFolderOpen = 2,
};

class GUI_EXPORT CMyTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CMyTreeCtrl(QWidget* parent = nullptr);
    ~CMyTreeCtrl() override;

    // Child window with the given style bits; the control id becomes the
    // objectName. Builds the image list and the root, lists the drive with
    // its top-level folders and expands the root.
    virtual bool Create(uint32_t style, const QRect& rect, QWidget* parent, unsigned id);

    void ListDrive(QTreeWidgetItem* parent);
    // For every child of `parent`, its folders become its children.
    void ListDir(QTreeWidgetItem* parent);
    void ListSubDir(QTreeWidgetItem* parent);
    // The item's children are replaced by its folders as they are now.
    void AddSubDir(QTreeWidgetItem* item);

    // The texts from the drive down to `item`, each ending in '/'
    // ("/" then "home" gives "/home/"); empty for the root.
    QString GetFullPath(QTreeWidgetItem* item) const;
    // Opens the tree along `path` as far as its folders are found and
    // selects the last one found.
    void EnsureVisible(const QString& path);

    // Image and selected image of an item, as indices into m_pImages; false
    // when the item has none.
    bool GetItemImage(QTreeWidgetItem* item, int& image, int& selectedImage) const;

    QTreeWidgetItem* m_hRoot = nullptr;
    std::unique_ptr<std::vector<QIcon>> m_pImages;  // made by Create

private:
    QTreeWidgetItem* InsertItem(const QString& text, int image, int selectedImage, QTreeWidgetItem* parent);
    void ListFolders(QTreeWidgetItem* item);
    QTreeWidgetItem* FindChildByPath(QTreeWidgetItem* parent, const QString& path) const;
    void OnItemExpanded(QTreeWidgetItem* item);
};
