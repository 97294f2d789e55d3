// JSON Lines and line protocol of real decoded records: parsed back by a JSON parser, values
// bit for bit, nulls, non-ASCII receive lines, and the points of equal receive times.
#include "outputs/record_exports.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "profiles/adcs/adcs_profile.h"
#include "tests/common/capture_log_text.h"
#include "tests/common/scratch_dir.h"
#include "viewer/viewer.h"

namespace orvanta {
namespace {

// An orbit frame (116 bytes, signature 1a a8) with floats at 16 (position X) and 24 (Y).
std::vector<std::uint8_t> OrbitFrame(float x, float y, std::uint8_t tag) {
    std::vector<std::uint8_t> frame(116, 0);
    frame[4] = 0x1a;
    frame[5] = 0xa8;
    frame[6] = 26;  // the satellite clock: 2026-12-13 01:15:00
    frame[7] = 12;
    frame[8] = 13;
    frame[9] = 1;
    frame[10] = 15;
    frame[11] = tag;
    std::memcpy(&frame[16], &x, 4);
    std::memcpy(&frame[24], &y, 4);
    return frame;
}

std::string Block(const std::string& rxLine, const std::vector<std::uint8_t>& frame) {
    std::string text;
    test::AppendCaptureBlock(text, rxLine, static_cast<int>(frame.size()), frame, false, "", "\n");
    return text;
}

class RecordExports : public ::testing::Test {
  protected:
    void Load(const std::string& text) {
        testing::WriteBytes(dir_ / "pass.txt", text);
        viewer_.BeginOpen();
        viewer_.SetSelection({dir_ / "pass.txt"});
        ASSERT_TRUE(viewer_.LoadList());
    }
    const RecordTable& Orbit() const { return viewer_.Tables()[1]; }

    testing::ScratchDir dir_;
    AdcsProfile profile_;
    Viewer viewer_{profile_, '.', "."};
    const std::vector<ExportTable> tables_ = {
        {1,
         "orbit",
         true,
         {{100, "year", true}, {103, "position_x", false}, {104, "position_y", false}}}};
};

TEST_F(RecordExports, JsonLinesReadBackBitForBit) {
    const float pi = 3.14159274f;
    // The first block comes before any receive-time line; the second brings one.
    Load(Block("no time here", OrbitFrame(NAN, INFINITY, 2)) +
         Block("2026-12-13 01:15:02.25 \xe9t\xe9 \"q\"\r", OrbitFrame(pi, -1e30f, 1)));
    std::string text;
    StringSink sink(text);
    WriteJsonLines(sink, tables_, viewer_.Tables());
    std::vector<nlohmann::json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(nlohmann::json::parse(line));  // throws on invalid JSON or UTF-8
    }
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0]["rx_time"], nullptr);
    EXPECT_EQ(lines[0]["rx_line"], "");
    EXPECT_EQ(lines[0]["position_x"], nullptr);  // NaN
    EXPECT_EQ(lines[0]["position_y"], nullptr);  // infinity
    lines.erase(lines.begin());
    EXPECT_EQ(lines[0]["table"], "OrbitTable");
    EXPECT_EQ(lines[0]["record"], 2);
    EXPECT_EQ(lines[0]["rx_time"], "2026-12-13T01:15:02.25Z");
    EXPECT_EQ(lines[0]["rx_line"], "2026-12-13 01:15:02.25 \xc3\xa9t\xc3\xa9 \"q\"");
    EXPECT_EQ(lines[0]["sat_time"], std::string(Orbit().SatTime(2)));
    EXPECT_EQ(lines[0]["year"].get<double>(), Orbit().Value(2, 100));
    EXPECT_EQ(lines[0]["position_x"].get<double>(), Orbit().Value(2, 103));
    EXPECT_EQ(lines[0]["position_x"].get<double>(), static_cast<double>(pi));
    EXPECT_EQ(lines[0]["position_y"].get<double>(), static_cast<double>(-1e30f));
    EXPECT_EQ(lines[0]["frame"].get<std::string>().substr(0, 12), "000000001AA8");
}

