// One program's start-up as its main function runs it, up to its first window's
// first whole frame. Then the window's size, the moments main began, the
// application object was made, the painting of the frame began and the frame
// was done (monotonic clock, nanoseconds), the number of shared objects
// loaded, of widgets made, of widgets painted in the frame and of the
// process's threads go as "width height main app paint frame objects widgets
// painted threads\n" to the file descriptor that STARTUP_FRAME_FD names, and
// only when that descriptor is a pipe (started any other way, the number may
// name the display connection or nothing); the process then ends at once, so
// its tear-down is not measured.
//
// With STARTUP_DESCRIBE naming a file, the child first writes there what its
// window shows: every visible widget as the plain Qt class it is made of,
// with its place, captions, menus, tool bar, items and font.
//
// The anchor is a window of plain Qt code. Given a width and a height (and a
// text), it is the least a program's window shows: a label, a menu bar and a
// status bar. Given "--mirror <file>", it builds the window a description
// holds, with the same menus, tool bar, status bar, group boxes, captions and
// items, each widget where the program's was. Built with a program's
// libraries, the anchor loads all of them and does nothing else with them.
#include <dirent.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDockWidget>
#include <QEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextEdit>
#include <QTextStream>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#if defined(STARTUP_CHILD_PROGRAMMER)
#include "programmer/ui/programmer_dlg.h"
#include "programmer/ui/programmer_program.h"
#elif defined(STARTUP_CHILD_IDE)
#include "ide/shell/ide_app.h"
#endif

namespace {

// Counts the shared objects the dynamic loader reports, skipping any entry whose name is empty;
// the callback returns 0 so the walk goes through every entry.
int loadedObjects() {
    int count = 0;
    dl_iterate_phdr([](dl_phdr_info* info, size_t, void* data) {
        if (info->dlpi_name && *info->dlpi_name) ++*static_cast<int*>(data);
        return 0;
    }, &count);
    return count;
}

// Qt's raster engine hands large fills to a pool of threads, which it starts
// when a frame first needs them.
int runningThreads() {
    // Each thread of the process is one entry under /proc/self/task, so the count is the
    // directory's entries less "." and ".."; if the directory cannot be opened the count is 0.
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return 0;
    int count = 0;
    while (const dirent* entry = ::readdir(tasks))
        if (entry->d_name[0] != '.') ++count;
    ::closedir(tasks);
    return count;
}

// The bench takes its spawn moment from the same steady clock's epoch, so its time and these
// stamps subtract directly into the parts of a start.
long long nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ------------------------------------------------------------ description
// One line a widget, parent before child: depth, kind, x, y, width, height,
// flags, then percent-encoded fields (caption, font, style sheet, extra).
// Lines of kind "action", "menu", "separator", "item" and "tab" belong to the
// widget line above them at one depth less.

// The plain Qt classes a window is made of, the most particular first.
const char* const kKinds[] = {
    "QMenuBar", "QToolBar", "QStatusBar", "QDockWidget", "QGroupBox", "QPushButton", "QToolButton", "QCheckBox",
    "QRadioButton", "QLabel", "QComboBox", "QLineEdit", "QPlainTextEdit", "QTextEdit", "QProgressBar", "QTreeWidget",
    "QTableWidget", "QListWidget", "QTabWidget", "QTabBar", "QMdiArea", "QSplitter", "QScrollArea",
    "QAbstractScrollArea", "QStackedWidget", "QFrame", "QWidget",
};

// Returns the first name in kKinds that the widget inherits, so the list's order decides. For
// example, a QLabel also inherits QFrame and QWidget, but "QLabel" comes earlier and wins; a
// QTreeWidget is named before it could match QAbstractScrollArea.
const char* kindOf(const QWidget* w) {
    for (const char* kind : kKinds)
        if (w->inherits(kind)) return kind;
    return "QWidget";
}

// Percent-encoding leaves no spaces, so a field never splits the space-separated line, and an
// empty text becomes "-" so every line keeps its 11 fields; unfield reverses both.
QByteArray field(const QString& text) {
    const QByteArray encoded = text.toUtf8().toPercentEncoding();
    return encoded.isEmpty() ? QByteArray("-") : encoded;
}

// The bits above these carry a frame's style or a dock's features.
enum Flag { kDisabled = 1, kChecked = 2, kCheckable = 4, kIcon = 8, kReadOnly = 16, kEditable = 32 };
// The Flag bits fill the low 8 bits; a frame's style or a dock's features go above them. For
// example, QFrame::Box | QFrame::Plain (0x11) is stored as 0x1100.
constexpr int kStyleShift = 8;

// Writes a window as description lines through a stream it holds by reference, so the stream must
// outlive it; itemCount_ caps how many tree items one tree writes.
class Describer {
public:
    explicit Describer(QTextStream& out) : out_(out) {}

