// Telemetry exports of the SatNOGS DB: the line forms read and refused, which heads are taken
// for an export (never a capture log's nor the hex frame lines this program writes), and a
// whole file read with its times, stations and bad lines.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "profiles/beacon/beacon_profile.h"
#include "sources/hex_lines/hex_line.h"
#include "sources/satnogs/satnogs_line.h"
#include "sources/satnogs/satnogs_source.h"
#include "tests/common/scratch_dir.h"

namespace orvanta::test {
namespace {

// Each line is parsed into a buffer first filled with 0x55, so a stale byte after the frame would
// show. The time field may use a blank or a T, and may carry a fraction and a Z or +00:00. A
// trailing carriage return and lowercase hex are accepted, and a third field is the observer.
// Empty or blank lines count as nothing. Odd or split hex, an empty hex field, a comma separator,
// an impossible date, a bare dot and an empty or blank-holding third field are refused. 514 bytes
// of hex is too long rather than bad.
TEST(SatnogsLine, FormsReadAndRefused) {
    struct Case {
        std::string line;
        SatnogsLineKind kind;
        std::vector<std::uint8_t> bytes;
        std::string time;  // the receive line made from the time
        std::string observer;
    };
    const std::vector<Case> cases = {
        {"2024-05-01 12:00:07|0120F4",
         SatnogsLineKind::Frame,
         {1, 0x20, 0xF4},
         "2024-05-01 12:00:07",
         ""},
        {"2024-05-01 12:00:07|0120f4\r",
         SatnogsLineKind::Frame,
         {1, 0x20, 0xF4},
         "2024-05-01 12:00:07",
         ""},
        {"2024-05-01T12:00:07.125Z|FF|DL1AB-JO62",
         SatnogsLineKind::Frame,
         {0xFF},
         "2024-05-01 12:00:07.125",
         "DL1AB-JO62"},
        {"2024-05-01T12:00:07.123456+00:00|00",
         SatnogsLineKind::Frame,
         {0},
         "2024-05-01 12:00:07.123456",
         ""},
        {"", SatnogsLineKind::Nothing, {}, "", ""},
        {"  \r", SatnogsLineKind::Nothing, {}, "", ""},
        {"2024-05-01 12:00:07|0120F", SatnogsLineKind::Bad, {}, "", ""},  // odd hex
        {"2024-05-01 12:00:07|01 20", SatnogsLineKind::Bad, {}, "", ""},  // a blank
        {"2024-05-01 12:00:07|", SatnogsLineKind::Bad, {}, "", ""},
        {"2024-05-01 12:00:07,0120", SatnogsLineKind::Bad, {}, "", ""},
        {"2024-02-30 12:00:07|0120", SatnogsLineKind::Bad, {}, "", ""},
        {"2024-05-01 12:00:07.|0120", SatnogsLineKind::Bad, {}, "", ""},
        {"2024-05-01 12:00:07|0120|", SatnogsLineKind::Bad, {}, "", ""},
        {"2024-05-01 12:00:07|0120|a b", SatnogsLineKind::Bad, {}, "", ""},
        {"2024-05-01 12:00:07|" + std::string(514 * 2, 'A'), SatnogsLineKind::TooLong, {}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        FrameBytes buffer{};
        buffer.fill(0x55);
        const SatnogsLine parsed = ParseSatnogsLine(c.line, buffer);
        ASSERT_EQ(parsed.kind, c.kind);
        // Lines that hold no frame carry no bytes, time or observer to compare, so only their kind
        // is checked.
        if (c.kind != SatnogsLineKind::Frame) {
            continue;
        }
        ASSERT_EQ(parsed.length, c.bytes.size());
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), buffer.begin()));
        EXPECT_EQ(buffer[parsed.length], 0);  // the rest of the buffer is cleared
        // ReceiveTimeLine renders the parsed time with a blank separator and keeps its fraction
        // digits: "2024-05-01T12:00:07.125Z" comes back as "2024-05-01 12:00:07.125", and
        // ".123456+00:00" keeps all six digits.
        EXPECT_EQ(ReceiveTimeLine(parsed.time), c.time);
        EXPECT_EQ(parsed.observer, c.observer);
    }
}

