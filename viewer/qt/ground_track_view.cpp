#include "viewer/qt/ground_track_view.h"

#include <QtCore/QFileInfo>
#include <QtCore/QLineF>
#include <QtGui/QColor>
#include <QtGui/QFontMetrics>
#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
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

QString Number(double value) {
    return QString::number(value, 'g', 10);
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

QPointF GroundTrackView::PixelOf(double latitude, double longitude) const {
    const QRect map = MapRect();
    const MapPixel p = Project(latitude, longitude, map.width(), map.height());
    return {map.left() + p.x, map.top() + p.y};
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
    if (ShowsImage() && legend.box.right() + kLegendMargin >= CreditRect().left()) {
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
    painter.setPen(earth_.isNull() ? QPen(QColor(120, 140, 160), 1)
                                   : QPen(QColor(255, 255, 255, 90), 1));
    for (int lon = -180; lon <= 180; lon += 30) {
        const double x = map.left() + (lon + 180) / 360.0 * map.width();
        painter.drawLine(QPointF(x, map.top()), QPointF(x, map.bottom()));
    }
    for (int lat = -90; lat <= 90; lat += 30) {
        const double y = map.top() + (90 - lat) / 180.0 * map.height();
        painter.drawLine(QPointF(map.left(), y), QPointF(map.right(), y));
    }
    // Their degrees, along the top (longitudes) and the left edge (latitudes), for bearings on
    // the plain graticule; on the image with a dark shadow, which also reads on the ice.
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
    for (int lon = -150; lon <= 150; lon += 30) {
        const double x = map.left() + (lon + 180) / 360.0 * map.width();
        degrees(QRectF(x + 3, map.top() + 1, 60, line), Qt::AlignLeft | Qt::AlignTop,
                degreesText(lon, 'W', 'E'));
    }
    for (int lat = -60; lat <= 60; lat += 30) {
        const double y = map.top() + (90 - lat) / 180.0 * map.height();
        degrees(QRectF(map.left() + 3, y - line, 60, line), Qt::AlignLeft | Qt::AlignBottom,
                degreesText(lat, 'S', 'N'));
    }
    // The track, run by run, coloured by time: each run is cut where its shade changes, each
    // piece drawn with as few straight lines as keep within half a pixel of its points, and
    // the lines drawn a shade at a time, oldest first, so that newer passes lie on top.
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
            return QPointF(map.left() + pixels[i].x, map.top() + pixels[i].y);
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
                SimplifyPath(pixels, piece, 0, piece.size(), 0.5, kept);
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
    painter.setFont(SmallFont(font()));
    // Dark translucent boxes with white text read on the image and on the graticule alike.
    const QColor boxColour(0, 0, 0, 150);
    if (!earth_.isNull()) {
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
    painter.drawImage(0, 0, layer_);
    if (hover_ && *hover_ < track_.size()) {
        const TrackPoint& p = track_[*hover_];
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(PixelOf(p.latitude, p.longitude), 5, 5);
    }
    if (!hoverText_.isEmpty()) {
        const QRect map = MapRect();
        const QRect box = painter.fontMetrics().boundingRect(hoverText_).adjusted(-6, -3, 6, 3);
        const QRect placed(map.left() + 4, map.top() + 4, box.width(), box.height());
        painter.fillRect(placed, QColor(0, 0, 0, 160));
        painter.setPen(Qt::white);
        painter.drawText(placed, Qt::AlignCenter, hoverText_);
    }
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
               Number(p.latitude) + QStringLiteral("   lon ") + Number(p.longitude);
        if (!std::isnan(p.altitude)) {
            text += QStringLiteral("   alt ") + Number(p.altitude) + QStringLiteral(" km");
        }
        text += QStringLiteral("   record ") + QString::number(p.record);
    }
    if (index != hover_ || text != hoverText_) {
        hover_ = index;
        hoverText_ = text;
        update();
    }
}

void GroundTrackView::mouseMoveEvent(QMouseEvent* event) {
    EnsureIndex();
    const QRect map = MapRect();
    const QPointF at = event->position();
    SetHover(index_.Nearest(at.x() - map.left(), at.y() - map.top(), kHoverReach));
}

void GroundTrackView::leaveEvent(QEvent* event) {
    SetHover(std::nullopt);
    QWidget::leaveEvent(event);
}

}  // namespace orvanta