    // The window's own line comes first at depth 0, its size placed at the origin, since the
    // mirror reads only the size and the title from it.
    void window(QWidget* w) {
        const char* top = qobject_cast<QMainWindow*>(w) ? "QMainWindow" : qobject_cast<QDialog*>(w) ? "QDialog" : "QWidget";
        line(0, top, QRect(QPoint(), w->size()), 0, w->windowTitle(), w, QString());
        // For a main window only its menu bar, status bar, central widget, tool bars and docks are
        // written; a tool bar's or dock's area number goes in the extra field, where Mirror::build
        // reads it back.
        if (auto* main = qobject_cast<QMainWindow*>(w)) {
            // The roles of a main window's parts; its layout's own pieces are left out.
            for (QWidget* child : shownChildren(w)) {
                if (child == main->menuBar() || qobject_cast<QStatusBar*>(child) || child == main->centralWidget()) {
                    widget(child, 1, QString());
                } else if (auto* bar = qobject_cast<QToolBar*>(child)) {
                    widget(bar, 1, QString::number(int(main->toolBarArea(bar))));
                } else if (auto* dock = qobject_cast<QDockWidget*>(child)) {
                    widget(dock, 1, QString::number(int(main->dockWidgetArea(dock))));
                }
            }
            // Returning here keeps the generic loop below from writing a main window's children a
            // second time.
            return;
        }
        // A dialog or plain window gets each shown child at depth 1, in the order children()
        // gives.
        for (QWidget* child : shownChildren(w)) widget(child, 1, QString());
    }

private:
    // Only direct child widgets count: separate windows, hidden widgets, size grips and splitter
    // handles are left out. Status bars and splitters make their grips and handles themselves, so
    // the mirror gets them again without a line.
    static std::vector<QWidget*> shownChildren(const QWidget* w) {
        std::vector<QWidget*> out;
        for (QObject* o : w->children()) {
            auto* child = qobject_cast<QWidget*>(o);
            if (child && !child->isWindow() && child->isVisible() && !child->inherits("QSizeGrip") &&
                !child->inherits("QSplitterHandle"))
                out.push_back(child);
        }
        return out;
    }

    void line(int depth, const char* kind, QRect r, int flags, const QString& caption, const QWidget* w,
              const QString& extra) {
        QString font, style;
        // A font is written only where it differs from the application's, so the mirror sets a
        // font only where the program did; lines without a widget get an empty font and style.
        if (w && w->font() != QApplication::font()) font = w->font().toString();
        if (w) style = w->styleSheet();
        out_ << depth << ' ' << kind << ' ' << r.x() << ' ' << r.y() << ' ' << r.width() << ' ' << r.height() << ' '
             << flags << ' ' << field(caption) << ' ' << field(font) << ' ' << field(style) << ' ' << field(extra)
             << '\n';
    }
    // A line with no widget of its own (an action, item or tab) carries a zero-sized rectangle.
    void entry(int depth, const char* kind, const QString& caption, int flags = 0, const QString& extra = {}) {
        line(depth, kind, QRect(), flags, caption, nullptr, extra);
    }

    // Submenus recurse one depth deeper, matching how Mirror::addActions nests them on reading;
    // hidden actions are left out entirely, and only plain actions carry flags.
    void actions(const QList<QAction*>& list, int depth) {
        for (QAction* a : list) {
            if (!a->isVisible()) continue;
            if (a->isSeparator()) {
                entry(depth, "separator", {});
            } else if (a->menu()) {
                entry(depth, "menu", a->text());
                actions(a->menu()->actions(), depth + 1);
            } else {
                entry(depth, "action", a->text(),
                      (a->isEnabled() ? 0 : kDisabled) | (a->isCheckable() ? kCheckable : 0) |
                          (a->isChecked() ? kChecked : 0) | (a->icon().isNull() ? 0 : kIcon));
            }
        }
    }

    // The columns are joined with the 0x1F character inside one field, which Mirror::split takes
    // apart again, and an expanded item is marked kChecked. The count is shared by one whole tree,
    // so once it passes 2000 no further item and none of its children are written.
    void items(QTreeWidgetItem* item, int depth, int columns) {
        QStringList texts;
        for (int c = 0; c < columns; ++c) texts << item->text(c);
        if (++itemCount_ > 2000) return;
        entry(depth, "item", texts.join(QChar(0x1F)), item->isExpanded() ? kChecked : 0);
        for (int i = 0; i < item->childCount(); ++i) items(item->child(i), depth + 1, columns);
    }

