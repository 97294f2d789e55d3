// The Plots window's time plot: the time range, the panes (one per unit) and their axes, the
// theme, the reductions drawn and the time range typed in.
#include <qcustomplot.h>

#include <QtCore/QDateTime>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimeZone>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <algorithm>
#include <cmath>
#include <tuple>

#include "viewer/qt/plots_column_graph.h"
#include "viewer/qt/plots_shared.h"
#include "viewer/qt/plots_window.h"

namespace orvanta {

using plots::kColours;
using plots::kDay;
using plots::kSecond;
using plots::Q;

void PlotsWindow::SetRange(std::int64_t from, std::int64_t to) {
    if (to <= from) {
        to = from + kSecond;
    }
    from_ = from;
    to_ = to;
    rangeSet_ = true;
    Redraw();
}

void PlotsWindow::ResetRange() {
    const auto span = DataSpan();
    if (!span) {
        rangeSet_ = false;
        Redraw();
        return;
    }
    const std::int64_t margin = std::max<std::int64_t>((span->second - span->first) / 50, kSecond);
    SetRange(span->first - margin, span->second + margin);
}

void PlotsWindow::ShowLastPass() {
    std::optional<std::pair<std::int64_t, std::int64_t>> pass;
    for (const auto& s : series_) {
        const auto last = LastPass(*s);
        if (last && (!pass || last->second > pass->second)) {
            pass = last;
        }
    }
    if (pass) {
        const std::int64_t margin =
            std::max<std::int64_t>((pass->second - pass->first) / 50, kSecond);
        SetRange(pass->first - margin, pass->second + margin);
    }
}

void PlotsWindow::ShowLast24Hours() {
    if (const auto span = DataSpan()) {
        SetRange(span->second - kDay, span->second);
    }
}

double PlotsWindow::KeyOf(std::int64_t time) const {
    return static_cast<double>(time - origin_) / static_cast<double>(kSecond);
}

std::int64_t PlotsWindow::TimeOf(double key) const {
    return origin_ + static_cast<std::int64_t>(std::llround(key * static_cast<double>(kSecond)));
}

QRect PlotsWindow::PanesRect() const {
    QRect area;
    for (const Pane& pane : paneList_) {
        area = area.united(pane.rect->rect());
    }
    return area;
}

int PlotsWindow::AxisCount() const {
    std::vector<QCPAxis*> axes = seriesAxis_;
    std::sort(axes.begin(), axes.end());
    return static_cast<int>(std::unique(axes.begin(), axes.end()) - axes.begin());
}

QStringList PlotsWindow::TimeLabels() const {
    QStringList labels;
    const auto ticker = plot_->xAxis->ticker().dynamicCast<QCPAxisTickerText>();
    if (ticker) {
        for (const QString& label : ticker->ticks().values()) {
            labels << label;
        }
    }
    return labels;
}

QPoint PlotsWindow::PixelOf(std::size_t series, std::int64_t time, double value) const {
    QCPAxis* axis = series < seriesAxis_.size() ? seriesAxis_[series] : plot_->yAxis;
    return {static_cast<int>(std::lround(plot_->xAxis->coordToPixel(KeyOf(time)))),
            static_cast<int>(std::lround(axis->coordToPixel(value)))};
}

void PlotsWindow::KeepPanes(std::size_t count) {
    while (static_cast<std::size_t>(panes_->rowCount()) > std::max<std::size_t>(count, 1)) {
        panes_->removeAt(panes_->rowCount() - 1);
        panes_->simplify();
    }
    while (static_cast<std::size_t>(panes_->rowCount()) < count) {
        auto* rect = new QCPAxisRect(plot_);
        rect->setMarginGroup(QCP::msLeft | QCP::msRight, margins_);
        rect->axis(QCPAxis::atBottom)->setTicker(ticker_);
        panes_->addElement(panes_->rowCount(), 0, rect);
    }
    paneList_.resize(count);
    for (std::size_t p = 0; p < count; ++p) {
        paneList_[p].rect = static_cast<QCPAxisRect*>(panes_->element(static_cast<int>(p), 0));
    }
}

void PlotsWindow::PlaceAxes() {
    // One pane per unit, in the order the units first come; a pane's y axis in the colour of
    // its first trace. All panes share the time axis; the lowest one labels it.
    plot_->clearGraphs();
    std::vector<std::string> units;
    for (const auto& s : series_) {
        if (std::find(units.begin(), units.end(), s->Field().unit) == units.end()) {
            units.push_back(s->Field().unit);
        }
    }
    const std::vector<Pane> before = paneList_;
    KeepPanes(std::max<std::size_t>(units.size(), 1));
    seriesAxis_.clear();
    for (std::size_t p = 0; p < paneList_.size(); ++p) {
        Pane& pane = paneList_[p];
        const std::string unit = p < units.size() ? units[p] : std::string();
        std::vector<std::string> keys;
        for (const auto& s : series_) {
            if (s->Field().unit == unit) {
                keys.push_back(s->Field().key);
            }
        }
        // A pane that keeps its fields keeps its y range.
        pane.fitted = p < before.size() && before[p].keys == keys && before[p].fitted;
        pane.keys = std::move(keys);
        QCPAxis* x = pane.rect->axis(QCPAxis::atBottom);
        x->setTicker(ticker_);
        ColourAxis(x, Ink());
        const bool lowest = p + 1 == paneList_.size();
        x->setTickLabels(lowest);
        x->setLabel(lowest ? QStringLiteral("UTC") : QString());
        QCPAxis* y = pane.rect->axis(QCPAxis::atLeft);
        y->setLabel(p < units.size() ? (unit.empty() ? QStringLiteral("(no unit)") : Q(unit))
                                     : QString());
        y->setTickLabels(true);
        y->setTicker(QSharedPointer<QCPAxisTicker>::create());
        // Stacked panes are low: fewer labels, that do not run into each other.
        y->ticker()->setTickCount(units.size() > 2 ? 3 : 5);
    }
    PlaceGraphs(units);
    if (series_.empty()) {
        ColourAxis(plot_->yAxis, Ink());
    }
    ApplyTheme();
}

void PlotsWindow::PlaceGraphs(const std::vector<std::string>& units) {
    for (std::size_t i = 0; i < series_.size(); ++i) {
        const PlotField& field = series_[i]->Field();
        const auto p = static_cast<std::size_t>(std::find(units.begin(), units.end(), field.unit) -
                                                units.begin());
        QCPAxis* axis = paneList_[p].rect->axis(QCPAxis::atLeft);
        const QColor colour = kColours[i % kColours.size()];
        if (std::find(seriesAxis_.begin(), seriesAxis_.end(), axis) == seriesAxis_.end()) {
            ColourAxis(axis, colour);
        }
        seriesAxis_.push_back(axis);
        auto* graph = new ColumnGraph(paneList_[p].rect->axis(QCPAxis::atBottom), axis);
        graph->setName(Q(field.caption) +
                       (field.unit.empty()
                            ? QString()
                            : QStringLiteral(" [") + Q(field.unit) + QStringLiteral("]")));
        QPen pen(colour, 1);
        pen.setCosmetic(true);
        graph->setPen(pen);
        graph->setAdaptiveSampling(false);
    }
}

QColor PlotsWindow::Paper() const {
    // The plot in the window's colours, a light or a dark theme alike: on the colour of a text
    // field, unless a theme gave text fields no contrast of their own (a style sheet that sets
    // only the window's colours).
    const QPalette& p = palette();
    const int contrast =
        std::abs(p.color(QPalette::Base).lightness() - p.color(QPalette::Text).lightness());
    return contrast >= 96 ? p.color(QPalette::Base) : p.color(QPalette::Window);
}

QColor PlotsWindow::Ink() const {
    const QPalette& p = palette();
    const int contrast =
        std::abs(p.color(QPalette::Base).lightness() - p.color(QPalette::Text).lightness());
    return contrast >= 96 ? p.color(QPalette::Text) : p.color(QPalette::WindowText);
}

void PlotsWindow::ApplyTheme() {
    const QColor base = Paper();
    const QColor text = Ink();
    plot_->setBackground(base);
    plot_->legend->setBrush(base);
    plot_->legend->setTextColor(text);
    QColor grid = text;
    grid.setAlpha(45);
    for (QCPAxisRect* rect : plot_->axisRects()) {
        for (QCPAxis* axis : rect->axes()) {
            axis->grid()->setPen(QPen(grid, 0, Qt::DotLine));
            axis->grid()->setZeroLinePen(QPen(grid, 0));
        }
    }
}

void PlotsWindow::ColourAxis(QCPAxis* axis, const QColor& colour) {
    QPen pen(colour, 1);
    axis->setBasePen(pen);
    axis->setTickPen(pen);
    axis->setSubTickPen(pen);
    axis->setTickLabelColor(colour);
    axis->setLabelColor(colour);
}

void PlotsWindow::RedrawTime() {
    if (axesStale_ || plot_->graphCount() != static_cast<int>(series_.size())) {
        PlaceAxes();
        axesStale_ = false;
    }
    if (from_ != 0 && (origin_ == 0 || std::llabs(from_ - origin_) > 1000 * kDay)) {
        origin_ = from_ - from_ % kDay;
    }
    for (const Pane& pane : paneList_) {
        pane.rect->axis(QCPAxis::atBottom)->setRange(KeyOf(from_), KeyOf(to_));
    }
    // One reduction per pixel column of the axis rect; its width follows from the axes' labels,
    // which follow from the values: when laying out the axes changes it, reduce again.
    for (int pass = 0; pass < 2; ++pass) {
        const int columns = std::max(1, plot_->axisRect()->width());
        std::size_t drawn = 0;
        const AxisRanges ranges = ReduceSeries(columns, drawn);
        FitPanes(ranges, pass == 1 || plot_->axisRect()->width() == columns);
        // Smooth lines while they are few; a dense view is drawn without antialiasing, which
        // costs a fraction of the time and looks the same at one line per pixel column.
        constexpr std::size_t kSmoothPoints = 4000;
        if (drawn <= kSmoothPoints) {
            plot_->setAntialiasedElements(QCP::aePlottables);
        } else {
            plot_->setNotAntialiasedElements(QCP::aePlottables);
        }
        SetTimeTicks();
        if (pass == 0) {
            for (const auto phase : {QCPLayoutElement::upPreparation, QCPLayoutElement::upMargins,
                                     QCPLayoutElement::upLayout}) {
                plot_->plotLayout()->update(phase);
            }
            if (plot_->axisRect()->width() == columns) {
                break;
            }
        }
    }
    ShowRangeEntry();
    reducedFor_ = plot_->size();
    DrawLimits();
    plot_->replot();
}

PlotsWindow::AxisRanges PlotsWindow::ReduceSeries(int columns, std::size_t& drawn) {
    // A point is drawn at the nearest pixel: pixel column c holds the times from half a column
    // before c to half a column after it, and so does column c of the reduction.
    const std::int64_t half = (to_ - from_) / (2 * static_cast<std::int64_t>(columns));
    AxisRanges ranges;
    for (std::size_t i = 0; i < series_.size(); ++i) {
        const std::vector<PlotPoint> points =
            ReducePerColumn(*series_[i], from_ - half, to_ + half, columns + 1);
        QVector<QCPGraphData> data;
        data.reserve(static_cast<qsizetype>(points.size()));
        for (const PlotPoint& p : points) {
            data.append(QCPGraphData(KeyOf(p.time), p.value));
        }
        drawn += points.size();
        plot_->graph(static_cast<int>(i))->data()->set(data, true);
        // The reduction keeps every column's extremes: the range of its points within the
        // view is the range of the samples.
        std::optional<std::pair<double, double>> range;
        for (const PlotPoint& p : points) {
            if (p.time < from_ || p.time > to_ || !std::isfinite(p.value)) {
                continue;
            }
            range = range ? std::make_pair(std::min(range->first, p.value),
                                           std::max(range->second, p.value))
                          : std::make_pair(p.value, p.value);
        }
        if (range) {
            auto found = ranges.find(seriesAxis_[i]);
            if (found == ranges.end()) {
                ranges.emplace(seriesAxis_[i], *range);
            } else {
                found->second.first = std::min(found->second.first, range->first);
                found->second.second = std::max(found->second.second, range->second);
            }
        }
    }
    return ranges;
}

// A pane's y range is fitted when it is made, when asked for, and all along while auto-scale
// is on; otherwise it stays as panning and new samples move the time. `settled`: the axes'
// width is final, so the fit holds.
void PlotsWindow::FitPanes(const AxisRanges& ranges, bool settled) {
    for (Pane& pane : paneList_) {
        QCPAxis* axis = pane.rect->axis(QCPAxis::atLeft);
        const auto range = ranges.find(axis);
        if (range == ranges.end() || (pane.fitted && !autoScale_->isChecked())) {
            continue;
        }
        double pad = (range->second.second - range->second.first) * 0.05;
        if (pad == 0) {
            pad = std::max(std::abs(range->second.first) * 0.05, 0.5);
        }
        axis->setRange(range->second.first - pad, range->second.second + pad);
        if (settled) {
            pane.fitted = true;
        }
    }
}

void PlotsWindow::SetTimeTicks() {
    ticker_->clear();
    for (const TimeTick& tick :
         TimeTicks(from_, to_, std::max(2, plot_->axisRect()->width() / plots::kLabelRoom))) {
        ticker_->addTick(KeyOf(tick.time), Q(tick.label));
    }
}

std::optional<std::int64_t> PlotsWindow::ParseTimeEntry(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*(\d{4})-(\d{2})-(\d{2})[ T]+(\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,9}))?)?\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const auto number = [&](int i) { return match.captured(i).toInt(); };
    const QDate date(number(1), number(2), number(3));
    const QTime time(number(4), number(5), match.captured(6).isEmpty() ? 0 : number(6));
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    std::int64_t nanoseconds = 0;
    if (!match.captured(7).isEmpty()) {
        nanoseconds = match.captured(7).leftJustified(9, QLatin1Char('0')).toLongLong();
    }
    const QDateTime at(date, time, QTimeZone::utc());
    return at.toSecsSinceEpoch() * kSecond + nanoseconds;
}

