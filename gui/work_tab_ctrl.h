#pragma once
// Self-drawn tab container: holds page windows, shows one at a time in its
// page area and draws a strip of tabs along its top or bottom edge. A click on
// a tab switches pages; with the animate style the new page slides in.
#include <QBasicTimer>
#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "gui/gui_export.h"

class QPainter;

// Style bits of the container (m_nStyle).
enum : unsigned {
    kTabStyleTop = 0x1,
    kTabStyleBottom = 0x2,  // wins over kTabStyleTop
    kTabStyleMonoSpace = 0x4,
    kTabStyleAnimate = 0x8,
};

struct TabPageItem {
    QPointer<QWidget> pWnd;
    bool bOwned = false;  // created by the container, deleted with it
    QString strTitle;
    QIcon hIcon;
    QRect rcTab;  // client coordinates, set by AutoSize
};

class GUI_EXPORT CWorkTabCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CWorkTabCtrl(QWidget* parent = nullptr);
    ~CWorkTabCtrl() override;

    // The low four bits of `style` are the container's style (tabs at the top
    // when all are clear); the control id becomes the objectName. Placed
    // directly in a docking bar, the container becomes its focus child.
    bool Create(unsigned style, const QRect& rect, QWidget* parent, unsigned id);

    // A window the caller keeps owning; it is moved into the page area and
    // hidden, as it is not the active page, until it is activated.
    void AddPage(QWidget* window, const QString& title, const QIcon& icon = {});
    // A page the container creates (with itself as parent) and owns; false
    // when the factory gives no window.
    bool AddPage(const std::function<QWidget*(QWidget* parent)>& create, const QString& title,
                 const QIcon& icon = {});
    void DeletePage(QWidget* window);

    void SetActivePage(int index);
    int GetActivePage() const { return m_nActivePage; }
    TabPageItem* GetPageItem(int index) const;
    int GetPageCount() const { return int(m_listPages.size()); }

    // The page area: the client rectangle less the tab strip.
    void GetClientRect(QRect& rect) const;
    void AutoSize();
    void UpdateWindow();
    void UpdateAllWindow();

    void SetStyle(unsigned style) { m_nStyle = style; }
    unsigned GetStyle() const { return m_nStyle; }
    void SetStyleAnimate(bool animate);
    void SetStyleDirection(int direction);
    void SetStyleMonoSpace(bool monoSpace);
    void SetFont(const QFont& font) { m_font = font; }
    void DrawFrame(QPainter& painter);

    // Room for every label unshortened and for the largest page's own
    // minimum, so a bar never comes up too small for what it holds.
    QSize minimumSizeHint() const override;

    bool m_bEraseBackground = true;
    QFont m_font;
    int m_nActivePage = -1;
    unsigned m_nStyle = kTabStyleBottom;
    int m_nFrameStyle = 1;
    std::vector<std::unique_ptr<TabPageItem>> m_listPages;

protected:
    // The label as drawn in a tab of the given width: cut two characters at
    // a time (at most ten times) and ended with "..." when it does not fit.
    QString FitLabel(const QString& text, int width) const;

    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // A tab's width when its label is not cut: the text and the icon's room.
    int NaturalTabWidth(const TabPageItem& item) const;
    void ShowActivePage();
    void DrawTab(QPainter& painter, const TabPageItem& item, bool active);
    QRect PageTarget() const;

    QBasicTimer m_slideTimer;
    // One slide runs at a time in the whole program.
    static int s_slideCounter;
    static int s_slideStep;
};