    // Picks the caption, flags and extra field by kind, the first matching cast deciding; `inside`
    // lists the child widgets written after this line and its own entries, one depth deeper, so
    // that reading by depth nests them under it.
    void widget(QWidget* w, int depth, const QString& role) {
        const char* kind = kindOf(w);
        int flags = w->isEnabled() ? 0 : kDisabled;
        QString caption, extra = role;
        std::vector<QWidget*> inside;  // the widgets the mirror puts inside this one
        QWidget* titleBar = nullptr;   // a dock's own title bar
        // Labels and the scroll areas are frames too, so their frame style rides in the high bits
        // alongside whatever their own branch adds.
        if (auto* frame = qobject_cast<QFrame*>(w)) flags |= frame->frameStyle() << kStyleShift;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            caption = b->text();
            flags |= (b->isCheckable() ? kCheckable : 0) | (b->isChecked() ? kChecked : 0) | (b->icon().isNull() ? 0 : kIcon);
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            caption = l->text();
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            caption = g->title();
            flags |= (g->isCheckable() ? kCheckable : 0) | (g->isChecked() ? kChecked : 0);
            // A group box's shown children follow at one depth more, and make() builds them inside
            // the box.
            inside = shownChildren(w);
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            caption = c->currentText();
            flags |= c->isEditable() ? kEditable : 0;
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            caption = e->text();
            flags |= e->isReadOnly() ? kReadOnly : 0;
        } else if (auto* t = qobject_cast<QPlainTextEdit*>(w)) {
            caption = t->toPlainText();
            flags |= t->isReadOnly() ? kReadOnly : 0;
            // The wrap mode replaces the role in the extra field, where make() reads it back for a
            // QPlainTextEdit.
            extra = QString::number(int(t->lineWrapMode()));
        } else if (auto* t = qobject_cast<QTextEdit*>(w)) {
            caption = t->toPlainText();
            flags |= t->isReadOnly() ? kReadOnly : 0;
        } else if (auto* p = qobject_cast<QProgressBar*>(w)) {
            // Minimum, maximum, value and whether the text shows, in that order; make() applies
            // them only when all four are there.
            extra = QStringLiteral("%1 %2 %3 %4").arg(p->minimum()).arg(p->maximum()).arg(p->value()).arg(p->isTextVisible());
        } else if (auto* d = qobject_cast<QDockWidget*>(w)) {
            caption = d->windowTitle();
            // A dock is not a QFrame, so its features can use the same high bits as a frame's
            // style without a clash.
            flags |= int(d->features()) << kStyleShift;
            // A title bar the program shows is written after the dock's entries with the role
            // "title", which make() uses to set it as the dock's title bar.
            if (QWidget* title = d->titleBarWidget(); title && title->isVisible()) titleBar = title;
            // Only the dock's content widget is written, not the dock's other children.
            if (d->widget() && d->widget()->isVisible()) inside = {d->widget()};
        } else if (auto* a = qobject_cast<QScrollArea*>(w)) {
            if (a->widget() && a->widget()->isVisible()) inside = {a->widget()};
        } else if (auto* bar = qobject_cast<QStatusBar*>(w)) {
            // A status bar's size grip being on is stored as kCheckable.
            flags |= bar->isSizeGripEnabled() ? kCheckable : 0;
            inside = shownChildren(w);
        } else if (auto* bar = qobject_cast<QToolBar*>(w)) {
            // A tool bar's caption carries its icon size as "width height", which make() splits
            // back.
            caption = QStringLiteral("%1 %2").arg(bar->iconSize().width()).arg(bar->iconSize().height());
        } else if (qobject_cast<QTabWidget*>(w) || qobject_cast<QAbstractScrollArea*>(w) || qobject_cast<QTabBar*>(w) ||
                   qobject_cast<QMenuBar*>(w)) {
            // Their own parts are theirs to make; what they hold follows below.
        } else {
            // Any other kind writes its shown children: for example a QSplitter its panes without
            // handles, or a QStackedWidget only the page that is visible. A QMdiArea and the item
            // views are QAbstractScrollArea subclasses and take the empty branch above instead.
            inside = shownChildren(w);
        }
        // The geometry is in the parent's coordinates, which make() sets back with setGeometry.
        line(depth, kind, w->geometry(), flags, caption, w, extra);

