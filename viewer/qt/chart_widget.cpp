#include "viewer/qt/chart_widget.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QtCharts/QAreaSeries>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <QtCore/QLocale>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPen>
#include <QtWidgets/QGraphicsLayout>
#include <QtWidgets/QGraphicsSimpleTextItem>
#include <QtWidgets/QVBoxLayout>

#include "core/value_format.h"

namespace orvanta {

namespace {

const QColor kSeriesColor(31, 87, 170);

// Time labels stand on end below the plot, their font between these pixel sizes; they stand
// kMinLabelPitch pixels apart or more when the step is the chart's own choice, and
// kMinManualPitch when it comes from the model.
constexpr int kLabelMaxPixels = 10;
constexpr int kLabelMinPixels = 7;
constexpr double kMinLabelPitch = 13.0;
constexpr double kMinManualPitch = kLabelMinPixels + 2.0;
constexpr double kLabelGap = 6.0;  // between the axis line and the end of a label, past the ticks
// The check box "B" stands over the chart's bottom right corner (25 x 17 pixels) in the main
// window; the plot ends short of it so that the last time label stays clear.
constexpr int kPlotMarginRight = 34;

QFont LabelFont(int pixelSize) {
    QFont font;
    font.setPixelSize(pixelSize);
    return font;
}

// Y labels longer than this are written in exponent form; they stand kYLabelGap pixels left
// of the plot, past the ticks.
constexpr qsizetype kMaxYLabelLength = 12;
constexpr double kYLabelGap = 8.0;
constexpr int kPlotMarginLeft = 4;

// Pixels a time label needs below the axis, at the largest label size.
int LabelBandHeight() {
    const QFontMetricsF metrics(LabelFont(kLabelMaxPixels));
    return static_cast<int>(
               std::ceil(kLabelGap + metrics.horizontalAdvance(QStringLiteral("00:00:00")))) +
           2;
}

}  // namespace

ChartWidget::ChartWidget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MSChart1"));
    setToolTip(QStringLiteral("graphical value"));

    chart_ = new QChart();
    chart_->legend()->hide();
    chart_->setBackgroundRoundness(0);
    chart_->setDropShadowEnabled(false);
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    chart_->setLocale(locale);
    chart_->setLocalizeNumbers(true);

    axisX_ = new QValueAxis(chart_);
    axisX_->setLabelsVisible(false);  // the time labels are our own items, see PlaceLabels
    axisX_->setGridLineVisible(false);
    axisX_->setMinorTickCount(0);
    axisX_->setTickType(QValueAxis::TicksDynamic);
    axisX_->setTickInterval(1.0);
    axisX_->setRange(-0.5, 0.5);
    axisY_ = new QValueAxis(chart_);
    axisY_->setLabelsFont(LabelFont(kLabelMaxPixels));
    axisY_->setGridLinePen(QPen(QColor(224, 224, 224), 1));
    axisY_->setRange(0.0, 1.0);
    chart_->addAxis(axisX_, Qt::AlignBottom);
    chart_->addAxis(axisY_, Qt::AlignLeft);

    line_ = new QLineSeries(chart_);
    barTops_ = new QLineSeries(chart_);
    barBottoms_ = new QLineSeries(chart_);
    bars_ = new QAreaSeries(barTops_, barBottoms_);
    bars_->setPen(Qt::NoPen);  // an outline would swallow bars one pixel wide
    bars_->setBrush(kSeriesColor);
    chart_->addSeries(bars_);
    chart_->addSeries(line_);
    for (QAbstractSeries* series :
         {static_cast<QAbstractSeries*>(bars_), static_cast<QAbstractSeries*>(line_)}) {
        series->attachAxis(axisX_);
        series->attachAxis(axisY_);
    }
    line_->setVisible(false);

    chart_->layout()->setContentsMargins(0, 0, 0, 0);
    chart_->setMargins(QMargins(kPlotMarginLeft, 8, kPlotMarginRight, LabelBandHeight()));

