// The chart MSChart1: draws a ChartModel (bars or a line over every row, time-of-day labels
// along the X axis) with Qt Charts. What is drawn is reduced to the plot's pixel width, so a
// table of a million rows draws as fast as one of a thousand; the model itself keeps every row.
// The extremes of the rows are kept per block of rows, so that the reduction reads only a few
// rows per column, and a model that only grew (a followed log) costs only its new rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include "viewer/row_extremes.h"
#include "viewer/window_state.h"

QT_BEGIN_NAMESPACE
class QChart;
class QChartView;
class QLineSeries;
class QAreaSeries;
class QValueAxis;
class QGraphicsSimpleTextItem;
QT_END_NAMESPACE

namespace orvanta {

class ChartWidget : public QWidget {
    Q_OBJECT

  public:
    explicit ChartWidget(QWidget* parent = nullptr);
    ~ChartWidget() override;

    // Draws the model: bars or a line; the pen width in twips.
    // SetModel keeps a copy of the model; ShowModel draws the model in place, which must then
    // stay alive and unchanged until the next call (the window's own state does). When the
    // model shown in place keeps its RowSet, its type and its pen, only the rows added since
    // are read.
    void SetModel(const ChartModel& model);
    void ShowModel(const ChartModel& model);
    // Dashed lines across the plot at these values in these colours (a field's limits); none
    // removes them.
    void SetLimitLines(const std::vector<std::pair<double, QColor>>& lines);
    const std::vector<QLineSeries*>& LimitSeries() const { return limitSeries_; }

    // What is drawn, for tests and benchmarks.
    bool ShowsBars() const { return showsBars_; }
    int DrawnPointCount() const;         // line points, or bars, currently in the series
    QList<QPointF> DrawnPoints() const;  // line points; bars: (centre row, top) and bottom if < 0
    QStringList VisibleTimeLabels() const;
    QStringList YLabels() const { return yTexts_; }  // bottom to top, as shown
    bool OwnYLabels() const { return ownYLabels_; }  // written here rather than by the axis
    QList<QRectF> TimeLabelRects() const;            // in this widget's coordinates, left to right
    QRectF PlotArea() const;                         // in this widget's coordinates
    int LabelStep() const { return labelStep_; }     // rows from one X label to the next
    int DrawnSlots() const { return slots_; }        // X positions: rows, or pixel columns
    double LinePenPixels() const;
    std::size_t RowCount() const { return values_->size(); }

  private:
    void ApplySettings(const ChartModel& model);
    void ApplyScale(const ChartModel& model);
    // The model shown in place grew: the new rows join the extremes, and the drawing is
    // reduced again from them.
    void AddRows(const ChartModel& model);
    void Redraw();
    void SetYRange();
    void FillLine(int columns);
    void FillBars(int columns);
    void PlaceLabels();
    void MakeYLabels();
    void PlaceYLabels();
    void UpdateXAxis(std::size_t labelStep, double pixelsPerRow);
    int PlotColumns() const;
    void OnPlotAreaChanged();

    std::vector<std::pair<double, QColor>> limitLines_;
    std::vector<QLineSeries*> limitSeries_;
    void PlaceLimitLines();

    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
    QLineSeries* line_ = nullptr;
    // Bars are one filled outline: its top edge runs over the bars' upper ends, its bottom
    // edge under their lower ends (zero, or the value when it is negative).
    QAreaSeries* bars_ = nullptr;
    QLineSeries* barTops_ = nullptr;
    QLineSeries* barBottoms_ = nullptr;
    QList<qreal> barUp_, barDown_;     // each bar's reach above and below zero
    QList<qreal> barLeft_, barRight_;  // each bar's edges, in rows
    std::vector<QGraphicsSimpleTextItem*> labelItems_;
    std::vector<QGraphicsSimpleTextItem*> yLabelItems_;
    QList<double> yTicks_;
    QStringList yTexts_;
    bool ownYLabels_ = false;

    std::vector<double> ownValues_;
    std::vector<ChartLabel> ownLabels_;
    const std::vector<double>* values_ = &ownValues_;
    const std::vector<ChartLabel>* labels_ = &ownLabels_;
    RowExtremes extremes_;  // of *values_
    // What the rows shown in place were drawn as: the model's RowSet, type and pen width.
    bool inPlace_ = false;
    std::uint64_t rowSet_ = 0;
    std::optional<ChartStyle> style_;
    float penWidth_ = 0.0F;
    bool showsBars_ = true;
    bool autoScale_ = true;
    int divisionsPerLabel_ = 1;
    int divisionsPerTick_ = 1;
    int slots_ = 0;          // X positions drawn: rows, or pixel columns when reduced
    int drawnColumns_ = -1;  // plot width the series were reduced for
    int labelStep_ = 0;
    bool placing_ = false;
};

}  // namespace orvanta
