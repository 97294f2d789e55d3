// The Plots window under the mouse and the keys: zoom and pan, the band that zooms to a range,
// clicks on samples, and the cursor line with its readout.
#include <qcustomplot.h>

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QRubberBand>
#include <algorithm>
#include <cmath>

#include "viewer/qt/plots_shared.h"
#include "viewer/qt/plots_window.h"

namespace orvanta {

using plots::kColours;
using plots::kHoverReach;
using plots::kWheelZoom;
using plots::Q;
using plots::ValueText;

// Scales the range about the time under pixelX, so that time stays under the same pixel. For
// example, from_ = 0, to_ = 100, the pointer at 60 and factor 0.8 give 60 + (0 − 60)·0.8 = 12 and
// 60 + 40·0.8 = 92.
void PlotsWindow::ZoomAt(double factor, int pixelX) {
    const std::int64_t at = TimeOf(plot_->xAxis->pixelToCoord(pixelX));
    const auto from = static_cast<std::int64_t>(static_cast<double>(at) +
                                                static_cast<double>(from_ - at) * factor);
    const auto to =
        static_cast<std::int64_t>(static_cast<double>(at) + static_cast<double>(to_ - at) * factor);
    // This check bounds only zooming in; a factor above 1 widens the range and always passes it.
    if (to - from < 1'000'000) {
        return;  // a millisecond is as narrow as it gets
    }
    SetRange(from, to);
}

// Converts dx pixels to time at the current scale. A positive dx (a drag to the right) moves the
// range earlier, so the content follows the pointer. max(1, …) avoids dividing by a zero axis
// width.
void PlotsWindow::PanByPixels(int dx) {
    const double perPixel =
        static_cast<double>(to_ - from_) / std::max(1, plot_->axisRect()->width());
    const auto shift = static_cast<std::int64_t>(std::llround(-dx * perPixel));
    SetRange(from_ + shift, to_ + shift);
}

void PlotsWindow::OnWheel(QWheelEvent* event) {
    if (xy_) {
        return;
    }
    // A standard notch is 120 eighths of a degree, so finer touchpad deltas give fractional
    // notches. A negative count makes pow(0.8, n) exceed 1, which zooms out (one notch back gives
    // 1.25).
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0) {
        return;
    }
    ZoomAt(std::pow(kWheelZoom, notches), static_cast<int>(event->position().x()));
    // The data under the pointer has changed, so the cursor and readout are refreshed.
    ShowCursor(event->position().toPoint());
}

