/*
 * Builds a dock bar on QDockWidget whose title bar is a Caption widget: Caption forwards painting
 * to NcPaintGripper and keeps only presses on the close button, leaving other presses to the dock
 * widget. The dock site lives in m_nDockBarId. UpdateDockSite refreshes it on topLevelChanged, on
 * dockLocationChanged and on every resize. IsHorzDocked and IsVertDocked read it, and from it
 * follow the caption's orientation, the close button's place, and which of the three sizes
 * sizeHint returns and resizeEvent records. LoadState and SaveState keep those sizes per bar in
 * the profile, and SaveBarState and LoadBarState keep the frame's whole layout as one binary
 * value.
 */
#include "gui/work_control_bar.h"

#include <QCloseEvent>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFrame>
#include <algorithm>
#include <limits>

#include "platform/profile_store.h"

namespace {

// Both sides of the caption band's size hint, so the band fits whether it runs across the top or
// down the side.
constexpr int kBandThickness = 16;
constexpr int kCloseSize = 12;
// The visible bit of Create's style; the default 0x50000000 includes it, so a bar stays shown
// unless the caller clears it.
constexpr uint32_t kWsVisible = 0x10000000;

// Takes the larger value in each dimension: (10, 40) against (24, 24) gives (24, 40).
QSize atLeast(QSize value, QSize minimum) {
    return {std::max(value.width(), minimum.width()), std::max(value.height(), minimum.height())};
}

// Profile "Main" and bar "Output" give "Main-Output"; a null profile name gives "-Output".
std::string sectionName(const char* profileName, const QString& barName) {
    // Section names stop at 255 characters.
    QString section = QStringLiteral("%1-%2").arg(QString::fromUtf8(profileName ? profileName : ""), barName);
    return section.left(255).toStdString();
}

// A 3-D rectangle: `topLeft` along the top and left, `bottomRight` along the
// bottom and right.
void draw3dRect(QPainter& p, const QRect& r, const QColor& topLeft, const QColor& bottomRight) {
    // The top row is one pixel short of the width and the left column one short of the height, so
    // the bottom and right lines, drawn after them, take the corners.
    p.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), topLeft);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), topLeft);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
}

// The main window a bar belongs to, also while it floats with others in a
// group window.
QMainWindow* owningFrame(const QWidget* bar) {
    // Null when no ancestor is a QMainWindow, as for a bar that has no parent yet.
    QWidget* owner = bar->parentWidget();
    while (owner && !qobject_cast<QMainWindow*>(owner)) owner = owner->parentWidget();
    return qobject_cast<QMainWindow*>(owner);
}

// The frame's bars in creation order, none of a main window nested inside it.
QList<CWorkControlBar*> barsOf(QMainWindow* frame) {
    QList<CWorkControlBar*> bars;
    if (!frame) return bars;
    // findChildren also finds bars of main windows nested in the frame; the owningFrame test drops
    // them.
    for (CWorkControlBar* bar : frame->findChildren<CWorkControlBar*>())
        if (owningFrame(bar) == frame) bars.push_back(bar);
    return bars;
}

}  // namespace

// The caption band: drawn by the bar's NcPaintGripper. Presses on the close
// button are taken here; every other press goes on to the dock widget, which
// drags the bar or, on a double click, toggles it between docked and floating.
class CWorkControlBar::Caption : public QWidget {
public:
    // Mouse tracking lets mouseMoveEvent update the hover state while no button is held.
    explicit Caption(CWorkControlBar* bar) : QWidget(bar), bar_(bar) { setMouseTracking(true); }

