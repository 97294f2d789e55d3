// The ground-track map: the satellite's positions of a time range on an offline world map
// (the Earth image of the xplanet-images package when it is installed, else the coastlines
// built into the program over a graticule), coloured from blue (oldest) to red (newest) with
// a colour bar of their times, split at the date line, the station marked under the track, and
// a hover readout of time, latitude, longitude and altitude. The wheel zooms about the
// pointer, a drag pans, Home shows the whole world again, and a click on the track asks for
// its record.
#pragma once

#include <QtCore/QPointF>
#include <QtCore/QRect>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "viewer/ground_track.h"

class QPainter;

namespace orvanta {

// Where the Earth image lies when the xplanet-images package is installed; empty when it is
// not. ORVANTA_EARTH_IMAGE names another file (tests use it to run without the image).
QString EarthImagePath();

class GroundTrackView final : public QWidget {
    Q_OBJECT
  public:
    explicit GroundTrackView(QWidget* parent = nullptr);

    void SetTrack(std::vector<TrackPoint> track);
    // The positions of `table` (receive times `times`, as TableTimes reads them) from `from` to
    // `to`. Only the records that joined the table since the last call are read, and the map
    // is drawn again only when what it shows changed.
    void ShowPositions(const RecordTable& table, const PositionFields& fields,
                       const TableTimes& times, std::int64_t from, std::int64_t to);
    void SetStation(std::optional<double> latitude, std::optional<double> longitude);
    // An image to draw under the track; a null image draws the plain graticule.
    void SetEarthImage(const QImage& image);

    bool ShowsImage() const;
    std::span<const TrackPoint> Track() const { return track_; }
    QRect MapRect() const;  // where the world is drawn, 2:1
    QPointF PixelOf(double latitude, double longitude) const;
    const QString& HoverText() const { return hoverText_; }
  signals:
    // A click (a press and release without a drag) on a point of the track: its record.
    void RecordClicked(std::int32_t record);

  public:
    // The track index of the point the hover readout shows.
    std::optional<std::size_t> HoverIndex() const { return hover_; }
    // The credit of what the map is drawn on: the Earth image or the coastlines.
    QString CreditText() const;
    QRect CreditRect() const;
    // The whole world at the current zoom and pan, in widget pixels: MapRect() shows the part
    // of it that lies within; at zoom 1 the two are the same.
    QRectF WorldRect() const;
    double Zoom() const { return zoom_; }
    // Zooms by `factor` keeping the world point under `at` (widget pixels) where it is.
    void ZoomAt(QPointF at, double factor);
    void ShowWholeWorld();
    // Where the hover readout is drawn (empty without a readout): under the degrees along the
    // top and right of the latitudes along the left edge.
    QRect HoverRect() const;
    static constexpr double kMaxZoom = 64;
    // The colour bar: its caption and the times under its ends (and its middle when there is
    // room), and where it is drawn; empty without a track.
    QStringList LegendTexts() const;
    QRect LegendRect() const;
    QRect LegendBar() const;  // the gradient within it

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct Legend {
        QString caption;
        std::vector<QString> labels;  // left, (middle,) right
        QRect box, bar;
    };
    Legend LayOutLegend() const;
    QFont SmallFont() const;  // of the degrees, the legend and the credit
    static QColor Background() { return {16, 24, 40}; }  // around the map
    // Everything but the hover readout, drawn again only when the track, the station, the
    // image or the size change (ground_track_layer.cpp), in these steps: what the map is
    // drawn on, the graticule, the station, the track, and the credit and the legend over it.
    // `world` is WorldRect(), `map` MapRect().
    void DrawLayer();
    void DrawEarth(QPainter& painter, const QRect& map, const QRectF& world);
    void DrawCoastlines(QPainter& painter, const QRect& map, const QRectF& world);
    void DrawGraticule(QPainter& painter, const QRect& map, const QRectF& world);
    void DrawDegrees(QPainter& painter, const QRect& map, const QRectF& world,
                     const std::vector<int>& longitudes, const std::vector<int>& latitudes);
    void DrawStation(QPainter& painter);
    void DrawTrack(QPainter& painter, const QRectF& world);
    void DrawCaptions(QPainter& painter, const QRect& map);
    void DrawLegend(QPainter& painter, const QColor& boxColour);
    void EnsureIndex();
    void SetHover(std::optional<std::size_t> index);
    // The track point within reach of `at` (widget pixels) on the visible map.
    std::optional<std::size_t> PointAt(QPointF at);
    // A drag pans the layer drawn before rather than drawing it again at each step.
    void SetView(double zoom, QPointF centre, bool dragging = false);

    TrackSource source_;
    std::optional<std::pair<std::int64_t, std::int64_t>> shown_;  // the range of ShowPositions
    void ShowTrack(std::span<const TrackPoint> track);
    std::vector<TrackPoint> owned_;      // the track of SetTrack
    std::span<const TrackPoint> track_;  // owned_ or a range of source_
    std::vector<std::size_t> runs_;      // the first point of each run
    TrackIndex index_;                   // projected onto the current map size
    bool indexStale_ = true;
    std::optional<double> stationLatitude_, stationLongitude_;
    // The image is read when the map is first drawn or asked about, not with the window.
    void LoadImageOnce() const;
    mutable bool imageTried_ = false;
    mutable QImage earth_;
    QImage scaled_;
    QImage layer_;
    QPointF layerWorld_;  // the world's top left corner when the layer was drawn
    bool layerStale_ = true;
    // The zoom and the world point (0 to 1 across and down) at the middle of the map.
    double zoom_ = 1;
    QPointF centre_{0.5, 0.5};
    std::optional<QPointF> pressAt_;  // a left press, until its release
    QPointF pressCentre_;
    bool dragged_ = false;
    std::optional<std::size_t> hover_;
    QString hoverText_;
};

}  // namespace orvanta
