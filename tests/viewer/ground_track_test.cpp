// The ground track: known positions onto the map's pixels, and a track split at the date
// line and at gaps.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "profiles/adcs/adcs_profile.h"
#include "profiles/beacon/beacon_profile.h"
#include "viewer/ground_track.h"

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
    const std::vector<std::vector<std::size_t>> runs = SplitTrack(track);
    const std::vector<std::vector<std::size_t>> expected = {{0, 1}, {2, 3, 4}, {5}};
    EXPECT_EQ(runs, expected);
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

}  // namespace
}  // namespace orvanta
