#pragma once
// Docking control bar: docks to any side of a main window or floats, shows a
// caption band with a close button (or a plain gripper), and keeps its three
// sizes (docked horizontally, docked vertically, floating) in the profile.
#include <QDockWidget>
#include <QPointer>
#include <QSize>
#include <QString>
#include <cstdint>

#include "gui/gui_export.h"

class QMainWindow;
class QPainter;

namespace quenlor {
class ProfileStore;
}

// Control ids of the dock sites, as kept in m_nDockBarId.
enum : unsigned {
    kDockBarTop = 0xE81B,
    kDockBarLeft = 0xE81C,
    kDockBarRight = 0xE81D,
    kDockBarBottom = 0xE81E,
    kDockBarFloat = 0xE81F,
};

// Bar style bits (m_dwBarStyle).
enum : uint32_t {
    kSCBSizeLeft = 0x01,
    kSCBSizeRight = 0x02,
    kSCBSizeTop = 0x04,
    kSCBSizeBottom = 0x08,
    kSCBEdgeAll = 0x0F,
    kSCBShowEdges = 0x10,
    kSCBSizeChildren = 0x20,
};

class GUI_EXPORT CWorkControlBar : public QDockWidget {
    Q_OBJECT
public:
    explicit CWorkControlBar(QWidget* parent = nullptr);
    ~CWorkControlBar() override;

    // The title becomes the bar name and the window title; the control id
    // becomes the objectName, which is what the frame's saved dock layout
    // refers to. All three sizes start at `size`.
    virtual bool Create(const char* title, QMainWindow* parent, QSize size, unsigned id, uint32_t style = 0x50000000,
                        bool hasCaption = true);
    // Sizes in section "<profile>-<bar name>"; a missing or too small value
    // leaves the current size raised to the minimum, which is never below
    // what the bar's content needs to show itself.
    virtual void LoadState(const char* profileName, quenlor::ProfileStore& profile);
    virtual void SaveState(const char* profileName, quenlor::ProfileStore& profile);
    // Draws the caption band (or the plain gripper) into `band`, in the
    // caption widget's coordinates.
    virtual void NcPaintGripper(QPainter& painter, const QRect& band);

    // LoadState / SaveState on every CWorkControlBar of the frame, in the
    // frame's order of bars. The frame calls GlobalLoadState right before it
    // restores its own dock layout and GlobalSaveState right before it saves it.
    static void GlobalLoadState(QMainWindow* frame, const char* profileName, quenlor::ProfileStore& profile);
    static void GlobalSaveState(QMainWindow* frame, const char* profileName, quenlor::ProfileStore& profile);

    void SetBarName(const QString& name);
    void SetSCBStyle(uint32_t style) { m_dwBarStyle = style & ~kSCBEdgeAll; }
    bool IsFloating() const;
    bool IsHorzDocked() const;
    bool IsVertDocked() const;

    // A control created directly in the bar makes itself the bar's focus
    // child; with kSCBSizeChildren it also becomes the bar's content, stretched
    // over the client area.
    void AttachFocusChild(QWidget* child);

    // Close button in the caption widget's coordinates; empty without caption.
    QRect CloseButtonRect() const;

    QSize sizeHint() const override;

    // Fields read by the frame and by derived bars.
    QPointer<QWidget> m_pFocusChild;
    uint32_t m_dwBarStyle = 0x30;
    QSize m_sizeHorz;
    QSize m_sizeVert;
    QSize m_sizeFloat;
    QSize m_sizeMinHorz{24, 24};
    QSize m_sizeMinVert{24, 24};
    QSize m_sizeMinFloat{37, 32};
    unsigned m_nDockBarId = 0;
    int m_nGripperSize = 12;
    bool m_bClosePushed = false;
    bool m_bCloseHover = false;
    bool m_bHasCaption = true;
    QString m_strBarName;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Caption;
    friend class Caption;

    void UpdateDockSite();
    QSize UsableMinimum(QSize minimum) const;
    void UpdateCaptionOrientation();
    QMainWindow* Frame() const;

    Caption* m_pCaption = nullptr;
};

// The frame's own dock layout (which bars are docked where, floating
// positions, splitter sizes), kept as one binary value of section
// "<profile>-Summary" in the profile.
GUI_EXPORT bool SaveBarState(QMainWindow* frame, const char* profileName, quenlor::ProfileStore& profile);
GUI_EXPORT bool LoadBarState(QMainWindow* frame, const char* profileName, quenlor::ProfileStore& profile);
