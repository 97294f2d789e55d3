// The ground-track map's layer: everything but the hover readout, drawn into an image that
// the paint event shows (and moves during a drag), and the places of the colour bar and the
// credit drawn on it.
#include <QtCore/QFile>
#include <QtCore/QLineF>
#include <QtGui/QFontMetrics>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPolygonF>
#include <algorithm>
#include <cmath>
#include <string>

#include "viewer/plot_data.h"
#include "viewer/qt/ground_track_view.h"

namespace orvanta {

namespace {

constexpr int kLegendMargin = 6;
constexpr int kLegendPadding = 5;
constexpr int kBarHeight = 8;
constexpr int kLabelGap = 12;
constexpr int kShades = 64;  // colours of the track, oldest to newest
constexpr double kCoastWidth = 1;

QColor TimeColour(double share) {
    // Blue for the oldest point to red for the newest.
    return QColor::fromHsvF(0.66 * (1.0 - std::clamp(share, 0.0, 1.0)), 0.9, 0.95);
}

// The coastlines built into the program, read once.
const std::vector<CoastLine>& Coastlines() {
    static const std::vector<CoastLine> coasts = [] {
        QFile file(QStringLiteral(":/orvanta1/coastlines.txt"));
        if (!file.open(QIODevice::ReadOnly)) {
            return std::vector<CoastLine>();
        }
        const QByteArray text = file.readAll();
        return ParseCoastlines(std::string_view(text.constData(), text.size()));
    }();
    return coasts;
}

// The pixel of a longitude and a latitude on the whole world drawn in `world`; not through
// PixelOf, which wraps 180 degrees east over to the west edge.
double XOf(const QRectF& world, double longitude) {
    return world.left() + (longitude + 180) / 360.0 * world.width();
}

double YOf(const QRectF& world, double latitude) {
    return world.top() + (90 - latitude) / 180.0 * world.height();
}

QString DegreesText(int value, char negative, char positive) {
    return value == 0 ? QStringLiteral("0\u00b0")
                      : QString::number(std::abs(value)) + QStringLiteral("\u00b0") +
                            QLatin1Char(value < 0 ? negative : positive);
}

}  // namespace

GroundTrackView::Legend GroundTrackView::LayOutLegend() const {
    Legend legend;
    if (track_.empty()) {
        return legend;
    }
    const std::int64_t first = track_.front().time;
    const std::int64_t last = track_.back().time;
    const std::string a = UtcText(first), m = UtcText(first + (last - first) / 2),
                      z = UtcText(last);
    // Within one day the date is said once, in the caption; else each label carries its date.
    const bool oneDay = a.substr(0, 10) == z.substr(0, 10);
    const auto label = [&](const std::string& text) {
        return QString::fromStdString(oneDay ? text.substr(11, 8) : text.substr(0, 16));
    };
    legend.caption = oneDay
                         ? QStringLiteral("Time (UTC) ") + QString::fromStdString(a.substr(0, 10))
                         : QStringLiteral("Time (UTC)");
    const QFontMetrics metrics(SmallFont());
    const QRect map = MapRect();
    int labelWidth = 0;
    for (const std::string* text : {&a, &m, &z}) {
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(label(*text)));
    }
    // Three labels when they fit in half the map's width, else the two ends.
    int barWidth = 3 * labelWidth + 2 * kLabelGap;
    const bool middle = barWidth <= map.width() / 2 && first != last;
    if (!middle) {
        barWidth = 2 * labelWidth + kLabelGap;
    }
    barWidth = std::max(barWidth, metrics.horizontalAdvance(legend.caption));
    legend.labels.push_back(label(a));
    if (middle) {
        legend.labels.push_back(label(m));
    }
    if (first != last) {
        legend.labels.push_back(label(z));
    }
    const int line = metrics.height();
    const int height = 2 * kLegendPadding + line + 3 + kBarHeight + 2 + line;
    // The lower left corner: the Southern Ocean and Antarctica, where few tracks go and the
    // credit (lower right) is not.
    legend.box = QRect(map.left() + kLegendMargin, map.bottom() - kLegendMargin - height + 1,
                       barWidth + 2 * kLegendPadding, height);
    // On a narrow map it goes above the credit rather than under it.
    if (legend.box.right() + kLegendMargin >= CreditRect().left()) {
        legend.box.moveBottom(CreditRect().top() - kLegendMargin);
    }
    legend.bar = QRect(legend.box.left() + kLegendPadding,
                       legend.box.top() + kLegendPadding + line + 3, barWidth, kBarHeight);
    return legend;
}

