/*
 * Builds a folder browser over the file system. Create makes an icon list from the style, a root
 * item, one drive item for "/" and the drive's folders. Each item keeps its image indices under
 * two user roles, which GetItemImage reads back. GetFullPath joins the item texts from the drive
 * down, and ListFolders reads that directory to replace an item's children with its subfolders.
 * Expanding or collapsing an item lists its folders and also its children's folders, keeping one
 * level ahead; EnsureVisible walks a path prefix by prefix through those same children.
 */
#include "gui/my_tree_ctrl.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QStyle>

#include "gui/window_style.h"
#include "platform/paths.h"

namespace {

// Roles above Qt::UserRole keep the image indices beside the text without clashing with Qt's own
// roles.
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kSelectedImageRole = Qt::UserRole + 2;
constexpr int kImageSize = 16;

// GetFullPath stops at m_hRoot, so this text never becomes part of a path.
const QString kRootText = QStringLiteral("My Computer");

// True only when stat succeeds and reports a directory; stat follows symbolic links, so a link to
// a folder counts as a folder.
bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

CMyTreeCtrl::CMyTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
    setHeaderHidden(true);
    setColumnCount(1);
    setIconSize(QSize(kImageSize, kImageSize));
    // Both signals go to the same handler, so a folder's listing is refreshed on collapse as well
    // as on expand.
    connect(this, &QTreeWidget::itemExpanded, this, &CMyTreeCtrl::OnItemExpanded);
    connect(this, &QTreeWidget::itemCollapsed, this, &CMyTreeCtrl::OnItemExpanded);
}

CMyTreeCtrl::~CMyTreeCtrl() = default;

bool CMyTreeCtrl::Create(uint32_t windowStyle, const QRect& rect, QWidget* parent, unsigned id) {
    using namespace quenlor::gui;
    if (parent && parentWidget() != parent) setParent(parent);
    setObjectName(QString::number(id));
    setGeometry(rect);

    // The style's own computer and folder icons stand for the three images.
    m_pImages = std::make_unique<std::vector<QIcon>>();
    // The push order must match kTreeImageComputer, kTreeImageFolder and kTreeImageFolderOpen (0,
    // 1, 2).
    m_pImages->push_back(style()->standardIcon(QStyle::SP_ComputerIcon));
    m_pImages->push_back(style()->standardIcon(QStyle::SP_DirClosedIcon));
    m_pImages->push_back(style()->standardIcon(QStyle::SP_DirOpenIcon));

    // Drops the items of any earlier Create before m_hRoot is set again.
    clear();
    m_hRoot = InsertItem(kRootText, kTreeImageComputer, kTreeImageComputer, nullptr);
    // ListDrive puts the "/" item under the root, then ListDir lists the folders of that item.
    ListDrive(m_hRoot);
    ListDir(m_hRoot);
    m_hRoot->setExpanded(true);
    setVisible(windowStyle & kWsVisible);
    return true;
}

QTreeWidgetItem* CMyTreeCtrl::InsertItem(const QString& text, int image, int selectedImage,
                                         QTreeWidgetItem* parent) {
    auto* item = new QTreeWidgetItem(QStringList{text});
    // The indices are stored even when m_pImages is null, so GetItemImage still answers before
    // Create.
    item->setData(0, kImageRole, image);
    item->setData(0, kSelectedImageRole, selectedImage);
    if (m_pImages) {
        const auto icon = [this](int index) {
            // An index outside the list gives a null icon rather than reading past the vector.
            return index >= 0 && size_t(index) < m_pImages->size() ? (*m_pImages)[size_t(index)] : QIcon();
        };
        if (selectedImage == image) {
            item->setIcon(0, icon(image));
        } else {
            // The selected image shows while the item is selected.
            QIcon shown;
            // For example, a folder with images 1 and 2 shows the closed folder normally and the
            // open folder while selected.
            shown.addPixmap(icon(image).pixmap(kImageSize), QIcon::Normal);
            shown.addPixmap(icon(selectedImage).pixmap(kImageSize), QIcon::Selected);
            item->setIcon(0, shown);
        }
    }
    if (parent)
        parent->addChild(item);
    else
        addTopLevelItem(item);
    return item;
}

bool CMyTreeCtrl::GetItemImage(QTreeWidgetItem* item, int& image, int& selectedImage) const {
    // Items that carry no image role return false and leave both outputs unchanged.
    if (!item || !item->data(0, kImageRole).isValid()) return false;
    image = item->data(0, kImageRole).toInt();
    selectedImage = item->data(0, kSelectedImageRole).toInt();
    return true;
}