void PlotsWindow::ApplyRangeEntry() {
    const std::optional<std::int64_t> from = ParseTimeEntry(fromEdit_->text());
    const std::optional<std::int64_t> to = ParseTimeEntry(toEdit_->text());
    // A time that is not one is refused where it was typed; the range stays as it is.
    QStringList wrong;
    for (const auto& [edit, time, name] : {std::tuple(fromEdit_, from, QStringLiteral("From")),
                                           std::tuple(toEdit_, to, QStringLiteral("To"))}) {
        if (!time) {
            edit->setStyleSheet(QStringLiteral("QLineEdit { border: 2px solid #d62728; }"));
            edit->setProperty("invalid", true);
            wrong << name + QStringLiteral(" \"") + edit->text() + QStringLiteral("\"");
        }
    }
    if (!wrong.isEmpty()) {
        untimed_->setText(wrong.join(QStringLiteral(", ")) +
                          QStringLiteral(": not a time (yyyy-MM-dd HH:mm:ss, UTC)"));
        (from ? toEdit_ : fromEdit_)->setFocus();
        return;
    }
    SetRange(std::min(*from, *to), std::max(*from, *to));
}

void PlotsWindow::ShowRangeEntry() {
    const auto show = [](QLineEdit* edit, std::int64_t time) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(time / 1'000'000, QTimeZone::utc());
        edit->setText(at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        edit->setStyleSheet(QString());
        edit->setProperty("invalid", false);
    };
    show(fromEdit_, from_);
    show(toEdit_, to_);
}

}  // namespace orvanta