QRect GroundTrackView::CreditRect() const {
    const QRect map = MapRect();
    const QRect box = QFontMetrics(SmallFont()).boundingRect(CreditText()).adjusted(-4, -2, 4, 2);
    return {map.right() - box.width() - 4, map.bottom() - box.height() - 4, box.width(),
            box.height()};
}

QStringList GroundTrackView::LegendTexts() const {
    const Legend legend = LayOutLegend();
    QStringList texts;
    if (!legend.caption.isEmpty()) {
        texts << legend.caption;
    }
    for (const QString& label : legend.labels) {
        texts << label;
    }
    return texts;
}

QRect GroundTrackView::LegendRect() const {
    return LayOutLegend().box;
}

QRect GroundTrackView::LegendBar() const {
    return LayOutLegend().bar;
}

void GroundTrackView::DrawLayer() {
    LoadImageOnce();
    EnsureIndex();
    const qreal ratio = devicePixelRatioF();
    if (layer_.size() != size() * ratio) {
        layer_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    }
    layer_.setDevicePixelRatio(ratio);
    layerStale_ = false;
    QPainter painter(&layer_);
    painter.fillRect(rect(), Background());
    const QRect map = MapRect();
    const QRectF world = WorldRect();
    layerWorld_ = world.topLeft();
    painter.save();
    painter.setClipRect(map);
    DrawEarth(painter, map, world);
    DrawGraticule(painter, map, world);
    DrawStation(painter);
    DrawTrack(painter, world);
    painter.restore();
    DrawCaptions(painter, map);
}

void GroundTrackView::DrawEarth(QPainter& painter, const QRect& map, const QRectF& world) {
    if (earth_.isNull()) {
        DrawCoastlines(painter, map, world);
    } else if (zoom_ == 1) {
        if (scaled_.size() != map.size()) {
            scaled_ = earth_.scaled(map.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        }
        painter.drawImage(map.topLeft(), scaled_);
    } else {
        // Only the part of the image that is shown is scaled.
        const double sx = earth_.width() / world.width();
        const double sy = earth_.height() / world.height();
        const QRectF source((map.left() - world.left()) * sx, (map.top() - world.top()) * sy,
                            map.width() * sx, map.height() * sy);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(map), earth_, source);
    }
}

// Sea, and the land within the coastlines.
void GroundTrackView::DrawCoastlines(QPainter& painter, const QRect& map, const QRectF& world) {
    painter.fillRect(map, QColor(200, 215, 230));
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPolygonF polygon;
    for (const CoastLine& coast : Coastlines()) {
        polygon.clear();
        for (const auto& [longitude, latitude] : coast.points) {
            polygon << QPointF(XOf(world, longitude), YOf(world, latitude));
        }
        if (!polygon.boundingRect().intersects(QRectF(map))) {
            continue;
        }
        painter.setPen(QPen(QColor(110, 125, 110), kCoastWidth));
        if (coast.land) {
            painter.setBrush(QColor(232, 228, 212));
            painter.drawPolygon(polygon);
        } else {
            painter.drawPolyline(polygon);
        }
    }
}