    view_ = new QChartView(chart_, this);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setContextMenuPolicy(Qt::NoContextMenu);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);

    connect(chart_, &QChart::plotAreaChanged, this, [this](const QRectF&) { OnPlotAreaChanged(); });
    connect(axisX_, &QValueAxis::rangeChanged, this, [this] { PlaceLimitLines(); });
}

void ChartWidget::SetLimitLines(const std::vector<std::pair<double, QColor>>& lines) {
    if (lines == limitLines_) {
        return;
    }
    limitLines_ = lines;
    for (QLineSeries* series : limitSeries_) {
        chart_->removeSeries(series);
        delete series;
    }
    limitSeries_.clear();
    for (const auto& [value, colour] : limitLines_) {
        auto* series = new QLineSeries(chart_);
        QPen pen(colour, 1.5, Qt::DashLine);
        series->setPen(pen);
        chart_->addSeries(series);
        series->attachAxis(axisX_);
        series->attachAxis(axisY_);
        limitSeries_.push_back(series);
    }
    PlaceLimitLines();
}

// Each limit line spans the X axis; the plot area clips those beyond the Y range.
void ChartWidget::PlaceLimitLines() {
    for (std::size_t i = 0; i < limitSeries_.size(); ++i) {
        const double value = limitLines_[i].first;
        limitSeries_[i]->replace(QList<QPointF>{{axisX_->min(), value}, {axisX_->max(), value}});
    }
}

ChartWidget::~ChartWidget() = default;

void ChartWidget::SetModel(const ChartModel& model) {
    ownValues_ = model.values;
    ownLabels_ = model.labels;
    ownLabels_.resize(ownValues_.size());
    values_ = &ownValues_;
    labels_ = &ownLabels_;
    inPlace_ = false;
    ApplySettings(model);
}

void ChartWidget::ShowModel(const ChartModel& model) {
    if (model.labels.size() != model.values.size()) {
        SetModel(model);
        return;
    }
    const bool grown = inPlace_ && values_ == &model.values && labels_ == &model.labels &&
                       rowSet_ == model.rowSet && model.style == style_ &&
                       model.penWidth == penWidth_ && model.values.size() >= extremes_.Rows();
    if (grown) {
        AddRows(model);
        return;
    }
    std::vector<double>().swap(ownValues_);
    std::vector<ChartLabel>().swap(ownLabels_);
    values_ = &model.values;
    labels_ = &model.labels;
    inPlace_ = true;
    rowSet_ = model.rowSet;
    ApplySettings(model);
}

void ChartWidget::ApplyScale(const ChartModel& model) {
    autoScale_ = model.autoScale;
    divisionsPerLabel_ = std::max(1, model.divisionsPerLabel);
    divisionsPerTick_ = std::max(1, model.divisionsPerTick);
}

void ChartWidget::AddRows(const ChartModel& model) {
    ApplyScale(model);
    extremes_.Extend(*values_);
    placing_ = true;
    SetYRange();
    chart_->layout()->activate();
    placing_ = false;
    Redraw();
}

void ChartWidget::ApplySettings(const ChartModel& model) {
    showsBars_ = model.style != ChartStyle::Line;
    style_ = model.style;
    penWidth_ = model.penWidth;
    ApplyScale(model);
    extremes_.Clear();
    extremes_.Extend(*values_);

    // The pen width arrives in twips, the unit of every size in the window layout: 30 gives
    // a two-pixel line, and nothing is drawn thinner than one pixel.
    QPen pen(kSeriesColor);
    pen.setWidthF(std::max(1.0, std::round(static_cast<double>(model.penWidth) / kTwipsPerPixel)));
    line_->setPen(pen);

    // Old data goes first, so that the new axis ranges have nothing to move; plot area
    // changes on the way are answered once, by the drawing at the end.
    placing_ = true;
    line_->clear();
    barTops_->clear();
    barBottoms_->clear();
    barUp_.clear();
    barDown_.clear();
    barLeft_.clear();
    barRight_.clear();
    SetYRange();
    // Smooth edges suit the line; bars of one pixel column stay crisp without them.
    view_->setRenderHint(QPainter::Antialiasing, !showsBars_);
    bars_->setVisible(showsBars_);
    line_->setVisible(!showsBars_);

    // Settle the plot area for the new Y labels before reducing to its width.
    chart_->layout()->activate();
    placing_ = false;
    Redraw();
}

