#include "posix/dialogs/dialog_fit.h"

#include <math.h>

#include <algorithm>
#include <map>

namespace {

// Scales tried past the natural one, each this fraction larger than the one before.
constexpr double kScaleStep = 1.0 / 32;

struct Push {
    int from; // an earlier edge
    int cells;
};

} // namespace

AxisCells MapAxis(const std::vector<AxisSpan>& spans, int extent, double unitsPerCell) {
    // Every constraint says that a later edge lies some cells past an earlier one, so one pass in
    // edge order settles them all.
    std::map<int, std::vector<Push>> edges{{0, {}}, {extent, {}}};
    auto require = [&](int from, int to, int cells) {
        edges[from];
        if (to > from)
            edges[to].push_back(Push{from, cells});
        else
            edges[to];
    };
    for (const AxisSpan& span : spans) {
        require(span.start, span.end, span.need);
        for (int before : span.after)
            require(spans[size_t(before)].end, span.start, 0);
        if (span.frame >= 0) {
            const AxisSpan& frame = spans[size_t(span.frame)];
            require(frame.start, span.start, 1);
            require(span.end, frame.end, 1);
        }
    }
    std::map<int, int> cellOf;
    for (const auto& [edge, pushes] : edges) {
        int cell = std::max(0, int(floor(double(edge) / unitsPerCell + 0.5)));
        for (const Push& push : pushes)
            cell = std::max(cell, cellOf[push.from] + push.cells);
        cellOf[edge] = cell;
    }
    AxisCells cells;
    for (const AxisSpan& span : spans)
        cells.spans.emplace_back(cellOf[span.start],
                                 std::max(cellOf[span.end], cellOf[span.start] + 1));
    cells.extent = cellOf[extent];
    for (const auto& span : cells.spans)
        cells.extent = std::max(cells.extent, span.second);
    return cells;
}

AxisCells FitAxis(const std::vector<AxisSpan>& spans, int extent, int naturalUnitsPerCell,
                  int cells) {
    double scale = naturalUnitsPerCell;
    AxisCells fitted = MapAxis(spans, extent, scale);
    // Past twice the extent every edge rounds to the first cell: only the pushes are left.
    while (fitted.extent > cells && scale <= 2.0 * std::max(extent, 1)) {
        scale *= 1 + kScaleStep;
        fitted = MapAxis(spans, extent, scale);
    }
    return fitted;
}
