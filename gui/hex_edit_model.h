#pragma once
// Editing state of the self-drawn hex editors (the IDE's buffer edit control
// and the nibble data editor): the cells, a caret on one hex digit, a
// character or a row's address, a selection, the moves, insert and erase, and
// the cell under a point. The widgets paint and map their input onto it.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "gui/gui_export.h"

namespace quenlor::gui {

enum class HexArea { Address, Chars, Hex };

struct HexEditConfig {
    int digits = 4;              // hex digits per cell, 1..8
    uint32_t mask = 0xFFFF;      // bits a typed value keeps
    uint32_t erase = 0xFFFF;     // value of an erased cell
};

// Where the columns lie, in characters of the fixed-width font.
struct HexGrid {
    int charWidth = 1;
    int lineHeight = 1;
    int rows = 0;             // rows shown
    int addressChars = 0;     // width of the address column, 0 when hidden
    int hexStart = 0;         // first character of the hex column
    int cellChars = 5;        // digits and the blank after them
    int groupCells = 0;       // cells before the group gap, 0 for none
    int gapChars = 0;         // characters of the group gap
    int charsStart = -1;      // first character of the character column, -1 when hidden
    bool showHex = true;
};

struct HexHit {
    int index = 0;
    HexArea area = HexArea::Hex;
    int digit = 0;            // 0 the most significant digit
    bool operator==(const HexHit&) const = default;
};

class GUI_EXPORT HexEditModel {
public:
    explicit HexEditModel(HexEditConfig config = {});

    const HexEditConfig& Config() const { return m_config; }

    // Takes the cells; the caret goes to cell 0 of the hex column, the view to
    // the top, the selection is cleared. No cells: no buffer.
    void SetCells(std::vector<uint32_t> cells);
    const std::vector<uint32_t>& Cells() const { return m_cells; }
    std::vector<uint32_t>& MutableCells() { return m_cells; }
    int Count() const { return int(m_cells.size()); }
    bool HasBuffer() const { return !m_cells.empty(); }

    // Rows of `perRow` cells, `rows` of them shown from cell `Top()`.
    void SetGeometry(int perRow, int rows);
    int PerRow() const { return m_perRow; }
    int Rows() const { return m_rows; }
    int Top() const { return m_top; }
    void SetTop(int top);
    // First cell of the last page (0 when everything fits).
    int LastPage() const;
    // The top that shows `index`, scrolled by as few rows as possible.
    int TopShowing(int index) const;

    int Caret() const { return m_caret; }
    HexArea Area() const { return m_area; }
    int Digit() const { return m_digit; }
    void SetCaret(int index, HexArea area, int digit = 0);

    // Selection anchor and end, cell indexes; anchor -1 for none. The selected
    // cells are the half-open range between them, none when they meet.
    int Anchor() const { return m_anchor; }
    int SelEnd() const { return m_selEnd; }
    // Whether cells are selected: an anchor apart from the end.
    bool HasSelection() const { return m_anchor >= 0 && m_anchor != m_selEnd; }
    std::pair<int, int> Selected() const;
    bool IsSelected(int index) const;
    void SetSelection(int anchor, int end);
    void ClearSelection() { m_anchor = m_selEnd = -1; }
    // Shift moves: the anchor is the caret when there is none; after the move
    // the selection ends at the caret.
    void BeginExtend();
    void EndExtend();

    // Moves by `dx` steps (a digit in the hex column, a cell elsewhere) and `dy`
    // rows. The caret stops at cell 0; a move past the last cell is undone.
    // The view scrolls a row when the caret leaves it. False when nothing moved.
    bool Move(int dx, int dy);
    // Home and End: the caret row's first and last cell; with `ctrl` cell 0
    // and the top, or the last cell and the last page.
    void Home(bool ctrl);
    void End(bool ctrl);

    // Inserts as many cells of 0 at the caret as are selected, at least one;
    // clears the selection. Returns the count.
    int Insert();
    // Inserts `count` cells of 0 at `index` (clamped to the cells); clears the
    // selection. Returns the count inserted.
    int InsertAt(int index, int count);
    // Cells from `first` up to `last` (not included) become the erase value;
    // clears the selection.
    void Erase(int first, int last);
    // Delete without a selection erases the caret's cell; false with a
    // selection (the caller's clear request), which changes nothing.
    bool Delete();
    // Backspace: the caret moves one cell back and that cell is erased;
    // nothing at cell 0.
    bool Backspace();
    // Stores a typed character at the caret without moving it: a hex digit
    // into the caret's digit in the hex column, the character's low byte in
    // the character column. Nothing in the address column or for other
    // characters.
    bool Store(uint32_t code);
    // Store, then one step right.
    bool Type(uint32_t code);

    // The caret position for a point of the client area, or nothing: above or
    // below the rows, in no column, or past the last cell.
    std::optional<HexHit> HitTest(const HexGrid& grid, int x, int y) const;

private:
    void ClampCaret();
    void FollowCaret();

    HexEditConfig m_config;
    std::vector<uint32_t> m_cells;
    int m_perRow = 8;
    int m_rows = 1;
    int m_top = 0;
    int m_caret = 0;
    HexArea m_area = HexArea::Hex;
    int m_digit = 0;
    int m_anchor = -1;
    int m_selEnd = -1;
};

}  // namespace quenlor::gui
