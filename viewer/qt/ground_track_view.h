// The ground-track map: the satellite's positions of a time range on an offline world map
// (the Earth image of the xplanet-images package when it is installed, else a plain
// graticule), coloured from blue (oldest) to red (newest) with a colour bar of their times,
// split at the date line, the station marked, and a hover readout of time, latitude,
// longitude and altitude.
#pragma once

#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "viewer/ground_track.h"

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
    // The track index of the point the hover readout shows.
    std::optional<std::size_t> HoverIndex() const { return hover_; }
    static QString CreditText();
    QRect CreditRect() const;  // where the credit is drawn when the image is shown
    // The colour bar: its caption and the times under its ends (and its middle when there is
    // room), and where it is drawn; empty without a track.
    QStringList LegendTexts() const;
    QRect LegendRect() const;
    QRect LegendBar() const;  // the gradient within it

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct Legend {
        QString caption;
        std::vector<QString> labels;  // left, (middle,) right
        QRect box, bar;
    };
    Legend LayOutLegend() const;
    // Everything but the hover readout, drawn again only when the track, the station, the
    // image or the size change.
    void DrawLayer();
    void EnsureIndex();
    void SetHover(std::optional<std::size_t> index);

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
    bool layerStale_ = true;
    std::optional<std::size_t> hover_;
    QString hoverText_;
};

}  // namespace orvanta
