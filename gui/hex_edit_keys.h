#pragma once
// Keys of the self-drawn hex editors and views, claimed through
// ShortcutOverride ahead of the application's shortcuts.
#include "gui/gui_export.h"

class QKeyEvent;

namespace quenlor::gui {

// The editors' moves (also with Shift; Home and End also with Ctrl), Insert,
// Delete, Backspace and typed characters; never a key with Alt or any other
// key with Ctrl, which stay the application's.
GUI_EXPORT bool hexEditClaimsKey(const QKeyEvent& event);

// Page Up/Down, Home, End, Up and Down: the keys that move a view's rows.
GUI_EXPORT bool isViewScrollKey(int key);

}  // namespace quenlor::gui
