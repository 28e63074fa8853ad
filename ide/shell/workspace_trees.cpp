/*
 * Builds and drives the two workspace trees on QTreeWidget. Each item carries its path, symbol
 * line or folder number under kItemDataRole and its picture number under kItemImageRole, and the
 * free helpers here read and write those roles for both trees. Files go in through insertItem, and
 * each AddFile re-sorts the parent by case-blind text; symbol items keep the order the parser
 * returns. The source tree remembers which file and view got the last located-line mark, so it can
 * clear that mark before another file is marked or the tree is emptied. The project tree reports
 * its selection to the frame as a FilesTreeItem kind and sends its context menu and Delete key to
 * the frame's commands.
 */
#include "ide/shell/workspace_trees.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>

#include "ide/shell/editor_document_factory.h"
#include "ide/shell/ide_app.h"
#include "ide/shell/ide_doc.h"
#include "ide/shell/ide_commands.h"
#include "ide/shell/ide_view.h"
#include "ide/model/line_flags.h"
#include "ide/shell/main_frame.h"
#include "ide/model/source_symbols.h"
#include "platform/file_io.h"
#include "platform/paths.h"
#include "platform/qt/colorref.h"
#include "platform/qt/ui_services.h"
#include "platform/string_util.h"
#include "platform/text_encoding.h"

namespace quenlor::ide {

namespace {

constexpr unsigned kCmdAssemble = 32837;   // in the tree's menu only; nothing carries it out

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Children sort by their text, letter case aside, as the Windows tree sorted them.
class TreeItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Used by sortChildren; for example "main.c" sorts before "Util.asm" because case is ignored
    // and "m" comes before "u".
    bool operator<(const QTreeWidgetItem& other) const override {
        return compareIgnoreCase(text(0).toStdString(), other.text(0).toStdString()) < 0;
    }
};

// The two enums reuse numbers: 2 is a symbol in the source tree but a closed folder in the project
// tree. So the tree's class picks which table applies, and numbers in neither table get the file
// icon.
QIcon imageIcon(const QTreeWidget& tree, int image) {
    QStyle::StandardPixmap pixmap = QStyle::SP_FileIcon;
    if (qobject_cast<const CProjectTree*>(&tree)) {
        switch (image) {
        case kProjectClosedFolder: pixmap = QStyle::SP_DirClosedIcon; break;
        case kProjectOpenFolder: pixmap = QStyle::SP_DirOpenIcon; break;
        case kProjectInclude: pixmap = QStyle::SP_FileLinkIcon; break;
        default: break;
        }
    } else {
        switch (image) {
        case kSourceClosedFolder: pixmap = QStyle::SP_DirClosedIcon; break;
        case kSourceOpenFolder: pixmap = QStyle::SP_DirOpenIcon; break;
        case kSourceSymbol: pixmap = QStyle::SP_ArrowRight; break;
        default: break;
        }
    }
    return tree.style()->standardIcon(pixmap);
}

// The icon is set only when the item already sits in a tree, since the style comes from that tree;
// insertItem therefore adds the item before calling this.
void setImage(QTreeWidgetItem* item, int image) {
    item->setData(0, kItemImageRole, image);
    if (QTreeWidget* tree = item->treeWidget()) item->setIcon(0, imageIcon(*tree, image));
}

// A null parent makes a top-level item.
QTreeWidgetItem* insertItem(QTreeWidget& tree, QTreeWidgetItem* parent, const QString& text, int image) {
    auto* item = new TreeItem(QStringList{text});
    if (parent) parent->addChild(item);
    else tree.addTopLevelItem(item);
    setImage(item, image);
    return item;
}

// A null parent sorts the top level through the invisible root item.
void sortChildren(QTreeWidget& tree, QTreeWidgetItem* parent) {
    (parent ? parent : tree.invisibleRootItem())->sortChildren(0, Qt::AscendingOrder);
}

// True for a non-empty path or a non-zero number. The project root's 0 and an item with no data
// give false; the folders' 2 and 3 give true.
bool hasItemData(const QTreeWidgetItem* item) {
    const QVariant data = item->data(0, kItemDataRole);
    if (!data.isValid()) return false;
    return data.typeId() == QMetaType::QString ? !data.toString().isEmpty() : data.toInt() != 0;
}

// The background comes from the frame's colour value; the text is fixed to black.
void applyColors(QTreeWidget& tree, uint32_t background) {
    QPalette palette = tree.palette();
    palette.setColor(QPalette::Base, colorFromColorRef(background));
    palette.setColor(QPalette::Text, Qt::black);
    tree.setPalette(palette);
}

// A dynamic property on the tree that is true only while expandQuietly runs.
constexpr const char* kQuietExpand = "quietExpand";

// Expanding while the tree is filled leaves the selection alone.
void expandQuietly(QTreeWidgetItem* item) {
    // The item must already be in a tree. The itemExpanded handler from followExpansion runs
    // inside setExpanded and reads the flag, so the flag may only be cleared afterwards.
    QTreeWidget* tree = item->treeWidget();
    tree->setProperty(kQuietExpand, true);
    item->setExpanded(true);
    tree->setProperty(kQuietExpand, false);
}

// The user's expanding or collapsing selects the item; a closed folder shows
// open while expanded, and closed again after.
void followExpansion(QTreeWidget& tree, int closed, int open) {
    // Only a closed-folder picture is swapped, so an expanded file item keeps its own picture. The
    // quiet flag stops filling the tree from moving the current item.
    QObject::connect(&tree, &QTreeWidget::itemExpanded, &tree, [&tree, closed, open](QTreeWidgetItem* item) {
        if (!tree.property(kQuietExpand).toBool()) tree.setCurrentItem(item);
        if (ItemImage(item) == closed) setImage(item, open);
    });
    // Collapsing always makes the item current, whatever the quiet flag says.
    QObject::connect(&tree, &QTreeWidget::itemCollapsed, &tree, [&tree, closed, open](QTreeWidgetItem* item) {
        tree.setCurrentItem(item);
        if (ItemImage(item) == open) setImage(item, closed);
    });
}

void sayMissing(QWidget* parent, const std::string& path) {
    uiServices().messageBox(parent,
                            qs(path + " does not exist. Please make sure the file is in project correctly. "),
                            "File not exist", MB_OK | MB_ICONINFORMATION);
}

}  // namespace

