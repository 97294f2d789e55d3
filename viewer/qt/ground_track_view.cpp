#include "viewer/qt/ground_track_view.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QLineF>
#include <QtGui/QColor>
#include <QtGui/QFontMetrics>
#include <QtGui/QKeyEvent>
#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPolygonF>
#include <QtGui/QWheelEvent>
#include <algorithm>
#include <cmath>
#include <string>

#include "viewer/plot_data.h"

namespace orvanta {

namespace {

constexpr int kHoverReach = 10;  // pixels
constexpr int kLegendMargin = 6;
constexpr int kLegendPadding = 5;
constexpr int kBarHeight = 8;
constexpr int kLabelGap = 12;
constexpr int kShades = 64;  // colours of the track, oldest to newest

QColor TimeColour(double share) {
    // Blue for the oldest point to red for the newest.
    return QColor::fromHsvF(0.66 * (1.0 - std::clamp(share, 0.0, 1.0)), 0.9, 0.95);
}

QFont SmallFont(QFont font) {
    font.setPointSizeF(8);
    return font;
}

// Degrees to four decimals (about ten metres on the ground).
QString Degrees(double value) {
    return QString::number(value, 'f', 4);
}

constexpr double kCoastWidth = 1;
constexpr int kDragStart = 4;  // pixels the pointer moves before a press becomes a drag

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

}  // namespace

QString EarthImagePath() {
    const QByteArray chosen = qgetenv("ORVANTA_EARTH_IMAGE");
    const QString path = chosen.isNull() ? QStringLiteral("/usr/share/xplanet/images/earth.jpg")
                                         : QString::fromLocal8Bit(chosen);
    return QFileInfo::exists(path) ? path : QString();
}

QString GroundTrackView::CreditText() const {
    return ShowsImage() ? QStringLiteral("Earth image: NASA Visible Earth")
                        : QStringLiteral("Coastlines: Natural Earth");
}

GroundTrackView::GroundTrackView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("GroundTrack"));
    setMouseTracking(true);
    setFocusPolicy(Qt::WheelFocus);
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
    owned_ = std::move(track);
    shown_.reset();
    ShowTrack(owned_);
}

void GroundTrackView::ShowTrack(std::span<const TrackPoint> track) {
    track_ = track;
    runs_ = SplitTrack(track_);
    indexStale_ = true;
    layerStale_ = true;
    SetHover(std::nullopt);
    update();
}

void GroundTrackView::ShowPositions(const RecordTable& table, const PositionFields& fields,
                                    const TableTimes& times, std::int64_t from, std::int64_t to) {
    // The positions may have moved in memory even when none was added.
    const bool changed = source_.Update(table, fields, times);
    const std::span<const TrackPoint> track = source_.Between(from, to);
    if (!changed && shown_ == std::make_pair(from, to)) {
        track_ = track;
        return;
    }
    shown_ = std::make_pair(from, to);
    owned_.clear();
    ShowTrack(track);
}

void GroundTrackView::SetStation(std::optional<double> latitude, std::optional<double> longitude) {
    stationLatitude_ = latitude;
    stationLongitude_ = longitude;
    layerStale_ = true;
    update();
}

void GroundTrackView::SetEarthImage(const QImage& image) {
    imageTried_ = true;
    earth_ = image;
    scaled_ = QImage();
    layerStale_ = true;
    update();
}

QRect GroundTrackView::MapRect() const {
    const int width = std::min(this->width(), 2 * height());
    const int height = width / 2;
    return {(this->width() - width) / 2, (this->height() - height) / 2, width, height};
}

QRectF GroundTrackView::WorldRect() const {
    const QRect map = MapRect();
    const double width = map.width() * zoom_, height = map.height() * zoom_;
    return {map.left() + map.width() / 2.0 - centre_.x() * width,
            map.top() + map.height() / 2.0 - centre_.y() * height, width, height};
}

QPointF GroundTrackView::PixelOf(double latitude, double longitude) const {
    const QRectF world = WorldRect();
    const MapPixel p = Project(latitude, longitude, world.width(), world.height());
    return {world.left() + p.x, world.top() + p.y};
}

