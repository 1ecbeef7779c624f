#include "posix/dialogs/char_grid.h"

#include <algorithm>

#include "posix/text/utf16.h"

namespace {

char32_t AsciiOf(const Cell& cell) {
    switch (cell.line) {
    case Line::None:
        return cell.character;
    case Line::Horizontal:
        return '-';
    case Line::DoubleHorizontal:
        return '=';
    case Line::Vertical:
    case Line::DoubleVertical:
        return '|';
    case Line::ScrollTrack:
        return ':';
    default:
        return '+';
    }
}

} // namespace

CharGrid::CharGrid(int rows, int cols)
    : rows_(rows > 0 ? rows : 0), cols_(cols > 0 ? cols : 0),
      cells_(size_t(rows_) * size_t(cols_)) {
    ClipToGrid();
}

void CharGrid::ClipTo(int top, int left, int bottom, int right) {
    clipTop_ = std::max(0, top);
    clipLeft_ = std::max(0, left);
    clipBottom_ = std::min(rows_, bottom);
    clipRight_ = std::min(cols_, right);
}

void CharGrid::Put(int row, int col, char32_t character, uint8_t style) {
    if (row < clipTop_ || row >= clipBottom_ || col < clipLeft_ || col >= clipRight_)
        return;
    Cell& cell = cells_[size_t(row) * size_t(cols_) + size_t(col)];
    cell.character = character;
    cell.style = uint8_t(style | (cell.style & cell_style::kWindow));
    cell.line = Line::None;
}

void CharGrid::PutLine(int row, int col, Line line, uint8_t style) {
    Put(row, col, U' ', style);
    if (row >= clipTop_ && row < clipBottom_ && col >= clipLeft_ && col < clipRight_)
        cells_[size_t(row) * size_t(cols_) + size_t(col)].line = line;
}

void CharGrid::PutText(int row, int col, const std::u32string& text, uint8_t style) {
    for (size_t i = 0; i < text.size(); ++i)
        Put(row, col + int(i), text[i], style);
}

void CharGrid::Fill(int top, int left, int bottom, int right, uint8_t style) {
    for (int row = top; row < bottom; ++row)
        for (int col = left; col < right; ++col)
            Put(row, col, U' ', style);
}

void CharGrid::Frame(int top, int left, int bottom, int right, uint8_t style, bool doubled) {
    if (bottom - top < 2 || right - left < 2)
        return;
    for (int col = left + 1; col < right - 1; ++col) {
        PutLine(top, col, doubled ? Line::DoubleHorizontal : Line::Horizontal, style);
        PutLine(bottom - 1, col, doubled ? Line::DoubleHorizontal : Line::Horizontal, style);
    }
    for (int row = top + 1; row < bottom - 1; ++row) {
        PutLine(row, left, doubled ? Line::DoubleVertical : Line::Vertical, style);
        PutLine(row, right - 1, doubled ? Line::DoubleVertical : Line::Vertical, style);
    }
    PutLine(top, left, doubled ? Line::DoubleTopLeft : Line::TopLeft, style);
    PutLine(top, right - 1, doubled ? Line::DoubleTopRight : Line::TopRight, style);
    PutLine(bottom - 1, left, doubled ? Line::DoubleBottomLeft : Line::BottomLeft, style);
    PutLine(bottom - 1, right - 1, doubled ? Line::DoubleBottomRight : Line::BottomRight, style);
}

std::vector<std::string> CharGrid::Lines() const {
    std::vector<std::string> lines;
    for (int row = 0; row < rows_; ++row) {
        std::u32string line;
        for (int col = 0; col < cols_; ++col)
            line += AsciiOf(at(row, col));
        line.erase(line.find_last_not_of(U' ') + 1);
        lines.push_back(CharsToUtf8(line));
    }
    return lines;
}