// The Y axis spans every finite value, so it does not depend on how the rows are reduced;
// its ends and steps are round numbers. One range change, since each one moves every point.
void ChartWidget::SetYRange() {
    const RowExtremes::Extremes all = extremes_.All();
    double low = 0.0;
    double high = 1.0;
    if (all.lowRow != RowExtremes::kNone) {
        low = (*values_)[all.lowRow];
        high = (*values_)[all.highRow];
    }
    if (low == high) {
        const double pad = low == 0.0 ? 1.0 : std::abs(low) * 0.1;
        low -= pad;
        high += pad;
    }
    const double rough = (high - low) / 4.0;
    if (!std::isfinite(rough)) {  // values near the ends of the double range
        axisY_->setRange(low, high);
        MakeYLabels();
        return;
    }
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    double step = magnitude * 10.0;
    for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
        if (magnitude * factor >= rough) {
            step = magnitude * factor;
            break;
        }
    }
    low = std::floor(low / step) * step;
    high = std::ceil(high / step) * step;
    axisY_->setTickCount(static_cast<int>(std::lround((high - low) / step)) + 1);
    axisY_->setRange(low, high);
    MakeYLabels();
}

// The axis writes each tick value with a fixed count of decimals, one more than the step
// needs: huge values come out with every digit of their integer part. While every label
// stays short the axis keeps writing them; otherwise the labels are ours, the short ones
// unchanged and the long ones in exponent form, and the plot moves right to make room.
void ChartWidget::MakeYLabels() {
    const double low = axisY_->min();
    const double high = axisY_->max();
    const int ticks = std::max(2, axisY_->tickCount());
    // The axis's own arithmetic, so that its texts come out the same; a span beyond the
    // double range is stepped through in halves.
    const double span = high - low;
    const double step =
        std::isfinite(span) ? span / (ticks - 1) : high / (ticks - 1) - low / (ticks - 1);
    int decimals = 1;
    if (step > 0.0 && std::isfinite(step)) {
        decimals = std::max(static_cast<int>(-std::floor(std::log10(step))), 0) + 1;
    }
    const QLocale locale = chart_->locale();
    const QString point = locale.decimalPoint();
    const char latin = point.size() == 1 ? point.at(0).toLatin1() : '\0';
    const char separator = latin != '\0' ? latin : '.';
    yTicks_.clear();
    yTexts_.clear();
    ownYLabels_ = false;
    for (int i = 0; i < ticks; ++i) {
        const double value = std::isfinite(span) ? low + (i * span / (ticks - 1)) : low + step * i;
        QString text = locale.toString(value, 'f', decimals);
        if (text.size() > kMaxYLabelLength) {
            text = QString::fromStdString(PlainExponent(value, separator));
            ownYLabels_ = true;
        }
        yTicks_.append(value);
        yTexts_.append(text);
    }
    axisY_->setLabelsVisible(!ownYLabels_);

    double width = 0.0;
    std::size_t used = 0;
    if (ownYLabels_) {
        const QFontMetricsF metrics(axisY_->labelsFont());
        for (const QString& text : std::as_const(yTexts_)) {
            if (used == yLabelItems_.size()) {
                auto* item = new QGraphicsSimpleTextItem(chart_);
                item->setBrush(axisY_->labelsBrush());
                item->setFont(axisY_->labelsFont());
                yLabelItems_.push_back(item);
            }
            QGraphicsSimpleTextItem* item = yLabelItems_[used++];
            item->setText(text);
            item->setVisible(true);
            width = std::max(width, metrics.horizontalAdvance(text));
        }
    }
    for (std::size_t i = used; i < yLabelItems_.size(); ++i) {
        yLabelItems_[i]->setVisible(false);
    }
    QMargins margins = chart_->margins();
    margins.setLeft(ownYLabels_ ? kPlotMarginLeft + static_cast<int>(std::ceil(width + kYLabelGap))
                                : kPlotMarginLeft);
    if (margins != chart_->margins()) {
        chart_->setMargins(margins);
    }
}