void GroundTrackView::SetView(double zoom, QPointF centre, bool dragging) {
    zoom = std::clamp(zoom, 1.0, kMaxZoom);
    // The world always covers the map: no pan beyond its edges.
    const double half = 0.5 / zoom;
    centre =
        QPointF(std::clamp(centre.x(), half, 1 - half), std::clamp(centre.y(), half, 1 - half));
    if (zoom == zoom_ && centre == centre_) {
        return;
    }
    layerStale_ = layerStale_ || !dragging || zoom != zoom_;
    zoom_ = zoom;
    centre_ = centre;
    SetHover(std::nullopt);
    update();
}

void GroundTrackView::ZoomAt(QPointF at, double factor) {
    const QRectF world = WorldRect();
    const QRect map = MapRect();
    const double zoom = std::clamp(zoom_ * factor, 1.0, kMaxZoom);
    // The world point under `at` stays under it.
    const double u = (at.x() - world.left()) / world.width();
    const double v = (at.y() - world.top()) / world.height();
    const double width = map.width() * zoom, height = map.height() * zoom;
    SetView(zoom, QPointF(u - (at.x() - map.left() - map.width() / 2.0) / width,
                          v - (at.y() - map.top() - map.height() / 2.0) / height));
}

void GroundTrackView::ShowWholeWorld() {
    SetView(1, QPointF(0.5, 0.5));
}

