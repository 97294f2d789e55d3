// The Plots window's X-Y plot: one field against another, their samples paired by time, in the
// place of the time plot while the X-Y box is checked.
#include <qcustomplot.h>

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <algorithm>
#include <cmath>

#include "viewer/qt/plots_shared.h"
#include "viewer/qt/plots_window.h"

namespace orvanta {

using plots::FieldText;
using plots::kColours;
using plots::kHoverReach;
using plots::Q;
using plots::ValueText;

// The two lists hold every entry of fields_ in the same order, so a list's current index is an
// index into fields_, as OnXYChanged and DefaultXY use it.
QHBoxLayout* PlotsWindow::BuildXYRow() {
    auto* xyRow = new QHBoxLayout;
    xyBox_ = new QCheckBox(QStringLiteral("X-Y plot:"), this);
    xyBox_->setObjectName(QStringLiteral("XYPlot"));
    xField_ = new QComboBox(this);
    yField_ = new QComboBox(this);
    xField_->setObjectName(QStringLiteral("XField"));
    yField_->setObjectName(QStringLiteral("YField"));
    for (QComboBox* box : {xField_, yField_}) {
        for (const PlotField& field : fields_) {
            box->addItem(FieldText(field));
        }
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(12);
    }
    xyRow->addWidget(xyBox_);
    xyRow->addWidget(new QLabel(QStringLiteral("X"), this));
    xyRow->addWidget(xField_, 1);
    xyRow->addWidget(new QLabel(QStringLiteral("Y"), this));
    xyRow->addWidget(yField_, 1);
    connect(xyBox_, &QCheckBox::toggled, this, &PlotsWindow::OnXYChanged);
    connect(xField_, &QComboBox::currentIndexChanged, this, &PlotsWindow::OnXYChanged);
    connect(yField_, &QComboBox::currentIndexChanged, this, &PlotsWindow::OnXYChanged);
    // Until the user picks the X-Y fields they follow the fields plotted.
    for (QComboBox* box : {xField_, yField_}) {
        // activated is emitted for the user's picks and not for setCurrentIndex, so DefaultXY's
        // own choices leave xyChosen_ false.
        connect(box, &QComboBox::activated, this, [this] { xyChosen_ = true; });
    }
    return xyRow;
}

void PlotsWindow::OnXYChanged() {
    // An empty list reports index -1, which clears xy_ like an unchecked box. Either way the axes
    // are marked stale, so the graphs are made again for whichever plot is now shown.
    if (xyBox_->isChecked() && xField_->currentIndex() >= 0 && yField_->currentIndex() >= 0) {
        xy_ = std::make_pair(static_cast<std::size_t>(xField_->currentIndex()),
                             static_cast<std::size_t>(yField_->currentIndex()));
    } else {
        xy_.reset();
    }
    axesStale_ = true;
    Redraw();
}

// Does nothing once the user has picked fields, or with fewer than two fields. shown collects the
// fields_ index of each shown series, in plot order.
void PlotsWindow::DefaultXY() {
    if (xyChosen_ || fields_.size() < 2) {
        return;
    }
    // X the first field plotted, Y the second, else the field after X in the list.
    std::vector<int> shown;
    for (const auto& s : series_) {
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            if (fields_[i].key == s->Field().key) {
                shown.push_back(static_cast<int>(i));
                break;
            }
        }
    }
    const int x = shown.empty() ? 0 : shown[0];
    // With one shown series at index 4 of five fields, X is 4 and Y wraps to 0; with nothing
    // shown, X is 0 and Y is 1.
    const int y = shown.size() > 1 ? shown[1] : (x + 1) % static_cast<int>(fields_.size());
    // The blockers keep the two setCurrentIndex calls from running OnXYChanged and redrawing
    // twice.
    const QSignalBlocker a(xField_);
    const QSignalBlocker b(yField_);
    xField_->setCurrentIndex(x);
    yField_->setCurrentIndex(y);
    // Since the signals were blocked, xy_ is set here to follow the new choice while an X-Y plot
    // is on.
    if (xy_) {
        xy_ = std::make_pair(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
    }
}

// Needs xy_ set. Uses one pane with the plot's main axes, leaving none of the time plot's fit
// state or field keys in it.
void PlotsWindow::RedrawXY() {
    axesStale_ = true;
    plot_->clearGraphs();
    seriesAxis_.clear();
    KeepPanes(1);
    paneList_[0].fitted = false;
    paneList_[0].keys.clear();
    plot_->xAxis->setTickLabels(true);
    ColourAxis(plot_->xAxis, Ink());
    ColourAxis(plot_->yAxis, Ink());
    const PlotField& xf = fields_[xy_->first];
    const PlotField& yf = fields_[xy_->second];
    PlotSeries xs(xf), ys(yf);
    const TableSet& tables = viewer_.Tables();
    if (xf.table < tables.size() && yf.table < tables.size()) {
        // UpdateSeries brings times_ up to date for the two Update calls; with either table
        // missing, both series are left unread.
        UpdateSeries();
        xs.Update(tables[xf.table], *times_[xf.table]);
        ys.Update(tables[yf.table], *times_[yf.table]);
    }
    pairs_ = PairXY(xs, ys, from_, to_);
    // A plain numeric ticker takes the place of the time labels' ticker.
    plot_->xAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
    plot_->xAxis->setLabel(FieldText(xf));
    plot_->yAxis->setLabel(FieldText(yf));
    QCPGraph* graph = plot_->addGraph(plot_->xAxis, plot_->yAxis);
    graph->setName(Q(yf.caption) + QStringLiteral(" against ") + Q(xf.caption));
    graph->setLineStyle(QCPGraph::lsNone);
    graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, kColours[0], 3));
    QVector<double> x, y;
    for (const XYPoint& p : pairs_->points) {
        x.append(p.x);
        y.append(p.y);
    }
    graph->setData(x, y);
    graph->rescaleAxes();
    // Padded, so that the extreme points are drawn whole inside the frame.
    for (QCPAxis* axis : {plot_->xAxis, plot_->yAxis}) {
        const QCPRange range = axis->range();
        // Five percent each side: a range of 10 to 20 becomes 9.5 to 20.5. With all values equal
        // the size is zero, so the pad comes from the value: 3 gives max(0.15, 0.5) = 0.5, making
        // a range of 2.5 to 3.5.
        double pad = range.size() * 0.05;
        if (pad == 0) {
            pad = std::max(std::abs(range.lower) * 0.05, 0.5);
        }
        axis->setRange(range.lower - pad, range.upper + pad);
    }
    plot_->replot();
}