// RecognisesHead judges only the start of a file. A leading blank line, CRLF ends, an observer
// field and a cut last line still pass. One comment line, this program's own hex frame output, a
// capture log, bare hex or nothing at all make it refuse. A T-separated time is refused in a head
// even though ParseSatnogsLine reads that form as a frame.
TEST(SatnogsSource, KnowsExportsByTheirFirstLines) {
    FrameBytes frame{};
    frame[0] = 0x01;
    frame[1] = 0x20;
    // The text this program writes for the frame 01 20 at a fixed receive time, so the case below
    // checks that the program's own output is not taken for an export.
    const std::string written =
        HexLineText(ReceiveTimeAt(1'714'564'807'000'000'000), frame.data(), 2);
    struct Case {
        std::string head;
        bool satnogs;
    };
    const std::vector<Case> cases = {
        {"2024-05-01 12:00:07|0120F4\r\n2024-05-01 12:00:09|0120F5\r\n", true},
        {"\r\n2024-05-01 12:00:07|0120F4|DL1AB-JO62\n", true},
        {"2024-05-01 12:00:07|0120F4\n2024-05-01 12:00:0", true},  // a cut last line
        {"2024-05-01 12:00:07|0120F4\n# a comment\n", false},
        {written + "\n", false},  // this program's hex frame lines
        {"2024-05-01T12:00:07Z|0120F4\n", false},
        {"2017-07-27 21:10:00.123 deframer: pdu received\npdu_length = 2\n", false},
        {"0120F4\n", false},
        {"", false},
    };
    const SatnogsSource source;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        EXPECT_EQ(source.RecognisesHead(c.head), c.satnogs);
    }
}

// Records the receive line, station, hex text and origin of each frame that a source hands on, so
// a test can compare them after Read returns.
class Collect final : public FrameHandler {
  public:
    struct Seen {
        std::string time, station, hex;
        FrameOrigin origin;
    };
    void OnFrame(const FrameContext& context) override {
        // Scratch storage for RxLineOf; the line is copied into a std::string inside the call, so
        // nothing refers to room after OnFrame returns.
        std::string room;
        seen.push_back({std::string(RxLineOf(context, room)), std::string(context.station),
                        context.FrameHexText(), context.Origin});
    }
    std::vector<Seen> seen;
};

TEST(SatnogsSource, ReadsAFileWithItsTimesAndStations) {
    const testing::ScratchDir dir;
    const std::string path = dir / "export.csv";
    std::ofstream(path, std::ios::binary)
        << "2024-05-01 12:00:07|0120\r\n\r\n2024-05-01 12:00:09|01|DL1AB-JO62\r\n"
           "2024-05-01 12:00:10|012\r\nnot a line\r\n2024-05-01 12:00:11|0A0B";
    const BeaconProfile profile;
    SatnogsSource source;
    Collect frames;
    const ReadResult result = source.Read(path, frames, {profile, {}, {}});
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.skipped, "skipped 2 bad lines (the first: line 4)");
    ASSERT_EQ(frames.seen.size(), 3U);
    EXPECT_EQ(frames.seen[0].time, "2024-05-01 12:00:07");
    EXPECT_EQ(frames.seen[0].station, "");
    EXPECT_EQ(frames.seen[1].station, "DL1AB-JO62");
    // The hex text puts a blank after every byte, the last one included.
    EXPECT_EQ(frames.seen[2].hex, "0A 0B ");
    for (const Collect::Seen& seen : frames.seen) {
        EXPECT_EQ(seen.origin, FrameOrigin::OtherStation);
    }
}

// SatnogsNoradOf takes only an all-digit, non-empty number after "satnogs:". Recognises accepts
// such a name without any file behind it. A source built by default here has no fetcher, so Read
// fails and says it cannot fetch.
TEST(SatnogsSource, DownloadPathsAndAMissingFetcher) {
    EXPECT_EQ(SatnogsNoradOf("satnogs:44444"), "44444");
    EXPECT_EQ(SatnogsNoradOf("satnogs:"), std::nullopt);
    EXPECT_EQ(SatnogsNoradOf("satnogs:44a"), std::nullopt);
    EXPECT_EQ(SatnogsNoradOf("export.csv"), std::nullopt);
    EXPECT_TRUE(SatnogsSource().Recognises("satnogs:44444"));  // names no file
    const BeaconProfile profile;
    SatnogsSource source;
    Collect frames;
    const ReadResult result = source.Read("satnogs:44444", frames, {profile, {}, {}});
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("cannot fetch"), std::string::npos);
}

}  // namespace
}  // namespace orvanta::test