void GroundTrackView::EnsureIndex() {
    const QRect map = MapRect();
    if (indexStale_ || index_.Width() != map.width() || index_.Height() != map.height()) {
        index_.Build(track_, map.width(), map.height(), kHoverReach);
        indexStale_ = false;
    }
}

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
    const QFontMetrics metrics(SmallFont(font()));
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
    const QRect box =
        QFontMetrics(SmallFont(font())).boundingRect(CreditText()).adjusted(-4, -2, 4, 2);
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
    painter.fillRect(rect(), QColor(16, 24, 40));
    const QRect map = MapRect();
    const QRectF world = WorldRect();
    layerWorld_ = world.topLeft();
    const auto xOf = [&](double longitude) {
        return world.left() + (longitude + 180) / 360.0 * world.width();
    };
    const auto yOf = [&](double latitude) {
        return world.top() + (90 - latitude) / 180.0 * world.height();
    };
    painter.save();
    painter.setClipRect(map);
    if (!earth_.isNull()) {
        if (zoom_ == 1) {
            if (scaled_.size() != map.size()) {
                scaled_ =
                    earth_.scaled(map.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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
    } else {
        // Sea, and the land within the coastlines.
        painter.fillRect(map, QColor(200, 215, 230));
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPolygonF polygon;
        for (const CoastLine& coast : Coastlines()) {
            polygon.clear();
            // Not through PixelOf, which would wrap the coasts along 180 degrees east over to
            // the west edge.
            for (const auto& [longitude, latitude] : coast.points) {
                polygon << QPointF(xOf(longitude), yOf(latitude));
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
    // The graticule: every 30 degrees on the whole world, closer as the map zooms in.
    int step = 1;
    for (const int candidate : {30, 15, 10, 5, 2, 1}) {
        if (candidate <= 30 / zoom_ + 1e-9) {
            step = candidate;
            break;
        }
    }
    std::vector<int> longitudes, latitudes;  // the lines within the map
    for (int lon = -180; lon <= 180; lon += step) {
        const double x = xOf(lon);
        if (x >= map.left() - 1 && x <= map.right() + 1) {
            longitudes.push_back(lon);
        }
    }
    for (int lat = -90; lat <= 90; lat += step) {
        const double y = yOf(lat);
        if (y >= map.top() - 1 && y <= map.bottom() + 1) {
            latitudes.push_back(lat);
        }
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(earth_.isNull() ? QPen(QColor(120, 140, 160, 150), 1)
                                   : QPen(QColor(255, 255, 255, 90), 1));
    for (const int lon : longitudes) {
        painter.drawLine(QPointF(xOf(lon), map.top()), QPointF(xOf(lon), map.bottom()));
    }
    for (const int lat : latitudes) {
        painter.drawLine(QPointF(map.left(), yOf(lat)), QPointF(map.right(), yOf(lat)));
    }
    // Their degrees, along the top (longitudes) and the left edge (latitudes), for bearings on
    // the plain map; on the image with a dark shadow, which also reads on the ice.
    painter.setFont(SmallFont(font()));
    const int line = painter.fontMetrics().height();
    const auto degrees = [&](const QRectF& box, int alignment, const QString& text) {
        if (!earth_.isNull()) {
            painter.setPen(QColor(0, 0, 0, 200));
            painter.drawText(box.translated(1, 1), alignment, text);
        }
        painter.setPen(earth_.isNull() ? QColor(90, 110, 130) : QColor(255, 255, 255, 210));
        painter.drawText(box, alignment, text);
    };
    const auto degreesText = [](int value, char negative, char positive) {
        return value == 0 ? QStringLiteral("0\u00b0")
                          : QString::number(std::abs(value)) + QStringLiteral("\u00b0") +
                                QLatin1Char(value < 0 ? negative : positive);
    };
    for (const int lon : longitudes) {
        const double x = xOf(lon);
        if (std::abs(lon) != 180 && x > map.left() + 2 && x < map.right() - 20) {
            degrees(QRectF(x + 3, map.top() + 1, 60, line), Qt::AlignLeft | Qt::AlignTop,
                    degreesText(lon, 'W', 'E'));
        }
    }
    for (const int lat : latitudes) {
        const double y = yOf(lat);
        // Not where the row of longitudes runs along the top.
        if (std::abs(lat) != 90 && y - line > map.top() + line && y < map.bottom() - 2) {
            degrees(QRectF(map.left() + 3, y - line, 60, line), Qt::AlignLeft | Qt::AlignBottom,
                    degreesText(lat, 'S', 'N'));
        }
    }
    // The station, under the track so that the passes over it stay in sight.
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
        painter.setFont(font());
        painter.drawText(at + QPointF(8, 4), QStringLiteral("Station"));
    }
    // The track, run by run, coloured by time: each run is cut where its shade changes, each
    // piece drawn with as few straight lines as keep within half a pixel of its points, and
    // the lines drawn a shade at a time, oldest first, so that newer passes lie on top. The
    // index holds the points on the whole world at zoom 1: the map's pixels are zoom times
    // theirs.
    const std::vector<MapPixel>& pixels = index_.Pixels();
    if (!track_.empty() && pixels.size() == track_.size()) {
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
    painter.restore();
    painter.setFont(SmallFont(font()));
    // Dark translucent boxes with white text read on the image and on the graticule alike.
    const QColor boxColour(0, 0, 0, 150);
    {
        const QRect placed = CreditRect();
        painter.fillRect(placed, boxColour);
        painter.setPen(Qt::white);
        painter.drawText(placed, Qt::AlignCenter, CreditText());
    }
    const Legend legend = LayOutLegend();
    if (!legend.labels.empty()) {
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

void GroundTrackView::paintEvent(QPaintEvent* /*event*/) {
    if (layerStale_ || layer_.size() != size() * devicePixelRatioF()) {
        DrawLayer();
    }
    QPainter painter(this);
    const QPointF shift = WorldRect().topLeft() - layerWorld_;
    if (shift.isNull()) {
        painter.drawImage(0, 0, layer_);
    } else {
        // During a drag: the map as last drawn, moved with the pointer; the release draws it
        // again.
        painter.fillRect(rect(), QColor(16, 24, 40));
        painter.setClipRect(MapRect());
        painter.drawImage(shift, layer_);
        painter.setClipping(false);
    }
    if (hover_ && *hover_ < track_.size()) {
        const TrackPoint& p = track_[*hover_];
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(PixelOf(p.latitude, p.longitude), 5, 5);
    }
    if (!hoverText_.isEmpty()) {
        const QRect placed = HoverRect();
        painter.fillRect(placed, QColor(0, 0, 0, 170));
        painter.setPen(Qt::white);
        painter.drawText(placed, Qt::AlignCenter, hoverText_);
    }
}

QRect GroundTrackView::HoverRect() const {
    if (hoverText_.isEmpty()) {
        return {};
    }
    const QRect map = MapRect();
    const QFontMetrics small(SmallFont(font()));
    const QRect box = fontMetrics().boundingRect(hoverText_).adjusted(-6, -3, 6, 3);
    return {map.left() + small.horizontalAdvance(QStringLiteral("88\u00b0N")) + 10,
            map.top() + small.height() + 6, box.width(), box.height()};
}

void GroundTrackView::resizeEvent(QResizeEvent* event) {
    layerStale_ = true;
    QWidget::resizeEvent(event);
}

void GroundTrackView::SetHover(std::optional<std::size_t> index) {
    QString text;
    if (index) {
        const TrackPoint& p = track_[*index];
        // The readout shows the values as decoded, before any clamping or wrapping.
        text = QString::fromStdString(UtcText(p.time)) + QStringLiteral(" UTC   lat ") +
               Degrees(p.latitude) + QStringLiteral("   lon ") + Degrees(p.longitude);
        if (!std::isnan(p.altitude)) {
            text += QStringLiteral("   alt ") + QString::number(p.altitude, 'f', 2) +
                    QStringLiteral(" km");
        }
        text += QStringLiteral("   record ") + QString::number(p.record);
    }
    if (index != hover_ || text != hoverText_) {
        hover_ = index;
        hoverText_ = text;
        update();
    }
}

std::optional<std::size_t> GroundTrackView::PointAt(QPointF at) {
    if (!QRectF(MapRect()).contains(at)) {
        return std::nullopt;
    }
    EnsureIndex();
    // The index holds the whole world at zoom 1.
    const QRectF world = WorldRect();
    return index_.Nearest((at.x() - world.left()) / zoom_, (at.y() - world.top()) / zoom_,
                          kHoverReach / zoom_);
}

void GroundTrackView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    if (pressAt_ && (event->buttons() & Qt::LeftButton) != 0) {
        const QPointF moved = at - *pressAt_;
        dragged_ = dragged_ || moved.manhattanLength() >= kDragStart;
        if (dragged_) {
            const QRectF world = WorldRect();
            setCursor(Qt::ClosedHandCursor);
            SetView(zoom_,
                    pressCentre_ - QPointF(moved.x() / world.width(), moved.y() / world.height()),
                    true);
            return;
        }
    }
    SetHover(PointAt(at));
}

void GroundTrackView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        pressAt_ = event->position();
        pressCentre_ = centre_;
        dragged_ = false;
    }
    QWidget::mousePressEvent(event);
}

void GroundTrackView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressAt_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    pressAt_.reset();
    unsetCursor();
    if (dragged_) {
        dragged_ = false;
        layerStale_ = true;
        update();
        return;
    }
    const std::optional<std::size_t> hit = PointAt(event->position());
    SetHover(hit);
    if (hit) {
        emit RecordClicked(track_[*hit].record);
    }
}

void GroundTrackView::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->ignore();
        return;
    }
    // A notch (120) zooms by the square root of two.
    ZoomAt(event->position(), std::pow(2.0, delta / 240.0));
    SetHover(PointAt(event->position()));
    event->accept();
}

void GroundTrackView::keyPressEvent(QKeyEvent* event) {
    const QPointF middle = QRectF(MapRect()).center();
    switch (event->key()) {
        case Qt::Key_Home:
            ShowWholeWorld();
            break;
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            ZoomAt(middle, 2);
            break;
        case Qt::Key_Minus:
            ZoomAt(middle, 0.5);
            break;
        // The arrows pan by an eighth of the map.
        case Qt::Key_Left:
            SetView(zoom_, centre_ - QPointF(0.125 / zoom_, 0));
            break;
        case Qt::Key_Right:
            SetView(zoom_, centre_ + QPointF(0.125 / zoom_, 0));
            break;
        case Qt::Key_Up:
            SetView(zoom_, centre_ - QPointF(0, 0.125 / zoom_));
            break;
        case Qt::Key_Down:
            SetView(zoom_, centre_ + QPointF(0, 0.125 / zoom_));
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

void GroundTrackView::leaveEvent(QEvent* event) {
    SetHover(std::nullopt);
    QWidget::leaveEvent(event);
}

}  // namespace orvanta
