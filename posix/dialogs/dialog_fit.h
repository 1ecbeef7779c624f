// Fitting a dialog's template coordinates to character cells, one axis at a time.
//
// Each edge of the template (dialog units) goes to the nearest cell at a scale of so many units
// per cell, then is pushed on where it must be for the control it bounds to show whole: its
// content's cells (a button's label, a line of text), inside a group box one cell clear of the
// frame on each side, and clear of the controls the template puts before it on this axis. The scale
// starts at the natural one (a quarter of a cell across, an eighth down) and grows until the dialog
// fits the cells it is given; when even the tightest layout does not fit, that one is used and the
// screen clips it.
#pragma once

#include "posix/internal_header.h"

#include <vector>

struct AxisSpan {
    int start = 0, end = 0; // dialog units
    int need = 1;           // cells the content takes along this axis
    int frame = -1;         // the span of the group box that encloses it, or -1
    std::vector<int> after; // spans that end before this one starts and must stay so
};

struct AxisCells {
    std::vector<std::pair<int, int>> spans; // cells, end exclusive
    int extent = 0;                         // the client area's cells
};

// The cells of spans and of extent (the client area's units) at unitsPerCell.
AxisCells MapAxis(const std::vector<AxisSpan>& spans, int extent, double unitsPerCell);

// The layout nearest the natural scale whose extent is at most cells; the tightest when none is.
AxisCells FitAxis(const std::vector<AxisSpan>& spans, int extent, int naturalUnitsPerCell,
                  int cells);
