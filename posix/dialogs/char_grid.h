// A rectangle of character cells that dialogs draw into and a screen shows; drawing outside it, or
// outside the clip rectangle set, is clipped.
#pragma once

#include "posix/internal_header.h"

#include <stdint.h>

#include <string>
#include <vector>

// How a cell is shown; a screen without attributes shows the plain character, one with colours
// paints the surfaces.
namespace cell_style {
constexpr uint8_t kPlain = 0;
constexpr uint8_t kReverse = 1;  // focus, selection
constexpr uint8_t kGreyed = 2;   // disabled controls
constexpr uint8_t kBold = 4;     // captions, the default button
constexpr uint8_t kWindow = 8;   // a dialog's surface: kept by whatever is drawn over the cell
constexpr uint8_t kField = 16;   // the text area of an edit
constexpr uint8_t kCaption = 32; // a dialog's caption row
} // namespace cell_style

// Frame pieces, which a screen may draw with line graphics.
enum class Line : uint8_t {
    None,
    Horizontal,
    Vertical,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
    ScrollTrack,
    // The pieces of a frame that has the focus.
    DoubleHorizontal,
    DoubleVertical,
    DoubleTopLeft,
    DoubleTopRight,
    DoubleBottomLeft,
    DoubleBottomRight,
};

struct Cell {
    char32_t character = U' ';
    uint8_t style = cell_style::kPlain;
    Line line = Line::None;
};

class CharGrid {
public:
    CharGrid(int rows, int cols);

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    const Cell& at(int row, int col) const {
        return cells_[size_t(row) * size_t(cols_) + size_t(col)];
    }

    // Draws from now on only inside top..bottom, left..right (exclusive), within the grid.
    void ClipTo(int top, int left, int bottom, int right);
    void ClipToGrid() { ClipTo(0, 0, rows_, cols_); }

    void Put(int row, int col, char32_t character, uint8_t style = cell_style::kPlain);
    void PutLine(int row, int col, Line line, uint8_t style = cell_style::kPlain);
    // One character a cell.
    void PutText(int row, int col, const std::u32string& text, uint8_t style = cell_style::kPlain);
    void Fill(int top, int left, int bottom, int right, uint8_t style = cell_style::kPlain);
    // A frame on the rectangle's edge, of double lines when doubled; none on one narrower or lower
    // than two cells.
    void Frame(int top, int left, int bottom, int right, uint8_t style = cell_style::kPlain,
               bool doubled = false);

    // The rows as plain text in UTF-8, frames in ASCII (double lines as '='), trailing blanks
    // removed.
    std::vector<std::string> Lines() const;

private:
    int rows_;
    int cols_;
    int clipTop_ = 0, clipLeft_ = 0, clipBottom_ = 0, clipRight_ = 0;
    std::vector<Cell> cells_;
};
