/*
 * Two key tests for the self-drawn hex widgets. One decides whether a key event goes to the editor
 * or stays with the application. The other picks the keys that move a view's rows.
 */
#include "gui/hex_edit_keys.h"

#include <QKeyEvent>

namespace quenlor::gui {

bool isViewScrollKey(int key) {
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Up:
    case Qt::Key_Down: return true;
    default: return false;
    }
}

bool hexEditClaimsKey(const QKeyEvent& event) {
    // The keypad flag is dropped so that number-pad arrows and digits count as the plain keys. Alt
    // or Meta always leaves the key to the application.
    const Qt::KeyboardModifiers mods = event.modifiers() & ~Qt::KeypadModifier;
    if (mods & (Qt::AltModifier | Qt::MetaModifier)) return false;
    const bool ctrl = mods & Qt::ControlModifier;
    switch (event.key()) {
    case Qt::Key_Home:
    case Qt::Key_End: return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Insert:
    case Qt::Key_Delete:
    case Qt::Key_Backspace: return !ctrl;
    default: break;
    }
    // Any other key with Ctrl stays with the application. Without Ctrl, only a printable first
    // character is claimed, so Tab, Enter and Escape pass on.
    if (ctrl) return false;
    const QString text = event.text();
    return !text.isEmpty() && text.at(0).isPrint();
}

}  // namespace quenlor::gui
