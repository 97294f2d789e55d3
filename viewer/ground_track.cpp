/*
 * Turns decoded records into map positions and drawable lines. FindPositionFields locates the
 * latitude, longitude and optional altitude slots. TrackSource gathers timed points incrementally
 * and keeps them sorted by time, which Between's binary searches rely on. Project maps positions
 * onto an equirectangular map, SplitTrack cuts a track at date-line jumps and time gaps, and
 * SimplifyPath thins a run of pixels. TrackIndex buckets projected points into a grid so that
 * Nearest scans only nearby cells, and Build must run before Nearest or Pixels. ParseCoastlines
 * reads the coast file drawn beneath.
 */
#include "viewer/ground_track.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "viewer/plot_data.h"

namespace orvanta {

// Tables are tried in Kinds() order and the first one holding both latitude and longitude wins.
// Within a table, a later field with the same suffix overwrites an earlier one.
std::optional<PositionFields> FindPositionFields(const TelemetryProfile& profile) {
    const std::vector<PlotField> fields = PlotFields(profile);
    for (std::size_t table = 0; table < profile.Kinds().size(); ++table) {
        std::optional<int> latitude, longitude, altitude;
        for (const PlotField& field : fields) {
            if (field.table != table) {
                continue;
            }
            const std::string_view key = field.key;
            if (key.ends_with("latitude")) {
                latitude = field.slot;
            } else if (key.ends_with("longitude")) {
                longitude = field.slot;
            } else if (key.ends_with("altitude")) {
                altitude = field.slot;
            }
        }
        if (latitude && longitude) {
            return PositionFields{table, *latitude, *longitude, altitude};
        }
    }
    return std::nullopt;
}

bool TrackSource::Update(const RecordTable& table, const PositionFields& fields,
                         const TableTimes& tableTimes) {
    const std::vector<std::int64_t>& times = tableTimes.Times();
    // A table that shrank restarted its times too.
    const bool reset = tableTimes.Restarts() != restarts_;
    if (reset) {
        *this = TrackSource();
        restarts_ = tableTimes.Restarts();
    }
    // Nothing new has arrived, or the times have not caught up with the table yet; the new records
    // are left for a later call, which reads from read_ + 1.
    if (table.Count() == read_ || times.size() < static_cast<std::size_t>(table.Count())) {
        return reset;
    }
    const std::size_t before = points_.size();
    points_.reserve(before + static_cast<std::size_t>(table.Count() - read_));
    for (std::int32_t n = read_ + 1; n <= table.Count(); ++n) {
        // Records are numbered from 1 while times are indexed from 0.
        const std::int64_t t = times[static_cast<std::size_t>(n - 1)];
        // Untimed records are counted, and because read_ advances past them they are never read
        // again.
        if (t == kNoTime) {
            ++untimed_;
            continue;
        }
        points_.push_back({t, table.Value(n, fields.latitude), table.Value(n, fields.longitude),
                           fields.altitude ? table.Value(n, *fields.altitude)
                                           : std::numeric_limits<double>::quiet_NaN(),
                           n});
    }
    read_ = table.Count();
    // Records mostly come in time order; those that do not are merged in.
    const auto earlier = [](const TrackPoint& a, const TrackPoint& b) { return a.time < b.time; };
    // Only the newly added tail is sorted. stable_sort keeps record order among equal times.
    const auto fresh = points_.begin() + static_cast<std::ptrdiff_t>(before);
    if (!std::is_sorted(fresh, points_.end(), earlier)) {
        std::stable_sort(fresh, points_.end(), earlier);
    }
    // A merge is needed only when the first new point is earlier than the last old one. For
    // example, old times 10 and 20 with new 15 and 30 merge to 10, 15, 20, 30.
    if (before > 0 && fresh != points_.end() && earlier(*fresh, *(fresh - 1))) {
        std::inplace_merge(points_.begin(), fresh, points_.end(), earlier);
    }
    // A reset reports a change even when no points followed it.
    return reset || points_.size() > before;
}

// Both bounds are inclusive. A reversed range gives an empty span, because upper_bound starts from
// the lower bound.
std::span<const TrackPoint> TrackSource::Between(std::int64_t from, std::int64_t to) const {
    const auto first =
        std::lower_bound(points_.begin(), points_.end(), from,
                         [](const TrackPoint& p, std::int64_t time) { return p.time < time; });
    const auto last =
        std::upper_bound(first, points_.end(), to,
                         [](std::int64_t time, const TrackPoint& p) { return time < p.time; });
    return {first, last};
}

double ClampLatitude(double latitude) {
    // NaN draws at the equator, and infinities clamp to a pole.
    return std::isnan(latitude) ? 0.0 : std::clamp(latitude, -90.0, 90.0);
}

double WrapLongitude(double longitude) {
    if (!std::isfinite(longitude)) {
        return 0.0;
    }
    // For example, 190 gives fmod(370, 360) = 10, which becomes -170. -190 gives -10, which is
    // raised to 350 and becomes 170. 180 gives 0 and becomes -180, so the range is [-180, 180).
    double wrapped = std::fmod(longitude + 180.0, 360.0);
    if (wrapped < 0) {
        wrapped += 360.0;
    }
    return wrapped - 180.0;
}

// On a 360 x 180 map, latitude 0 and longitude 0 land at (180, 90), and latitude 90 lands at y =
// 0.
MapPixel Project(double latitude, double longitude, double width, double height) {
    return {(WrapLongitude(longitude) + 180.0) / 360.0 * width,
            (90.0 - ClampLatitude(latitude)) / 180.0 * height};
}

std::vector<CoastLine> ParseCoastlines(std::string_view text) {
    std::vector<CoastLine> coasts;
    bool open = false;  // whether the last line read added to coasts.back()
    const auto finish = [&] {
        if (open) {
            CoastLine& coast = coasts.back();
            // A coast counts as land only with more than 2 points and a last point equal to the
            // first.
            coast.land = coast.points.size() > 2 && coast.points.front() == coast.points.back();
        }
        open = false;
    };
    while (!text.empty()) {
        // With no newline left, find gives npos and the minimum takes the rest of the text as the
        // final line.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.remove_suffix(1);
        }
        // Only a blank line closes the current coast; comment and unreadable lines leave it open.
        if (line.empty()) {
            finish();
            continue;
        }
        if (line.front() == '#') {
            continue;
        }
        double longitude = 0, latitude = 0;
        const char* const last = line.data() + line.size();
        const auto [afterLongitude, a] = std::from_chars(line.data(), last, longitude);
        // from_chars does not skip leading whitespace, so the two numbers must start at the line's
        // beginning and be separated by exactly one space.
        if (a != std::errc() || afterLongitude == last || *afterLongitude != ' ') {
            continue;
        }
        const auto [afterLatitude, b] = std::from_chars(afterLongitude + 1, last, latitude);
        // Anything after the latitude rejects the whole line.
        if (b != std::errc() || afterLatitude != last) {
            continue;
        }
        if (!open) {
            coasts.emplace_back();
            open = true;
        }
        coasts.back().points.emplace_back(longitude, latitude);
    }
    finish();
    return coasts;
}