// Our Y labels end short of the plot's left edge, each centred on its tick.
void ChartWidget::PlaceYLabels() {
    if (!ownYLabels_) {
        return;
    }
    const QRectF plot = chart_->plotArea();
    const double low = axisY_->min();
    const double high = axisY_->max();
    for (qsizetype i = 0; i < yTicks_.size() && i < static_cast<qsizetype>(yLabelItems_.size());
         ++i) {
        QGraphicsSimpleTextItem* item = yLabelItems_[static_cast<std::size_t>(i)];
        // Halves keep the span finite at the ends of the double range.
        const double share = high > low ? (yTicks_[i] / 2 - low / 2) / (high / 2 - low / 2) : 0.0;
        const double y = plot.bottom() - share * plot.height();
        const QRectF box = item->boundingRect();
        item->setPos(plot.left() - kYLabelGap - box.width(), y - box.height() / 2.0);
    }
}

int ChartWidget::PlotColumns() const {
    const double width = chart_->plotArea().width();
    return std::max(1, static_cast<int>(std::lround(width)));
}

void ChartWidget::Redraw() {
    placing_ = true;
    const int columns = PlotColumns();
    drawnColumns_ = columns;
    slots_ = 0;
    if (!values_->empty()) {
        if (showsBars_) {
            FillBars(columns);
        } else {
            FillLine(columns);
        }
    }
    placing_ = false;
    PlaceLabels();
}

// A line through every row while there are at most two rows per pixel column; beyond that
// each column gets the lowest and the highest row it covers, in row order.
void ChartWidget::FillLine(int columns) {
    const std::size_t rows = values_->size();
    QList<QPointF> points;
    if (rows <= 2 * static_cast<std::size_t>(columns)) {
        slots_ = static_cast<int>(rows);
        points.reserve(static_cast<qsizetype>(rows));
        for (std::size_t i = 0; i < rows; ++i) {
            if (std::isfinite((*values_)[i])) {
                points.append(QPointF(static_cast<double>(i), (*values_)[i]));
            }
        }
    } else {
        slots_ = columns;
        points.reserve(2 * columns);
        for (int c = 0; c < columns; ++c) {
            const std::size_t begin = rows * static_cast<std::size_t>(c) / columns;
            const std::size_t end = rows * static_cast<std::size_t>(c + 1) / columns;
            const RowExtremes::Extremes extremes = extremes_.Of(*values_, begin, end);
            if (extremes.lowRow == RowExtremes::kNone) {
                continue;
            }
            const std::size_t first = std::min(extremes.lowRow, extremes.highRow);
            const std::size_t second = std::max(extremes.lowRow, extremes.highRow);
            points.append(QPointF(static_cast<double>(first), (*values_)[first]));
            if (second != first) {
                points.append(QPointF(static_cast<double>(second), (*values_)[second]));
            }
        }
    }
    line_->replace(points);
}

