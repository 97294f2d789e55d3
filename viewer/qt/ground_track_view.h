// The ground-track map: the satellite's positions of a time range on an offline world map
// (the Earth image of the xplanet-images package when it is installed, else a plain
// graticule), coloured from blue (oldest) to red (newest), split at the date line, the
// station marked, and a hover readout of time, latitude, longitude and altitude.
#pragma once

#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>
#include <cstdint>
#include <optional>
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
    void SetStation(std::optional<double> latitude, std::optional<double> longitude);
    // An image to draw under the track; a null image draws the plain graticule.
    void SetEarthImage(const QImage& image);

    bool ShowsImage() const;
    const std::vector<TrackPoint>& Track() const { return track_; }
    QRect MapRect() const;  // where the world is drawn, 2:1
    QPointF PixelOf(double latitude, double longitude) const;
    const QString& HoverText() const { return hoverText_; }
    static QString CreditText();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

  private:
    std::vector<TrackPoint> track_;
    std::vector<std::vector<std::size_t>> runs_;
    std::optional<double> stationLatitude_, stationLongitude_;
    // The image is read when the map is first drawn or asked about, not with the window.
    void LoadImageOnce() const;
    mutable bool imageTried_ = false;
    mutable QImage earth_;
    QImage scaled_;
    QString hoverText_;
};

}  // namespace orvanta