std::vector<std::size_t> SplitTrack(std::span<const TrackPoint> track) {
    std::vector<std::size_t> runs;
    for (std::size_t i = 0; i < track.size(); ++i) {
        // The first point always opens a run, so a non-empty track's result starts with 0 and an
        // empty one gives none. Longitudes 179 then -179 differ by 358, which is more than 180, so
        // a run starts there. Time differences assume the points are in time order.
        const bool split = i == 0 ||
                           std::abs(WrapLongitude(track[i].longitude) -
                                    WrapLongitude(track[i - 1].longitude)) > 180.0 ||
                           track[i].time - track[i - 1].time > kGapNanoseconds;
        if (split) {
            runs.push_back(i);
        }
    }
    return runs;
}

void SimplifyPath(const std::vector<MapPixel>& pixels, const std::vector<std::size_t>& order,
                  std::size_t begin, std::size_t end, double tolerance,
                  std::vector<std::size_t>& kept) {
    // An empty range keeps nothing.
    if (begin >= end) {
        return;
    }
    // From each kept point (the anchor) the directions that pass within `tolerance` of every
    // point since form a cone, narrowed by each new point; a point outside the cone, or one
    // that turns back towards the anchor, ends the piece at the point before it.
    struct Direction {
        double x = 0, y = 0;
    };
    const auto cross = [](Direction a, Direction b) { return a.x * b.y - a.y * b.x; };
    kept.push_back(begin);
    std::size_t anchor = begin;
    bool cone = false;
    Direction left, right;  // counterclockwise and clockwise edges of the cone
    double farthest = 0;
    for (std::size_t k = begin + 1; k < end; ++k) {
        const MapPixel& a = pixels[order[anchor]];
        const MapPixel& p = pixels[order[k]];
        const Direction to{p.x - a.x, p.y - a.y};
        const double distance = std::hypot(to.x, to.y);
        // Points that stay within tolerance of the anchor, while every earlier one also did, fit
        // without narrowing the cone.
        bool fits = distance <= tolerance && farthest <= tolerance;
        // A point farther than tolerance, and not more than tolerance behind the farthest point so
        // far, must fall inside the cone. Any other point ends the piece.
        if (!fits && distance > tolerance && distance >= farthest - tolerance) {
            const Direction unit{to.x / distance, to.y / distance};
            // The unit direction must lie clockwise of `left` and counterclockwise of `right`.
            fits = !cone || (cross(right, unit) >= 0 && cross(unit, left) >= 0);
            if (fits) {
                // The directions within `tolerance` of this point.
                const double sine = tolerance / distance;
                const double cosine = std::sqrt(1 - sine * sine);
                const Direction ccw{unit.x * cosine - unit.y * sine,
                                    unit.y * cosine + unit.x * sine};
                const Direction cw{unit.x * cosine + unit.y * sine,
                                   unit.y * cosine - unit.x * sine};
                // Each edge is replaced only when the new one is tighter, so the cone only
                // narrows.
                if (!cone || cross(left, ccw) < 0) {
                    left = ccw;
                }
                if (!cone || cross(right, cw) > 0) {
                    right = cw;
                }
                cone = true;
            }
        }
        if (fits) {
            farthest = std::max(farthest, distance);
            continue;
        }
        // The piece ends at the point before; this point is looked at again from there.
        anchor = k - 1;
        kept.push_back(anchor);
        cone = false;
        farthest = 0;
        // Revisiting k from anchor k - 1 with an empty cone always fits, so the loop always
        // advances.
        --k;
    }
    // A one-point range already has its only point kept, so it is not appended twice.
    if (kept.back() != end - 1) {
        kept.push_back(end - 1);
    }
}