// Gives -1 for a null item, so callers may pass selectedItem() unchecked.
int ItemImage(const QTreeWidgetItem* item) {
    return item ? item->data(0, kItemImageRole).toInt() : -1;
}

// Symbol items hold an int line and folders an int number, so both give an empty string here.
std::string ItemPath(const QTreeWidgetItem* item) {
    if (!item) return {};
    const QVariant data = item->data(0, kItemDataRole);
    return data.typeId() == QMetaType::QString ? data.toString().toStdString() : std::string();
}

// ---------------------------------------------------------------------------
// Source tree

CSourceTree::CSourceTree(CMainFrame& frame, QWidget* parent) : QTreeWidget(parent), frame_(frame) {
    setObjectName("200");
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setExpandsOnDoubleClick(true);
    ApplyColors();
    followExpansion(*this, kSourceClosedFolder, kSourceOpenFolder);
    root_ = insertItem(*this, nullptr, "Source Files", kSourceClosedFolder);
    // followExpansion is connected just before, so this gives the root its open-folder picture
    // without making it current.
    expandQuietly(root_);
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { OnDoubleClick(item); });
}

void CSourceTree::ApplyColors() { applyColors(*this, frame_.backgroundColor()); }

// With a parent given, the file-kind filter is skipped and the file goes under that parent.
// Symbols become children before the path is stored, and the parent is expanded and re-sorted on
// every call.
QTreeWidgetItem* CSourceTree::AddFile(const std::string& path, QTreeWidgetItem* parent, int image) {
    if (!parent) {
        if (!IsSourceTreeFile(path)) return nullptr;
        parent = root_;
    }
    QTreeWidgetItem* item = insertItem(*this, parent, qs(fileName(path)), image);
    ParseSymbols(item, kSourceSymbol, path);
    item->setData(0, kItemDataRole, qs(path));
    expandQuietly(parent);
    sortChildren(*this, parent);
    return item;
}