// One bar per row while every row has a pixel column of its own; beyond that one bar per
// column, reaching from zero to the farthest value of the rows it covers on either side.
void ChartWidget::FillBars(int columns) {
    const std::size_t rows = values_->size();
    barUp_.clear();
    barDown_.clear();
    barLeft_.clear();
    barRight_.clear();
    if (rows <= static_cast<std::size_t>(columns)) {
        slots_ = static_cast<int>(rows);
        // Bars a few pixels wide stand apart; narrower ones join into one silhouette.
        const double pixelsPerBar = chart_->plotArea().width() / static_cast<double>(rows);
        const double half = pixelsPerBar >= 4.0 ? 0.4 : 0.5;
        for (std::size_t i = 0; i < rows; ++i) {
            const double shown = std::isfinite((*values_)[i]) ? (*values_)[i] : 0.0;
            barUp_.append(std::max(0.0, shown));
            barDown_.append(std::min(0.0, shown));
            barLeft_.append(static_cast<double>(i) - half);
            barRight_.append(static_cast<double>(i) + half);
        }
    } else {
        slots_ = columns;
        for (int c = 0; c < columns; ++c) {
            const std::size_t begin = rows * static_cast<std::size_t>(c) / columns;
            const std::size_t end = rows * static_cast<std::size_t>(c + 1) / columns;
            // Zero when no value reaches above (below) it.
            const RowExtremes::Extremes extremes = extremes_.Of(*values_, begin, end);
            double high = 0.0, low = 0.0;
            if (extremes.highRow != RowExtremes::kNone) {
                high = std::max(high, (*values_)[extremes.highRow]);
                low = std::min(low, (*values_)[extremes.lowRow]);
            }
            barUp_.append(high);
            barDown_.append(low);
            barLeft_.append(static_cast<double>(begin) - 0.5);
            barRight_.append(static_cast<double>(end) - 0.5);
        }
    }
    // The outline runs over the tops and back under the bottoms; between bars that stand
    // apart both edges drop to zero, which leaves the gap empty.
    QList<QPointF> tops;
    QList<QPointF> bottoms;
    tops.reserve(4 * barUp_.size());
    bottoms.reserve(4 * barUp_.size());
    for (qsizetype bar = 0; bar < barUp_.size(); ++bar) {
        const double left = barLeft_[bar], right = barRight_[bar];
        const bool apart = bar > 0 && barRight_[bar - 1] < left;
        if (apart) {
            tops.append(QPointF(left, 0.0));
            bottoms.append(QPointF(left, 0.0));
        }
        tops.append(QPointF(left, barUp_[bar]));
        tops.append(QPointF(right, barUp_[bar]));
        bottoms.append(QPointF(left, barDown_[bar]));
        bottoms.append(QPointF(right, barDown_[bar]));
        if (bar + 1 < barUp_.size() && right < barLeft_[bar + 1]) {
            tops.append(QPointF(right, 0.0));
            bottoms.append(QPointF(right, 0.0));
        }
    }
    barTops_->replace(tops);
    barBottoms_->replace(bottoms);
}

// Time labels: rows 1, 1 + step, 1 + 2 step, ... each label on end, centred under its row.
// With a manual scale the step is the model's divisions per label; with automatic scaling
// it is the smallest that keeps the labels apart.
void ChartWidget::PlaceLabels() {
    const std::size_t rows = values_->size();
    const QRectF plot = chart_->plotArea();
    const double pixelsPerRow = rows == 0 ? 0.0 : plot.width() / static_cast<double>(rows);
    std::size_t step = 0;
    if (pixelsPerRow > 0.0) {
        if (autoScale_) {
            step = static_cast<std::size_t>(std::ceil(kMinLabelPitch / pixelsPerRow));
        } else {
            // Divisions left by the drawing of a shorter table can be too fine for this one:
            // then only every k-th of their labels stands, rather than all on top of each other.
            step = static_cast<std::size_t>(divisionsPerLabel_);
            step *= static_cast<std::size_t>(
                std::ceil(kMinManualPitch / (pixelsPerRow * static_cast<double>(step))));
        }
        step = std::max<std::size_t>(1, step);
    }
    labelStep_ = static_cast<int>(std::min<std::size_t>(step, std::numeric_limits<int>::max()));
    placing_ = true;
    UpdateXAxis(step, pixelsPerRow);
    placing_ = false;

    std::size_t used = 0;
    if (step > 0) {
        const double pitch = pixelsPerRow * static_cast<double>(step);
        const int pixelSize =
            std::clamp(static_cast<int>(std::floor(pitch)) - 2, kLabelMinPixels, kLabelMaxPixels);
        const QFont font = LabelFont(pixelSize);
        const QFontMetricsF metrics(font);
        // Centre the digits, not the line box, under the row.
        const double inkCentre = metrics.ascent() - metrics.capHeight() / 2.0;
        QAbstractSeries* series = showsBars_ ? static_cast<QAbstractSeries*>(bars_)
                                             : static_cast<QAbstractSeries*>(line_);
        for (std::size_t row = 0; row < rows; row += step) {
            if (used == labelItems_.size()) {
                auto* item = new QGraphicsSimpleTextItem(chart_);
                item->setRotation(-90.0);
                item->setBrush(QColor(64, 64, 64));
                labelItems_.push_back(item);
            }
            QGraphicsSimpleTextItem* item = labelItems_[used++];
            const ChartLabel& label = (*labels_)[row];
            item->setFont(font);
            item->setText(QString::fromLatin1(label.text, label.length));
            const double x =
                chart_->mapToPosition(QPointF(static_cast<double>(row), 0.0), series).x();
            const double width = item->boundingRect().width();
            item->setPos(x - inkCentre, plot.bottom() + kLabelGap + width);
            item->setVisible(true);
        }
    }
    for (std::size_t i = used; i < labelItems_.size(); ++i) {
        labelItems_[i]->setVisible(false);
    }
    PlaceYLabels();
}

