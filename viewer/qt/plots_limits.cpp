// The Plots window's part of the fields' limits (limits.ini): each plotted field with limits
// shows them as dashed lines in its colour, its samples beyond them are marked, and the
// Limits list counts per field the yellow and red records of the range shown; a click on a
// row shows the first of them in the main window. Without limits nothing of this is made.
#include <qcustomplot.h>

#include <QtWidgets/QListWidget>
#include <QtWidgets/QSplitter>
#include <cmath>

#include "viewer/qt/limit_marks.h"
#include "viewer/qt/plots_shared.h"
#include "viewer/qt/plots_window.h"

namespace orvanta {

using plots::kColours;
using plots::Q;

QWidget* PlotsWindow::BuildLimitsList(QWidget* picker) {
    if (viewer_.limits.Empty()) {
        return picker;
    }
    auto* column = new QSplitter(Qt::Vertical, this);
    column->addWidget(picker);
    limitsList_ = new QListWidget(column);
    limitsList_->setObjectName(QStringLiteral("LimitsList"));
    limitsList_->setToolTip(
        QStringLiteral("Limits: records out of limits in the range shown; "
                       "click to show the first"));
    column->addWidget(limitsList_);
    column->setStretchFactor(0, 3);
    column->setStretchFactor(1, 1);
    connect(limitsList_, &QListWidget::itemActivated, this, &PlotsWindow::OnLimitsRow);
    connect(limitsList_, &QListWidget::itemClicked, this, &PlotsWindow::OnLimitsRow);
    return column;
}

void PlotsWindow::OnLimitsRow(QListWidgetItem* item) {
    const auto row = static_cast<std::size_t>(limitsList_->row(item));
    if (row >= limitFirsts_.size() || limitFirsts_[row].record == 0 || !onSampleClicked) {
        return;
    }
    const LimitFirst& first = limitFirsts_[row];
    onSampleClicked(first.table, first.slot, first.record);
}

void PlotsWindow::ClearLimits() {
    for (QCPAbstractItem* item : limitItems_) {
        plot_->removeItem(item);
    }
    limitItems_.clear();
    for (QCPAbstractPlottable* marks : limitMarks_) {
        plot_->removePlottable(marks);
    }
    limitMarks_.clear();
    limitFirsts_.clear();
    if (limitsList_ != nullptr) {
        limitsList_->clear();
    }
}

void PlotsWindow::DrawLimits() {
    if (viewer_.limits.Empty()) {
        return;
    }
    ClearLimits();
    const TableSet& tables = viewer_.Tables();
    for (std::size_t i = 0; i < series_.size() && i < seriesAxis_.size(); ++i) {
        const PlotSeries& series = *series_[i];
        const PlotField& plotted = series.Field();
        const LimitedField* field = viewer_.limits.Find(plotted.table, plotted.slot);
        if (field == nullptr || plotted.table >= tables.size()) {
            continue;
        }
        const QColor colour = kColours[i % kColours.size()];
        QCPAxis* y = seriesAxis_[i];
        QCPAxis* x = y->axisRect()->axis(QCPAxis::atBottom);
        for (const auto& [value, limitColour] : LimitLines(field->limits)) {
            auto* line = new QCPItemStraightLine(plot_);
            line->setClipAxisRect(y->axisRect());
            for (QCPItemPosition* end : {line->point1, line->point2}) {
                end->setAxes(x, y);
            }
            line->point1->setCoords(x->range().lower, value);
            line->point2->setCoords(x->range().upper, value);
            // In the field's colour; red limits dash long, yellow ones short.
            QPen pen(colour, 1.5);
            pen.setDashPattern(limitColour == kLimitRed ? QVector<qreal>{8, 4}
                                                        : QVector<qreal>{3, 3});
            pen.setCosmetic(true);
            line->setPen(pen);
            line->setSelectable(false);
            limitItems_.push_back(line);
        }
        // The samples in view beyond a limit (after persistence), marked and counted.
        // A curve, not a graph: the graphs are the fields' traces, one per series.
        auto* marks = new QCPCurve(x, y);
        marks->removeFromLegend();
        marks->setLineStyle(QCPCurve::lsNone);
        marks->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, colour, 6));
        marks->setSelectable(QCP::stNone);
        limitMarks_.push_back(marks);
        const RecordTable& table = tables[plotted.table];
        QVector<QCPCurveData> data;
        std::int64_t yellow = 0, red = 0;
        LimitFirst first{plotted.table, plotted.slot, 0};
        const std::size_t end = series.UpperBound(to_);
        for (std::size_t k = series.LowerBound(from_); k < end; ++k) {
            const std::int32_t record = series.Record(k);
            const LimitState state = StateAt(*field, table, record);
            if (state == LimitState::Within) {
                continue;
            }
            ++(IsRed(state) ? red : yellow);
            if (first.record == 0) {
                first.record = record;
            }
            const double value = table.Value(record, plotted.slot);
            // Marks go where a value can be drawn; NaN and infinities only count.
            if (std::isfinite(value) && data.size() < kMostLimitMarks) {
                data.append(
                    QCPCurveData(static_cast<double>(data.size()), KeyOf(series.Time(k)), value));
            }
        }
        marks->data()->set(data, true);
        if (limitsList_ != nullptr) {
            auto* row = new QListWidgetItem(
                Q(plotted.caption) + QStringLiteral(": ") + QString::number(yellow) +
                    QStringLiteral(" yellow, ") + QString::number(red) + QStringLiteral(" red"),
                limitsList_);
            if (red + yellow > 0) {
                row->setForeground(red > 0 ? kLimitRed.darker(130) : kLimitAmber.darker(160));
            }
            row->setToolTip(QStringLiteral("Limits: ") + Q(LimitsText(field->limits)));
            limitFirsts_.push_back(first);
        }
    }
}

}  // namespace orvanta
