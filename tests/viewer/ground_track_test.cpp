// The ground track: known positions onto the map's pixels, a track split at the date line and
// at gaps, and the nearest point to a pixel found through the cells of the track index.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "core/receive_time.h"
#include "profiles/adcs/adcs_profile.h"
#include "profiles/beacon/beacon_profile.h"
#include "tests/common/stored_values.h"
#include "viewer/ground_track.h"
#include "viewer/plot_data.h"

namespace orvanta {
namespace {

constexpr std::int64_t kS = 1'000'000'000;

TEST(GroundTrackTest, ProjectsKnownPositionsOntoTheMap) {
    struct Case {
        double latitude, longitude, x, y;
    };
    // A map of 720 x 360 pixels: two pixels a degree.
    const std::vector<Case> cases = {
        {0, 0, 360, 180},         {90, -180, 0, 0},
        {-90, 180, 0, 360},  // 180 wraps to -180
        {45.5, 10.25, 380.5, 89}, {-33.9, 151.2, 662.4, 247.8},
        {100, 0, 360, 0},  // clamped
        {-95, 370, 380, 360},     {0, -190, 700, 180},
        {0, 540, 0, 180},
    };
    for (const Case& c : cases) {
        const MapPixel p = Project(c.latitude, c.longitude, 720, 360);
        EXPECT_NEAR(p.x, c.x, 1e-9) << c.latitude << ", " << c.longitude;
        EXPECT_NEAR(p.y, c.y, 1e-9) << c.latitude << ", " << c.longitude;
    }
}

TEST(GroundTrackTest, SplitsAtTheDateLineAndAtGaps) {
    const std::int64_t t = 1'700'000'000 * kS;
    std::vector<TrackPoint> track = {
        {t, 0, 170, 500, 1},
        {t + 10 * kS, 1, 178, 500, 2},
        {t + 20 * kS, 2, -175, 500, 3},  // crossed the date line eastwards
        {t + 30 * kS, 3, -168, 500, 4},
        {t + 40 * kS, 4, 190, 500, 5},    // 190 is -170: no split
        {t + 400 * kS, 5, -160, 500, 6},  // a gap
    };
    EXPECT_EQ(SplitTrack(track), (std::vector<std::size_t>{0, 2, 5}));
}

TEST(GroundTrackTest, ReadsCoastlinesAndTellsLandByAClosedLine) {
    // A closed square (land), an open line after a comment and CRLF ends, and lines that do
    // not read as two numbers left out without splitting the coast they are in.
    const std::vector<CoastLine> coasts = ParseCoastlines(
        "# coasts\n0 0\n10 0\n10 10\n0 0\n\n\n# open\r\n-20.5 5.25\r\nnorth 1\r\n"
        "-21 6 7\r\n-22 -7.5 \r\n\n1 2");
    ASSERT_EQ(coasts.size(), 3u);
    EXPECT_EQ(coasts[0].points.size(), 4u);
    EXPECT_TRUE(coasts[0].land);
    using Points = std::vector<std::pair<double, double>>;
    EXPECT_EQ(coasts[1].points, (Points{{-20.5, 5.25}, {-22, -7.5}}));
    EXPECT_FALSE(coasts[1].land);
    EXPECT_EQ(coasts[2].points, (Points{{1, 2}}));
    EXPECT_FALSE(coasts[2].land);
    EXPECT_TRUE(ParseCoastlines("").empty());
}

TEST(GroundTrackTest, FindsThePositionFieldsOfBothPrograms) {
    const BeaconProfile beacon;
    const AdcsProfile adcs;
    const auto b = FindPositionFields(beacon);
    const auto a = FindPositionFields(adcs);
    ASSERT_TRUE(b && a);
    EXPECT_EQ(b->latitude, 21);
    EXPECT_EQ(b->longitude, 20);
    EXPECT_EQ(b->altitude, 22);
    EXPECT_EQ(a->latitude, 41);
    EXPECT_EQ(a->longitude, 42);
    EXPECT_EQ(a->altitude, 43);
}

std::vector<std::int32_t> Records(std::span<const TrackPoint> track) {
    std::vector<std::int32_t> records;
    for (const TrackPoint& p : track) {
        records.push_back(p.record);
    }
    return records;
}

// The positions are read once, in time order; records that join later are merged in, and a
// table that starts again (a new batch) is read again.
TEST(TrackSourceTest, ReadsEachRecordOnceInTimeOrderAndAgainAfterANewBatch) {
    const testing::StoredValues decoder(3);
    RecordTable table("t", 3, decoder);
    const auto add = [&](const char* time, double latitude) {
        const std::int32_t n = table.AppendRecord();
        table.SetRxTimeLine(n, time);
        testing::SetValue(table, n, 0, latitude);
        testing::SetValue(table, n, 1, 10 * latitude);
        testing::SetValue(table, n, 2, 500);
    };
    const auto at = [](const char* time) { return ParseReceiveTime(time)->Nanoseconds(); };
    add("2024-03-01 12:00:05", 5);
    add("no time here", 9);
    add("2024-03-01 12:00:01", 1);
    TableTimes times;
    times.Update(table);
    const PositionFields fields{0, 0, 1, 2};
    TrackSource source;
    ASSERT_TRUE(source.Update(table, fields, times));
    EXPECT_EQ(source.Untimed(), 1);
    EXPECT_EQ(Records(source.All()), (std::vector<std::int32_t>{3, 1}));
    EXPECT_EQ(source.All()[1].longitude, 50);
    EXPECT_FALSE(source.Update(table, fields, times));

    add("2024-03-01 12:00:07", 7);
    add("2024-03-01 12:00:03", 3);
    times.Update(table);
    ASSERT_TRUE(source.Update(table, fields, times));
    EXPECT_EQ(Records(source.All()), (std::vector<std::int32_t>{3, 5, 1, 4}));
    EXPECT_EQ(Records(source.Between(at("2024-03-01 12:00:03"), at("2024-03-01 12:00:05"))),
              (std::vector<std::int32_t>{5, 1}));
    EXPECT_TRUE(source.Between(at("2024-03-01 12:00:08"), at("2024-03-01 13:00:00")).empty());

    table.ResetCount();
    add("2024-03-01 13:00:00", -1);
    times.Update(table);
    ASSERT_TRUE(source.Update(table, PositionFields{0, 0, 1, std::nullopt}, times));
    ASSERT_EQ(source.All().size(), 1u);
    EXPECT_EQ(source.All()[0].latitude, -1);
    EXPECT_TRUE(std::isnan(source.All()[0].altitude));
    EXPECT_EQ(source.Untimed(), 0);

    // A larger batch, its times restarted as the Plots window does for every new batch: read
    // again from the first record although the table never looked smaller.
    table.ResetCount();
    for (const char* time : {"2024-03-02 10:00:00", "2024-03-02 10:00:01", "2024-03-02 10:00:02"}) {
        add(time, 2);
    }
    times.Restart();
    times.Update(table);
    ASSERT_TRUE(source.Update(table, fields, times));
    EXPECT_EQ(Records(source.All()), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(source.All()[0].latitude, 2);
}

double DistanceToPiece(MapPixel p, MapPixel a, MapPixel b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = dx * dx + dy * dy;
    const double t =
        length == 0 ? 0 : std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length, 0.0, 1.0);
    return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// The lines drawn in place of a path keep close to every point left out, and there are few
// of them where the path runs straight or along a gentle arc.
TEST(SimplifyPathTest, KeepsEveryPointNearTheLinesDrawn) {
    std::mt19937 random(5);
    std::normal_distribution<double> jitter(0, 0.4);
    struct Case {
        const char* name;
        std::vector<MapPixel> path;
        std::size_t mostKept;
    };
    std::vector<Case> cases = {
        {"straight", {}, 2},        {"arc", {}, 20},
        {"noisy arc", {}, 200},     {"back and forth", {{0, 0}, {10, 0}, {4, 0}, {4, 3}}, 4},
        {"one point", {{3, 4}}, 1}, {"a spot", std::vector<MapPixel>(50, MapPixel{7, 7}), 2}};
    for (int i = 0; i < 300; ++i) {
        cases[0].path.push_back({2.0 + 1.3 * i, 5.0 + 0.7 * i});
        // A pass: 1.5 pixels a step along a circle of 300 pixels.
        const double angle = i * 1.5 / 300;
        cases[1].path.push_back({400 + 300 * std::cos(angle), 400 + 300 * std::sin(angle)});
        cases[2].path.push_back(
            {cases[1].path.back().x + jitter(random), cases[1].path.back().y + jitter(random)});
    }
    const double tolerance = 0.5;
    for (const Case& c : cases) {
        std::vector<std::size_t> order(c.path.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        std::vector<std::size_t> kept;
        SimplifyPath(c.path, order, 0, order.size(), tolerance, kept);
        ASSERT_FALSE(kept.empty()) << c.name;
        EXPECT_EQ(kept.front(), 0u) << c.name;
        EXPECT_EQ(kept.back(), order.size() - 1) << c.name;
        EXPECT_LE(kept.size(), c.mostKept) << c.name;
        for (std::size_t k = 1; k < kept.size(); ++k) {
            ASSERT_LT(kept[k - 1], kept[k]) << c.name;
            for (std::size_t j = kept[k - 1]; j <= kept[k]; ++j) {
                EXPECT_LE(DistanceToPiece(c.path[j], c.path[kept[k - 1]], c.path[kept[k]]),
                          1.5 * tolerance)
                    << c.name << " point " << j;
            }
        }
    }
}

// The index must find what a look at every point finds, also for pixels on cell borders, off
// the map and near the date line, and on tracks with repeated positions.
TEST(TrackIndexTest, FindsWhatAFullSearchFinds) {
    std::mt19937 random(17);
    std::uniform_real_distribution<double> step(-1.5, 1.5);
    std::vector<TrackPoint> track;
    double latitude = 10, longitude = 170;
    for (int i = 0; i < 4000; ++i) {
        latitude += step(random);
        longitude += step(random) + 0.5;  // crosses the date line, wraps past 360
        // Runs of a repeated position (a receiver without a fix) and whole-pixel positions
        // that fall on cell borders.
        const bool repeat = i % 500 < 20;
        const double lat = repeat ? 0 : (i % 7 == 0 ? std::round(latitude) : latitude);
        const double lon = repeat ? 0 : (i % 7 == 0 ? std::round(longitude) : longitude);
        track.push_back({i * kS, lat, lon, 500, i + 1});
    }
    TrackIndex index;
    index.Build(track, 720, 360, 10);
    ASSERT_EQ(index.Pixels().size(), track.size());
    std::uniform_real_distribution<double> x(-30, 750), y(-30, 390);
    int found = 0;
    for (int q = 0; q < 3000; ++q) {
        const double qx = q % 3 == 0 ? std::round(x(random) / 10) * 10 : x(random);
        const double qy = q % 3 == 0 ? std::round(y(random) / 10) * 10 : y(random);
        for (const double reach : {3.0, 10.0, 25.0}) {
            double best = INFINITY;
            for (const MapPixel& p : index.Pixels()) {
                best = std::min(best, (p.x - qx) * (p.x - qx) + (p.y - qy) * (p.y - qy));
            }
            best = std::sqrt(best);
            if (std::abs(best - reach) < 1e-3) {
                continue;  // on the edge of the reach: float rounding decides
            }
            const std::optional<std::size_t> nearest = index.Nearest(qx, qy, reach);
            ASSERT_EQ(nearest.has_value(), best <= reach) << qx << ", " << qy << " " << reach;
            if (nearest) {
                const MapPixel& p = index.Pixels()[*nearest];
                EXPECT_NEAR(std::hypot(p.x - qx, p.y - qy), best, 1e-3) << qx << ", " << qy;
                ++found;
            }
        }
    }
    EXPECT_GT(found, 1000);  // the queries did reach the track
}

TEST(TrackIndexTest, OfEquallyNearPointsTheLatestAndNothingOnAnEmptyTrack) {
    const std::int64_t t = 1'700'000'000 * kS;
    const std::vector<TrackPoint> track = {{t, 0, 0, 0, 1},
                                           {t + kS, 0, 0, 0, 2},
                                           {t + 2 * kS, 45, 90, 0, 3},
                                           {t + 3 * kS, 0, 0, 0, 4}};
    TrackIndex index;
    index.Build(track, 720, 360, 10);
    EXPECT_EQ(index.Nearest(361, 180, 10), 3u);  // record 4 of the three at (0, 0)
    EXPECT_EQ(index.Nearest(540, 90, 0), 2u);
    EXPECT_EQ(index.Nearest(380, 180, 10), std::nullopt);
    index.Build({}, 720, 360, 10);
    EXPECT_EQ(index.Nearest(360, 180, 100), std::nullopt);
}

}  // namespace
}  // namespace orvanta