// The points' lines of `text`, split into head, fields and time.
struct Point {
    std::string head;
    std::string fields;
    std::int64_t time = 0;
};
std::vector<Point> Points(const std::string& text) {
    std::vector<Point> points;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        const std::size_t fields = line.find(' ', line.find("kind="));
        const std::size_t time = line.rfind(' ');
        points.push_back({line.substr(0, fields), line.substr(fields + 1, time - fields - 1),
                          std::stoll(line.substr(time + 1))});
    }
    return points;
}

TEST_F(RecordExports, InfluxPointsOfEqualTimesNeverOverwriteEachOther) {
    Load(Block("2026-12-13 01:15:02 a", OrbitFrame(1, 2, 1)) +
         Block("2026-12-13 01:15:02 a", OrbitFrame(3, 4, 2)) +  // same second, another frame
         Block("2026-12-13 01:15:02 a", OrbitFrame(1, 2, 1)) +  // the first frame again
         Block("2026-12-13 01:15:03.5 b", OrbitFrame(NAN, 5, 3)) +
         Block("2026-99-13 01:15:04 month 99", OrbitFrame(1, 1, 4)));
    std::string text;
    StringSink sink(text);
    InfluxSettings settings;
    settings.measurement = "orvanta one";
    settings.station = "DL1ABC/p";
    const InfluxCounts counts = WriteInfluxLines(sink, tables_, viewer_.Tables(), settings);
    EXPECT_EQ(counts.points, 4);
    EXPECT_EQ(counts.withoutTime, 1);
    const std::vector<Point> points = Points(text);
    ASSERT_EQ(points.size(), 4U);
    for (const Point& point : points) {
        EXPECT_EQ(point.head, "orvanta\\ one,kind=orbit,station=DL1ABC/p");
    }
    EXPECT_EQ(points[0].fields, "year=26i,position_x=1,position_y=2");
    EXPECT_EQ(points[1].fields, "year=26i,position_x=3,position_y=4");
    EXPECT_EQ(points[3].fields, "year=26i,position_y=5");
    // Each point lies in the interval its receive line stands for: the whole second, or the
    // tenth of a second of "03.5".
    const std::int64_t second = 1797124502000000000;
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(points[i].time, second);
        EXPECT_LT(points[i].time, second + 1'000'000'000);
    }
    EXPECT_NE(points[0].time, points[1].time);
    EXPECT_EQ(points[2].time, points[0].time);  // the same frame again: the same point
    EXPECT_GE(points[3].time, second + 1'500'000'000);
    EXPECT_LT(points[3].time, second + 1'600'000'000);
}

TEST_F(RecordExports, AFramesPointDoesNotDependOnWhereItsLogBegins) {
    // Six frames in one second; a second log starts with the fourth of them (log rotation in
    // the middle of a second). Every point of the second log must be a point of the first:
    // imported one after the other, no frame overwrites another and none is stored twice.
    std::vector<std::string> blocks;
    for (std::uint8_t n = 1; n <= 6; ++n) {
        blocks.push_back(Block("2026-12-13 01:15:02", OrbitFrame(n, n, n)));
    }
    std::string whole;
    std::string tail;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        whole += blocks[i];
        tail += i >= 3 ? blocks[i] : "";
    }
    const auto linesOf = [this](const std::string& log) {
        Load(log);
        std::string text;
        StringSink sink(text);
        WriteInfluxLines(sink, tables_, viewer_.Tables(), {});
        return text;
    };
    const std::vector<Point> first = Points(linesOf(whole));
    const std::vector<Point> second = Points(linesOf(tail));
    ASSERT_EQ(first.size(), 6U);
    ASSERT_EQ(second.size(), 3U);
    for (std::size_t i = 0; i < first.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_NE(first[i].time, first[j].time);
        }
    }
    for (std::size_t i = 0; i < second.size(); ++i) {
        EXPECT_EQ(second[i].time, first[i + 3].time);
        EXPECT_EQ(second[i].fields, first[i + 3].fields);
    }
}

}  // namespace
}  // namespace orvanta