        if (auto* bar = qobject_cast<QMenuBar*>(w)) actions(bar->actions(), depth + 1);
        if (auto* bar = qobject_cast<QToolBar*>(w)) {
            for (QAction* a : bar->actions()) {
                // Tool buttons and separators are written as actions; any other widget a tool bar
                // holds (a combo box, say) is written as a widget, so make() adds it with
                // addWidget.
                QWidget* held = bar->widgetForAction(a);
                if (held && !a->isSeparator() && !qobject_cast<QToolButton*>(held)) {
                    if (held->isVisible()) widget(held, depth + 1, QString());
                } else if (a->isVisible()) {
                    actions({a}, depth + 1);
                }
            }
        }
        // A combo box writes at most 2000 items.
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count() && i < 2000; ++i) entry(depth + 1, "item", c->itemText(i));
        if (auto* tree = qobject_cast<QTreeWidget*>(w)) {
            QStringList header;
            // The header goes first as a "tab" line with the column titles joined by 0x1F; a
            // hidden header is marked kDisabled. make() reads this line to set the columns before
            // the items are added.
            for (int c = 0; c < tree->columnCount(); ++c) header << tree->headerItem()->text(c);
            entry(depth + 1, "tab", header.join(QChar(0x1F)), tree->isHeaderHidden() ? kDisabled : 0);
            // The item cap starts again for each tree.
            itemCount_ = 0;
            for (int i = 0; i < tree->topLevelItemCount(); ++i) items(tree->topLevelItem(i), depth + 1, tree->columnCount());
        }
        if (auto* list = qobject_cast<QListWidget*>(w))
            for (int i = 0; i < list->count() && i < 2000; ++i) entry(depth + 1, "item", list->item(i)->text());
        if (auto* table = qobject_cast<QTableWidget*>(w)) {
            // The "tab" line holds the row and column counts; make() uses only the column count
            // and grows a row for each item line.
            entry(depth + 1, "tab", QStringLiteral("%1 %2").arg(table->rowCount()).arg(table->columnCount()));
            // At most 2000 rows are written, and a cell with no item is written as empty text.
            for (int r = 0; r < table->rowCount() && r < 2000; ++r) {
                QStringList row;
                for (int c = 0; c < table->columnCount(); ++c) row << (table->item(r, c) ? table->item(r, c)->text() : QString());
                entry(depth + 1, "item", row.join(QChar(0x1F)));
            }
        }
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                // Each page's children sit one depth under its "tab" line, and the current page is
                // marked kChecked, so make() can rebuild the pages and select the same one.
                entry(depth + 1, "tab", tabs->tabText(i), i == tabs->currentIndex() ? kChecked : 0);
                QWidget* page = tabs->widget(i);
                // Only the page in sight has been laid out; the others are made alike.
                for (QWidget* child : shownChildren(page)) widget(child, depth + 2, QString());
            }
        }
        if (auto* bar = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < bar->count(); ++i)
                entry(depth + 1, "tab", bar->tabText(i), i == bar->currentIndex() ? kChecked : 0);
        // The title bar is written after the widget's own entries and before its inner widgets.
        if (titleBar) widget(titleBar, depth + 1, QStringLiteral("title"));
        for (QWidget* child : inside) widget(child, depth + 1, QString());
    }

    QTextStream& out_;
    int itemCount_ = 0;
};

// Truncates the file and returns false when it cannot be opened or any write has failed once the
// stream is flushed.
bool describeWindow(QWidget* window, const char* path) {
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    QTextStream out(&file);
    Describer(out).window(window);
    out.flush();
    return file.error() == QFile::NoError;
}

// --------------------------------------------------------------- mirror
#if defined(STARTUP_CHILD_ANCHOR)

QString unfield(const QByteArray& text) {
    // Turns "-" back into an empty text and decodes the rest.
    return text == "-" ? QString() : QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

// One description line with the lines nested under it by depth.
struct Node {
    int depth = 0;
    QByteArray kind;
    QRect rect;
    int flags = 0;
    QString caption, font, style, extra;
    std::vector<Node> children;
};

// The description's lines as a tree under its window line.
bool readDescription(const char* path, Node& root) {
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) return false;
    // `open` holds the path from the root to the last node read. Its pointers stay valid because
    // every node on it is an ancestor of the new line, and the only vector that grows is the
    // parent's children, whose members still on the stack have already been popped.
    std::vector<Node*> open;
    bool first = true;
    while (!file.atEnd()) {
        const QList<QByteArray> f = file.readLine().trimmed().split(' ');
        // A line that does not split into exactly 11 fields is skipped.
        if (f.size() != 11) continue;
        Node n;
        n.depth = f[0].toInt();
        n.kind = f[1];
        n.rect = QRect(f[2].toInt(), f[3].toInt(), f[4].toInt(), f[5].toInt());
        n.flags = f[6].toInt();
        n.caption = unfield(f[7]);
        n.font = unfield(f[8]);
        n.style = unfield(f[9]);
        n.extra = unfield(f[10]);
        if (first) {
            root = std::move(n);
            open = {&root};
            first = false;
            continue;
        }
        while (!open.empty() && open.back()->depth >= n.depth) open.pop_back();
        // A line no deeper than the window line empties the stack and fails the whole read.
        if (open.empty()) return false;
        open.back()->children.push_back(std::move(n));
        open.push_back(&open.back()->children.back());
    }
    // An empty description, or one with no well-formed line, reads as a failure.
    return !first;
}