// An unreadable file gets no symbol children but is still expanded. Each symbol item stores its
// line as an int, which OnDoubleClick reads back, and IsCSymbolFile(path) tells the parser which
// kind of source it reads.
void CSourceTree::ParseSymbols(QTreeWidgetItem* file, int image, const std::string& path) {
    if (const auto bytes = readFile(path)) {
        for (const SourceSymbol& symbol : ParseSourceSymbols(decodeText(*bytes).utf8, IsCSymbolFile(path))) {
            QTreeWidgetItem* item = insertItem(*this, file, qs(symbol.text), image);
            item->setData(0, kItemDataRole, symbol.line);
        }
    }
    expandQuietly(file);
}

void CSourceTree::FillFromProject() {
    // A copy: opening a file from the tree may change the project's list.
    const std::vector<std::string> files = frame_.project().files();
    for (const std::string& path : files)
        if (IsSourceTreeFile(path)) AddFile(path, nullptr, kSourceFile);
}

// Looks only at the root's direct children and removes the first match; deleting a Qt item also
// detaches it from its parent. An unknown path does nothing, and the located mark is left as it
// is.
void CSourceTree::RemoveFile(const std::string& path) {
    for (int i = 0; i < root_->childCount(); ++i) {
        if (ItemPath(root_->child(i)) == path) {
            delete root_->child(i);
            return;
        }
    }
}

void CSourceTree::Clear() {
    // The mark is cleared first, since it may point into a file whose item goes now.
    ClearLocated();
    qDeleteAll(root_->takeChildren());
}

// Only children of the root are searched, so files added under another parent are not found.
QTreeWidgetItem* CSourceTree::FindFileItem(const std::string& path) const {
    for (int i = 0; i < root_->childCount(); ++i)
        if (ItemPath(root_->child(i)) == path) return root_->child(i);
    return nullptr;
}

// Null, symbol and folder items are left as they are, but the mark is still cleared.
void CSourceTree::RefreshFile(QTreeWidgetItem* item) {
    if (item && ItemImage(item) == kSourceFile) {
        qDeleteAll(item->takeChildren());
        ParseSymbols(item, kSourceSymbol, ItemPath(item));
    }
    ClearLocated();
}

// locatedView_ is a QPointer, so a view closed in the meantime reads as null and only the recorded
// state is reset.
void CSourceTree::ClearLocated() {
    if (located_.empty()) return;
    if (locatedView_) locatedView_->ClearLineFlagEverywhere(LINE_FLAG_LOCATED);
    located_.clear();
    locatedView_ = nullptr;
}

// A file item opens its document. A symbol item opens its parent file at the stored line with the
// located flag, then records that file and its view so ClearLocated can remove the mark later.
// Folder items do nothing here; setExpandsOnDoubleClick handles them.
void CSourceTree::OnDoubleClick(QTreeWidgetItem* item) {
    if (!item) return;
    const int image = ItemImage(item);
    if (image == kSourceFile) {
        const std::string path = ItemPath(item);
        if (!fileExists(path)) return sayMissing(this, path);
        frame_.openDocumentFile(path);
    } else if (image == kSourceSymbol && item->parent()) {
        const std::string path = ItemPath(item->parent());
        if (!fileExists(path)) return sayMissing(this, path);
        // Marking a different file first removes the old mark, so only one file carries it at a
        // time.
        if (path != located_) ClearLocated();
        const int line = item->data(0, kItemDataRole).toInt();
        if (!frame_.app().OpenFileAtLine(path, line, LINE_FLAG_LOCATED)) return;
        // The window just activated; the active window may be none while the
        // frame itself is not the active one.
        CIDEView* view = frame_.ActiveEditorView();
        if (!view || view->document().filePath() != path) {
            QMdiSubWindow* window = frame_.FindDocumentWindow(path);
            EditorDocumentWindow* editor = window ? editorWindowOf(window->widget()) : nullptr;
            view = editor ? &editor->view() : nullptr;
        }
        // If no view is found, nothing is recorded for the new mark.
        if (!view) return;
        located_ = path;
        locatedView_ = view;
    }
}