    QSize sizeHint() const override { return {kBandThickness, kBandThickness}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        bar_->NcPaintGripper(p, rect());
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Accepting keeps the press from the dock widget, so pressing the close button starts no
        // drag.
        if (e->button() == Qt::LeftButton && overClose(e)) {
            bar_->m_bClosePushed = true;
            update();
            e->accept();
            return;
        }
        e->ignore();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const bool over = overClose(e);
        // The button shows as hovered only while no button is held.
        const bool hover = over && !(e->buttons() & Qt::LeftButton);
        const bool pushed = bar_->m_bClosePushed;
        if (hover != bar_->m_bCloseHover) {
            bar_->m_bCloseHover = hover;
            update();
        }
        // While the close press lasts, moves are swallowed so the dock widget does not drag the
        // bar.
        if (pushed)
            e->accept();
        else
            e->ignore();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A release after a press elsewhere belongs to the dock widget.
        if (!bar_->m_bClosePushed) {
            e->ignore();
            return;
        }
        bar_->m_bClosePushed = false;
        update();
        e->accept();
        // The flag is cleared on any release, but the bar hides only when the release also lands
        // on the button, so moving off first cancels the close.
        if (e->button() == Qt::LeftButton && overClose(e)) bar_->hide();
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        // Swallowed so that a double click on the close button does not toggle floating.
        if (overClose(e))
            e->accept();
        else
            e->ignore();
    }
    // Without this, the button would stay drawn raised after the pointer left the caption.
    void leaveEvent(QEvent*) override {
        if (bar_->m_bCloseHover) {
            bar_->m_bCloseHover = false;
            update();
        }
    }

private:
    // The event position is local to the caption, the same coordinates CloseButtonRect uses.
    bool overClose(QMouseEvent* e) const { return bar_->CloseButtonRect().contains(e->position().toPoint()); }

    CWorkControlBar* bar_;
};

CWorkControlBar::CWorkControlBar(QWidget* parent) : QDockWidget(parent) {
    // Leaving out DockWidgetClosable offers no standard close; the caption's button hides the bar
    // instead.
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    m_pCaption = new Caption(this);
    setTitleBarWidget(m_pCaption);
    setMinimumSize(m_sizeMinHorz);
    connect(this, &QDockWidget::topLevelChanged, this, [this] {
        UpdateDockSite();
        // The docked minimum is the larger of both docked minimums in each dimension: (24, 24) and
        // (30, 20) give (30, 24).
        setMinimumSize(isFloating() ? m_sizeMinFloat : m_sizeMinHorz.expandedTo(m_sizeMinVert));
    });
    connect(this, &QDockWidget::dockLocationChanged, this, [this] { UpdateDockSite(); });
}

CWorkControlBar::~CWorkControlBar() = default;

bool CWorkControlBar::Create(const char* title, QMainWindow* parent, QSize size, unsigned id, uint32_t style,
                             bool hasCaption) {
    m_strBarName = QString::fromUtf8(title ? title : "");
    setWindowTitle(m_strBarName);
    // The three sizes part only as the bar is resized in each site.
    m_sizeHorz = m_sizeVert = m_sizeFloat = size;
    m_bHasCaption = hasCaption;
    setObjectName(QString::number(id));
    if (parent && parentWidget() != parent) setParent(parent);
    if (!(style & kWsVisible)) hide();
    // Sets the dock site and caption orientation for where the bar is now; the signals report only
    // later changes.
    UpdateDockSite();
    m_pCaption->update();
    return true;
}

QMainWindow* CWorkControlBar::Frame() const {
    return owningFrame(this);
}

void CWorkControlBar::UpdateDockSite() {
    if (isFloating()) {
        // kDockBarFloat makes both docking tests false, so IsFloating returns true.
        m_nDockBarId = kDockBarFloat;
    } else if (QMainWindow* frame = Frame()) {
        switch (frame->dockWidgetArea(this)) {
        case Qt::TopDockWidgetArea: m_nDockBarId = kDockBarTop; break;
        case Qt::LeftDockWidgetArea: m_nDockBarId = kDockBarLeft; break;
        case Qt::RightDockWidgetArea: m_nDockBarId = kDockBarRight; break;
        case Qt::BottomDockWidgetArea: m_nDockBarId = kDockBarBottom; break;
        // An id of 0 also makes IsFloating return true, even though isFloating() is false.
        default: m_nDockBarId = 0; break;
        }
    } else {
        m_nDockBarId = 0;
    }
    UpdateCaptionOrientation();
}

