/*
 * Holds the widget's state, view geometry and input handling. A track arrives either as an owned
 * vector (SetTrack) or as a span into source_ (ShowPositions); both go through ShowTrack, which
 * splits it into runs and marks the index and the layer stale. MapRect is a centred 2:1 rectangle,
 * and WorldRect scales it by zoom_ with centre_ at its middle; PixelOf, PointAt and ZoomAt convert
 * between the two. SetView clamps and stores the view, and paintEvent redraws the cached layer
 * only when it is stale, otherwise shifting it by how far the world moved. The hover ring and
 * readout are painted on top of the layer.
 */
#include "viewer/qt/ground_track_view.h"

#include <QtCore/QFileInfo>
#include <QtGui/QColor>
#include <QtGui/QFontMetrics>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QWheelEvent>
#include <algorithm>
#include <cmath>
#include <string>

#include "viewer/plot_data.h"

namespace orvanta {

namespace {

// Hover reach in screen pixels; PointAt divides it by zoom_ so it stays this wide at every zoom.
constexpr int kHoverReach = 10;  // pixels

// Degrees to four decimals (about ten metres on the ground).
QString Degrees(double value) {
    return QString::number(value, 'f', 4);
}

constexpr int kDragStart = 4;  // pixels the pointer moves before a press becomes a drag

}  // namespace

QString EarthImagePath() {
    // qgetenv gives a null array when the variable is unset, and then the default path is used.
    const QByteArray chosen = qgetenv("ORVANTA_EARTH_IMAGE");
    const QString path = chosen.isNull() ? QStringLiteral("/usr/share/xplanet/images/earth.jpg")
                                         : QString::fromLocal8Bit(chosen);
    // A missing file yields an empty path, so the coastlines are drawn instead of an image.
    return QFileInfo::exists(path) ? path : QString();
}

QFont GroundTrackView::SmallFont() const {
    QFont small = font();
    small.setPointSizeF(8);
    return small;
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

// The method is const so ShowsImage can call it, hence the mutable members.
void GroundTrackView::LoadImageOnce() const {
    if (imageTried_) {
        return;
    }
    // Set before loading, so a failed load is not tried again; SetEarthImage sets it too, so a
    // given image is never replaced by the file.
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
    // With no remembered range, the next ShowPositions call redraws whatever range it gets.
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
    // Unchanged points over the same range: only the span is re-pointed, and the runs, the index
    // and the layer are kept.
    if (!changed && shown_ == std::make_pair(from, to)) {
        track_ = track;
        return;
    }
    shown_ = std::make_pair(from, to);
    // The map now shows a span of source_, so the points of an earlier SetTrack are released.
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
    // Example: a 800×300 widget gives width min(800, 600) = 600 and height 300, placed at (100,
    // 0).
    const int width = std::min(this->width(), 2 * height());
    const int height = width / 2;
    return {(this->width() - width) / 2, (this->height() - height) / 2, width, height};
}

QRectF GroundTrackView::WorldRect() const {
    const QRect map = MapRect();
    const double width = map.width() * zoom_, height = map.height() * zoom_;
    // Example: map 600×300 at (100, 0), zoom 2, centre (0.5, 0.5) gives a 1200×600 world at (-200,
    // -150).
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
    // At zoom 2 half is 0.25, so the centre stays within 0.25 to 0.75; at zoom 1 it is always 0.5.
    centre =
        QPointF(std::clamp(centre.x(), half, 1 - half), std::clamp(centre.y(), half, 1 - half));
    if (zoom == zoom_ && centre == centre_) {
        return;
    }
    // A drag at the same zoom leaves a clean layer clean, so paintEvent only shifts it; a pending
    // redraw is never cleared here.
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
    // The new centre is u minus the offset of `at` from the map's middle, as a fraction of the new
    // world; when `at` is the middle, the centre becomes (u, v).
    SetView(zoom, QPointF(u - (at.x() - map.left() - map.width() / 2.0) / width,
                          v - (at.y() - map.top() - map.height() / 2.0) / height));
}

void GroundTrackView::ShowWholeWorld() {
    SetView(1, QPointF(0.5, 0.5));
}

void GroundTrackView::EnsureIndex() {
    const QRect map = MapRect();
    // Zoom plays no part here because the index holds zoom-1 pixels; only a new track or a new map
    // size rebuilds it.
    if (indexStale_ || index_.Width() != map.width() || index_.Height() != map.height()) {
        index_.Build(track_, map.width(), map.height(), kHoverReach);
        indexStale_ = false;
    }
}

void GroundTrackView::paintEvent(QPaintEvent* /*event*/) {
    // Comparing with size() times the ratio also catches a move to a screen with another pixel
    // ratio.
    if (layerStale_ || layer_.size() != size() * devicePixelRatioF()) {
        DrawLayer();
    }
    QPainter painter(this);
    // The shift is non-zero only while dragging: every other view change marks the layer stale,
    // and DrawLayer records layerWorld_.
    const QPointF shift = WorldRect().topLeft() - layerWorld_;
    if (shift.isNull()) {
        painter.drawImage(0, 0, layer_);
    } else {
        // During a drag: the map as last drawn, moved with the pointer; the release draws it
        // again.
        painter.fillRect(rect(), Background());
        painter.setClipRect(MapRect());
        painter.drawImage(shift, layer_);
        painter.setClipping(false);
    }
    // The index is checked against the current track's length before it is used.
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
    const QFontMetrics small(SmallFont());
    const QRect box = fontMetrics().boundingRect(hoverText_).adjusted(-6, -3, 6, 3);
    // The box sits right of the widest latitude label and below the row of longitudes, both
    // measured in the small font.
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
    // Repaints only on a change, so moving over the same point draws nothing.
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
    // Position and reach are converted into the index's zoom-1 pixels.
    return index_.Nearest((at.x() - world.left()) / zoom_, (at.y() - world.top()) / zoom_,
                          kHoverReach / zoom_);
}

void GroundTrackView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    if (pressAt_ && (event->buttons() & Qt::LeftButton) != 0) {
        const QPointF moved = at - *pressAt_;
        // Once the pointer has moved 4 pixels (Manhattan) the press stays a drag until release.
        dragged_ = dragged_ || moved.manhattanLength() >= kDragStart;
        if (dragged_) {
            const QRectF world = WorldRect();
            setCursor(Qt::ClosedHandCursor);
            // Pixels moved become world fractions, taken from the centre at the press; example: a
            // 1200-pixel-wide world dragged 120 pixels right moves centre.x down by 0.1.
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
        // The drag showed only the shifted old layer; the view is redrawn in full at its new
        // place, and no click is reported.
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
            // The map spans 1/zoom_ of the world, so an eighth of it is 0.125/zoom_ in world
            // fractions.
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