// The X axis counts rows, however they are reduced, so a new plot width moves no axis. Ticks
// stand every divisions-per-tick rows (at every label with automatic scaling), never closer
// than three pixels.
void ChartWidget::UpdateXAxis(std::size_t labelStep, double pixelsPerRow) {
    const std::size_t rows = values_->size();
    double interval = 1.0;
    if (labelStep > 0) {
        std::size_t tickRows = autoScale_ ? labelStep : static_cast<std::size_t>(divisionsPerTick_);
        while (static_cast<double>(tickRows) * pixelsPerRow < 3.0) {
            tickRows *= 2;
        }
        interval = static_cast<double>(tickRows);
    }
    const double high = rows == 0 ? 0.5 : static_cast<double>(rows) - 0.5;
    // The axis makes an item for every tick: change range and interval in the order that
    // never asks for more ticks than before or after.
    if (interval >= axisX_->tickInterval()) {
        axisX_->setTickInterval(interval);
        axisX_->setRange(-0.5, high);
    } else {
        axisX_->setRange(-0.5, high);
        axisX_->setTickInterval(interval);
    }
    axisX_->setTickAnchor(0.0);
}

void ChartWidget::OnPlotAreaChanged() {
    if (placing_) {
        return;
    }
    if (PlotColumns() != drawnColumns_) {
        Redraw();
    } else {
        PlaceLabels();
    }
}

int ChartWidget::DrawnPointCount() const {
    return showsBars_ ? static_cast<int>(barUp_.size()) : static_cast<int>(line_->count());
}

QList<QPointF> ChartWidget::DrawnPoints() const {
    if (!showsBars_) {
        return line_->points();
    }
    QList<QPointF> points;
    for (qsizetype i = 0; i < barUp_.size(); ++i) {
        const double centre = (barLeft_[i] + barRight_[i]) / 2.0;
        points.append(QPointF(centre, barUp_[i]));
        if (barDown_[i] != 0.0) {
            points.append(QPointF(centre, barDown_[i]));
        }
    }
    return points;
}

QStringList ChartWidget::VisibleTimeLabels() const {
    QStringList texts;
    for (const QGraphicsSimpleTextItem* item : labelItems_) {
        if (item->isVisible()) {
            texts.append(item->text());
        }
    }
    return texts;
}

QList<QRectF> ChartWidget::TimeLabelRects() const {
    QList<QRectF> rects;
    for (const QGraphicsSimpleTextItem* item : labelItems_) {
        if (item->isVisible()) {
            const QRectF inView = view_->mapFromScene(item->sceneBoundingRect()).boundingRect();
            rects.append(inView.translated(view_->mapTo(this, QPoint(0, 0))));
        }
    }
    return rects;
}

QRectF ChartWidget::PlotArea() const {
    const QRectF inView =
        view_->mapFromScene(chart_->mapToScene(chart_->plotArea())).boundingRect();
    return inView.translated(view_->mapTo(this, QPoint(0, 0)));
}

double ChartWidget::LinePenPixels() const {
    return line_->pen().widthF();
}

}  // namespace orvanta
