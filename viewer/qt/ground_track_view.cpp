#include "viewer/qt/ground_track_view.h"

#include <QtCore/QFileInfo>
#include <QtGui/QColor>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cmath>

#include "viewer/plot_data.h"

namespace orvanta {

namespace {

constexpr int kHoverReach = 10;  // pixels

QColor TimeColour(double share) {
    // Blue for the oldest point to red for the newest.
    return QColor::fromHsvF(0.66 * (1.0 - std::clamp(share, 0.0, 1.0)), 0.9, 0.95);
}

}  // namespace

QString EarthImagePath() {
    const QByteArray chosen = qgetenv("ORVANTA_EARTH_IMAGE");
    const QString path = chosen.isNull() ? QStringLiteral("/usr/share/xplanet/images/earth.jpg")
                                         : QString::fromLocal8Bit(chosen);
    return QFileInfo::exists(path) ? path : QString();
}

QString GroundTrackView::CreditText() {
    return QStringLiteral("Earth image: NASA Visible Earth");
}

GroundTrackView::GroundTrackView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("GroundTrack"));
    setMouseTracking(true);
    setMinimumSize(360, 180);
}

void GroundTrackView::LoadImageOnce() const {
    if (imageTried_) {
        return;
    }
    imageTried_ = true;
    const QString path = EarthImagePath();
    if (!path.isEmpty()) {
        earth_.load(path);
    }
}

bool GroundTrackView::ShowsImage() const {
    LoadImageOnce();
    return !earth_.isNull();
}

void GroundTrackView::SetTrack(std::vector<TrackPoint> track) {
    track_ = std::move(track);
    runs_ = SplitTrack(track_);
    update();
}

void GroundTrackView::SetStation(std::optional<double> latitude, std::optional<double> longitude) {
    stationLatitude_ = latitude;
    stationLongitude_ = longitude;
    update();
}

void GroundTrackView::SetEarthImage(const QImage& image) {
    imageTried_ = true;
    earth_ = image;
    scaled_ = QImage();
    update();
}

QRect GroundTrackView::MapRect() const {
    const int width = std::min(this->width(), 2 * height());
    const int height = width / 2;
    return {(this->width() - width) / 2, (this->height() - height) / 2, width, height};
}

QPointF GroundTrackView::PixelOf(double latitude, double longitude) const {
    const QRect map = MapRect();
    const MapPixel p = Project(latitude, longitude, map.width(), map.height());
    return {map.left() + p.x, map.top() + p.y};
}

void GroundTrackView::paintEvent(QPaintEvent* /*event*/) {
    LoadImageOnce();
    QPainter painter(this);
    painter.fillRect(rect(), QColor(16, 24, 40));
    const QRect map = MapRect();
    if (!earth_.isNull()) {
        if (scaled_.size() != map.size()) {
            scaled_ = earth_.scaled(map.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        painter.drawImage(map.topLeft(), scaled_);
    } else {
        painter.fillRect(map, QColor(200, 215, 230));
    }
    // Graticule every 30 degrees.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(255, 255, 255, earth_.isNull() ? 255 : 90), 1));
    if (earth_.isNull()) {
        painter.setPen(QPen(QColor(120, 140, 160), 1));
    }
    for (int lon = -180; lon <= 180; lon += 30) {
        const double x = map.left() + (lon + 180) / 360.0 * map.width();
        painter.drawLine(QPointF(x, map.top()), QPointF(x, map.bottom()));
    }
    for (int lat = -90; lat <= 90; lat += 30) {
        const double y = map.top() + (90 - lat) / 180.0 * map.height();
        painter.drawLine(QPointF(map.left(), y), QPointF(map.right(), y));
    }
    // The track, run by run, each segment coloured by its time.
    if (!track_.empty()) {
        const double first = static_cast<double>(track_.front().time);
        const double span = std::max(1.0, static_cast<double>(track_.back().time) - first);
        for (const auto& run : runs_) {
            QPointF last;
            for (std::size_t k = 0; k < run.size(); ++k) {
                const TrackPoint& p = track_[run[k]];
                const QPointF at = PixelOf(p.latitude, p.longitude);
                // A segment shorter than a pixel waits for the next point (a month holds a
                // million positions; the map has a few hundred thousand pixels).
                if (k > 0 && k + 1 < run.size() &&
                    std::abs(at.x() - last.x()) + std::abs(at.y() - last.y()) < 1.5) {
                    continue;
                }
                const QColor colour = TimeColour((static_cast<double>(p.time) - first) / span);
                if (k > 0) {
                    painter.setPen(QPen(colour, 2));
                    painter.drawLine(last, at);
                    last = at;
                } else {
                    last = at;
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(colour);
                    painter.drawEllipse(at, 2.5, 2.5);
                }
            }
        }
    }
    if (stationLatitude_ && stationLongitude_) {
        const QPointF at = PixelOf(*stationLatitude_, *stationLongitude_);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::yellow);
        QPainterPath triangle;
        triangle.moveTo(at + QPointF(0, -7));
        triangle.lineTo(at + QPointF(6, 5));
        triangle.lineTo(at + QPointF(-6, 5));
        triangle.closeSubpath();
        painter.drawPath(triangle);
        painter.drawText(at + QPointF(8, 4), QStringLiteral("Station"));
    }
    if (!earth_.isNull()) {
        const QString credit = CreditText();
        QFont font = painter.font();
        font.setPointSizeF(8);
        painter.setFont(font);
        const QRect box = painter.fontMetrics().boundingRect(credit).adjusted(-4, -2, 4, 2);
        const QRect placed(map.right() - box.width() - 4, map.bottom() - box.height() - 4,
                           box.width(), box.height());
        painter.fillRect(placed, QColor(0, 0, 0, 140));
        painter.setPen(Qt::white);
        painter.drawText(placed, Qt::AlignCenter, credit);
    }
    if (!hoverText_.isEmpty()) {
        painter.setPen(Qt::white);
        painter.fillRect(QRect(map.left() + 4, map.top() + 4, 520, 20), QColor(0, 0, 0, 150));
        painter.drawText(QRect(map.left() + 8, map.top() + 4, 512, 20), Qt::AlignVCenter,
                         hoverText_);
    }
}

void GroundTrackView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    std::optional<std::size_t> best;
    double bestDistance = kHoverReach;
    for (std::size_t i = 0; i < track_.size(); ++i) {
        const QPointF p = PixelOf(track_[i].latitude, track_[i].longitude);
        const double distance = std::hypot(p.x() - at.x(), p.y() - at.y());
        if (distance <= bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    QString text;
    if (best) {
        const TrackPoint& p = track_[*best];
        // The readout shows the values as decoded, before any clamping or wrapping.
        text = QString::fromStdString(UtcText(p.time)) + QStringLiteral(" UTC   lat ") +
               QString::number(p.latitude, 'f', 3) + QStringLiteral("   lon ") +
               QString::number(p.longitude, 'f', 3) + QStringLiteral("   alt ") +
               QString::number(p.altitude, 'f', 2) + QStringLiteral(" km   record ") +
               QString::number(p.record);
    }
    if (text != hoverText_) {
        hoverText_ = text;
        update();
    }
}

}  // namespace orvanta