void CWorkControlBar::UpdateCaptionOrientation() {
    // Docked along the top or bottom the band runs down the bar's left side.
    const bool vertical = IsHorzDocked();
    // The XOR flips only the vertical-title-bar bit, so movable and floatable stay as set.
    if (vertical != bool(features() & QDockWidget::DockWidgetVerticalTitleBar))
        setFeatures(features() ^ QDockWidget::DockWidgetVerticalTitleBar);
    if (m_pCaption) m_pCaption->update();
}

bool CWorkControlBar::IsFloating() const {
    return !IsHorzDocked() && !IsVertDocked();
}

bool CWorkControlBar::IsHorzDocked() const {
    return m_nDockBarId == kDockBarTop || m_nDockBarId == kDockBarBottom;
}

bool CWorkControlBar::IsVertDocked() const {
    return m_nDockBarId == kDockBarLeft || m_nDockBarId == kDockBarRight;
}

void CWorkControlBar::SetBarName(const QString& name) {
    m_strBarName = name;
    if (m_pCaption) m_pCaption->update();
}

void CWorkControlBar::AttachFocusChild(QWidget* child) {
    if (!child) return;
    m_pFocusChild = child;
    setFocusProxy(child);
    // Only a child attached while the bar has no content becomes its content; later ones only
    // become the focus proxy.
    if ((m_dwBarStyle & kSCBSizeChildren) && !widget()) setWidget(child);
}

QRect CWorkControlBar::CloseButtonRect() const {
    if (!m_bHasCaption || !m_pCaption) return {};
    const QRect band = m_pCaption->rect();
    // For a band 200 wide (right edge 199), the button starts at x 186 and ends at 197, two pixels
    // inside the edge.
    if (IsHorzDocked()) return {band.left() + 2, band.top() + 2, kCloseSize, kCloseSize};
    return {band.right() - 1 - kCloseSize, band.top() + 2, kCloseSize, kCloseSize};
}

QSize CWorkControlBar::sizeHint() const {
    // A size is invalid while unset, as before Create; the dock widget's own hint is used then.
    const QSize size = IsHorzDocked() ? m_sizeHorz : IsVertDocked() ? m_sizeVert : m_sizeFloat;
    return size.isValid() ? size.expandedTo(minimumSizeHint()) : QDockWidget::sizeHint();
}

QSize CWorkControlBar::UsableMinimum(QSize minimum) const {
    // The content's own minimum: below it a bar shows its content cut.
    return atLeast(minimum, minimumSizeHint());
}

void CWorkControlBar::resizeEvent(QResizeEvent* event) {
    QDockWidget::resizeEvent(event);
    // The site is refreshed first so that the new size goes to the slot of the current site.
    UpdateDockSite();
    // The size the user (or the frame's layout) gave is the one kept.
    if (IsHorzDocked())
        m_sizeHorz = size();
    else if (IsVertDocked())
        m_sizeVert = size();
    else if (isFloating())
        m_sizeFloat = size();
}

void CWorkControlBar::closeEvent(QCloseEvent* event) {
    // Only the close button hides the bar.
    event->ignore();
}

void CWorkControlBar::changeEvent(QEvent* event) {
    QDockWidget::changeEvent(event);
    if (event->type() == QEvent::WindowTitleChange && m_pCaption) m_pCaption->update();
}