void PlotsWindow::OnMousePress(QMouseEvent* event) {
    // The press point and the range at the press are kept so a pan is recomputed from them on each
    // move and does not accumulate rounding.
    pressAt_ = event->pos();
    pressFrom_ = from_;
    pressTo_ = to_;
    moved_ = false;
    if (xy_) {
        drag_ = Drag::None;
        return;
    }
    // The right button, or Shift with the left, draws the zoom band; a plain left press pans; any
    // other button starts nothing.
    const bool band =
        event->button() == Qt::RightButton ||
        (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
    drag_ = band ? Drag::Band : (event->button() == Qt::LeftButton ? Drag::Pan : Drag::None);
    if (drag_ == Drag::Band) {
        // The band starts empty at the press point and grows in OnMouseMove.
        band_->setGeometry(QRect(pressAt_, QSize()));
        band_->show();
    }
}

void PlotsWindow::OnMouseMove(QMouseEvent* event) {
    // A move with no drag, or with every button released, only updates the cursor.
    if (drag_ == Drag::None || (event->buttons() == Qt::NoButton)) {
        ShowCursor(event->pos());
        return;
    }
    HideCursor();
    // Beyond kClickSlack pixels of Manhattan distance the press stops being a click, and
    // OnMouseRelease sees that through moved_.
    if ((event->pos() - pressAt_).manhattanLength() > plots::kClickSlack) {
        moved_ = true;
    }
    // Panning restores the range from the press and shifts it by the whole offset since then. It
    // starts only after the pointer has left the click slack.
    if (drag_ == Drag::Pan && moved_) {
        from_ = pressFrom_;
        to_ = pressTo_;
        PanByPixels(event->pos().x() - pressAt_.x());
    } else if (drag_ == Drag::Band) {
        // The band spans the full height of the panes, and only its horizontal extent follows the
        // pointer; normalized() allows a leftward drag.
        const QRect area = PanesRect();
        band_->setGeometry(
            QRect(QPoint(pressAt_.x(), area.top()), QPoint(event->pos().x(), area.bottom()))
                .normalized());
    }
}

void PlotsWindow::OnMouseRelease(QMouseEvent* event) {
    // The drag kind is read before it is reset, and the band is hidden whichever button was
    // released.
    const Drag drag = drag_;
    drag_ = Drag::None;
    band_->hide();
    // A moved band zooms to the times under its two edges, in order whichever way it was dragged.
    // An unmoved Shift-click falls through and is handled as a click.
    if (drag == Drag::Band && moved_) {
        const std::int64_t a = TimeOf(plot_->xAxis->pixelToCoord(pressAt_.x()));
        const std::int64_t b = TimeOf(plot_->xAxis->pixelToCoord(event->pos().x()));
        SetRange(std::min(a, b), std::max(a, b));
        return;
    }
    // Only an unmoved left release counts as a click on a sample.
    if (moved_ || event->button() != Qt::LeftButton) {
        return;
    }
    const std::optional<Hover> hit = NearestAt(event->pos());
    if (hit && onSampleClicked) {
        // In X-Y mode the record is reported against the field of xy_->first; otherwise against
        // the hit series' field.
        const PlotField& field = xy_ ? fields_[xy_->first] : series_[hit->series]->Field();
        onSampleClicked(field.table, field.slot, hit->sample.record);
    }
}

// Picks, over all series, the sample within kHoverReach pixels that is nearest the pointer in
// pixels, and builds its text. X-Y mode is delegated to NearestPair.
std::optional<PlotsWindow::Hover> PlotsWindow::NearestAt(const QPoint& pixel) const {
    if (xy_) {
        return NearestPair(pixel);
    }
    if (series_.empty()) {
        return std::nullopt;
    }
    const std::int64_t time = TimeOf(plot_->xAxis->pixelToCoord(pixel.x()));
    const double perPixel =
        static_cast<double>(to_ - from_) / std::max(1, plot_->axisRect()->width());
    // The hover radius converted to time at the current scale. For example, a range of 10,000,000
    // over 1000 pixels gives 10,000 per pixel and a reach of 120,000 either side.
    const auto reach = static_cast<std::int64_t>(perPixel * kHoverReach);
    std::optional<Hover> best;
    double bestDistance = 0;
    for (std::size_t i = 0; i < series_.size(); ++i) {
        const PlotSeries& series = *series_[i];
        // Within the reach the sample nearest in pixels wins; many samples of one column are
        // looked at through their neighbours in time only.
        const std::size_t begin = series.LowerBound(time - reach);
        const std::size_t end = std::min(series.Size(), series.LowerBound(time + reach + 1));
        // Limits the work to about 64 tested samples per series; with 6400 samples in reach the
        // step is 100.
        const std::size_t step = std::max<std::size_t>(1, (end - begin) / 64);
        auto consider = [&](std::size_t k) {
            const PlotSample s = series.Sample(k);
            const QPoint at = PixelOf(i, s.time, s.value);
            const double dx = at.x() - pixel.x();
            const double dy = at.y() - pixel.y();
            const double distance = std::hypot(dx, dy);
            // Strict < keeps the earlier candidate on a tie, so the earlier series and the first
            // sample tested win.
            if (distance <= kHoverReach && (!best || distance < bestDistance)) {
                best = Hover{i, s, {}};
                bestDistance = distance;
            }
        };
        for (std::size_t k = begin; k < end; k += step) {
            consider(k);
        }
        // The sample nearest the pointer's time is tested as well, so the stride cannot skip it.
        if (const auto nearest = NearestSample(series, time)) {
            consider(*nearest);
        }
    }
    if (best) {
        const PlotField& field = series_[best->series]->Field();
        // The time-mode text of the hit: time, field, value and record, separated by three spaces.
        best->text = Q(UtcText(best->sample.time)) + QStringLiteral(" UTC   ") + Q(field.caption) +
                     QStringLiteral(": ") + ValueText(best->sample.value, field.unit) +
                     QStringLiteral("   record ") + QString::number(best->sample.record);
    }
    return best;
}

void PlotsWindow::HideCursor() {
    cursorLine_->hide();
    readout_->hide();
}

void PlotsWindow::ShowCursor(const QPoint& at) {
    // hover_ is refreshed before the area check, so ReadoutHtml and clicks see the current
    // pointer.
    hover_ = NearestAt(at);
    const QRect area = PanesRect();
    // Outside the panes, or with no series in time mode, both the line and the readout are hidden.
    if (!area.contains(at) || (!xy_ && series_.empty())) {
        HideCursor();
        return;
    }
    QString html;
    if (xy_) {
        cursorLine_->hide();
        if (!hover_) {
            readout_->hide();
            return;
        }
        // X-Y mode has no time line; the pair's text is escaped and each triple space becomes a
        // line break.
        html = hover_->text.toHtmlEscaped().replace(QStringLiteral("   "), QStringLiteral("<br>"));
    } else {
        // The time under the pointer, or the hovered sample's.
        const std::int64_t time =
            hover_ ? hover_->sample.time : TimeOf(plot_->xAxis->pixelToCoord(at.x()));
        html = ReadoutHtml(time);
        // With a hovered sample the line snaps to that sample's x. The 0 value is irrelevant
        // because only the x of PixelOf is used.
        const int x = hover_ ? PixelOf(hover_->series, time, 0).x() : at.x();
        // The line is a widget filled with its Window colour; the colour is set on every show so
        // it follows Ink().
        QPalette linePalette = cursorLine_->palette();
        linePalette.setColor(QPalette::Window, Ink());
        cursorLine_->setPalette(linePalette);
        cursorLine_->setGeometry(x, area.top(), 1, area.height());
        cursorLine_->show();
        cursorLine_->raise();
    }
    readout_->setText(html);
    PlaceReadout(at, area);
}

// The time, then every field's sample nearest that time, when one is within reach of the line.
QString PlotsWindow::ReadoutHtml(std::int64_t time) const {
    const double perPixel =
        static_cast<double>(to_ - from_) / std::max(1, plot_->axisRect()->width());
    const auto reach = static_cast<std::int64_t>(perPixel * kHoverReach);
    QString html = QStringLiteral("<b>") + Q(UtcText(time)) + QStringLiteral(" UTC</b>");
    for (std::size_t i = 0; i < series_.size(); ++i) {
        const PlotSeries& series = *series_[i];
        const PlotField& field = series.Field();
        html += QStringLiteral("<br><span style=\"color:") + kColours[i % kColours.size()].name() +
                QStringLiteral("\">&#9632;</span> ") + Q(field.caption).toHtmlEscaped() +
                QStringLiteral(": ");
        // The hovered series shows the hovered sample in bold with its record, and the
        // nearest-sample search is skipped for it.
        const bool hovered = hover_ && hover_->series == i;
        const std::optional<std::size_t> k = hovered ? std::nullopt : NearestSample(series, time);
        if (hovered) {
            html += QStringLiteral("<b>") +
                    ValueText(hover_->sample.value, field.unit).toHtmlEscaped() +
                    QStringLiteral("</b> (record ") + QString::number(hover_->sample.record) +
                    QStringLiteral(")");
        } else if (k && std::llabs(series.Time(*k) - time) <= reach) {
            html += ValueText(series.Sample(*k).value, field.unit).toHtmlEscaped();
        } else {
            html += QStringLiteral("&ndash;");
        }
    }
    return html;
}

// Beside the pointer, on the side with room, within the panes.
void PlotsWindow::PlaceReadout(const QPoint& at, const QRect& area) {
    readout_->adjustSize();
    const QSize size = readout_->size();
    // The readout goes 14 pixels right of the pointer, or 14 pixels left when it would cross the
    // panes' right edge. It is then kept off the left edge.
    int left = at.x() + 14;
    if (left + size.width() > area.right()) {
        left = at.x() - 14 - size.width();
    }
    left = std::max(left, area.left());
    // Centred vertically on the pointer and clamped into the panes. The max keeps the clamp's
    // bounds ordered when the readout is taller than the panes, which puts it at the top.
    const int top = std::clamp(at.y() - size.height() / 2, area.top(),
                               std::max(area.top(), area.bottom() - size.height()));
    readout_->move(left, top);
    readout_->show();
    readout_->raise();
}

// Zoom and pan from the keyboard; whether the key was one of them.
bool PlotsWindow::OnPlotKey(const QKeyEvent* key) {
    // Keys zoom about the axis rect's centre and pan by kKeyPan of its width. Left moves the range
    // earlier, as a rightward drag does.
    const int centre = plot_->axisRect()->center().x();
    const int width = plot_->axisRect()->width();
    switch (key->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            ZoomAt(kWheelZoom, centre);
            return true;
        case Qt::Key_Minus:
            ZoomAt(1 / kWheelZoom, centre);
            return true;
        case Qt::Key_Left:
            PanByPixels(static_cast<int>(width * plots::kKeyPan));
            return true;
        case Qt::Key_Right:
            PanByPixels(-static_cast<int>(width * plots::kKeyPan));
            return true;
        case Qt::Key_Home:
        case Qt::Key_0:
            ResetRange();
            return true;
        default:
            return false;
    }
}

bool PlotsWindow::eventFilter(QObject* watched, QEvent* event) {
    // Only events for plot_ are handled here. Leave hides the cursor but is still passed on.
    if (watched == plot_ && event->type() == QEvent::Leave) {
        HideCursor();
    }
    if (watched == plot_ && event->type() == QEvent::Wheel) {
        // Taken here: the plot would otherwise hit-test every graph's lines for each notch.
        OnWheel(static_cast<QWheelEvent*>(event));
        return true;
    }
    // Keys are taken only in time mode and only when OnPlotKey used them; all other keys reach the
    // plot.
    if (watched == plot_ && event->type() == QEvent::KeyPress && !xy_ &&
        OnPlotKey(static_cast<QKeyEvent*>(event))) {
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace orvanta