// Every 30 degrees on the whole world, closer as the map zooms in.
void GroundTrackView::DrawGraticule(QPainter& painter, const QRect& map, const QRectF& world) {
    int step = 1;
    for (const int candidate : {30, 15, 10, 5, 2, 1}) {
        if (candidate <= 30 / zoom_ + 1e-9) {
            step = candidate;
            break;
        }
    }
    std::vector<int> longitudes, latitudes;  // the lines within the map
    for (int lon = -180; lon <= 180; lon += step) {
        const double x = XOf(world, lon);
        if (x >= map.left() - 1 && x <= map.right() + 1) {
            longitudes.push_back(lon);
        }
    }
    for (int lat = -90; lat <= 90; lat += step) {
        const double y = YOf(world, lat);
        if (y >= map.top() - 1 && y <= map.bottom() + 1) {
            latitudes.push_back(lat);
        }
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(earth_.isNull() ? QPen(QColor(120, 140, 160, 150), 1)
                                   : QPen(QColor(255, 255, 255, 90), 1));
    for (const int lon : longitudes) {
        const double x = XOf(world, lon);
        painter.drawLine(QPointF(x, map.top()), QPointF(x, map.bottom()));
    }
    for (const int lat : latitudes) {
        const double y = YOf(world, lat);
        painter.drawLine(QPointF(map.left(), y), QPointF(map.right(), y));
    }
    DrawDegrees(painter, map, world, longitudes, latitudes);
}

// The graticule's degrees, along the top (longitudes) and the left edge (latitudes), for
// bearings on the plain map; on the image with a dark shadow, which also reads on the ice.
void GroundTrackView::DrawDegrees(QPainter& painter, const QRect& map, const QRectF& world,
                                  const std::vector<int>& longitudes,
                                  const std::vector<int>& latitudes) {
    painter.setFont(SmallFont());
    const int line = painter.fontMetrics().height();
    const auto degrees = [&](const QRectF& box, int alignment, const QString& text) {
        if (!earth_.isNull()) {
            painter.setPen(QColor(0, 0, 0, 200));
            painter.drawText(box.translated(1, 1), alignment, text);
        }
        painter.setPen(earth_.isNull() ? QColor(90, 110, 130) : QColor(255, 255, 255, 210));
        painter.drawText(box, alignment, text);
    };
    for (const int lon : longitudes) {
        const double x = XOf(world, lon);
        if (std::abs(lon) != 180 && x > map.left() + 2 && x < map.right() - 20) {
            degrees(QRectF(x + 3, map.top() + 1, 60, line), Qt::AlignLeft | Qt::AlignTop,
                    DegreesText(lon, 'W', 'E'));
        }
    }
    for (const int lat : latitudes) {
        const double y = YOf(world, lat);
        // Not where the row of longitudes runs along the top.
        if (std::abs(lat) != 90 && y - line > map.top() + line && y < map.bottom() - 2) {
            degrees(QRectF(map.left() + 3, y - line, 60, line), Qt::AlignLeft | Qt::AlignBottom,
                    DegreesText(lat, 'S', 'N'));
        }
    }
}

// The station, under the track so that the passes over it stay in sight.
void GroundTrackView::DrawStation(QPainter& painter) {
    if (!stationLatitude_ || !stationLongitude_) {
        return;
    }
    const QPointF at = PixelOf(*stationLatitude_, *stationLongitude_);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::yellow);
    QPainterPath triangle;
    triangle.moveTo(at + QPointF(0, -7));
    triangle.lineTo(at + QPointF(6, 5));
    triangle.lineTo(at + QPointF(-6, 5));
    triangle.closeSubpath();
    painter.drawPath(triangle);
    painter.setFont(font());
    painter.drawText(at + QPointF(8, 4), QStringLiteral("Station"));
}

