/*
 * Draws a QCPGraph's polyline as one batch of integer-pixel segments when that gives the same
 * picture, and otherwise hands the drawing back to QCPGraph::draw. DrawsStrokes picks the path
 * from the painter's antialiasing and the graph's style and axes. draw maps each point to a pixel
 * by a linear offset and scale. It merges consecutive points of one pixel column into a vertical
 * run, joins runs with connecting segments, and sends the strokes_ buffer to a single drawLines
 * call.
 */
#include "viewer/qt/plots_column_graph.h"

#include <algorithm>
#include <cmath>

namespace orvanta {

bool ColumnGraph::DrawsStrokes(const QCPPainter* painter) const {
    const QCPAxis* keys = mKeyAxis.data();
    const QCPAxis* values = mValueAxis.data();
    // Any one of these falls back to QCPGraph: antialiasing, a line style other than a plain
    // polyline, scatter markers, a missing or vertical key axis, a non-linear scale, or an empty
    // range, where the scales below would divide by zero.
    return !(painter->antialiasing() || mLineStyle != lsLine || !mScatterStyle.isNone() ||
             keys == nullptr || values == nullptr || keys->orientation() != Qt::Horizontal ||
             keys->scaleType() != QCPAxis::stLinear || values->scaleType() != QCPAxis::stLinear ||
             keys->range().size() <= 0 || values->range().size() <= 0);
}

void ColumnGraph::draw(QCPPainter* painter) {
    if (!DrawsStrokes(painter)) {
        QCPGraph::draw(painter);
        return;
    }
    const QCPAxis* keys = mKeyAxis.data();
    const QCPAxis* values = mValueAxis.data();
    // Both axes are linear: a pixel is an offset and a scale of a coordinate.
    const double x0 = keys->coordToPixel(keys->range().lower);
    // Pixels per key unit. For example, a range of 0..100 drawn from pixel 50 to 450 gives x0 = 50
    // and xScale = 4, so key 25 lands on pixel 150.
    const double xScale = (keys->coordToPixel(keys->range().upper) - x0) / keys->range().size();
    const double y0 = values->coordToPixel(values->range().lower);
    // The key axis is horizontal here, so the value axis is vertical and yScale usually comes out
    // negative: larger values go up.
    const double yScale =
        (values->coordToPixel(values->range().upper) - y0) / values->range().size();
    const auto pixel = [](double at) {
        // Rounds to the nearest pixel; the clamp keeps far off-screen coordinates inside int range
        // before the cast.
        return static_cast<int>(std::floor(std::clamp(at, -1e6, 1e6) + 0.5));
    };
    strokes_.clear();
    qsizetype vertical = -1;  // the last vertical stroke: runs of one column overlap
    bool open = false;        // a run is open: [x, low..high], ending at `last`
    int x = 0;
    int low = 0, high = 0, last = 0;
    // Ends the open run as a vertical stroke. If the previous vertical stroke is in the same
    // column and overlaps or touches it, that stroke is widened instead of a new one being added.
    const auto close = [&] {
        if (!open) {
            return;
        }
        if (vertical >= 0) {
            QLine& v = strokes_[vertical];
            // Touching within one pixel counts as overlap: rows 10..12 and 13..15 in one column
            // merge into 10..15.
            if (v.x1() == x && low <= v.y2() + 1 && high >= v.y1() - 1) {
                v.setLine(x, std::min(low, v.y1()), x, std::max(high, v.y2()));
                return;
            }
        }
        vertical = strokes_.size();
        strokes_.append(QLine(x, low, x, high));
    };
    for (const QCPGraphData& point : *mDataContainer) {
        // A NaN closes the run and leaves it closed, so no connecting stroke crosses the gap.
        if (std::isnan(point.value)) {
            close();
            open = false;
            continue;
        }
        const int px = pixel(x0 + (point.key - keys->range().lower) * xScale);
        const int py = pixel(y0 + (point.value - values->range().lower) * yScale);
        // A further point in the current column only widens the run. `last` keeps its row so the
        // connector leaves from where the polyline actually left the column.
        if (open && px == x) {
            low = std::min(low, py);
            high = std::max(high, py);
            last = py;
            continue;
        }
        if (open) {
            close();
            // The connector runs from the closed run's last point to this point. It is appended
            // after close(), so `vertical` still indexes the vertical stroke.
            strokes_.append(QLine(x, last, px, py));
        }
        x = px;
        low = high = last = py;
        open = true;
    }
    close();
    painter->setPen(mPen);
    painter->setBrush(Qt::NoBrush);
    // A single call draws every stroke; with no data strokes_ is empty and nothing is drawn.
    painter->drawLines(strokes_.constData(), static_cast<int>(strokes_.size()));
}

}  // namespace orvanta
