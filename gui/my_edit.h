#pragma once
// In-place editor of the self-drawn views (memory, registers, tree list, data
// editor). It reports to its owner through the edit protocol, connected
// directly so that the owner runs inside the key press:
//   editFinished(code, text): 0 accept, 1 accept and edit the next cell
//     (sent by owners' own editors), -1 cancel (text empty);
//   editMove(direction): 0 up, 1 down, 2 home, 3 end, 4 page down, 5 page up.
// Losing the focus closes the editor without a message; the object then
// deletes itself, so owners hold it through a QPointer.
#include <QLineEdit>
#include <QString>
#include <cstdint>

#include "gui/gui_export.h"

// Control id of every in-place editor.
inline constexpr unsigned kInPlaceEditId = 1001;

enum GuiEditFinish : int { kEditAccept = 0, kEditAcceptNext = 1, kEditCancel = -1 };
enum GuiEditMove : int {
    kEditMoveUp = 0,
    kEditMoveDown = 1,
    kEditMoveHome = 2,
    kEditMoveEnd = 3,
    kEditMovePageDown = 4,
    kEditMovePageUp = 5,
};

class GUI_EXPORT CMyEdit : public QLineEdit {
    Q_OBJECT
public:
    // The owner receives the protocol's signals; with `anyChar` false only hex
    // digits, Backspace and "-" are typed.
    CMyEdit(QWidget* owner, const QString& initial, bool anyChar);
    ~CMyEdit() override;

    // Child of `parent` over `rect` with the given style bits (visible, border,
    // upper case); takes the focus and selects the initial text.
    virtual bool Create(uint32_t style, const QRect& rect, QWidget* parent, unsigned id = kInPlaceEditId);

    // Closes the editor without a message (as losing the focus does).
    void Close();

    // The text an accept carries: at most 31 characters.
    static QString AcceptedText(const QString& text);

    QWidget* m_pOwner;
    QString m_strInitial;
    bool m_bAnyChar;
    uint32_t m_dwStyle = 0;

signals:
    void editFinished(int code, const QString& text);
    void editMove(int direction);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_bClosing = false;
};

namespace quenlor::gui {
// Whether the editor types this character: every one with `anyChar`, else hex
// digits, Backspace and "-".
GUI_EXPORT bool editAcceptsChar(QChar c, bool anyChar);
// The protocol's move code of a key, or -1.
GUI_EXPORT int editMoveOfKey(int key);
// Puts an in-place editor over `rect` with its initial text, shown as the
// style bits say, and gives it the focus with the text selected, ready to be
// typed over.
GUI_EXPORT void openInPlaceEditor(QLineEdit& edit, uint32_t style, const QRect& rect, const QString& initial);
}  // namespace quenlor::gui
