// A line graph of a per-column reduction, where most points share their pixel column with
// others. Without antialiasing it hands the painter one vertical stroke per run of points in
// a column (from the lowest to the highest) and one stroke from each run's last point to the
// next run's first: the pixels of the polyline through the points, in one call instead of a
// call per point pair. A NaN value breaks the line, as in the graph it derives from.
#pragma once

#include <qcustomplot.h>

#include <QtCore/QLine>
#include <QtCore/QVector>

namespace orvanta {

class ColumnGraph final : public QCPGraph {
  public:
    using QCPGraph::QCPGraph;

  protected:
    void draw(QCPPainter* painter) override;

  private:
    // Whether the strokes draw what QCPGraph would: thin lines on linear axes, no markers.
    bool DrawsStrokes(const QCPPainter* painter) const;

    QVector<QLine> strokes_;
};

}  // namespace orvanta