// The track, run by run, coloured by time: each run is cut where its shade changes, each piece
// drawn with as few straight lines as keep within half a pixel of its points, and the lines
// drawn a shade at a time, oldest first, so that newer passes lie on top. The index holds the
// points on the whole world at zoom 1: the map's pixels are zoom times theirs.
void GroundTrackView::DrawTrack(QPainter& painter, const QRectF& world) {
    const std::vector<MapPixel>& pixels = index_.Pixels();
    if (track_.empty() || pixels.size() != track_.size()) {
        return;
    }
    const double first = static_cast<double>(track_.front().time);
    const double span = std::max(1.0, static_cast<double>(track_.back().time) - first);
    const auto shadeOf = [&](std::size_t i) {
        const double share = (static_cast<double>(track_[i].time) - first) / span;
        return static_cast<std::size_t>(
            std::clamp(static_cast<int>(share * kShades), 0, kShades - 1));
    };
    const auto pixel = [&](std::size_t i) {
        return QPointF(world.left() + pixels[i].x * zoom_, world.top() + pixels[i].y * zoom_);
    };
    std::vector<std::vector<QLineF>> lines(kShades);
    std::vector<std::vector<QPointF>> starts(kShades);
    std::vector<std::size_t> piece, kept;
    for (std::size_t r = 0; r < runs_.size(); ++r) {
        const std::size_t begin = runs_[r];
        const std::size_t end = r + 1 < runs_.size() ? runs_[r + 1] : track_.size();
        starts[shadeOf(begin)].push_back(pixel(begin));
        std::size_t k = begin + 1;
        while (k < end) {
            // The points of one shade, from the last point of the piece before.
            const std::size_t shade = shadeOf(k);
            piece.assign(1, k - 1);
            for (; k < end && shadeOf(k) == shade; ++k) {
                piece.push_back(k);
            }
            kept.clear();
            SimplifyPath(pixels, piece, 0, piece.size(), 0.5 / zoom_, kept);
            for (std::size_t j = 1; j < kept.size(); ++j) {
                lines[shade].emplace_back(pixel(piece[kept[j - 1]]), pixel(piece[kept[j]]));
            }
        }
    }
    for (std::size_t shade = 0; shade < lines.size(); ++shade) {
        const QColor colour = TimeColour((static_cast<double>(shade) + 0.5) / kShades);
        painter.setPen(QPen(colour, 2));
        for (const QLineF& line : lines[shade]) {
            painter.drawLine(line);
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        for (const QPointF& at : starts[shade]) {
            painter.drawEllipse(at, 2.5, 2.5);
        }
    }
}

// The credit, the colour bar and, without a track, a word that there is none.
void GroundTrackView::DrawCaptions(QPainter& painter, const QRect& map) {
    painter.setFont(SmallFont());
    // Dark translucent boxes with white text read on the image and on the graticule alike.
    const QColor boxColour(0, 0, 0, 150);
    const QRect credit = CreditRect();
    painter.fillRect(credit, boxColour);
    painter.setPen(Qt::white);
    painter.drawText(credit, Qt::AlignCenter, CreditText());
    DrawLegend(painter, boxColour);
    if (track_.empty()) {
        painter.setPen(Qt::white);
        const QString none = QStringLiteral("No positions in the time range shown");
        const QRect box = painter.fontMetrics().boundingRect(none).adjusted(-6, -3, 6, 3);
        const QRect placed(map.center().x() - box.width() / 2, map.top() + 8, box.width(),
                           box.height());
        painter.fillRect(placed, boxColour);
        painter.drawText(placed, Qt::AlignCenter, none);
    }
}

void GroundTrackView::DrawLegend(QPainter& painter, const QColor& boxColour) {
    const Legend legend = LayOutLegend();
    if (legend.labels.empty()) {
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(legend.box, boxColour);
    QLinearGradient gradient(legend.bar.topLeft(), legend.bar.topRight());
    for (int stop = 0; stop <= 10; ++stop) {
        gradient.setColorAt(stop / 10.0, TimeColour(stop / 10.0));
    }
    painter.fillRect(legend.bar, gradient);
    painter.setPen(Qt::white);
    const int line = painter.fontMetrics().height();
    painter.drawText(
        QRect(legend.bar.left(), legend.box.top() + kLegendPadding, legend.bar.width(), line),
        Qt::AlignLeft | Qt::AlignVCenter, legend.caption);
    const QRect labels(legend.bar.left(), legend.bar.bottom() + 3, legend.bar.width(), line);
    painter.drawText(labels, Qt::AlignLeft | Qt::AlignVCenter, legend.labels.front());
    if (legend.labels.size() == 3) {
        painter.drawText(labels, Qt::AlignHCenter | Qt::AlignVCenter, legend.labels[1]);
    }
    if (legend.labels.size() > 1) {
        painter.drawText(labels, Qt::AlignRight | Qt::AlignVCenter, legend.labels.back());
    }
}

}  // namespace orvanta
