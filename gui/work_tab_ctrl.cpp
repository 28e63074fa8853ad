/*
 * Implements a self-drawn tab container. Pages are child windows placed in one shared page area,
 * and all are hidden except the active one. AutoSize lays the tab rectangles along the strip and
 * moves every page to the page target. paintEvent draws the frame and the tabs from those
 * rectangles, and a left click on a tab calls SetActivePage. With the animate style, SetActivePage
 * starts a timer instead of showing the page, and timerEvent slides the page in from the left over
 * several ticks. The slide counters are static, so every container shares them.
 */
#include "gui/work_tab_ctrl.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include "gui/window_style.h"
#include "gui/work_control_bar.h"

namespace {

// Height of the tab strip in pixels. GetClientRect cuts it from the top or bottom of the widget,
// and AutoSize uses it as the height of each tab.
constexpr int kStripHeight = 23;
// Number of moving steps in a slide. It is also the resting value of s_slideCounter, which
// timerEvent reads as "no slide under way".
constexpr int kSlideSteps = 10;
// A slide takes 11 ticks (a start tick, 9 moving ticks and an end tick), so about 165 ms.
constexpr int kSlideIntervalMs = 15;

// A rectangle given by its edges, the right and bottom edges exclusive.
QRect edges(int left, int top, int right, int bottom) {
    // QRect's two-point constructor takes an inclusive bottom-right corner, hence the minus one.
    // For example, edges(2, 23, 100, 80) covers x 2..99 and y 23..79, giving a width of 98 and a
    // height of 57.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

}  // namespace

// Holding kSlideSteps means the next timer tick starts a fresh slide. timerEvent puts the counter
// back to this value whenever a slide ends or is abandoned.
int CWorkTabCtrl::s_slideCounter = kSlideSteps;
int CWorkTabCtrl::s_slideStep = 0;

// Tab labels are measured and drawn in this font. NaturalTabWidth and FitLabel both use its
// metrics, so a font set later through SetFont changes tab widths only at the next AutoSize.
CWorkTabCtrl::CWorkTabCtrl(QWidget* parent) : QWidget(parent), m_font(QStringLiteral("Arial")) {
    m_font.setPixelSize(12);
}

CWorkTabCtrl::~CWorkTabCtrl() {
    m_slideTimer.stop();
    // Owned pages (those built by the factory AddPage) are deleted here. A caller's page that is
    // still parented here is detached first, so QWidget's destruction of its children leaves it
    // alive. QPointer turns pages already destroyed elsewhere into null, and those are skipped.
    for (auto& item : m_listPages) {
        if (!item->pWnd) continue;
        if (item->bOwned)
            delete item->pWnd.data();
        else if (item->pWnd->parent() == this)
            item->pWnd->setParent(nullptr);  // the caller owns it and deletes it
    }
}

bool CWorkTabCtrl::Create(unsigned style, const QRect& rect, QWidget* parent, unsigned id) {
    // Only the low four bits are kept, and with none of them set the tabs go on top. For example,
    // a style holding only bits above the low four masks to 0 and so becomes kTabStyleTop.
    m_nStyle = style & 0xF;
    if (m_nStyle == 0) m_nStyle = kTabStyleTop;
    if (parent && parentWidget() != parent) setParent(parent);
    setObjectName(QString::number(id));
    setGeometry(rect);
    if (auto* bar = qobject_cast<CWorkControlBar*>(parent)) bar->AttachFocusChild(this);
    setVisible(style & quenlor::gui::kWsVisible);
    return true;
}

void CWorkTabCtrl::AddPage(QWidget* window, const QString& title, const QIcon& icon) {
    if (!window) return;
    if (window->parentWidget() != this) window->setParent(this);
    auto item = std::make_unique<TabPageItem>();
    item->pWnd = window;
    item->strTitle = title;
    item->hIcon = icon;
    // Every page gets the same target rectangle. AutoSize assigns it again on each resize.
    window->setGeometry(PageTarget());
    // A child window here starts out visible (made visible, or shown with its
    // parent): a page that is not the active one must not lie over it.
    window->hide();
    m_listPages.push_back(std::move(item));
    updateGeometry();   // the minimum size grows with the page
}

bool CWorkTabCtrl::AddPage(const std::function<QWidget*(QWidget* parent)>& create, const QString& title,
                           const QIcon& icon) {
    // This container is passed to the factory as the parent. An empty std::function is treated
    // like a factory that gives no window.
    QWidget* window = create ? create(this) : nullptr;
    if (!window) return false;
    AddPage(window, title, icon);
    // The page was appended last, so back() is this page. Marking it owned makes the destructor
    // delete it.
    m_listPages.back()->bOwned = true;
    return true;
}

void CWorkTabCtrl::DeletePage(QWidget* window) {
    for (size_t i = 0; i < m_listPages.size(); ++i) {
        if (m_listPages[i]->pWnd != window) continue;
        const int index = int(i);
        // Only the first item holding this window is removed. The window itself is not hidden,
        // deleted or reparented here; erasing the item only drops its QPointer.
        m_listPages.erase(m_listPages.begin() + index);
        // The index is reset to -1 so that SetActivePage(0) is not a no-op. If pages are left, the
        // first one becomes active; if none are left, GetPageItem(0) fails and the index stays -1.
        if (index == m_nActivePage) {
            m_nActivePage = -1;
            SetActivePage(0);
        } else if (index < m_nActivePage) {
            --m_nActivePage;  // the same page stays active
        }
        return;
    }
}

TabPageItem* CWorkTabCtrl::GetPageItem(int index) const {
    if (index < 0 || index >= int(m_listPages.size())) return nullptr;
    return m_listPages[size_t(index)].get();
}

void CWorkTabCtrl::SetActivePage(int index) {
    // Selecting the page that is already active does nothing, so a slide under way is not
    // restarted.
    if (index == m_nActivePage) return;
    // The old page is hidden before the new index is checked. An out-of-range index therefore
    // hides the current page but leaves m_nActivePage unchanged.
    if (TabPageItem* old = GetPageItem(m_nActivePage); old && old->pWnd) old->pWnd->hide();
    if (!GetPageItem(index)) return;
    m_nActivePage = index;
    // With the animate style the page is not shown here. timerEvent shows it at its first tick and
    // slides it into place.
    if (m_nStyle & kTabStyleAnimate)
        m_slideTimer.start(kSlideIntervalMs, this);
    else
        ShowActivePage();
}

void CWorkTabCtrl::ShowActivePage() {
    if (TabPageItem* item = GetPageItem(m_nActivePage); item && item->pWnd) item->pWnd->show();
}

void CWorkTabCtrl::GetClientRect(QRect& rect) const {
    const int w = width(), h = height();
    // The bottom bit wins when both bits are set. For a 200 × 150 container with tabs at the
    // bottom, this gives edges(2, 2, 198, 127): x 2..197 and y 2..126.
    if (m_nStyle & kTabStyleBottom)
        rect = edges(2, 2, w - 2, h - kStripHeight);
    else if (m_nStyle & kTabStyleTop)
        rect = edges(2, kStripHeight, w - 2, h - 2);
    else
        rect = this->rect();
}

QRect CWorkTabCtrl::PageTarget() const {
    QRect area;
    GetClientRect(area);
    // The page sits 2 pixels inside the framed area, so the lines DrawFrame draws on the area's
    // edges stay uncovered.
    return area.adjusted(2, 2, -2, -2);
}

int CWorkTabCtrl::NaturalTabWidth(const TabPageItem& item) const {
    // The fixed part is 9 pixels for a label without an icon and 27 with one. For example, a label
    // 60 pixels wide with an icon needs a 87-pixel tab.
    return QFontMetrics(m_font).horizontalAdvance(item.strTitle) + (item.hIcon.isNull() ? 9 : 27);
}

QSize CWorkTabCtrl::minimumSizeHint() const {
    int labels = 0;
    QSize page(0, 0);
    for (const auto& item : m_listPages) {
        labels += NaturalTabWidth(*item);
        if (item->pWnd) page = page.expandedTo(item->pWnd->minimumSizeHint()).expandedTo(item->pWnd->minimumSize());
    }
    // The strip runs 6 pixels in from either side; the page area lies 2 in
    // from the edges and the strip, and the page 2 inside it.
    const int width = std::max(labels + 12 + 1, page.width() + 8);
    // With tabs at the top or bottom, the height is the page plus 4 for the insets, plus 23 for
    // the strip and 2 for the far frame. For example, a 100-pixel page gives 129.
    const int height = page.height() + 4 + (m_nStyle & (kTabStyleTop | kTabStyleBottom) ? kStripHeight + 2 : 0);
    return {width, height};
}

void CWorkTabCtrl::AutoSize() {
    const int n = int(m_listPages.size());
    // With no pages, the old tab rectangles and page geometry are left untouched; this also keeps
    // the division by n below from being reached.
    if (n == 0) return;
    const int w = width(), h = height();
    int left, top, right, bottom;
    if (m_nStyle & kTabStyleBottom) {
        // The strip ends 6 pixels short of the right edge. It starts 6 pixels in at the bottom,
        // but only 2 pixels in at the top, and the top layout is also used when neither direction
        // bit is set.
        left = 6, right = w - 6, top = h - kStripHeight, bottom = h - 1;
    } else {
        left = 2, right = w - 6, top = 0, bottom = kStripHeight;
    }
    const bool mono = m_nStyle & kTabStyleMonoSpace;
    // The share each tab would get if all were equal. For example, a 300-pixel-wide container with
    // tabs on top has right - left = 292, so three pages get 97 each.
    const int even = (right - left) / n;
    std::vector<int> widths;
    int total = 0, narrowCount = 0, narrowSum = 0;
    for (const auto& item : m_listPages) {
        // In mono-space mode every tab takes the even share, so the total never exceeds the strip
        // and the simple layout below is always used.
        const int natural = mono ? even : NaturalTabWidth(*item);
        widths.push_back(natural);
        total += natural;
        if (natural < even) {
            ++narrowCount;
            narrowSum += natural;
        }
    }
    int x = left;
    // When the natural widths overflow the strip, narrow tabs keep their width and the wide tabs
    // split the rest evenly, less one pixel per narrow tab. For example, with 292 pixels and
    // naturals of 50, 150 and 200 (even share 97), there is one narrow tab, so wide = (294 - 50 -
    // 1 - 2) / 2 = 120.
    if (!mono && total > right - left) {
        // The wide tabs share what the narrow ones leave.
        const int wide = (right - narrowSum - narrowCount - left) / (n - narrowCount);
        for (int i = 0; i < n; ++i) {
            const int tw = widths[size_t(i)] < even ? widths[size_t(i)] : wide;
            m_listPages[size_t(i)]->rcTab = edges(x, top, x + tw, bottom);
            // Each tab is followed by a one-pixel gap.
            x += tw + 1;
        }
    } else {
        for (int i = 0; i < n; ++i) {
            const int tw = widths[size_t(i)];
            // The exclusive right edge is x + tw - 1 while x advances by tw, so the tab covers
            // x..x+tw-2 and one pixel stays free before its neighbour.
            m_listPages[size_t(i)]->rcTab = edges(x, top, x + tw - 1, bottom);
            x += tw;
        }
    }
    const QRect target = PageTarget();
    // Every page, shown or hidden, gets the same geometry, so switching pages needs no further
    // layout.
    for (const auto& item : m_listPages)
        if (item->pWnd) item->pWnd->setGeometry(target);
}

void CWorkTabCtrl::UpdateWindow() {
    AutoSize();
    // With no active page yet, page 0 becomes active. Otherwise the index is unchanged and
    // SetActivePage returns at once.
    SetActivePage(m_nActivePage < 0 ? 0 : m_nActivePage);
    update();
}

void CWorkTabCtrl::UpdateAllWindow() {
    // Each page is activated in turn and laid out, then the page that was active at the start
    // becomes active again. With the animate style, each of these switches restarts the slide
    // timer.
    if (m_nActivePage < 0) SetActivePage(0);
    const int previous = m_nActivePage;
    for (int i = 0; i < int(m_listPages.size()); ++i) {
        SetActivePage(i);
        UpdateWindow();
    }
    SetActivePage(previous);
}

void CWorkTabCtrl::SetStyleAnimate(bool animate) {
    // The flag is read only by SetActivePage. A slide already running finishes, because timerEvent
    // does not check the style.
    m_nStyle = animate ? (m_nStyle | kTabStyleAnimate) : (m_nStyle & ~kTabStyleAnimate);
}

void CWorkTabCtrl::SetStyleDirection(int direction) {
    // Only 2 puts the tabs at the bottom, and any other value puts them on top. The two bits are
    // set and cleared together so the bottom-wins rule does not keep the old side.
    if (direction == 2)
        m_nStyle = (m_nStyle | kTabStyleBottom) & ~kTabStyleTop;
    else
        m_nStyle = (m_nStyle | kTabStyleTop) & ~kTabStyleBottom;
    // The strip and the page area move, so the tabs and pages are laid out again at once.
    UpdateWindow();
}

void CWorkTabCtrl::SetStyleMonoSpace(bool monoSpace) {
    m_nStyle = monoSpace ? (m_nStyle | kTabStyleMonoSpace) : (m_nStyle & ~kTabStyleMonoSpace);
    UpdateWindow();
}

void CWorkTabCtrl::DrawFrame(QPainter& p) {
    QRect area;
    GetClientRect(area);
    // The frame looks raised: white on the top and left edges, black on the bottom and right.
    p.setPen(Qt::white);
    p.drawLine(area.topLeft(), area.topRight());
    p.drawLine(area.topLeft(), area.bottomLeft());
    p.setPen(Qt::black);
    p.drawLine(area.bottomLeft(), area.bottomRight());
    p.drawLine(area.topRight(), area.bottomRight());
}

QString CWorkTabCtrl::FitLabel(const QString& text, int width) const {
    const QFontMetrics fm(m_font);
    QString shown = text;
    int cuts = 0;
    // Each cut drops two characters. After ten cuts the text is kept even if it is still too wide.
    while (cuts < 10 && !shown.isEmpty() && fm.horizontalAdvance(shown) > width) {
        shown.chop(2);
        ++cuts;
    }
    // Two more characters are dropped to make room for the "...". For example, a label that needed
    // three cuts loses 6 + 2 = 8 characters before "..." is appended.
    if (cuts > 0) {
        shown.chop(2);
        shown += QStringLiteral("...");
    }
    return shown;
}

void CWorkTabCtrl::DrawTab(QPainter& p, const TabPageItem& item, bool active) {
    const QPalette& pal = palette();
    const QColor shadow = pal.color(QPalette::Dark);
    QRect r = item.rcTab;
    if (m_nStyle & kTabStyleBottom) {
        // The active tab reaches up into the page frame.
        if (active)
            r.setTop(r.top() - 2);
        else
            r.setBottom(r.bottom() - 1);
        p.fillRect(r, pal.color(QPalette::Button));
        p.setPen(Qt::white);
        p.drawLine(r.left(), r.top() + (active ? 1 : 0), r.left(), r.bottom() - 1);
        p.setPen(shadow);
        p.drawLine(r.left() + 1, r.bottom() - 1, r.right() - 1, r.bottom() - 1);
        p.drawLine(r.right() - 1, r.top() + (active ? 1 : 0), r.right() - 1, r.bottom() - 1);
        p.setPen(Qt::black);
        p.drawLine(r.left() + 1, r.bottom(), r.right() - 1, r.bottom());
        p.drawLine(r.right(), r.top() + (active ? 1 : 0), r.right(), r.bottom() - 1);
    } else {
        // On a top strip, the active tab reaches one row down over the frame line. Inactive tabs
        // start 2 rows lower, so the active tab stands above them.
        if (active)
            r.setBottom(r.bottom() + 1);
        else
            r.setTop(r.top() + 2);
        p.fillRect(r, pal.color(QPalette::Button));
        p.setPen(Qt::white);
        p.drawLine(r.left(), r.top() + 1, r.left(), r.bottom());
        p.drawLine(r.left() + 1, r.top(), r.right() - 1, r.top());
        p.setPen(shadow);
        p.drawLine(r.right() - 1, r.top() + 1, r.right() - 1, r.bottom());
        p.setPen(Qt::black);
        p.drawLine(r.right(), r.top() + 1, r.right(), r.bottom());
    }

    // The label starts 5 pixels in and must end 2 pixels short of the tab's right edge. The
    // 16-pixel icon is drawn only when more than 16 pixels remain, and it then pushes the text 18
    // pixels right.
    int x = item.rcTab.left() + 5;
    const int right = item.rcTab.right() + 1 - 2;
    if (right - x > 16 && !item.hIcon.isNull()) {
        item.hIcon.paint(&p, QRect(x, item.rcTab.top() + 3, 16, 16));
        x += 18;
    }
    // The width is clamped at zero, so a very narrow tab gets an empty text rectangle and FitLabel
    // cuts as far as it is allowed to.
    const QRect textRect(x, item.rcTab.top() + 5, std::max(0, right - x), item.rcTab.height() - 5);
    p.setPen(pal.color(QPalette::ButtonText));
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, FitLabel(item.strTitle, textRect.width()));
}