void CMyTreeCtrl::ListDrive(QTreeWidgetItem* parent) {
    // One file system, one root: the drive is "/".
    const QString drive = QStringLiteral("/");
    int image = kTreeImageComputer;
    if (m_pImages) {
        // The drive's icon goes after the three fixed images, so the first drive gets index 3;
        // without a list it falls back to the computer image.
        m_pImages->push_back(QFileIconProvider().icon(QFileInfo(drive)));
        image = int(m_pImages->size()) - 1;
    }
    InsertItem(drive, image, image, parent);
}

void CMyTreeCtrl::ListFolders(QTreeWidgetItem* item) {
    // Listed anew each time, so a folder listed twice is never doubled; the
    // listing comes sorted, so the children need no sort of their own.
    qDeleteAll(item->takeChildren());
    const std::string dir = QFile::encodeName(GetFullPath(item)).toStdString();
    // The root's path is empty, so listing the root reads nothing.
    if (dir.empty()) return;
    for (const std::string& name : quenlor::listDirectorySorted(dir, false)) {
        // Names starting with '.' are treated as hidden.
        if (name.front() == '.') continue;  // hidden
        if (!isFolder(quenlor::joinPath(dir, name))) continue;
        InsertItem(QFile::decodeName(QByteArray::fromStdString(name)), kTreeImageFolder, kTreeImageFolderOpen,
                   item);
    }
}

void CMyTreeCtrl::ListDir(QTreeWidgetItem* parent) {
    if (!parent) return;
    // Lists the grandchildren of `parent`, so each child shows whether it has folders before it is
    // opened.
    for (int i = 0; i < parent->childCount(); ++i) ListFolders(parent->child(i));
}

void CMyTreeCtrl::ListSubDir(QTreeWidgetItem* parent) { ListDir(parent); }

void CMyTreeCtrl::AddSubDir(QTreeWidgetItem* item) {
    if (item) ListFolders(item);
}

void CMyTreeCtrl::OnItemExpanded(QTreeWidgetItem* item) {
    // The root is skipped because Create already lists its only child, the drive.
    if (!item || item == m_hRoot) return;
    // The item's children are rebuilt first; each child's own folders are then listed so its
    // expand arrow is correct, and each child is left collapsed.
    AddSubDir(item);
    for (int i = 0; i < item->childCount(); ++i) {
        ListFolders(item->child(i));
        item->child(i)->setExpanded(false);
    }
}

// The drive text "/" already ends in '/', so it gets no second slash.
QString CMyTreeCtrl::GetFullPath(QTreeWidgetItem* item) const {
    QString path;
    for (; item && item != m_hRoot; item = item->parent()) {
        QString part = item->text(0);
        if (!part.endsWith(QLatin1Char('/'))) part += QLatin1Char('/');
        path.prepend(part);
    }
    return path;
}

QTreeWidgetItem* CMyTreeCtrl::FindChildByPath(QTreeWidgetItem* parent, const QString& path) const {
    // An exact match first, so "Data" beside "data" opens the one named.
    for (Qt::CaseSensitivity cs : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        for (int i = 0; i < parent->childCount(); ++i) {
            // Whole paths are compared, so `path` must end in '/' to match.
            if (GetFullPath(parent->child(i)).compare(path, cs) == 0) return parent->child(i);
        }
    }
    return nullptr;
}

void CMyTreeCtrl::EnsureVisible(const QString& path) {
    if (!m_hRoot) return;
    QString target = path;
    // The trailing slash makes the loop below visit the last part too.
    if (!target.endsWith(QLatin1Char('/'))) target += QLatin1Char('/');
    QTreeWidgetItem* current = m_hRoot;
    // "/home/user" becomes "/home/user/", with slashes at 0, 5 and 10, giving the prefixes "/",
    // "/home/" and "/home/user/".
    for (qsizetype slash = target.indexOf(QLatin1Char('/')); slash >= 0;
         slash = target.indexOf(QLatin1Char('/'), slash + 1)) {
        QTreeWidgetItem* child = FindChildByPath(current, target.left(slash + 1));
        if (!child) break;
        // Expanding a collapsed item emits itemExpanded, whose handler lists that child's folders
        // so the next prefix can be found.
        child->setExpanded(true);
        current = child;
    }
    // Selects the deepest folder found, or the root when not even the drive matched.
    setCurrentItem(current);
    scrollToItem(current);
}
