#pragma once
// The status light: a static text box that paints its own back colour, shows
// the chip name or the last result, reacts to the mouse resting on it and
// opens the chip choice when clicked.
#include <QLabel>
#include <cstdint>

#include "platform/qt/colorref.h"

namespace quenlor {

inline constexpr uint32_t kLightChip = rgb(135, 206, 255);
inline constexpr uint32_t kLightHover = rgb(135, 186, 255);
inline constexpr uint32_t kLightWait = rgb(255, 255, 0);
inline constexpr uint32_t kLightPass = rgb(0, 155, 0);
inline constexpr uint32_t kLightFail = rgb(255, 0, 0);

class CColorStatic : public QLabel {
    Q_OBJECT
public:
    explicit CColorStatic(QWidget* parent = nullptr);

    // Thread-safe: a worker's call runs on the UI thread.
    void SetBkColor(uint32_t colorRef);
    void SetLightText(const QString& text);
    uint32_t BkColor() const { return backColor_; }
    uint32_t TextColor() const { return textColor_; }

    // The text a hover over a result puts back.
    void SetChipText(const QString& text) { chipText_ = text; }
    const QString& ChipText() const { return chipText_; }

    // What the mouse does, also callable by tests. A hover over PASS or FAIL
    // shows the chip name; the verdict comes back when the pointer leaves.
    void OnMouseHover();
    void OnMouseLeave();

signals:
    void clicked();
    // The light asks the window to put the progress bar back to 0.
    void resetProgressRequested();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyColors();

    uint32_t backColor_;
    uint32_t textColor_ = 0;
    QString chipText_;
    // The verdict a hover put aside, shown again when the pointer leaves.
    QString verdictText_;
    uint32_t verdictColor_ = 0;
};

}  // namespace quenlor