void CWorkControlBar::NcPaintGripper(QPainter& p, const QRect& band) {
    const QPalette& pal = palette();
    p.fillRect(band, pal.color(QPalette::Button));
    // The band runs vertically when the bar is docked along the top or bottom.
    const bool vertical = IsHorzDocked();
    if (!m_bHasCaption) {
        // Two raised lines, 3 pixels thick, 3 pixels apart, along the band.
        for (int i = 0; i < 2; ++i) {
            // Offsets 4 and 7 from the band's edge; each line is inset 2 pixels at both ends.
            const int offset = 4 + i * 3;
            const QRect line = vertical ? QRect(band.left() + offset, band.top() + 2, 3, band.height() - 4)
                                        : QRect(band.left() + 2, band.top() + offset, band.width() - 4, 3);
            draw3dRect(p, line, pal.color(QPalette::Light), pal.color(QPalette::Dark));
        }
        return;
    }
    const QRect close = CloseButtonRect();
    // For a vertical band 300 high, the button covers y 2 to 13 and the fill runs from y 16 to
    // 297; for a horizontal band 200 wide, the fill ends at x 182 and the button starts at 186.
    const QRect fill = vertical ? QRect(band.left() + 1, close.bottom() + 3, band.width() - 2,
                                        band.height() - close.height() - 6)
                                : QRect(band.left() + 1, band.top() + 1, band.width() - close.width() - 6,
                                        band.height() - 2);
    p.fillRect(fill, QColor(128, 128, 128));

    QFont font(QStringLiteral("Arial"));
    font.setPointSize(8);
    p.setFont(font);
    p.setPen(Qt::white);
    // The leading space keeps the text off the fill's edge.
    const QString text = QLatin1Char(' ') + m_strBarName;
    if (vertical) {
        p.save();
        // Turning about the fill's bottom-left corner makes the text run upward, so the
        // rectangle's width and height are swapped.
        p.translate(fill.left(), fill.bottom());
        p.rotate(-90);
        p.drawText(QRect(0, 0, fill.height(), fill.width()), Qt::AlignVCenter | Qt::TextSingleLine, text);
        p.restore();
    } else {
        p.drawText(fill, Qt::AlignVCenter | Qt::TextSingleLine, text);
    }

    // Close button: sunken while pushed, raised while hovered, flat otherwise.
    if (m_bClosePushed)
        draw3dRect(p, close, pal.color(QPalette::Dark), pal.color(QPalette::Light));
    else if (m_bCloseHover)
        draw3dRect(p, close, pal.color(QPalette::Light), pal.color(QPalette::Dark));
    p.setPen(QPen(pal.color(QPalette::ButtonText), 1.5));
    // The X is drawn 3 pixels inside the button.
    const QRect glyph = close.adjusted(3, 3, -3, -3);
    p.drawLine(glyph.topLeft(), glyph.bottomRight());
    p.drawLine(glyph.topRight(), glyph.bottomLeft());
}