// Finds the point nearest the pixel, by straight-line pixel distance, within kHoverReach; ties
// keep the first point found.
std::optional<PlotsWindow::Hover> PlotsWindow::NearestPair(const QPoint& pixel) const {
    if (!pairs_ || !xy_ || plot_->graphCount() == 0) {
        return std::nullopt;
    }
    const QCPAxis* x = plot_->xAxis;
    const QCPAxis* y = plot_->yAxis;
    std::optional<Hover> best;
    double bestDistance = 0;
    for (const XYPoint& p : pairs_->points) {
        const double distance =
            std::hypot(x->coordToPixel(p.x) - pixel.x(), y->coordToPixel(p.y) - pixel.y());
        if (distance <= kHoverReach && (!best || distance < bestDistance)) {
            // The sample carries the Y value; xyHit_ keeps the whole point so the text can give X
            // too.
            best = Hover{0, PlotSample{p.time, p.y, p.record}, {}};
            bestDistance = distance;
            xyHit_ = p;
        }
    }
    if (best) {
        const PlotField& xf = fields_[xy_->first];
        const PlotField& yf = fields_[xy_->second];
        best->text = Q(UtcText(xyHit_.time)) + QStringLiteral(" UTC   ") + Q(xf.caption) +
                     QStringLiteral(": ") + ValueText(xyHit_.x, xf.unit) + QStringLiteral("   ") +
                     Q(yf.caption) + QStringLiteral(": ") + ValueText(xyHit_.y, yf.unit) +
                     QStringLiteral("   record ") + QString::number(xyHit_.record);
    }
    return best;
}

}  // namespace orvanta