class Mirror {
public:
    // Builds a top-level window from the tree that the caller owns. In a main window each depth-1
    // part is placed by its kind, anything not a bar or dock becomes the central widget, and the
    // docks are sized once all of them are in.
    QWidget* build(const Node& root) {
        QWidget* window = nullptr;
        if (root.kind == "QMainWindow") {
            auto* main = new QMainWindow;
            window = main;
            window->resize(root.rect.size());
            // The docks at the sizes the program gave them, across and down.
            QList<QDockWidget*> across, down;
            QList<int> widths, heights;
            for (const Node& part : root.children) {
                if (part.kind == "QMenuBar") {
                    // The bars and docks are made without a parent and handed to the main window,
                    // which takes them over.
                    main->setMenuBar(static_cast<QMenuBar*>(make(part, nullptr)));
                } else if (part.kind == "QStatusBar") {
                    main->setStatusBar(static_cast<QStatusBar*>(make(part, nullptr)));
                } else if (part.kind == "QToolBar") {
                    main->addToolBar(Qt::ToolBarArea(part.extra.toInt()), static_cast<QToolBar*>(make(part, nullptr)));
                } else if (part.kind == "QDockWidget") {
                    const auto area = Qt::DockWidgetArea(part.extra.toInt());
                    auto* dock = static_cast<QDockWidget*>(make(part, nullptr));
                    main->addDockWidget(area, dock);
                    // Left and right docks are sized by width, across the window; top and bottom
                    // docks by height, down it.
                    if (area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea) {
                        across << dock;
                        widths << part.rect.width();
                    } else {
                        down << dock;
                        heights << part.rect.height();
                    }
                } else {
                    main->setCentralWidget(make(part, nullptr));
                }
            }
            main->resizeDocks(across, widths, Qt::Horizontal);
            main->resizeDocks(down, heights, Qt::Vertical);
        } else {
            window = root.kind == "QDialog" ? new QDialog : new QWidget;
            // A dialog's or plain window's children are made with the window as their parent.
            for (const Node& child : root.children) make(child, window);
        }
        window->setWindowTitle(root.caption);
        // The window is sized again at the end, after the docks and parts are placed.
        window->resize(root.rect.size());
        return window;
    }

private:
    // The description records only that an icon was present, so each one takes the next of these
    // standard icons in turn, wrapping after the twelfth.
    QIcon nextIcon() {
        static const QStyle::StandardPixmap kIcons[] = {
            QStyle::SP_FileIcon,       QStyle::SP_DirOpenIcon,     QStyle::SP_DialogSaveButton, QStyle::SP_ArrowRight,
            QStyle::SP_MediaPlay,      QStyle::SP_MediaStop,       QStyle::SP_BrowserReload,   QStyle::SP_DialogHelpButton,
            QStyle::SP_FileDialogNewFolder, QStyle::SP_TrashIcon,  QStyle::SP_ArrowDown,       QStyle::SP_ArrowUp,
        };
        return QApplication::style()->standardIcon(kIcons[icons_++ % std::size(kIcons)]);
    }

    // Rebuilds what Describer::actions wrote; the new actions and menus are parented to `to`, and
    // entries of any other kind are ignored.
    void addActions(QWidget* to, const std::vector<Node>& entries) {
        for (const Node& e : entries) {
            if (e.kind == "separator") {
                auto* separator = new QAction(to);
                separator->setSeparator(true);
                to->addAction(separator);
            } else if (e.kind == "menu") {
                auto* menu = new QMenu(e.caption, to);
                addActions(menu, e.children);
                to->addAction(menu->menuAction());
            } else if (e.kind == "action") {
                auto* a = new QAction(e.caption, to);
                a->setEnabled(!(e.flags & kDisabled));
                a->setCheckable(e.flags & kCheckable);
                a->setChecked(e.flags & kChecked);
                if (e.flags & kIcon) a->setIcon(nextIcon());
                to->addAction(a);
            }
        }
    }

    static QStringList split(const QString& joined) { return joined.split(QChar(0x1F)); }

    // Top-level items go into the tree, the rest under their parent item; the "tab" header line is
    // skipped because its kind is not "item".
    void addItems(QTreeWidget* tree, QTreeWidgetItem* parent, const std::vector<Node>& entries) {
        for (const Node& e : entries) {
            if (e.kind != "item") continue;
            auto* item = parent ? new QTreeWidgetItem(parent, split(e.caption)) : new QTreeWidgetItem(tree, split(e.caption));
            addItems(tree, item, e.children);
            item->setExpanded(e.flags & kChecked);
        }
    }