void CWorkControlBar::LoadState(const char* profileName, quenlor::ProfileStore& profile) {
    // Floating positions are left to the frame's own layout, which restores
    // them exactly as saved; moving them here would make a floating bar creep
    // at every start.
    const std::string section = sectionName(profileName, m_strBarName);
    // The sentinel tells a missing key apart from any stored value.
    constexpr int kMissing = std::numeric_limits<int>::min();
    bool horzStored = false, vertStored = false, floatStored = false;
    auto read = [&](const char* cx, const char* cy, QSize current, QSize minimum, bool& stored) {
        const int w = profile.getInt(section, cx, kMissing), h = profile.getInt(section, cy, kMissing);
        // A size counts as stored if either dimension is present; a missing one keeps the current
        // value.
        stored = w != kMissing || h != kMissing;
        // Stored cx 10 with cy missing, a current size of (200, 150) and a minimum of (24, 24)
        // give (24, 150).
        return atLeast(QSize(w == kMissing ? current.width() : w, h == kMissing ? current.height() : h), minimum);
    };
    m_sizeHorz = read("sizeHorzCX", "sizeHorzCY", m_sizeHorz, UsableMinimum(m_sizeMinHorz), horzStored);
    m_sizeVert = read("sizeVertCX", "sizeVertCY", m_sizeVert, UsableMinimum(m_sizeMinVert), vertStored);
    m_sizeFloat = read("sizeFloatCX", "sizeFloatCY", m_sizeFloat, UsableMinimum(m_sizeMinFloat), floatStored);

    // Stored sizes take effect at once; a bar without stored sizes leaves the
    // row it shares with others as it is.
    const QSize horz = m_sizeHorz, vert = m_sizeVert, flt = m_sizeFloat;
    QMainWindow* frame = Frame();
    if (isFloating()) {
        // resize and resizeDocks can trigger resizeEvent, which overwrites the size fields; the
        // copies put the loaded values back below.
        if (floatStored) resize(flt);
    } else if (frame && frame->dockWidgetArea(this) != Qt::NoDockWidgetArea) {
        // A bar along the top or bottom gets its height set; one along the left or right gets its
        // width set.
        if (IsHorzDocked() && horzStored)
            frame->resizeDocks({this}, {horz.height()}, Qt::Vertical);
        else if (IsVertDocked() && vertStored)
            frame->resizeDocks({this}, {vert.width()}, Qt::Horizontal);
    }
    // The layout may answer with other sizes at once; what was loaded stays
    // the sizes of record until the bar is next resized.
    m_sizeHorz = horz;
    m_sizeVert = vert;
    m_sizeFloat = flt;
}

void CWorkControlBar::SaveState(const char* profileName, quenlor::ProfileStore& profile) {
    const std::string section = sectionName(profileName, m_strBarName);
    // All six keys are written, so a saved bar has all three sizes on its next load.
    profile.writeInt(section, "sizeHorzCX", m_sizeHorz.width());
    profile.writeInt(section, "sizeHorzCY", m_sizeHorz.height());
    profile.writeInt(section, "sizeVertCX", m_sizeVert.width());
    profile.writeInt(section, "sizeVertCY", m_sizeVert.height());
    profile.writeInt(section, "sizeFloatCX", m_sizeFloat.width());
    profile.writeInt(section, "sizeFloatCY", m_sizeFloat.height());
}

void CWorkControlBar::GlobalLoadState(QMainWindow* frame, const char* profileName, quenlor::ProfileStore& profile) {
    // Bars come from barsOf, in findChildren order, and only those owned by this frame.
    for (CWorkControlBar* bar : barsOf(frame)) bar->LoadState(profileName, profile);
}

void CWorkControlBar::GlobalSaveState(QMainWindow* frame, const char* profileName, quenlor::ProfileStore& profile) {
    for (CWorkControlBar* bar : barsOf(frame)) bar->SaveState(profileName, profile);
}

namespace {
std::string summarySection(const char* profileName) {
    // Profile "Main" gives section "Main-Summary".
    return QStringLiteral("%1-Summary").arg(QString::fromUtf8(profileName ? profileName : "")).toStdString();
}
}  // namespace

bool SaveBarState(QMainWindow* frame, const char* profileName, quenlor::ProfileStore& profile) {
    if (!frame) return false;
    // The layout bytes from saveState are stored as they are.
    const QByteArray state = frame->saveState();
    return profile.writeBinary(summarySection(profileName), "State",
                               std::vector<uint8_t>(state.begin(), state.end()));
}

bool LoadBarState(QMainWindow* frame, const char* profileName, quenlor::ProfileStore& profile) {
    if (!frame) return false;
    const std::vector<uint8_t> state = profile.getBinary(summarySection(profileName), "State");
    // An empty value counts as nothing stored, and the frame's layout is left untouched.
    if (state.empty()) return false;
    // The result of restoreState is passed on; it is false for data it cannot read.
    return frame->restoreState(QByteArray(reinterpret_cast<const char*>(state.data()), qsizetype(state.size())));
}