void CWorkTabCtrl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // m_bEraseBackground is false while a slide runs, so the background is not repainted under the
    // moving page.
    if (m_bEraseBackground) p.fillRect(rect(), palette().color(QPalette::Button));
    p.setFont(m_font);
    DrawFrame(p);
    // Inactive tabs are drawn first and the active one last, so its enlarged rectangle lies over
    // its neighbours.
    for (int i = 0; i < int(m_listPages.size()); ++i)
        if (i != m_nActivePage) DrawTab(p, *m_listPages[size_t(i)], false);
    if (TabPageItem* active = GetPageItem(m_nActivePage)) DrawTab(p, *active, true);
}

void CWorkTabCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint pos = event->position().toPoint();
        // The first tab whose rectangle holds the point wins. Clicks in the gaps between tabs or
        // in the page area change nothing, and QWidget receives the event either way.
        for (int i = 0; i < int(m_listPages.size()); ++i) {
            if (m_listPages[size_t(i)]->rcTab.contains(pos)) {
                SetActivePage(i);
                update();
                break;
            }
        }
    }
    QWidget::mousePressEvent(event);
}

bool CWorkTabCtrl::event(QEvent* event) {
    // A page's minimum changed, or the container comes into view: the bar
    // takes the container's minimum anew.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show) updateGeometry();
    return QWidget::event(event);
}

void CWorkTabCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // After a resize the strip and page area move, so the whole background is repainted.
    m_bEraseBackground = true;
    AutoSize();
    update();
}

void CWorkTabCtrl::timerEvent(QTimerEvent* event) {
    // Only the slide timer drives the steps below; any other timer goes to QWidget.
    if (event->timerId() != m_slideTimer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    TabPageItem* item = GetPageItem(m_nActivePage);
    const QRect target = PageTarget();
    // If the active page is gone, the slide ends at once and the shared counter is reset, so the
    // next slide starts from its first step.
    if (!item || !item->pWnd) {
        m_slideTimer.stop();
        s_slideCounter = kSlideSteps;
        m_bEraseBackground = true;
        return;
    }
    const int w = target.width();
    // On the first tick the step is a tenth of the page width. The page is shown one pixel
    // narrower than the target, with its left edge at 11 - w. For example, w = 200 gives a step of
    // 20 and x = -189.
    if (s_slideCounter == kSlideSteps) {
        s_slideStep = w / kSlideSteps;
        s_slideCounter = kSlideSteps - 1;
        m_bEraseBackground = false;
        item->pWnd->show();
        item->pWnd->setGeometry(11 - w, target.top(), w - 1, target.height());
    } else if (s_slideCounter > 0) {
        // On the middle ticks x = 1 - counter × step. With a step of 20, the page moves from -179
        // at counter 9 to -19 at counter 1.
        item->pWnd->setGeometry(1 - s_slideCounter * s_slideStep, target.top(), w - 1, target.height());
        --s_slideCounter;
    } else {
        // On the final tick the counter returns to rest, erasing resumes and the page takes its
        // exact target geometry.
        s_slideCounter = kSlideSteps;
        m_slideTimer.stop();
        m_bEraseBackground = true;
        item->pWnd->setGeometry(target);
    }
}