    // Builds one node and, unless its kind places its own children (actions, items, tabs, or
    // widgets a container takes), makes each child with the new widget as its parent.
    QWidget* make(const Node& n, QWidget* parent) {
        QWidget* w = nullptr;
        const QByteArray& k = n.kind;
        bool fillChildren = true;
        if (k == "QMenuBar") {
            auto* bar = new QMenuBar(parent);
            addActions(bar, n.children);
            fillChildren = false;
            w = bar;
        } else if (k == "QToolBar") {
            auto* bar = new QToolBar(parent);
            if (const QStringList size = n.caption.split(' '); size.size() == 2)
                bar->setIconSize(QSize(size[0].toInt(), size[1].toInt()));
            for (const Node& e : n.children) {
                // Action-like entries become actions and anything else a held widget, mirroring
                // Describer's tool bar loop.
                if (e.kind == "action" || e.kind == "separator" || e.kind == "menu") addActions(bar, {e});
                else bar->addWidget(make(e, nullptr));
            }
            fillChildren = false;
            w = bar;
        } else if (k == "QStatusBar") {
            auto* bar = new QStatusBar(parent);
            bar->setSizeGripEnabled(n.flags & kCheckable);
            // Its panes in order, each at least as large as the program's.
            for (const Node& child : n.children) {
                QWidget* pane = make(child, nullptr);
                // Each pane is made at least as large as the program's pane was.
                pane->setMinimumSize(child.rect.size());
                bar->addWidget(pane);
            }
            fillChildren = false;
            w = bar;
        } else if (k == "QDockWidget") {
            auto* dock = new QDockWidget(n.caption, parent);
            // The features come back out of the bits above kStyleShift.
            dock->setFeatures(QDockWidget::DockWidgetFeatures(n.flags >> kStyleShift));
            // A bar whose content gives no height keeps the program's.
            dock->setMinimumHeight(n.rect.height());
            for (const Node& child : n.children) {
                if (child.extra == "title") {
                    // Drawn by the program, it gives no size of its own.
                    QWidget* title = make(child, nullptr);
                    title->setMinimumSize(child.rect.size());
                    dock->setTitleBarWidget(title);
                }
                else dock->setWidget(make(child, nullptr));
            }
            fillChildren = false;
            w = dock;
        } else if (k == "QGroupBox") {
            auto* box = new QGroupBox(n.caption, parent);
            box->setCheckable(n.flags & kCheckable);
            box->setChecked(n.flags & kChecked);
            w = box;
        } else if (k == "QPushButton" || k == "QToolButton" || k == "QCheckBox" || k == "QRadioButton") {
            QAbstractButton* b = k == "QPushButton"   ? static_cast<QAbstractButton*>(new QPushButton(parent))
                                 : k == "QToolButton" ? static_cast<QAbstractButton*>(new QToolButton(parent))
                                 : k == "QCheckBox"   ? static_cast<QAbstractButton*>(new QCheckBox(parent))
                                                      : static_cast<QAbstractButton*>(new QRadioButton(parent));
            b->setText(n.caption);
            b->setCheckable(n.flags & kCheckable);
            b->setChecked(n.flags & kChecked);
            if (n.flags & kIcon) b->setIcon(nextIcon());
            w = b;
        } else if (k == "QLabel") {
            w = new QLabel(n.caption, parent);
        } else if (k == "QComboBox") {
            auto* combo = new QComboBox(parent);
            combo->setEditable(n.flags & kEditable);
            for (const Node& e : n.children) combo->addItem(e.caption);
            // The current text is set after the items are in, so that a combo box that is not
            // editable can select the matching item.
            combo->setCurrentText(n.caption);
            fillChildren = false;
            w = combo;
        } else if (k == "QLineEdit") {
            auto* edit = new QLineEdit(n.caption, parent);
            edit->setReadOnly(n.flags & kReadOnly);
            w = edit;
        } else if (k == "QPlainTextEdit") {
            auto* edit = new QPlainTextEdit(n.caption, parent);
            edit->setReadOnly(n.flags & kReadOnly);
            edit->setLineWrapMode(QPlainTextEdit::LineWrapMode(n.extra.toInt()));
            w = edit;
        } else if (k == "QTextEdit") {
            auto* edit = new QTextEdit(parent);
            edit->setPlainText(n.caption);
            edit->setReadOnly(n.flags & kReadOnly);
            w = edit;
        } else if (k == "QProgressBar") {
            auto* bar = new QProgressBar(parent);
            const QStringList v = n.extra.split(' ');
            if (v.size() == 4) {
                bar->setRange(v[0].toInt(), v[1].toInt());
                bar->setValue(v[2].toInt());
                bar->setTextVisible(v[3].toInt());
            }
            w = bar;
        } else if (k == "QTreeWidget") {
            auto* tree = new QTreeWidget(parent);
            for (const Node& e : n.children)
                if (e.kind == "tab") {
                    const QStringList header = split(e.caption);
                    // The column count and titles must be set before addItems, so every item gets
                    // its columns.
                    tree->setColumnCount(int(header.size()));
                    tree->setHeaderLabels(header);
                    tree->setHeaderHidden(e.flags & kDisabled);
                }
            addItems(tree, nullptr, n.children);
            fillChildren = false;
            w = tree;
        } else if (k == "QListWidget") {
            auto* list = new QListWidget(parent);
            for (const Node& e : n.children) list->addItem(e.caption);
            fillChildren = false;
            w = list;
        } else if (k == "QTableWidget") {
            auto* table = new QTableWidget(parent);
            int row = 0;
            for (const Node& e : n.children) {
                if (e.kind == "tab") {
                    const QStringList size = e.caption.split(' ');
                    if (size.size() == 2) table->setColumnCount(size[1].toInt());
                    continue;
                }
                // Each item line adds one row; cells beyond the column count are dropped, and with
                // no "tab" line the table has no columns and so no cells.
                table->setRowCount(row + 1);
                const QStringList cells = split(e.caption);
                for (int c = 0; c < cells.size() && c < table->columnCount(); ++c)
                    table->setItem(row, c, new QTableWidgetItem(cells[c]));
                ++row;
            }
            fillChildren = false;
            w = table;
        } else if (k == "QTabWidget") {
            auto* tabs = new QTabWidget(parent);
            for (const Node& e : n.children) {
                if (e.kind != "tab") continue;
                auto* page = new QWidget;
                // A page's children are made with the page as their parent.
                for (const Node& child : e.children) make(child, page);
                tabs->addTab(page, e.caption);
                if (e.flags & kChecked) tabs->setCurrentWidget(page);
            }
            fillChildren = false;
            w = tabs;
        } else if (k == "QTabBar") {
            auto* bar = new QTabBar(parent);
            for (const Node& e : n.children) {
                const int i = bar->addTab(e.caption);
                if (e.flags & kChecked) bar->setCurrentIndex(i);
            }
            fillChildren = false;
            w = bar;
        } else if (k == "QMdiArea") {
            w = new QMdiArea(parent);
        } else if (k == "QSplitter") {
            auto* splitter = new QSplitter(parent);
            for (const Node& child : n.children) splitter->addWidget(make(child, nullptr));
            fillChildren = false;
            w = splitter;
        } else if (k == "QScrollArea") {
            auto* area = new QScrollArea(parent);
            // A scroll area holds only its first child.
            if (!n.children.empty()) area->setWidget(make(n.children.front(), nullptr));
            fillChildren = false;
            w = area;
        } else if (k == "QAbstractScrollArea") {
            w = new QAbstractScrollArea(parent);
        } else if (k == "QStackedWidget") {
            w = new QStackedWidget(parent);
        } else if (k == "QFrame") {
            w = new QFrame(parent);
        } else {
            w = new QWidget(parent);
        }
        w->setGeometry(n.rect);
        w->setEnabled(!(n.flags & kDisabled));
        // Any QFrame, a label included, takes the style from the high bits; other widgets ignore
        // them.
        if (auto* frame = qobject_cast<QFrame*>(w)) frame->setFrameStyle(n.flags >> kStyleShift);
        if (!n.font.isEmpty()) {
            QFont font;
            // A font string that does not parse leaves the default font.
            if (font.fromString(n.font)) w->setFont(font);
        }
        if (!n.style.isEmpty()) w->setStyleSheet(n.style);
        if (fillChildren)
            for (const Node& child : n.children) make(child, w);
        return w;
    }