// A right-click only selects the item under the cursor; this tree shows no menu, and the base
// handler never sees the press.
void CSourceTree::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        if (QTreeWidgetItem* item = itemAt(event->position().toPoint())) setCurrentItem(item);
        event->accept();
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

// ---------------------------------------------------------------------------
// Project tree

CProjectTree::CProjectTree(CMainFrame& frame, QWidget* parent) : QTreeWidget(parent), frame_(frame) {
    setObjectName("200");
    setHeaderHidden(true);
    setRootIsDecorated(true);
    ApplyColors();
    followExpansion(*this, kProjectClosedFolder, kProjectOpenFolder);
    // The root text is a placeholder until UpdateRootText fills in the project's name and file
    // count.
    root_ = insertItem(*this, nullptr, "Project '': 0 Files(s)", kProjectClosedFolder);
    // The root and the folders carry numbers, not paths, so ItemPath gives an empty string for
    // them.
    root_->setData(0, kItemDataRole, 0);
    source_ = insertItem(*this, root_, "Source Files", kProjectClosedFolder);
    source_->setData(0, kItemDataRole, 2);
    include_ = insertItem(*this, root_, "Include Files", kProjectClosedFolder);
    include_->setData(0, kItemDataRole, 3);
    expandQuietly(root_);
    connect(this, &QTreeWidget::itemSelectionChanged, this, &CProjectTree::OnSelectionChanged);
    // Only file items open a document; a missing file brings up the message instead.
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        const int image = ItemImage(item);
        if (image != kProjectSource && image != kProjectInclude) return;
        const std::string path = ItemPath(item);
        if (!fileExists(path)) return sayMissing(this, path);
        frame_.openDocumentFile(path);
    });
}

void CProjectTree::ApplyColors() { applyColors(*this, frame_.backgroundColor()); }

// A path that ProjectTreeFolderOf puts in no folder becomes a top-level item beside the root, and
// the top level is then sorted. With a parent, the parent is expanded quietly so the new file
// shows.
QTreeWidgetItem* CProjectTree::AddFile(const std::string& path, QTreeWidgetItem* parent, int image) {
    if (!parent) {
        switch (ProjectTreeFolderOf(path)) {
        case ProjectTreeFolder::Source: parent = source_; break;
        case ProjectTreeFolder::Include: parent = include_; break;
        case ProjectTreeFolder::None: break;
        }
    }
    QTreeWidgetItem* item = insertItem(*this, parent, qs(fileName(path)), image);
    item->setData(0, kItemDataRole, qs(path));
    if (parent) expandQuietly(parent);
    sortChildren(*this, parent);
    return item;
}

// The image comes from ProjectTreeKindOf, while AddFile chooses the folder with
// ProjectTreeFolderOf; files of kind None are skipped.
void CProjectTree::FillFromProject() {
    const std::vector<std::string> files = frame_.project().files();
    for (const std::string& path : files) {
        switch (ProjectTreeKindOf(path)) {
        case ProjectTreeFolder::Include: AddFile(path, nullptr, kProjectInclude); break;
        case ProjectTreeFolder::Source: AddFile(path, nullptr, kProjectSource); break;
        case ProjectTreeFolder::None: break;
        }
    }
}

void CProjectTree::UpdateRootText() {
    const CProject& project = frame_.project();
    // For example, a project named demo with 3 files reads "Project 'demo': 3 Files(s)".
    root_->setText(0, QString("Project '%1': %2 Files(s)").arg(qs(project.projectName)).arg(project.fileCount()));
}

