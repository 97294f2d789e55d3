#include "viewer/ground_track.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/receive_time.h"
#include "viewer/plot_data.h"

namespace orvanta {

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

std::vector<TrackPoint> TrackOf(const RecordTable& table, const PositionFields& fields,
                                std::int64_t from, std::int64_t to, std::int64_t* untimed,
                                const std::vector<std::int64_t>* times) {
    std::vector<TrackPoint> track;
    std::int64_t without = 0;
    const bool known = times != nullptr && times->size() == static_cast<std::size_t>(table.Count());
    for (std::int32_t n = 1; n <= table.Count(); ++n) {
        std::int64_t t = kNoTime;
        if (known) {
            t = (*times)[static_cast<std::size_t>(n - 1)];
        } else if (const auto time = ParseReceiveTime(table.RxTimeLine(n))) {
            t = time->Nanoseconds();
        }
        if (t == kNoTime) {
            ++without;
            continue;
        }
        if (t < from || t > to) {
            continue;
        }
        track.push_back({t, table.Value(n, fields.latitude), table.Value(n, fields.longitude),
                         fields.altitude ? table.Value(n, *fields.altitude) : 0.0, n});
    }
    std::stable_sort(track.begin(), track.end(),
                     [](const TrackPoint& a, const TrackPoint& b) { return a.time < b.time; });
    if (untimed != nullptr) {
        *untimed = without;
    }
    return track;
}

double ClampLatitude(double latitude) {
    return std::isnan(latitude) ? 0.0 : std::clamp(latitude, -90.0, 90.0);
}

double WrapLongitude(double longitude) {
    if (!std::isfinite(longitude)) {
        return 0.0;
    }
    double wrapped = std::fmod(longitude + 180.0, 360.0);
    if (wrapped < 0) {
        wrapped += 360.0;
    }
    return wrapped - 180.0;
}

MapPixel Project(double latitude, double longitude, double width, double height) {
    return {(WrapLongitude(longitude) + 180.0) / 360.0 * width,
            (90.0 - ClampLatitude(latitude)) / 180.0 * height};
}

std::vector<std::vector<std::size_t>> SplitTrack(const std::vector<TrackPoint>& track) {
    std::vector<std::vector<std::size_t>> runs;
    for (std::size_t i = 0; i < track.size(); ++i) {
        const bool split = i == 0 ||
                           std::abs(WrapLongitude(track[i].longitude) -
                                    WrapLongitude(track[i - 1].longitude)) > 180.0 ||
                           track[i].time - track[i - 1].time > kGapNanoseconds;
        if (split) {
            runs.emplace_back();
        }
        runs.back().push_back(i);
    }
    return runs;
}

}  // namespace orvanta