    size_t icons_ = 0;
};

#endif  // STARTUP_CHILD_ANCHOR

// The descriptor STARTUP_FRAME_FD names, when it is a pipe.
int framePipe() {
    // Returns -1 unless the variable is a plain decimal number from 0 to 1024 and that descriptor
    // is a FIFO, as the bench's pipe is; a descriptor the process got some other way is never
    // written to.
    const char* named = std::getenv("STARTUP_FRAME_FD");
    if (!named || !*named) return -1;
    char* end = nullptr;
    const long fd = std::strtol(named, &end, 10);
    if (*end || fd < 0 || fd > 1024) return -1;
    struct stat st {};
    if (::fstat(int(fd), &st) != 0 || !S_ISFIFO(st.st_mode)) return -1;
    return int(fd);
}

// The application object, which sees every event: the first frame is whole
// (every widget painted and the picture handed to the screen) once the
// outermost event during which a window began to paint has been handled.
// That event, from its start, is the frame's painting; what came before it
// since the application object was made is the building of the window.
class FirstFrame : public QApplication {
public:
    // Base classes are built first, so appAt_ is taken once QApplication's constructor has
    // returned, while mainAt comes from main before it began.
    FirstFrame(int& argc, char** argv, long long mainAt)
        : QApplication(argc, argv), mainAt_(mainAt), appAt_(nowNs()) {}