// The root and the folders never pass this check, because their images are folder images. The path
// leaves the project's list only if it is found, but the item is deleted either way. The frame is
// then told the selection kind again, since the selected item may be gone.
void CProjectTree::RemoveFileItem(QTreeWidgetItem* item) {
    const int image = ItemImage(item);
    if (!item || !hasItemData(item) || (image != kProjectSource && image != kProjectInclude)) return;
    CProject& project = frame_.project();
    if (const int index = project.FindFileIndex(ItemPath(item)); index != -1) project.RemoveFile(index);
    delete item;
    OnSelectionChanged();
}

void CProjectTree::Clear() {
    for (QTreeWidgetItem* folder : {source_, include_})
        while (folder->childCount() > 0) {
            // Always takes child(0), because each removal shifts the rest down.
            QTreeWidgetItem* child = folder->child(0);
            if (ItemImage(child) == kProjectSource || ItemImage(child) == kProjectInclude) RemoveFileItem(child);
            else delete child;
        }
}

QTreeWidgetItem* CProjectTree::selectedItem() const {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? nullptr : selected.front();
}

// The three fixed items are matched by identity first, since their folder pictures do not say
// which one they are. A null selection gives None through ItemImage's -1.
void CProjectTree::OnSelectionChanged() {
    QTreeWidgetItem* item = selectedItem();
    FilesTreeItem kind = FilesTreeItem::None;
    if (item == root_) kind = FilesTreeItem::Project;
    else if (item == source_) kind = FilesTreeItem::SourceFolder;
    else if (item == include_) kind = FilesTreeItem::IncludeFolder;
    else if (ItemImage(item) == kProjectSource) kind = FilesTreeItem::SourceFile;
    else if (ItemImage(item) == kProjectInclude) kind = FilesTreeItem::IncludeFile;
    frame_.SetFilesTreeSelection(kind);
}

// A right-click on blank space is swallowed without showing a menu.
void CProjectTree::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        event->accept();
        QTreeWidgetItem* item = itemAt(event->position().toPoint());
        if (!item) return;
        setCurrentItem(item);
        ShowContextMenu(event->globalPosition().toPoint());
        return;
    }
    QTreeWidget::mousePressEvent(event);
}

void CProjectTree::ShowContextMenu(const QPoint& globalPos) {
    // Deletes the previous popup if it is still open. The QPointer is already null once a closed
    // menu has deleted itself through WA_DeleteOnClose.
    delete menu_.data();
    // Refreshes the frame's action states first, because each entry copies its enabled state from
    // the matching frame action. An id with no frame action gives a disabled entry.
    frame_.UpdateCommandUI();
    auto* menu = new QMenu(this);
    menu->setObjectName("193");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    static const std::pair<const char*, unsigned> kEntries[] = {
        {"&Assemble", kCmdAssemble},      {"&Edit", kCmdEditFile},          {"&Add File", kCmdAddFiles},
        {"&Remove File", kCmdRemoveFile}, {"&Properties...", kCmdProperties}, {"Generate vxlib", kCmdGenerateLibrary},
    };
    for (const auto& [text, id] : kEntries) {
        QAction* entry = menu->addAction(text);
        entry->setObjectName(QString::number(id));
        entry->setData(id);
        const QAction* command = frame_.Action(id);
        entry->setEnabled(command && command->isEnabled());
        // Triggering sends the id to frame_.OnCommand, so the menu runs the same handlers as the
        // frame's commands.
        connect(entry, &QAction::triggered, this, [this, id = id] { frame_.OnCommand(id); });
    }
    menu_ = menu;
    // popup returns at once; the menu stays reachable through menu_ until it closes.
    menu->popup(globalPos);
}

void CProjectTree::keyPressEvent(QKeyEvent* event) {
    // Delete goes through the frame's RemoveSelectedFile. The key is consumed even when the
    // selection is empty or carries no data.
    if (event->key() == Qt::Key_Delete) {
        if (QTreeWidgetItem* item = selectedItem(); item && hasItemData(item)) frame_.RemoveSelectedFile();
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

}  // namespace quenlor::ide
