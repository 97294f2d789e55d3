// The ground track without widgets: the position fields of a program, the track of a time
// range, the projection onto an equirectangular world map (longitude -180 to 180 across,
// latitude 90 to -90 down) and the split of a track at the date line and at gaps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/telemetry_profile.h"
#include "viewer/plot_data.h"

namespace orvanta {

// The table and slots of a program's latitude, longitude and (if any) altitude fields: the
// fields whose keys end in "latitude", "longitude" and "altitude" in one table.
struct PositionFields {
    std::size_t table = 0;
    int latitude = 0, longitude = 0;
    std::optional<int> altitude;
};
std::optional<PositionFields> FindPositionFields(const TelemetryProfile& profile);

struct TrackPoint {
    std::int64_t time = 0;                             // nanoseconds since 1970 (UTC)
    double latitude = 0, longitude = 0, altitude = 0;  // as decoded (raw); altitude NaN: none
    std::int32_t record = 0;
};

// The positions of a table's records with a parsable receive time, in time order, read once:
// each Update reads only the records that joined the table since the last (after the times
// were restarted, a new batch, all are read again).
class TrackSource {
  public:
    // `times` holds the table's receive times, up to date with the table. Returns whether the
    // positions changed.
    bool Update(const RecordTable& table, const PositionFields& fields, const TableTimes& times);
    const std::vector<TrackPoint>& All() const { return points_; }
    // The positions from `from` to `to`, both included (valid until the next Update).
    std::span<const TrackPoint> Between(std::int64_t from, std::int64_t to) const;
    std::int64_t Untimed() const { return untimed_; }

  private:
    std::vector<TrackPoint> points_;
    std::int32_t read_ = 0;
    std::int64_t untimed_ = 0;
    std::uint64_t restarts_ = 0;  // of the times read
};

// Drawing only: latitudes beyond +-90 are clamped, longitudes wrapped into -180 to 180.
double ClampLatitude(double latitude);
double WrapLongitude(double longitude);

struct MapPixel {
    double x = 0, y = 0;
};
// Where a position lies on a map `width` x `height` pixels.
MapPixel Project(double latitude, double longitude, double width, double height);

// A line of coast read from the map's coastline file: its points (longitude, latitude in
// degrees) and whether it ends where it began, enclosing land.
struct CoastLine {
    std::vector<std::pair<double, double>> points;
    bool land = false;
};
// The file holds one point a line ("longitude latitude"), a blank line between lines of coast
// and '#' comments; lines that do not read as two numbers are left out.
std::vector<CoastLine> ParseCoastlines(std::string_view text);

// The runs of a track to draw as separate lines: a new run starts where the wrapped longitude
// jumps by more than 180 degrees (the date line) and where consecutive points lie more than
// five minutes apart. Returns the index of each run's first point; a run ends where the next
// begins.
std::vector<std::size_t> SplitTrack(std::span<const TrackPoint> track);

// The points of a path that a polyline through them keeps so that every point it leaves out
// lies within about `tolerance` pixels (at most 1.5 times it) of the straight piece drawn in
// its place: of the points pixels[order[begin]] to pixels[order[end - 1]], appended to `kept`
// as positions in `order`. The first and the last are always kept. A month of positions is
// hundreds of thousands of steps of a pixel or two, mostly along gentle arcs: this draws it
// with a few tens of thousands of lines.
void SimplifyPath(const std::vector<MapPixel>& pixels, const std::vector<std::size_t>& order,
                  std::size_t begin, std::size_t end, double tolerance,
                  std::vector<std::size_t>& kept);

// The track's points projected onto a map of a given size and sorted into square cells, so
// that the point nearest to a pixel is found by looking at the few cells around it rather
// than at every point of the track.
class TrackIndex {
  public:
    // `cell` is the side of a cell in pixels; the hover's reach is a good choice.
    void Build(std::span<const TrackPoint> track, double width, double height, double cell);

    // The index into the track of the point nearest to (x, y) within `reach` pixels (map
    // pixels, (0, 0) at the map's top left corner); of equally near points the latest.
    std::optional<std::size_t> Nearest(double x, double y, double reach) const;

    // Each track point's pixel, by track index.
    const std::vector<MapPixel>& Pixels() const { return pixels_; }
    double Width() const { return width_; }
    double Height() const { return height_; }

  private:
    struct Entry {
        float x = 0, y = 0;
        std::uint32_t index = 0;
    };
    double width_ = 0, height_ = 0, cell_ = 1;
    int columns_ = 0, rows_ = 0;
    std::vector<MapPixel> pixels_;
    std::vector<std::uint32_t> starts_;  // per cell (row by row) its first entry; then the end
    std::vector<Entry> entries_;         // cell by cell, each in track order
    std::vector<std::uint32_t> cellOf_;  // each point's cell, while building
};

}  // namespace orvanta