    // depth_ counts nested dispatches, so outermostAt_ is when the outermost event began. For
    // example, if an event starting at 100 ms has 30 widgets of a visible window receive Paint
    // inside it, paintAt_ is 100 ms, the count is 30, and the report follows once that event
    // returns.
    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_ == 0) outermostAt_ = nowNs();
        // The receiver is checked to be a widget before the cast, and only windows already visible
        // count.
        if (event->type() == QEvent::Paint && receiver->isWidgetType() &&
            static_cast<QWidget*>(receiver)->window()->isVisible()) {
            if (!painted_) paintAt_ = outermostAt_;
            // painted_ ends up as the window of the last widget painted, and that window's size is
            // what gets reported.
            painted_ = static_cast<QWidget*>(receiver)->window();
            ++paintedWidgets_;
        }
        ++depth_;
        const bool handled = QApplication::notify(receiver, event);
        // report never returns, so only the first finished frame is ever reported.
        if (--depth_ == 0 && painted_) report(painted_);
        return handled;
    }

private:
    void report(QWidget* window) const {
        char line[160];
        // The line is built before the description is written, so writing the file counts toward
        // neither the frame's moment nor its counts; the file is also complete before the bench
        // reads the line.
        const long long frameAt = nowNs();
        const int n = std::snprintf(line, sizeof line, "%d %d %lld %lld %lld %lld %d %d %d %d\n", window->width(),
                                    window->height(), mainAt_, appAt_, paintAt_, frameAt, loadedObjects(),
                                    int(QApplication::allWidgets().size()), paintedWidgets_, runningThreads());
        if (const char* path = std::getenv("STARTUP_DESCRIBE"); path && *path && !describeWindow(window, path)) {
            std::fprintf(stderr, "cannot write the window's description to %s\n", path);
            // _Exit skips destructors and exit handlers, so the process ends without its
            // tear-down; the exit code 2 is what the bench quotes when no frame line arrives.
            std::_Exit(2);
        }
        const int fd = framePipe();
        if (fd < 0) {
            std::fprintf(stderr, "first frame shown; STARTUP_FRAME_FD names no pipe to report it on\n");
            std::_Exit(2);
        }
        // A short or failed write also ends the process with 2.
        if (n <= 0 || ::write(fd, line, size_t(n)) != n) std::_Exit(2);
        std::_Exit(0);
    }

    long long mainAt_;
    long long appAt_;
    long long outermostAt_ = 0;
    long long paintAt_ = 0;
    QWidget* painted_ = nullptr;
    int paintedWidgets_ = 0;
    int depth_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // The moment main began is taken before the application object starts to be built; in every
    // build the process normally ends inside FirstFrame::report, not by returning from here.
    FirstFrame app(argc, argv, nowNs());
#if defined(STARTUP_CHILD_PROGRAMMER)
    quenlor::ProgrammerProgram programmer;
    return programmer.app.InitInstance();
#elif defined(STARTUP_CHILD_IDE)
    quenlor::ide::CIDEApp ide;
    return ide.Run({});
#else
    if (argc > 2 && std::strcmp(argv[1], "--mirror") == 0) {
        Node root;
        if (!readDescription(argv[2], root)) {
            std::fprintf(stderr, "cannot read a window's description from %s\n", argv[2]);
            return 2;
        }
        std::unique_ptr<QWidget> window(Mirror().build(root));
        window->show();
        return app.exec();
    }
    QMainWindow window;
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&Open..."));
    file->addAction(QStringLiteral("E&xit"));
    // The third argument, when given, becomes the label's and status bar's text.
    const QString text = argc > 3 ? QString::fromUtf8(argv[3]) : QStringLiteral("Ready");
    window.setCentralWidget(new QLabel(text));
    window.statusBar()->showMessage(text);
    // The window is resized only when a width and height are both given.
    if (argc > 2) window.resize(std::atoi(argv[1]), std::atoi(argv[2]));
    window.show();
    return app.exec();
#endif
}