void TrackIndex::Build(std::span<const TrackPoint> track, double width, double height,
                       double cell) {
    width_ = width;
    height_ = height;
    // cell is at least 1 pixel and there is at least one column and row. For example, width 1000
    // with cell 20 gives 50 columns.
    cell_ = std::max(cell, 1.0);
    columns_ = std::max(1, static_cast<int>(std::ceil(width / cell_)));
    rows_ = std::max(1, static_cast<int>(std::ceil(height / cell_)));
    pixels_.resize(track.size());
    cellOf_.resize(track.size());
    // Counting sort: each cell's count is stored one slot to the right, and the running sum turns
    // the counts into start offsets. The final entry is the total.
    starts_.assign(static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_) + 1, 0);
    for (std::size_t i = 0; i < track.size(); ++i) {
        const MapPixel p = Project(track[i].latitude, track[i].longitude, width, height);
        pixels_[i] = p;
        // Clamping puts points on the right or bottom edge (x == width) into the last cell.
        const int column = std::clamp(static_cast<int>(p.x / cell_), 0, columns_ - 1);
        const int row = std::clamp(static_cast<int>(p.y / cell_), 0, rows_ - 1);
        cellOf_[i] = static_cast<std::uint32_t>(row * columns_ + column);
        ++starts_[cellOf_[i] + 1];
    }
    for (std::size_t c = 1; c < starts_.size(); ++c) {
        starts_[c] += starts_[c - 1];
    }
    entries_.resize(track.size());
    // Write cursors per cell. Because i ascends, each cell's entries stay in track order.
    std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
    for (std::size_t i = 0; i < track.size(); ++i) {
        entries_[next[cellOf_[i]]++] = {static_cast<float>(pixels_[i].x),
                                        static_cast<float>(pixels_[i].y),
                                        static_cast<std::uint32_t>(i)};
    }
}

std::optional<std::size_t> TrackIndex::Nearest(double x, double y, double reach) const {
    // `!(reach >= 0)` also rejects a NaN reach.
    if (entries_.empty() || !(reach >= 0) || !std::isfinite(x) || !std::isfinite(y)) {
        return std::nullopt;
    }
    const auto cellAt = [&](double at, int count) {
        // Clamping to -1..count keeps far-off coordinates from overflowing the int conversion. A
        // search box wholly off the map gives left > right or top > bottom, and nothing is
        // scanned.
        return static_cast<int>(std::clamp(std::floor(at / cell_), -1.0, double(count)));
    };
    const int left = std::max(cellAt(x - reach, columns_), 0);
    const int right = std::min(cellAt(x + reach, columns_), columns_ - 1);
    const int top = std::max(cellAt(y - reach, rows_), 0);
    const int bottom = std::min(cellAt(y + reach, rows_), rows_ - 1);
    std::optional<std::size_t> best;
    // Starting at reach squared, a point exactly at reach is still accepted by the tie rule while
    // nothing has been found yet.
    double bestDistance = reach * reach;
    for (int row = top; row <= bottom; ++row) {
        const std::size_t first = static_cast<std::size_t>(row * columns_);
        // A row's cells left..right are contiguous in entries_, so one index range covers them.
        for (std::size_t e = starts_[first + static_cast<std::size_t>(left)];
             e < starts_[first + static_cast<std::size_t>(right) + 1]; ++e) {
            const Entry& entry = entries_[e];
            const double dx = entry.x - x, dy = entry.y - y;
            const double distance = dx * dx + dy * dy;
            // Distances are measured from the float coordinates. On a tie the larger track index,
            // the later point, wins.
            if (distance < bestDistance ||
                (distance == bestDistance && (!best || entry.index > *best))) {
                best = entry.index;
                bestDistance = distance;
            }
        }
    }
    return best;
}

}  // namespace orvanta
